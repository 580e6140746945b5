// The site counts and the member's data markers through kivo.cgi, for a logged member, another
// member and a visitor, from a known database: the exact values, lists and tables.
#include <gtest/gtest.h>

#include <functional>

#include "kivo/public/markers.h"
#include "kivo/remembered.h"
#include "kivo/shown_amount.h"
#include "member_data.h"

using namespace kivo_test;

namespace {

const std::string Alice = Member_Cookies("Alice", "pw1");

}  // namespace

TEST(Member_Markers, SiteCounts) {
    Member_Data_Site site;
    std::vector<Marker_Case> cases = {
        {"LOGGED_USERS", "1"},         // Alice once, however many open logins; Bob's is too old, Carol's closed
        {"LOGGED_ADVERTISERS", "1"},   // Acme; Beta's login is too old
        {"ONLINE_VISITORS", "2"},      // 1.2.3.4 once though it has two rows, 5.6.7.8; 9.9.9.9 is too old
        {"TOTAL_USERS", "6"},
        {"TOTAL_ADVERTISERS", "5"},
        {"total_users", "6"},
        {"TOTAL_USERS ", "<!--^TOTAL_USERS ^-->"},
        {"TOTAL_USERS()", "<!--^TOTAL_USERS()^-->"},
    };
    Expect_Values(site, "a member", Alice, cases);
    Expect_Values(site, "a visitor from a counted address", "", cases);
    // Without a session length the logged counts have nothing to count by.
    site.Database.Execute("UPDATE KIVO_Default_Config SET Val='' WHERE Opt='Session_Time_Out'");
    Expect_Values(site, "no session length", Alice, {{"LOGGED_USERS", ""}, {"LOGGED_ADVERTISERS", ""}});
}

// The head counts follow the account tables through every kind of change, by any writer: each
// equals the table's own count after it.
TEST(Member_Markers, HeadCountsEqualTheAccountTablesAfterEveryChange) {
    Member_Data_Site site;
    const char* const changes[] = {
        "INSERT INTO KIVO_Members (Username,E_Mail,Status) VALUES ('New1','n1@example.com',0),"
        "('New2','n2@example.com',2),('New3','n3@example.com',3)",
        "UPDATE KIVO_Members SET Status=3 WHERE Username IN ('New1','Bob')",
        "UPDATE KIVO_Members SET Status=1,Cash=Cash+1",
        "DELETE FROM KIVO_Members WHERE Username IN ('New2','Erin')",
        "START TRANSACTION; INSERT INTO KIVO_Members (Username,E_Mail) VALUES ('Gone','g@example.com'); ROLLBACK",
        "INSERT INTO KIVO_Advertisers (Business_Name,E_Mail,Status) VALUES ('Zeta','z@example.com',0)",
        "UPDATE KIVO_Advertisers SET Status=1-Status",
        "DELETE FROM KIVO_Advertisers WHERE Status=0",
        "DELETE FROM KIVO_Members",
    };
    for (const char* change : changes) {
        site.Database.Execute(change);
        Expect_Values(site, change, "",
                      {{"TOTAL_USERS", site.Database.Value("SELECT COUNT(*) FROM KIVO_Members")},
                       {"TOTAL_ADVERTISERS", site.Database.Value("SELECT COUNT(*) FROM KIVO_Advertisers")}});
    }
}

