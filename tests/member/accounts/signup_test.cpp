// kivosignup.cgi as the web server runs it: the gate on every step that stores or mails, the
// form's checks, the stored account with its referrer and upline chain, its completion done
// once, the free referrer, and the account pages' update and unsubscribe.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "harness.h"
#include "kivo/login_cookies.h"
#include "login_cookie_lines.h"
#include "signup_site.h"

using namespace kivo_test;
using kivo::Url_Encode;

namespace {

// Builds the Location address a test expects: the front controller, "?page=" and the page name,
// then any further variables, which must already begin with "&". For example, Page("Blocked_IP")
// gives Front + "?page=Blocked_IP".
std::string Page(const std::string& name, const std::string& variables = "") { return Front + "?page=" + name + variables; }

}  // namespace

// For each refusal cause, every step that would store an account or send a verification mail must
// be sent to that cause's page. The row counts afterwards show that nothing was stored.
TEST(Signup, GateOnEveryStepThatStoresOrMails) {
    // A rule pairs the SQL that creates one refusal cause with the extra CGI variables that
    // trigger it, plus the refusal page each side must land on.
    struct Rule {
        const char* what;
        std::string setup;
        std::map<std::string, std::string> env;
        std::string member_page;
        std::string advertiser_page;  // empty: advertisers pass
    } rules[] = {
        {"suspended", "UPDATE KIVO_Signup_Config SET Val='1' WHERE Opt LIKE 'Suspend_%'", {}, "User_Signup_Suspended",
         "Advertiser_Signup_Suspended"},
        {"limit reached", "UPDATE KIVO_Signup_Config SET Val='1' WHERE Opt LIKE 'Max_%'", {}, "Signup_Max_Users_Reached",
         "Signup_Max_Advertisers_Reached"},
        {"blocked address", "INSERT INTO KIVO_Blocked_IPs VALUES ('^10[.]1[.]')", {}, "Blocked_IP", "Blocked_IP"},
        {"blocked host", "INSERT INTO KIVO_Blocked_Domains VALUES ('evil[.]example$')", {{"REMOTE_HOST", "a.evil.example"}},
         "Blocked_Domain", "Blocked_Domain"},
        {"blocked browser", "INSERT INTO KIVO_Blocked_Browsers VALUES ('BadBot')", {{"HTTP_USER_AGENT", "BadBot/1.0"}},
         "Blocked_Browser", "Blocked_Browser"},
        {"blocked country",
         "INSERT INTO KIVO_Countries_Info (IP_From,IP_To,Country_Name,Two_Digit,Three_Digit) VALUES "
         "(167837696,167903231,'Utopia','UT','UTO'); INSERT INTO KIVO_Blocked_Countries VALUES ('Utopia')",
         {}, "Blocked_Country", "Blocked_Country"},
        {"recent sign-up from the address",
         "UPDATE KIVO_Signup_Config SET Val='60' WHERE Opt='Same_IP_Blocking_Interval';"
         "UPDATE KIVO_Members SET Signup_IP='10.1.2.3',Signup_Time=NOW()",
         {}, "Recent_Used_IP", ""},
        {"recent login from the address",
         "UPDATE KIVO_Signup_Config SET Val='60' WHERE Opt='Same_IP_Blocking_Interval';"
         "INSERT INTO KIVO_Users_Login_Sessions (User,Login_Time,IP) VALUES ('Old',NOW()-INTERVAL 30 SECOND,'10.1.2.3')",
         {}, "Recent_Used_IP", ""},
    };
    // A fresh site for each rule, so one rule's blocking rows and config values never reach the
    // next rule.
    for (const auto& rule : rules) {
        Signup_Site site;
        site.Database.Execute("INSERT INTO KIVO_Members (Username,E_Mail,Password,Status,Signup_IP,Signup_Time) VALUES "
                              "('Old','old@example.com','pw',1,'10.9.9.9',NOW()-INTERVAL 1 DAY);"
                              "INSERT INTO KIVO_Advertisers (Business_Name,E_Mail,Password,Status) VALUES "
                              "('OldAd','oldad@example.com','pw',1);" + rule.setup);
        // The mode is the Verify_Member_EMail value set just before the post. The step names tie 0
        // to verifying first, 1 to verifying after and 2 to no verification.
        struct Step {
            const char* what;
            std::string body;
            bool member;
            const char* mode;
        } steps[] = {
            {"member op 0, verify first", "op=0&ut=0", true, "0"},
            {"member op 0, no verification", "op=0&ut=0", true, "2"},
            {"member op 1", "op=1&ut=0&E_Mail=new%40example.com", true, "0"},
            {"member op 3", site.Member_Form("Newbie", "new@example.com"), true, "2"},
            {"member op 3, verify after", site.Member_Form("Newbie", "new@example.com"), true, "1"},
            {"advertiser op 0", "op=0&ut=1", false, "0"},
            {"advertiser op 3", site.Advertiser_Form("NewAd", "newad@example.com"), false, "0"},
        };
        // All steps run in order on the same site; only the verification mode changes between
        // them.
        for (const auto& step : steps) {
            site.Signup_Setting("Verify_Member_EMail", step.mode);
            auto response = site.Post(step.body, rule.env);
            // An empty advertiser page means the rule is not expected to refuse advertisers, so
            // advertiser steps are not held to any refusal page.
            std::string refusal = step.member ? rule.member_page : rule.advertiser_page;
            if (refusal.empty()) EXPECT_NE(response.Header("Location").find("page=Recent"), 0u) << rule.what << ", " << step.what;
            else EXPECT_EQ(response.Header("Location"), Page(refusal)) << rule.what << ", " << step.what;
        }
        // Every rule here names a member page, so in each case the seeded member must still be the
        // only row (1).
        EXPECT_EQ(site.Database.Value("SELECT COUNT(*) FROM KIVO_Members"), rule.member_page.empty() ? "3" : "1") << rule.what;
        // No step of any rule got as far as writing a verification row, whether through op 0, op 1
        // or an op 3 that verifies after.
        EXPECT_EQ(site.Database.Value("SELECT COUNT(*) FROM KIVO_EMail_Verification"), "0") << rule.what;
        // Advertisers are counted only where they are refused. In the two recent-address rules the
        // advertiser's op 3 may store an account.
        if (!rule.advertiser_page.empty()) {
            EXPECT_EQ(site.Database.Value("SELECT COUNT(*) FROM KIVO_Advertisers"), "1") << rule.what;
        }
    }
}