TEST(Member_Markers, LoggedMembersData) {
    Member_Data_Site site;
    Expect_Values(
        site, "Alice", Alice,
        {
            {"USER_INFO(E_Mail)", "alice@example.com"},
            {"user_info(Username)", "Alice"},
            {"USER_INFO(TRUNCATE(Cash,2))", "12.50"},
            {"USER_INFO(IF(Referrer='','nobody',Referrer))", "Bob"},
            {"USER_INFO(No_Such_Column)", ""},
            {"USER_UPLINE(1)", "Bob"},
            {"USER_UPLINE(2)", ""},
            {"USER_UPLINE(3)", "none"},
            {"USER_UPLINE(1 OR 1=1)", "none"},
            {"USER_REFERRALS(1)", "2"},
            {"USER_REFERRALS(2)", "1"},
            {"USER_REFERRALS(3)", "0"},
            {"USER_REFERRALS(x)", "0"},
            {"USER_SHOW_REFERRALS(1,20,last)", "Dave<br>Carol<br>"},
            {"USER_SHOW_REFERRALS(1,20,Last)", "Dave<br>Carol<br>"},
            {"USER_SHOW_REFERRALS(1,20,first)", "Carol<br>Dave<br>"},
            {"USER_SHOW_REFERRALS(1,1,last)", "Dave<br>"},
            {"USER_SHOW_REFERRALS(2,20,last)", "Erin<br>"},
            {"USER_SHOW_REFERRALS(3,20,last)", "There is no referral at this level."},
            {"USER_SHOW_REFERRALS(1,,last)", "There is no referral at this level."},
            {"USER_SHOW_REFERRALS(1,5;DROP TABLE KIVO_Members,last)", "There is no referral at this level."},
            {"USER_TO_USER_REFERRAL_LINK", "http://kivo.test/cgi-bin/kivosignup.cgi?op=0&ut=0&Referrer=Alice"},
            {"USER_TO_ADVERTISER_REFERRAL_LINK",
             "http://kivo.test/cgi-bin/kivosignup.cgi?op=0&ut=1&Referrer=Alice&Referrer_Type=0"},
            {"USER_REFERRED_ADVERTISERS", "2"},
            {"USER_SHOW_REFERRED_ADVERTISERS(20,last,class=\"names\")", "<div class=\"names\">\nDelta<br>Gamma<br></div>"},
            {"USER_SHOW_REFERRED_ADVERTISERS(1,first,id=x)", "<div id=x>\nGamma<br></div>"},
            {"USER_SHOW_REFERRED_ADVERTISERS(-1,first,id=x)", "There is no referred advertiser yet."},
        });
}

// Amounts show no zeros past their second decimal.
TEST(Member_Markers, EarningsVisitsAndPayouts) {
    Member_Data_Site site;
    Expect_Values(
        site, "Alice", Alice,
        {
            {"USER_TOTAL_CASH", "4.50"},  // 5 - 2 + 1.5, summed exactly
            {"USER_TOTAL_POINTS", "14.00"},
            {"USER_DOWNLINE_TOTAL_CASH(0)", "3.00"},
            {"USER_DOWNLINE_TOTAL_CASH(1)", "1.50"},
            {"USER_DOWNLINE_TOTAL_CASH(2)", "0"},
            {"USER_DOWNLINE_TOTAL_POINTS(0)", "10.00"},
            {"USER_DOWNLINE_TOTAL_POINTS(2)", "4.00"},
            {"USER_DOWNLINE_TOTAL_CASH(0 OR 1)", "0"},
            // Since the day of the last processed payout (2026-01-05), that day left out.
            {"USER_DOWNLINE_CASH(0)", "-2.00"},
            {"USER_DOWNLINE_CASH(1)", "1.50"},
            {"USER_DOWNLINE_POINTS(0)", "0.00"},
            {"USER_DOWNLINE_POINTS(2)", "4.00"},
            {"USER_DOWNLINE_POINTS(two)", "0"},
            {"USER_LAST_PTCS(10,class=\"list\")",
             "<table class=\"list\">\n <tr>\n  <th>Time</th>\n  <th>Campaign</th>\n  <th>Comission</th>\n </tr>\n"
             " <tr>\n  <td>\n   2026-01-03 10:00:00\n  </td>\n  <td>\n   Points1\n  </td>\n  <td>\n   <nobr>5.00 points</nobr>\n  </td>\n </tr>\n"
             " <tr>\n  <td>\n   2026-01-02 10:00:00\n  </td>\n  <td>\n   Banner1\n  </td>\n  <td>\n$    <nobr>0.01</nobr>\n  </td>\n </tr>\n"
             "</table>"},
            {"USER_LAST_PTCS(1,class=\"list\")",
             "<table class=\"list\">\n <tr>\n  <th>Time</th>\n  <th>Campaign</th>\n  <th>Comission</th>\n </tr>\n"
             " <tr>\n  <td>\n   2026-01-03 10:00:00\n  </td>\n  <td>\n   Points1\n  </td>\n  <td>\n   <nobr>5.00 points</nobr>\n  </td>\n </tr>\n"
             "</table>"},
            {"USER_LAST_PTCS(0,class=\"list\")", "You have not clicked on any PTC yet."},
            {"USER_LAST_PTCS(10)", "You have not clicked on any PTC yet."},
            {"USER_LAST_PTRS(10,class=\"list\")",
             "<table class=\"list\">\n <tr>\n  <th>Time</th>\n  <th>Campaign</th>\n  <th>Comission</th>\n </tr>\n"
             " <tr>\n  <td>\n   2026-01-02 11:00:00\n  </td>\n  <td>\n   Mail1\n  </td>\n  <td>\n$    <nobr>0.02</nobr>\n  </td>\n </tr>\n"
             "</table>"},
            {"USER_LAST_PTSS(10,class=\"list\")",
             "<table class=\"list\">\n <tr>\n  <th>Time</th>\n  <th>Campaign</th>\n  <th>Comission</th>\n </tr>\n"
             " <tr>\n  <td>\n   2026-01-02 12:00:00\n  </td>\n  <td>\n   Surf1\n  </td>\n  <td>\n   <nobr>3.00 points</nobr>\n  </td>\n </tr>\n"
             "</table>"},
            {"USER_REQUESTED_PAYOUTS(20,class=\"list\")",
             "<table class=\"list\">\n <tr>\n  <th>Date</th>\n  <th><nobr>Amount ($)</nobr></th>\n  <th>Type</th>\n"
             "  <th>Status</th>\n </tr>\n"
             " <tr>\n  <td>\n2026-01-10\n  </td>\n  <td>\n5.00\n  </td>\n  <td>\nCheck\n  </td>\n"
             "  <td>\nUnprocessed\n  </td>\n </tr>\n"
             " <tr>\n  <td>\n2026-01-05\n  </td>\n  <td>\n20.00\n  </td>\n  <td>\nPayPal\n  </td>\n"
             "  <td>\nProcessed\n  </td>\n </tr>\n</table>"},
            {"USER_REQUESTED_PAYOUTS(x,class=\"list\")", "There is no requested payouts yet."},
        });
    // Surf visits write the dollar sign inside; a cash surf campaign shows it.
    site.Database.Execute("UPDATE KIVO_PTS_Campaigns SET Comission_Type=0");
    Expect_Values(site, "Alice", Alice,
                  {{"USER_LAST_PTSS(10,class=\"list\")",
             "<table class=\"list\">\n <tr>\n  <th>Time</th>\n  <th>Campaign</th>\n  <th>Comission</th>\n </tr>\n"
             " <tr>\n  <td>\n   2026-01-02 12:00:00\n  </td>\n  <td>\n   Surf1\n  </td>\n  <td>\n   <nobr>$ 3.00</nobr>\n  </td>\n </tr>\n"
             "</table>"}});
    // A payout processed today: today's credits count in the total only.
    site.Database.Execute("UPDATE KIVO_Requested_Payouts SET Date=CURDATE() WHERE User='Bob'");
    Expect_Values(site, "Bob", Member_Cookies("Bob", "pw2"),
                  {{"USER_DOWNLINE_CASH(0)", "0.00"}, {"USER_DOWNLINE_TOTAL_CASH(0)", "100.00"}, {"USER_TOTAL_CASH", "100.00"}});
    // Sums are exact: tenths that have no binary form add up to what they say.
    site.Database.Execute("INSERT INTO KIVO_Creditings (Credit_Time,Credit_Type,Amount,Amount_Type,Credited_User,Source,Level) "
                          "VALUES (NOW(),0,0.1,0,'Bob',3,1),(NOW(),0,0.2,0,'Bob',3,1),(NOW(),1,0.1,0,'Bob',3,1)");
    Expect_Values(site, "Bob", Member_Cookies("Bob", "pw2"), {{"USER_DOWNLINE_TOTAL_CASH(1)", "0.20"}});
}