// The limit counts the accounts of every status, however high their display numbers run after
// deletions, one below it, at it and above it, as they stand after status changes and deletions.
TEST(Signup, TheLimitCountsAccountsNotTheirNumbers) {
    // The limit is 2 on each side (set below). It is reached exactly when at least two rows exist,
    // whatever their numbers or status. For example, {9,1} is one row and not reached, although 9
    // is above 2.
    const struct {
        const char* what;
        std::vector<std::pair<int, int>> accounts;  // number, status (an advertiser's: status MOD 2)
        const char* change;                         // on both sides' tables, with {table}
        // Whether both the member and the advertiser op 0 must be refused with their limit page.
        bool reached;
    } cases[] = {
        {"none", {}, "", false},
        {"one account numbered high", {{9, 1}}, "", false},
        {"two accounts with a gap", {{1, 1}, {9, 1}}, "", true},
        {"two accounts in a row", {{1, 1}, {2, 1}}, "", true},
        {"three accounts", {{1, 1}, {2, 1}, {3, 1}}, "", true},
        {"two accounts neither active", {{4, 0}, {5, 3}}, "", true},
        {"two accounts, one's status changed", {{4, 1}, {5, 0}}, "UPDATE {table} SET Status=1-Status", true},
        {"three accounts, two deleted", {{1, 1}, {2, 0}, {3, 1}}, "DELETE FROM {table} WHERE Number<3", false},
        {"two accounts, one deleted", {{1, 1}, {2, 2}}, "DELETE FROM {table} WHERE Number=1", false},
    };
    for (const auto& c : cases) {
        Signup_Site site;
        site.Signup_Setting("Max_Members_Signup", "2");
        site.Signup_Setting("Max_Advertisers_Signup", "2");
        // Each pair inserts a member and an advertiser of the same number. The advertiser gets
        // status MOD 2, so {5,3} stores member status 3 and advertiser status 1.
        for (auto [number, status] : c.accounts) {
            std::string n = std::to_string(number);
            site.Database.Execute("INSERT INTO KIVO_Members (Number,Username,E_Mail,Password,Status) VALUES (" + n + ",'M" + n +
                                  "','m" + n + "@example.com','pw'," + std::to_string(status) + ");"
                                  "INSERT INTO KIVO_Advertisers (Number,Business_Name,E_Mail,Password,Status) VALUES (" + n +
                                  ",'A" + n + "','a" + n + "@example.com','pw'," + std::to_string(status % 2) + ")");
        }
        // The change runs once for each table, with {table} replaced. Status=1-Status turns
        // {4,1},{5,0} into 0 and 1: still two rows, so still reached. Number<3 deletes 1 and 2 of
        // three rows, leaving one, so not reached.
        if (*c.change) {
            for (const char* table : {"KIVO_Members", "KIVO_Advertisers"})
                site.Database.Execute(Replace_All(c.change, "{table}", table));
        }
        // A bare op 0 is enough to meet the limit gate. Comparing the Location with the refusal
        // page gives the bool that must equal reached.
        EXPECT_EQ(site.Post("op=0&ut=0").Header("Location") == Page("Signup_Max_Users_Reached"), c.reached) << c.what;
        EXPECT_EQ(site.Post("op=0&ut=1").Header("Location") == Page("Signup_Max_Advertisers_Reached"), c.reached) << c.what;
    }
}