// Every earnings figure of Alice as her credits give it: the sum of the credits minus the debits
// of the kind (and level), in all or dated after the day of her last processed payout; "0" when
// she has no credit of that kind and level at all.
std::vector<Marker_Case> Earnings_From_The_Log(const Member_Data_Site& site) {
    std::string payout_day = "(SELECT IFNULL(MAX(Date),'0000-00-00') FROM KIVO_Requested_Payouts WHERE User='Alice' "
                             "AND Status=1)";
    auto figure = [&](const std::string& kind, const std::string& level, bool since_payout) {
        std::string signed_amount = "IF(Credit_Type MOD 2=1,-Amount,Amount)";
        std::string sum = since_payout ? "IFNULL(SUM(IF(Date(Credit_Time)>" + payout_day + "," + signed_amount + ",NULL)),0)"
                                       : "SUM(" + signed_amount + ")";
        std::string value = site.Database.Value("SELECT IF(COUNT(*)=0,'0'," + sum + ") FROM KIVO_Creditings WHERE "
                                                "Credited_User='Alice' AND Amount_Type=" + kind +
                                                (level.empty() ? "" : " AND Level=" + level));
        return value == "0" ? value : kivo::Shown_Amount(value);
    };
    std::vector<Marker_Case> cases = {{"USER_TOTAL_CASH", figure("0", "", false)},
                                      {"USER_TOTAL_POINTS", figure("1", "", false)}};
    for (const std::string level : {"0", "1", "2"}) {
        cases.push_back({"USER_DOWNLINE_TOTAL_CASH(" + level + ")", figure("0", level, false)});
        cases.push_back({"USER_DOWNLINE_TOTAL_POINTS(" + level + ")", figure("1", level, false)});
        cases.push_back({"USER_DOWNLINE_CASH(" + level + ")", figure("0", level, true)});
        cases.push_back({"USER_DOWNLINE_POINTS(" + level + ")", figure("1", level, true)});
    }
    return cases;
}

// The figures are read from the totals kept beside the credits: after each change of the credits
// or the payouts, each is what the credits themselves give.
TEST(Member_Markers, EarningsStayTheCreditsSumsAfterEveryChange) {
    Member_Data_Site site;
    const std::pair<const char*, const char*> changes[] = {
        {"as the site left them", "DO 0"},
        {"a debit larger than the day's credits", "INSERT INTO KIVO_Creditings (Credit_Time,Credit_Type,Amount,"
                                                  "Amount_Type,Credited_User,Level) VALUES (NOW(),1,7,0,'Alice',1)"},
        {"a payout processed today", "UPDATE KIVO_Requested_Payouts SET Status=1,Date=CURDATE() WHERE User='Alice'"},
        {"credits a second before and at midnight, the payout of the day before",
         "INSERT INTO KIVO_Creditings (Credit_Time,Amount,Amount_Type,Credited_User,Level) VALUES "
         "(CURDATE() - INTERVAL 1 SECOND,0.3,0,'Alice',2),(CURDATE(),0.4,0,'Alice',2),(CURDATE(),2,1,'Alice',1);"
         "UPDATE KIVO_Requested_Payouts SET Date=CURDATE() - INTERVAL 1 DAY WHERE User='Alice'"},
        {"every credit of a level deleted", "DELETE FROM KIVO_Creditings WHERE Credited_User='Alice' AND Level=1"},
        {"points moved to another member", "UPDATE KIVO_Creditings SET Credited_User='Bob' WHERE Amount_Type=1"},
        {"the processed payouts undone", "UPDATE KIVO_Requested_Payouts SET Status=0 WHERE User='Alice'"},
    };
    for (const auto& [name, change] : changes) {
        site.Database.Execute(change);
        Expect_Values(site, name, Alice, Earnings_From_The_Log(site));
    }
}

TEST(Member_Markers, VisitorsAndNamesWithQuotes) {
    Member_Data_Site site;
    // A visitor has no referrals, uplines or earnings, though members and advertisers without a
    // referrer (O'Hara, Acme) hold the empty name where a referrer would stand.
    Expect_Values(site, "a visitor", "",
                  {
                      {"USER_INFO(E_Mail)", ""},
                      {"USER_UPLINE(1)", "none"},
                      {"USER_REFERRALS(1)", "0"},
                      {"USER_SHOW_REFERRALS(1,20,last)", "There is no referral at this level."},
                      {"USER_TOTAL_CASH", "0"},
                      {"USER_DOWNLINE_CASH(0)", "0"},
                      {"USER_DOWNLINE_TOTAL_POINTS(0)", "0"},
                      {"USER_LAST_PTCS(10,class=\"list\")", "You have not clicked on any PTC yet."},
                      {"USER_LAST_PTRS(10,class=\"list\")", "You have not clicked on any PTR yet."},
                      {"USER_LAST_PTSS(10,class=\"list\")", "You have not visited any PTS yet."},
                      {"USER_REQUESTED_PAYOUTS(20,class=\"list\")", "There is no requested payouts yet."},
                      {"USER_TO_USER_REFERRAL_LINK", "http://kivo.test/cgi-bin/kivosignup.cgi?op=0&ut=0&Referrer="},
                      {"USER_TO_ADVERTISER_REFERRAL_LINK",
                       "http://kivo.test/cgi-bin/kivosignup.cgi?op=0&ut=1&Referrer=&Referrer_Type=0"},
                      {"USER_REFERRED_ADVERTISERS", "0"},
                      {"USER_SHOW_REFERRED_ADVERTISERS(20,last,class=\"names\")", "There is no referred advertiser yet."},
                      {"USER_INFO", "<!--^USER_INFO^-->"},
                      {"USER_TOTAL_CASH(1)", "<!--^USER_TOTAL_CASH(1)^-->"},
                      {"USER_UPLINE (1)", "<!--^USER_UPLINE (1)^-->"},
                      {"USER_UPLINES(1)", "<!--^USER_UPLINES(1)^-->"},
                  });
    // A name holding a quote is quoted in every statement.
    Expect_Values(site, "O'Hara", Member_Cookies("O'Hara", "pw6"),
                  {{"USER_INFO(E_Mail)", "ohara@example.com"},
                   {"USER_UPLINE(1)", ""},
                   {"USER_TOTAL_CASH", "0"},
                   {"USER_TO_USER_REFERRAL_LINK", "http://kivo.test/cgi-bin/kivosignup.cgi?op=0&ut=0&Referrer=O%27Hara"}});
    // Without the site's address there is no referral link.
    site.Database.Execute("DELETE FROM KIVO_Default_Config WHERE Opt='Site_URL'");
    Expect_Values(site, "Alice", Alice, {{"USER_TO_USER_REFERRAL_LINK", ""}, {"USER_TO_ADVERTISER_REFERRAL_LINK", ""}});
}

namespace {

// The statements some work sends, counted on the connection it shares with the count.
long long Statements_Sent(const std::function<void()>& work) {
    long long before = Session_Statements(2);
    work();
    return Session_Statements(2) - before - 1;  // the second count counts itself
}

long long Statements_Of(const std::vector<std::string>& markers) {
    return Statements_Sent([&] {
        for (const auto& marker : markers) EXPECT_TRUE(kivo::Expand_Marker(marker)) << marker;
    });
}

// The rows the marker's statements read, counted the same way.
long long Rows_Read(const std::string& marker) {
    EXPECT_TRUE(kivo::Db_Query(2, "FLUSH STATUS"));
    EXPECT_TRUE(kivo::Expand_Marker(marker)) << marker;
    EXPECT_TRUE(kivo::Db_Query(2, "SHOW SESSION STATUS LIKE 'Handler_read%'"));
    long long reads = 0;
    for (long long row = 0; row < kivo::Db_Row_Count(2); ++row) reads += std::stoll(kivo::Db_Field(2, row, 1));
    return reads;
}

// 3000 members named prefix + i, signed up the minutes before now that the expression of i gives,
// each with his referrer and his chain's two levels.
std::string Many_Members(const std::string& prefix, const std::string& minutes, const std::string& referrer,
                         const std::string& second_level) {
    return "SET SESSION max_recursive_iterations=100000;"
           "INSERT INTO KIVO_Members (Username,E_Mail,Password,Referrer,Signup_Time,Status) "
           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<3000) "
           "SELECT CONCAT('" + prefix + "',i),CONCAT('" + prefix + "',i,'@example.com'),'pw','" + referrer +
           "',NOW()-INTERVAL " + minutes + " MINUTE,1 FROM n;"
           "INSERT INTO KIVO_Uplines (Username,Referrer_1,Referrer_2) SELECT Username,'" + referrer + "','" +
           second_level + "' FROM KIVO_Members WHERE Username LIKE '" + prefix + "%';";
}

}  // namespace