// Each faulty form goes back to User_Signup_Form with one flag naming the problem, and keeps the
// referrer and the typed address. Town is required and may repeat. Phone is optional and may not
// repeat, and the Taken member already holds "555".
TEST(Signup, FormChecksSendTheFormBackWithTheReferralKept) {
    Signup_Site site;
    site.Signup_Setting("Verify_Member_EMail", "2");
    site.Database.Execute(
        "ALTER TABLE KIVO_Members ADD Town VARCHAR(32) AFTER Vacation_End, ADD Phone VARCHAR(12) AFTER Vacation_End;"
        "INSERT INTO KIVO_Member_Signup_Info (Name,Requirement,Allow_Doubled) VALUES ('Town',1,1),('Phone',0,0);"
        "INSERT INTO KIVO_Members (Username,E_Mail,Password,Status,Phone) VALUES ('Taken','taken@example.com','pw',1,'555')");
    // The tail every refusal's address must end with. The referrer, carrying "&", "=" and CR LF,
    // comes back still percent-encoded as one variable, and is followed by E_Mail= and the case's
    // address.
    const std::string Kept = "&Referrer=Ann%26url%3Dx%0D%0AX&E_Mail=";
    // The referrer as posted, already encoded, appended to every case's body.
    const std::string Ref = "&Referrer=Ann%26url%3Dx%0D%0AX";
    struct Case {
        const char* what;
        std::string body;
        std::string flag;
        // The E_Mail value as the redirect encodes it: "@" as %40, "." as %2E and "," as %2C.
        // Empty when no address was typed.
        std::string address;
    } cases[] = {
        {"no image code", "op=3&ut=0&Username=Newbie&E_Mail=n%40example.com&Password=pw&Town=X" + Ref, "bad_turing_number=1",
         "n%40example%2Ecom"},
        {"wrong image code", "op=3&ut=0&Username=Newbie&E_Mail=n%40example.com&Password=pw&Town=X&TURING_NUMBER_SESSION_ID=1"
                             "&TURING_NUMBER=1%20OR%201" + Ref, "bad_turing_number=1", "n%40example%2Ecom"},
        {"no name", site.Member_Form("", "n@example.com", "pw", "&Town=X" + Ref), "required_field=Username", "n%40example%2Ecom"},
        {"no address", site.Member_Form("Newbie", "", "pw", "&Town=X" + Ref), "required_field=E_Mail", ""},
        {"no password", site.Member_Form("Newbie", "n@example.com", "", "&Town=X" + Ref), "required_field=Password",
         "n%40example%2Ecom"},
        {"required field", site.Member_Form("Newbie", "n@example.com", "pw", Ref), "required_field=Town", "n%40example%2Ecom"},
        {"name longer than its column", site.Member_Form(std::string(33, 'n'), "n@example.com", "pw", "&Town=X" + Ref),
         "bad_field=Username", "n%40example%2Ecom"},
        {"field longer than its column", site.Member_Form("Newbie", "n@example.com", "pw", "&Town=X&Phone=1234567890123" + Ref),
         "bad_field=Phone", "n%40example%2Ecom"},
        {"two addresses", site.Member_Form("Newbie", "n@example.com,v@example.org", "pw", "&Town=X" + Ref), "bad_field=E_Mail",
         "n%40example%2Ecom%2Cv%40example%2Eorg"},
        {"name taken", site.Member_Form("TAKEN", "n@example.com", "pw", "&Town=X" + Ref), "doubled_field=Username",
         "n%40example%2Ecom"},
        {"address taken", site.Member_Form("Newbie", "Taken@Example.com", "pw", "&Town=X" + Ref), "doubled_field=E_Mail",
         "Taken%40Example%2Ecom"},
        {"field value taken", site.Member_Form("Newbie", "n@example.com", "pw", "&Town=X&Phone=555" + Ref),
         "doubled_field=Phone", "n%40example%2Ecom"},
    };
    // All cases share one site; since none of them stores an account, they cannot affect one
    // another.
    for (const auto& c : cases) {
        auto response = site.Post(c.body);
        EXPECT_EQ(response.Header("Location"), Page("User_Signup_Form", "&" + c.flag + Kept + c.address)) << c.what;
    }
    // Only the seeded Taken member remains. Ten of the twelve bodies came from Member_Form, and
    // each inserted one image code, which is where the count of 10 below comes from.
    EXPECT_EQ(site.Database.Value("SELECT COUNT(*) FROM KIVO_Members"), "1");
    // The image codes that the refused forms carried stay valid for the next try.
    EXPECT_EQ(site.Database.Value("SELECT COUNT(*) FROM KIVO_Turing_Number_Sessions"), "10");
}