// The member's pages read his own rows through the indexes, never whole tables: each marker
// reads a few rows more than it lists, however many rows the other members have, and however
// many visits he has beyond those listed.
TEST(Member_Markers, ReadTheMembersRowsThroughIndexes) {
    In_Process_Markers markers;
    Member_Data_Site site;
    site.Database.Execute(
        Many_Members("m", "i", "", "") +
        "INSERT INTO KIVO_PTC_Stats (Time,PTC,User) WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n "
        "WHERE i<6000) SELECT NOW()-INTERVAL i MINUTE,'Banner1',IF(i%2,'Alice',CONCAT('m',i%3000)) FROM n;"
        "INSERT INTO KIVO_Creditings (Credit_Time,Amount,Amount_Type,Credited_User,Level) WITH RECURSIVE n(i) AS "
        "(SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<6000) SELECT NOW(),1,0,CONCAT('m',i%3000),0 FROM n;"
        "INSERT INTO KIVO_Requested_Payouts (User,Amount,Date,Status) SELECT Username,1,CURDATE(),1 FROM KIVO_Members;"
        "INSERT INTO KIVO_Users_Login_Sessions (User,Login_Time,Logout_Time) SELECT Username,NOW()-INTERVAL 1 DAY,"
        "NULL FROM KIVO_Members;"
        "INSERT INTO KIVO_Online_Visitors SELECT NOW()-INTERVAL 1 DAY,CONCAT('10.0.0.',Number%250),'' FROM KIVO_Members;"
        "INSERT INTO KIVO_Advertisers (Business_Name,Referrer,Signup_Time) SELECT CONCAT('a',Number),Username,NOW() "
        "FROM KIVO_Members;"
        "ANALYZE TABLE KIVO_Members,KIVO_Uplines,KIVO_PTC_Stats,KIVO_Creditings,KIVO_Requested_Payouts,"
        "KIVO_Users_Login_Sessions,KIVO_Online_Visitors,KIVO_Advertisers");
    ASSERT_TRUE(markers.Connect(site.Database.Name));
    markers.Log_In("Alice", "");
    for (const char* marker :
         {"LOGGED_USERS", "ONLINE_VISITORS", "USER_INFO(TRUNCATE(Cash,2))", "USER_UPLINE(1)", "USER_REFERRALS(1)",
          "USER_SHOW_REFERRALS(1,20,last)", "USER_REQUESTED_PAYOUTS(20,class=\"list\")", "USER_LAST_PTCS(10,class=\"list\")",
          "USER_LAST_PTRS(10,class=\"list\")", "USER_TOTAL_CASH", "USER_DOWNLINE_CASH(1)", "USER_DOWNLINE_TOTAL_POINTS(0)",
          "USER_REFERRED_ADVERTISERS", "USER_SHOW_REFERRED_ADVERTISERS(20,last,class=\"names\")", "USER_INBOX"}) {
        EXPECT_LT(Rows_Read(marker), 60) << marker;
    }
}


// What a page asks again (the settings, the live counts, the clock, the country, the member's
// row, his earnings) is read once: each family of markers costs one statement, and asking again
// costs none.
TEST(Member_Markers, APageAsksEachUnchangingAnswerOnce) {
    In_Process_Markers markers;
    Member_Data_Site site;
    ASSERT_TRUE(markers.Connect(site.Database.Name));
    markers.Log_In("Alice", "");
    const std::vector<std::vector<std::string>> families = {
        {"SITE_NAME", "SITE_URL", "SITE_COPYRIGHT_NOTICE", "SITE_ADMINISTRATOR", "SITE_EMAIL",
         "USER_TO_USER_REFERRAL_LINK", "USER_TO_ADVERTISER_REFERRAL_LINK"},
        {"LOGGED_USERS", "LOGGED_ADVERTISERS", "ONLINE_VISITORS"},
        {"SYSTEM_DATE", "SYSTEM_TIME", "SYSTEM_YEAR", "SYSTEM_MONTH_NAME", "SYSTEM_DAY_OF_WEEK"},
        {"COUNTRY_NAME", "COUNTRY_TWO_DIGIT_CODE", "COUNTRY_FLAG"},
        {"USER_INFO(TRUNCATE(Cash,2))", "USER_INFO(TRUNCATE(Cash,2))"},
        {"USER_TOTAL_CASH", "USER_TOTAL_POINTS", "USER_DOWNLINE_CASH(0)", "USER_DOWNLINE_CASH(3)",
         "USER_DOWNLINE_POINTS(1)", "USER_DOWNLINE_TOTAL_CASH(1)", "USER_DOWNLINE_TOTAL_POINTS(2)"},
    };
    for (const auto& family : families) {
        EXPECT_EQ(Statements_Of(family), 1) << family[0];
        EXPECT_EQ(Statements_Of(family), 0) << family[0];
    }
    // A statement of the page's author that only reads keeps them; one that writes makes the
    // page read again.
    EXPECT_EQ(Statements_Of({"MYSQL_QUERY(SELECT 1)", "SITE_NAME"}), 1);
    EXPECT_EQ(Statements_Of({"MYSQL_QUERY(UPDATE KIVO_Members SET Cash=Cash WHERE 0)", "SITE_NAME"}), 2);
}