// Quotes, backslashes and an SQL comment are stored exactly as typed. The referrer "x' OR '1"
// matches nobody, so it is stored empty.
TEST(Signup, HostileValuesAreStoredAsTypedAndEncodedInAddresses) {
    Signup_Site site;
    site.Signup_Setting("Verify_Member_EMail", "2");
    site.Signup_Setting("Send_Welcome_Mail_To_Member", "0");
    site.Database.Execute("ALTER TABLE KIVO_Members ADD Motto VARCHAR(64) AFTER Vacation_End;"
                          "INSERT INTO KIVO_Member_Signup_Info (Name,Requirement,Allow_Doubled) VALUES ('Motto',0,0)");
    // In C++ escapes, so the stored name is O'Brien\"x and the password ends in \"; --.
    std::string name = "O'Brien\\\"x", password = "p'w\\\"; --", motto = "it's \\ \"fine\"";
    auto response = site.Post(site.Member_Form(name, "ob+1@example.com", password, "&Motto=" + Url_Encode(motto) +
                                                                                       "&Referrer=x%27%20OR%20%271"));
    // The finish page's address encodes "+" as %2B, "@" as %40 and "." as %2E.
    EXPECT_EQ(response.Header("Location"), Page("User_Signup_Finish", "&E_Mail=ob%2B1%40example%2Ecom"));
    // Status 1 because mode 2 finishes the account at once. The referrer is empty because no
    // member matched it.
    EXPECT_EQ(site.Database.Query("SELECT Username,E_Mail,Password,Motto,Referrer,Status FROM KIVO_Members"),
              (Rows{{name, "ob+1@example.com", password, motto, "", "1"}}));
    // A referrer with "&" and a line end stays one value of the address.
    site.Signup_Setting("Verify_Member_EMail", "0");
    // With mode 0, op 0 redirects to the page that asks for an address, and carries the referrer
    // along.
    response = site.Post("op=0&ut=0&Referrer=a%26url%3Dhttp%3A%2F%2Fevil%0D%0ASet-Cookie%3A%20x%3D1");
    // The headers must be exactly the safety lines and one Location line. CR LF stays %0D%0A and
    // "-" becomes %2D, so no Set-Cookie line can appear.
    EXPECT_EQ(response.Headers, Safety_Lines + "Location: " + Page("Get_EMail_To_Verify", "&Referrer=a%26url%3Dhttp%3A%2F%2Fevil%0D%0ASet%2DCookie%3A%20x%3D1") + "\n");
}

TEST(Signup, ReferrersChainsAndCommission) {
    Signup_Site site;
    site.Signup_Setting("Verify_Member_EMail", "2");
    site.Signup_Setting("Send_Welcome_Mail_To_Member", "0");
    site.Signup_Setting("Members_Signup_Bonus", "2.5");
    site.Database.Execute(
        "ALTER TABLE KIVO_Uplines ADD Referrer_1 VARCHAR(32) NOT NULL DEFAULT '', ADD Referrer_2 VARCHAR(32) NOT NULL DEFAULT '',"
        " ADD Referrer_3 VARCHAR(32) NOT NULL DEFAULT '';"
        "INSERT INTO KIVO_Membership_Types (Name,Extra_Comission_for_Members,Extra_Comission_for_Members_Type,"
        "Free_Referrals_Priority) VALUES ('Gold',1.25,0,0),('Silver',7,1,0);"
        "INSERT INTO KIVO_Members (Username,E_Mail,Password,Status,User_Type) VALUES "
        "('Top','top@example.com','pw',1,'Silver'),('Mid','mid@example.com','pw',1,'Gold'),"
        "('Low','low@example.com','pw',1,'default'),('Lone','lone@example.com','pw',1,'Gold');"
        "INSERT INTO KIVO_Uplines VALUES ('Top','','',''),('Mid','Top','',''),('Low','Mid','Top','')");
    struct Case {
        const char* what;
        std::string name;
        std::string referrer;
        Rows member;  // Referrer, Cash, Points
        Rows chain;
        // The referrer's Cash and Points after this one sign-up. Empty when no referrer is
        // expected.
        Rows referrer_pay;
    } cases[] = {
        {"three levels", "A1", "Low", {{"Low", "2.50000000", "0.00000000"}}, {{"Low", "Mid", "Top"}}, {{"0.00000000", "0.00000000"}}},
        {"any letter case", "A2", "mid", {{"Mid", "2.50000000", "0.00000000"}}, {{"Mid", "Top", ""}}, {{"1.25000000", "0.00000000"}}},
        {"points commission", "A3", "Top", {{"Top", "2.50000000", "0.00000000"}}, {{"Top", "", ""}}, {{"0.00000000", "7.00000000"}}},
        {"referrer without chain row", "A4", "Lone", {{"Lone", "2.50000000", "0.00000000"}}, {{"", "", ""}},
         {{"1.25000000", "0.00000000"}}},
        {"nobody of that name", "A5", "Ghost", {{"", "2.50000000", "0.00000000"}}, {{"", "", ""}}, {}},
        {"himself", "A6", "A6", {{"", "2.50000000", "0.00000000"}}, {{"", "", ""}}, {}},
    };
    for (const auto& c : cases) {
        auto response = site.Post(site.Member_Form(c.name, c.name + "@example.com", "pw", "&Referrer=" + c.referrer));
        EXPECT_EQ(response.Header("Location"), Page("User_Signup_Finish", "&E_Mail=" + c.name + "%40example%2Ecom")) << c.what;
        EXPECT_EQ(site.Database.Query("SELECT Referrer,Cash,Points FROM KIVO_Members WHERE Username='" + c.name + "'"), c.member)
            << c.what;
        EXPECT_EQ(site.Database.Query("SELECT Referrer_1,Referrer_2,Referrer_3 FROM KIVO_Uplines WHERE Username='" + c.name + "'"),
                  c.chain) << c.what;
        // The referrer to check is the name expected in the new member's Referrer column.
        if (!c.referrer_pay.empty()) {
            EXPECT_EQ(site.Database.Query("SELECT Cash,Points FROM KIVO_Members WHERE Username='" + c.member[0][0] + "'"),
                      c.referrer_pay) << c.what;
        }
        // Resets the four referrers' balances so the next case's pay is measured from zero.
        site.Database.Execute("UPDATE KIVO_Members SET Cash=0,Points=0 WHERE Username IN ('Top','Mid','Low','Lone')");
    }
}