// The values of the member's row that the rest of the page names are read ahead in one
// statement, with the clock and the live counts its markers show, and the page file is read on
// from where it was; an expression that cannot stand among the others leaves each marker to read
// its own.
TEST(Member_Markers, ThePagesMemberValuesAreReadAhead) {
    In_Process_Markers markers;
    Member_Data_Site site;
    ASSERT_TRUE(markers.Connect(site.Database.Name));
    markers.Log_In("Alice", "");
    const std::vector<std::string> named = {"USER_INFO(E_Mail)", "USER_INFO(TRUNCATE(Cash,2))", "USER_INFO(E_Mail)",
                                            "SYSTEM_YEAR", "LOGGED_USERS", "ONLINE_VISITORS"};
    for (bool readable : {true, false}) {
        SCOPED_TRACE(readable);
        kivo::Forget_Remembered();
        std::FILE* page = std::tmpfile();
        std::string text = "kept<!--^USER_INFO(E_Mail)^--> <!--^USER_INFO(TRUNCATE(Cash,2))^--><!--^SYSTEM_DATE^-->"
                           "<!--^SYSTEM_YEAR^--><!--^LOGGED_USERS^--><!--^ONLINE_VISITORS^-->" +
                           std::string(readable ? "" : "<!--^USER_INFO(Cash,Points)^-->");
        std::fputs(text.c_str(), page);
        std::fseek(page, 4, SEEK_SET);
        // The settings (for the counts' window), the clock, the counts and the member's values.
        EXPECT_EQ(Statements_Sent([&] { kivo::Read_Ahead_Page_Answers(page); }), 4);
        EXPECT_EQ(std::ftell(page), 4);
        kivo::Page_Output_Open(markers.Output, kivo::Page_Kind::HTML);
        EXPECT_EQ(Statements_Of(named), readable ? 0 : 2);
        std::fclose(page);
    }
}

// Read again after a change of the page's own author, the values are the new ones.
TEST(Member_Markers, AnAuthorsChangeIsReadAfresh) {
    Member_Data_Site site;
    Expect_Values(site, "Alice", Alice,
                  {{"SITE_NAME", "Kivoforge"},
                   {"USER_INFO(TRUNCATE(Cash,2))", "12.50"},
                   {"USER_TOTAL_CASH", "4.50"},
                   {"MYSQL_QUERY(UPDATE KIVO_Default_Config SET Val='Renamed' WHERE Opt='Site_Name')", ""},
                   {"MYSQL_QUERY(UPDATE KIVO_Members SET Cash=7 WHERE Username='Alice')", ""},
                   {"MYSQL_QUERY(INSERT INTO KIVO_Creditings (Credit_Time,Amount,Credited_User) VALUES (NOW(),1,'Alice'))", ""},
                   {"SITE_NAME", "Renamed"},
                   {"USER_INFO(TRUNCATE(Cash,2))", "7.00"},
                   {"USER_TOTAL_CASH", "5.50"}});
}

// A member with thousands of direct referrals: his newest (or oldest) are listed in their order,
// reading a few rows more than it lists, not his every referral.
TEST(Member_Markers, TheNewestReferralsWithoutReadingThemAll) {
    In_Process_Markers markers;
    Member_Data_Site site;
    site.Database.Execute(Many_Members("r", "(i*7919 MOD 3000)", "Alice", "Bob") + "ANALYZE TABLE KIVO_Members,KIVO_Uplines");
    auto newest = [&](const char* order) {
        std::string list;
        for (const auto& row : site.Database.Query(std::string("SELECT Username FROM KIVO_Members WHERE Referrer='Alice' "
                                                               "ORDER BY Signup_Time ") + order + " LIMIT 3"))
            list += row[0] + "<br>";
        return list;
    };
    Expect_Values(site, "Alice", Alice,
                  {{"USER_SHOW_REFERRALS(1,3,last)", newest("DESC")}, {"USER_SHOW_REFERRALS(1,3,first)", newest("")}});
    ASSERT_TRUE(markers.Connect(site.Database.Name));
    markers.Log_In("Alice", "");
    for (const char* order : {"last", "first"}) EXPECT_LT(Rows_Read(std::string("USER_SHOW_REFERRALS(1,3,") + order + ")"), 60);
}