// With a Free_Referrals_Redistribution rate of 100, every new member without a referrer draws one.
// A rate of 0 or an empty rate draws none, and a type of priority 0 is never drawn.
TEST(Signup, FreeReferrerDraw) {
    struct Case {
        const char* what;
        const char* rate;
        const char* gold_priority;
        bool drawn;
    } cases[] = {
        {"every new member gets one", "100", "5", true},
        {"priority 0 is never drawn", "100", "0", false},
        {"rate 0 draws none", "0", "5", false},
        {"empty rate draws none", "", "5", false},
    };
    for (const auto& c : cases) {
        Signup_Site site;
        site.Signup_Setting("Verify_Member_EMail", "2");
        site.Signup_Setting("Send_Welcome_Mail_To_Member", "0");
        site.Database.Execute(std::string("UPDATE KIVO_Default_Config SET Val='") + c.rate + "' WHERE Opt='Free_Referrals_Redistribution';"
                              "INSERT INTO KIVO_Membership_Types (Name,Free_Referrals_Priority) VALUES ('Gold'," + c.gold_priority +
                              "),('Lead',0);"
                              "INSERT INTO KIVO_Members (Username,E_Mail,Password,Status,User_Type) VALUES "
                              "('Goldie','g@example.com','pw',1,'Gold'),('Leader','l@example.com','pw',1,'Lead');"
                              "INSERT INTO KIVO_Uplines (Username) VALUES ('Goldie'),('Leader')");
        // Five sign-ups without any referrer. Each Member_Form call inserts its own image code.
        for (int i = 0; i < 5; ++i) site.Post(site.Member_Form("N" + std::to_string(i), "n" + std::to_string(i) + "@example.com"));
        // All five or none, with nothing in between, for these rates.
        EXPECT_EQ(site.Database.Value("SELECT COUNT(*) FROM KIVO_Members WHERE Username LIKE 'N%' AND Referrer='Goldie'"),
                  c.drawn ? "5" : "0") << c.what;
        // Leader's type has priority 0, so in no case is he given a referral.
        EXPECT_EQ(site.Database.Value("SELECT COUNT(*) FROM KIVO_Members WHERE Referrer='Leader'"), "0") << c.what;
    }
    // A member who named his referrer keeps him.
    Signup_Site site;
    site.Signup_Setting("Verify_Member_EMail", "2");
    site.Database.Execute("UPDATE KIVO_Default_Config SET Val='100' WHERE Opt='Free_Referrals_Redistribution';"
                          "INSERT INTO KIVO_Membership_Types (Name,Free_Referrals_Priority) VALUES ('Gold',5);"
                          "INSERT INTO KIVO_Members (Username,E_Mail,Password,Status,User_Type) VALUES "
                          "('Goldie','g@example.com','pw',1,'Gold'),('Friend','f@example.com','pw',1,'default')");
    // Friend exists, so the named referrer wins even though the rate of 100 would otherwise give
    // Goldie.
    site.Post(site.Member_Form("Named", "named@example.com", "pw", "&Referrer=Friend"));
    EXPECT_EQ(site.Database.Value("SELECT Referrer FROM KIVO_Members WHERE Username='Named'"), "Friend");
}

// The free referrer is drawn before the lock that every member sign-up takes, so that sign-ups
// wait for no one's draw: a sign-up held at that lock has drawn already. Once it has the lock, the
// member drawn is given if he still stands (there and of the type drawn); else another member of
// the type is drawn, and with none left the new member gets no referrer.
TEST(Signup, TheFreeReferrerIsDrawnBeforeTheLockAndStillStandsWhenGiven) {
    struct Case {
        const char* what;
        const char* change;  // made while the sign-up waits at the lock, after its draw
        Rows referrer;       // the new member's Referrer and Referrer_1
    } cases[] = {
        // Ordered by Number*RAND(), Second (number 1) would win a draw against First nearly always.
        {"the member drawn still stands", "", {{"First", "First"}}},
        {"the member drawn left", "DELETE FROM KIVO_Members WHERE Username='First'", {{"Second", "Second"}}},
        {"the member drawn left the type", "UPDATE KIVO_Members SET User_Type='default' WHERE Username='First'",
         {{"Second", "Second"}}},
        {"the member drawn left, nobody of the type remains",
         "DELETE FROM KIVO_Members WHERE Username='First'; UPDATE KIVO_Members SET User_Type='default'", {{"", ""}}},
    };
    for (const auto& c : cases) {
        Signup_Site site;
        site.Signup_Setting("Verify_Member_EMail", "2");
        site.Signup_Setting("Send_Welcome_Mail_To_Member", "0");
        site.Database.Execute(
            "ALTER TABLE KIVO_Uplines ADD Referrer_1 VARCHAR(32) NOT NULL DEFAULT '';"
            "UPDATE KIVO_Default_Config SET Val='100' WHERE Opt='Free_Referrals_Redistribution';"
            "INSERT INTO KIVO_Membership_Types (Name,Free_Referrals_Priority) VALUES ('Gold',1);"
            "INSERT INTO KIVO_Members (Number,Username,E_Mail,Password,Status,User_Type) VALUES "
            "(4000000000,'First','first@example.com','pw',1,'Gold');"
            "INSERT INTO KIVO_Uplines (Username) VALUES ('First'),('Second')");
        // Holds the sign-up run on another thread. It captures site by reference and is waited for
        // with get() before site goes out of scope.
        std::future<Cgi_Response> signup;
        {
            // Takes, with a wait of 0, the named lock that member sign-ups take (MD5 of the
            // database name and "signup.member"), so the sign-up's own GET_LOCK has to wait. The
            // lock is held until the block closes, after the changes below.
            Held_Rows lock(site.Database.Name, "SELECT GET_LOCK(MD5(CONCAT(DATABASE(),'/','signup.member')),0)");
            signup = std::async(std::launch::async, [&] { return site.Post(site.Member_Form("Newbie", "new@example.com")); });
            bool waiting = false;
            // Polls at most 2000 times, 5 ms apart (about 10 seconds), for a GET_LOCK statement
            // that does not end in ",0)", meaning one with a wait.
            for (int i = 0; i < 2000 && !waiting; ++i) {
                // The sign-up's wait, not the holder's own statement (of no wait), which the server
                // may still show a moment after answering it.
                waiting = site.Database.Value("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE DB='" +
                                              site.Database.Name +
                                              "' AND INFO LIKE 'SELECT GET_LOCK(%' AND INFO NOT LIKE '%,0)'") != "0";
                if (!waiting) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            // Stops the case rather than make the changes while nobody is yet waiting, since then
            // the draw would see them.
            ASSERT_TRUE(waiting) << c.what;
            // Second is added only after the sign-up has drawn, so that draw could only pick
            // First. Number 1 makes Second the near-certain winner of any redraw.
            site.Database.Execute(
                "INSERT INTO KIVO_Members (Number,Username,E_Mail,Password,Status,User_Type) VALUES "
                "(1,'Second','second@example.com','pw',1,'Gold')");
            // The case's change: First removed, First moved out of Gold, or both with everyone
            // else set to default.
            if (*c.change) site.Database.Execute(c.change);
        }
        // The sign-up finishes whatever referrer it ends with, including none.
        EXPECT_EQ(signup.get().Header("Location"), Page("User_Signup_Finish", "&E_Mail=new%40example%2Ecom")) << c.what;
        // Referrer and the first upline column must agree, and both must be empty when no Gold
        // member remains.
        EXPECT_EQ(site.Database.Query("SELECT Referrer,Referrer_1 FROM KIVO_Members JOIN KIVO_Uplines USING (Username) "
                                      "WHERE Username='Newbie'"),
                  c.referrer)
            << c.what;
    }
}

// One member and one advertiser are both named Mem. The member's Gold type pays 3 in points for a
// referred advertiser, and the advertiser's Pro type pays 4 in cash. The sign-up bonus of 5 goes
// to each new advertiser.
TEST(Signup, AdvertisersReferredByAMemberOrAnAdvertiser) {
    Signup_Site site;
    site.Signup_Setting("Send_Welcome_Mail_To_Advertiser", "0");
    site.Signup_Setting("Advertisers_Signup_Bonus", "5");
    site.Database.Execute(
        "INSERT INTO KIVO_Membership_Types (Name,Extra_Comission_for_Advertisers,Extra_Comission_for_Advertisers_Type) VALUES ('Gold',3,1);"
        "INSERT INTO KIVO_Advertising_Types (Name,Cash_Spent,Extra_Comission) VALUES ('Pro',0,4);"
        "INSERT INTO KIVO_Members (Username,E_Mail,Password,Status,User_Type) VALUES ('Mem','mem@example.com','pw',1,'Gold');"
        "INSERT INTO KIVO_Advertisers (Business_Name,E_Mail,Password,Status,Advertiser_Type) VALUES "
        "('Mem','memad@example.com','pw',1,'Pro')");
    struct Case {
        const char* what;
        const char* name;
        const char* referral;
        Rows stored;  // Referrer, Referrer_Type, Cash, Status
    } cases[] = {
        {"a member", "A1", "&Referrer=Mem&Referrer_Type=0", {{"Mem", "0", "5.00000000", "1"}}},
        {"an advertiser", "A2", "&Referrer=mem&Referrer_Type=1", {{"Mem", "1", "5.00000000", "1"}}},
        {"himself", "A3", "&Referrer=A3&Referrer_Type=1", {{"", "0", "5.00000000", "1"}}},
        {"an unknown kind", "A4", "&Referrer=Mem&Referrer_Type=7", {{"", "0", "5.00000000", "1"}}},
    };
    for (const auto& c : cases) {
        auto response = site.Post(site.Advertiser_Form(c.name, std::string(c.name) + "@example.com", c.referral));
        EXPECT_EQ(response.Header("Location"), Page("Advertiser_Signup_Finish", "&E_Mail=" + std::string(c.name) + "%40example%2Ecom"))
            << c.what;
        EXPECT_EQ(site.Database.Query(std::string("SELECT Referrer,Referrer_Type,Cash,Status FROM KIVO_Advertisers WHERE Business_Name='") +
                                      c.name + "'"), c.stored) << c.what;
    }
    // One commission each: points to the member, cash to the advertiser of the same name.
    EXPECT_EQ(site.Database.Value("SELECT Points FROM KIVO_Members WHERE Username='Mem'"), "3.00000000");
    // Only A1 referred through the member and only A2 through the advertiser, so each collected
    // exactly one commission.
    EXPECT_EQ(site.Database.Value("SELECT Cash FROM KIVO_Advertisers WHERE Business_Name='Mem'"), "4.00000000");
}

// A sign-up draws its account's own password stamp: a browser that logged in to an account deleted
// before, of the same name and password, is no browser of the new one. With the new account held,
// it counts as any other, while one that logged in to the new account passes.
TEST(Signup, ANewAccountOfANameDeletedBeforeEndsTheCookiesOfTheOld) {
    // Kind is sent as the login's ut, Door names the side for Hold_Account, and Member chooses
    // which form re-creates Ann.
    struct Side {
        const char* What;
        const char* Kind;  // the login's "ut"
        const char* Door;
        const char* Old_Account;  // its rows as the old account left them
        const char* Deletion;
        bool Member;
    } sides[] = {
        {"a member", "0", "member",
         "INSERT INTO KIVO_Members (Username,E_Mail,Password,Status) VALUES ('Ann','ann@example.com','pw',1);"
         "INSERT INTO KIVO_Uplines (Username) VALUES ('Ann')",
         "DELETE FROM KIVO_Members; DELETE FROM KIVO_Uplines", true},
        {"an advertiser", "1", "advertiser",
         "INSERT INTO KIVO_Advertisers (Business_Name,E_Mail,Password,Status) VALUES ('Ann','ann@example.com','pw',1)",
         "DELETE FROM KIVO_Advertisers", false},
    };
    // A fresh site for each side, so the member run leaves nothing behind for the advertiser run.
    for (const auto& side : sides) {
        SCOPED_TRACE(side.What);
        Signup_Site site;
        // The sign-up's answer must be the finish page, with the account usable at once for the
        // login that follows.
        site.Finish_Signups_At_Once();
        site.Database.Execute("UPDATE KIVO_Default_Config SET Val='0' WHERE Opt='Same_IP_Blocking_Interval'");
        // Returns the device cookie a login sets, or an empty string when it is refused. The
        // address and the cookies sent differ from call to call.
        auto login = [&](const std::string& address, const std::string& cookies) {
            return Login_Device_Cookie(site.Folder.Path, side.Kind, "Ann", "pw", address, cookies);
        };
        site.Database.Execute(side.Old_Account);
        // A login to the old account before it is deleted. Its cookie is the one that must stop
        // working later.
        const std::string old = login("198.51.100.7", "");
        ASSERT_NE(old, "");
        // Removes the old account's rows; on the member side this includes its upline row, so the
        // new sign-up starts clean.
        site.Database.Execute(side.Deletion);
        auto signed_up = site.Post(side.Member ? site.Member_Form("Ann", "ann@example.com")
                                               : site.Advertiser_Form("Ann", "ann@example.com"));
        // On failure the message shows the whole raw answer, not just the Location.
        ASSERT_TRUE(Contains(signed_up.Header("Location"), "_Signup_Finish")) << signed_up.Raw;
        // A login to the new account, with the same name and password as the old one.
        const std::string since = login("198.51.100.8", "");
        ASSERT_NE(since, "");

        // With the new account held, the old account's cookie must get no login, while the new
        // account's own cookie still does.
        site.Database.Execute(Hold_Account(side.Door, "Ann"));
        EXPECT_EQ(login("10.41.0.1", old), "") << "the old account's browser";
        EXPECT_NE(login("10.41.0.2", since), "") << "the new account's browser";
    }
}
