// kivologin.cgi as the web server runs it: logins by name and by address in both modes, the
// statuses, the same-address rule, the session rows, the exact cookie lines, the way back to the
// site; the cookies recognised by kivo.cgi, and the logout through the page's form.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <regex>
#include <thread>

#include "harness.h"
#include "kivo/login_cookies.h"
#include "kivo/login_guard.h"
#include "login_cookie_lines.h"
#include "kivo/text.h"
#include "kivo/waits.h"

#include <sstream>
#include "public_site.h"

using namespace kivo_test;
using kivo::Account_Side;

namespace {

const std::string Odd = "p;w%=d e+\xE9\xFF";

struct Login_Site : Public_Site {
    Login_Site() {
        Database.Execute(
            "INSERT INTO KIVO_Members (Username,E_Mail,Password,Status) VALUES "
            "('Alice','alice@example.com','" + std::string("p;w%=d e+\xE9\xFF") + "',1),"
            "('Sus','sus@example.com','pw',2),('Vac','vac@example.com','pw',3),('Ina','ina@example.com','pw',0),"
            "('O''Neil','oneil@example.com','pw',1);"
            "INSERT INTO KIVO_Advertisers (Business_Name,E_Mail,Password,Status) VALUES "
            "('Acme','acme@example.com','pw2',1),('Idle','idle@example.com','pw2',0);"
            "UPDATE KIVO_Default_Config SET Val='http://127.0.0.1:8080' WHERE Opt='Site_URL';"
            "UPDATE KIVO_Default_Config SET Val='0' WHERE Opt='Same_IP_Blocking_Interval'");
        Page("Who", "<!--^KIVO_HTML^-->[<!--^USER_INFO(Username)^-->|<!--^ADVERTISER_INFO(Business_Name)^-->]");
    }
    void Modes(const std::string& member, const std::string& advertiser) const {
        Database.Execute("UPDATE KIVO_Default_Config SET Val='" + member + "' WHERE Opt='User_Login_With_EMail';"
                         "UPDATE KIVO_Default_Config SET Val='" + advertiser + "' WHERE Opt='Advertiser_Login_With_EMail'");
    }
    Cgi_Response Login(const std::string& body, const std::string& address = "10.0.0.1",
                       const std::string& cookie = "") const {
        return Run_Cgi("kivologin.cgi",
                       Cgi_Request{.Method = "POST", .Body = body,
                                   .Env = {{"REMOTE_ADDR", address}, {"HTTP_USER_AGENT", "Test'Agent"}, {"HTTP_COOKIE", cookie},
                                           {"HTTP_SEC_FETCH_SITE", "same-origin"}}},
                       Folder.Path);
    }
    // Who kivo.cgi recognises from the cookies the response set.
    std::string Who(const Cgi_Response& response) const {
        return Get("page=Who", {{"HTTP_COOKIE", Cookies(response)}}).Body;
    }
    static std::string Cookies(const Cgi_Response& response) {
        std::string header;
        std::istringstream lines(response.Headers);
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("Set-Cookie: ", 0) != 0) continue;
            std::string pair = line.substr(12, line.find(';') - 12);
            header += (header.empty() ? "" : "; ") + pair;
        }
        return header;
    }
};

std::string Form(const std::string& op, const std::string& ut, const std::string& id, const std::string& email,
                 const std::string& pass, const std::string& more = "") {
    return "op=" + op + "&ut=" + ut + "&id=" + kivo::Url_Encode(id) + "&email=" + kivo::Url_Encode(email) +
           "&pass=" + kivo::Url_Encode(pass) + more;
}

// The header lines less the device cookie's (its own tests check it).
std::string Without_Device_Cookie(const std::string& headers) {
    std::string kept;
    std::istringstream lines(headers);
    for (std::string line; std::getline(lines, line);)
        if (line.find("_DEVICE=") == std::string::npos) kept += line + "\n";
    return kept;
}

}  // namespace

TEST(Login, MembersAndAdvertisersByModeAndStatus) {
    Login_Site site;
    const std::string Home = "http://127.0.0.1:8080";
    const std::string Cant = "http://127.0.0.1:8080/cgi-bin/kivo.cgi?page=";
    struct Case {
        const char* what;
        const char* member_mode;
        std::string body;
        std::string location;
        std::string who;  // what kivo.cgi then recognises
    } cases[] = {
        {"member by name", "0", Form("0", "0", "Alice", "", Odd), Home, "[Alice|]"},
        {"member by name, any case", "0", Form("0", "0", "alice", "", Odd), Home, "[Alice|]"},
        {"member by address in name mode", "0", Form("0", "0", "", "alice@example.com", Odd), Home, "[Alice|]"},
        {"member by name in e-mail mode", "1", Form("0", "0", "Alice", "", Odd), Home, "[Alice|]"},
        {"member by address in e-mail mode", "1", Form("0", "0", "", "alice@example.com", Odd), Home, "[Alice|]"},
        {"scrambled password", "0", Form("0", "0", "Alice", "", kivo::Password_Cookie_Value(Odd), "&crypt=1"), Home,
         "[Alice|]"},
        {"suspended", "0", Form("0", "0", "Sus", "", "pw"), Home, "[Sus|]"},
        {"on vacation", "0", Form("0", "0", "Vac", "", "pw"), Home, "[Vac|]"},
        {"a quote in the name", "0", Form("0", "0", "O'Neil", "", "pw"), Home, "[O&#39;Neil|]"},
        {"inactive", "0", Form("0", "0", "Ina", "", "pw"), Cant + "User_Cant_Login", ""},
        {"wrong password", "0", Form("0", "0", "Alice", "", "p;w%=d e+"), Cant + "User_Cant_Login", ""},
        {"empty name and address", "0", Form("0", "0", "", "", ""), Cant + "User_Cant_Login", ""},
        {"quote trick", "0", Form("0", "0", "x' OR '1'='1", "", "x' OR '1'='1"), Cant + "User_Cant_Login", ""},
        {"advertiser", "0", Form("0", "1", "Acme", "", "pw2"), Home, "[|Acme]"},
        {"advertiser in e-mail mode", "1", Form("0", "1", "Acme", "", "pw2"), Home, "[|Acme]"},
        {"advertiser by address only", "0", Form("0", "1", "", "acme@example.com", "pw2"), Cant + "Advertiser_Cant_Login", ""},
        {"inactive advertiser", "0", Form("0", "1", "Idle", "", "pw2"), Cant + "Advertiser_Cant_Login", ""},
        {"own page", "0", Form("0", "0", "Alice", "", Odd, "&url=%2Fcgi-bin%2Fkivo.cgi%3Fpage%3DMember_Area"),
         "/cgi-bin/kivo.cgi?page=Member_Area", "[Alice|]"},
        {"foreign site", "0", Form("0", "0", "Alice", "", Odd, "&url=http%3A%2F%2Fevil.example%2F"), Home, "[Alice|]"},
        {"scheme-relative", "0", Form("0", "0", "Alice", "", Odd, "&url=%2F%2Fevil.example%2F"), Home, "[Alice|]"},
        {"header injection", "0", Form("0", "0", "Alice", "", Odd, "&url=%2Fa%0D%0ASet-Cookie%3A%20x%3D1"), Home, "[Alice|]"},
    };
    for (const auto& c : cases) {
        site.Modes(c.member_mode, c.member_mode);
        site.Database.Execute("DELETE FROM KIVO_Users_Login_Sessions");
        site.Database.Execute("DELETE FROM KIVO_Login_Failures");
        auto response = site.Login(c.body);
        EXPECT_EQ(response.Exit_Status, 0) << c.what;
        EXPECT_EQ(response.Header("Location"), c.location) << c.what;
        EXPECT_EQ(site.Who(response), c.who.empty() ? "[|]" : c.who) << c.what;
        EXPECT_EQ(site.Cookies(response).empty(), c.who.empty()) << c.what;
        EXPECT_FALSE(Contains(response.Headers, "x=1")) << c.what;
    }
}

TEST(Login, ExactCookieLinesAndSessionRows) {
    Login_Site site;
    site.Modes("0", "0");
    auto response = site.Login(Form("0", "0", "alice", "", Odd));
    EXPECT_EQ(Without_Device_Cookie(response.Headers),
              kivo_test::Login_Cookie_Lines(Account_Side::Member, {"Alice", "alice@example.com", Odd}, "") +
                  Safety_Lines + "Location: http://127.0.0.1:8080\n");
    EXPECT_EQ(site.Database.Query("SELECT User,IP,Browser,Logout_Time IS NULL FROM KIVO_Users_Login_Sessions"),
              (Rows{{"Alice", "10.0.0.1", "Test'Agent", "1"}}));
    EXPECT_NE(site.Database.Value("SELECT Last_Login FROM KIVO_Members WHERE Username='Alice'"), "NULL");

    // In e-mail mode the cookies last the session time-out.
    site.Modes("1", "1");
    response = site.Login(Form("0", "1", "Acme", "", "pw2"));
    std::string expiry = response.Headers.substr(response.Headers.find("expires=") + 8, 29);
    EXPECT_EQ(Without_Device_Cookie(response.Headers),
              kivo_test::Login_Cookie_Lines(Account_Side::Advertiser, {"Acme", "acme@example.com", "pw2"}, expiry) +
                  Safety_Lines + "Location: http://127.0.0.1:8080\n");
    EXPECT_EQ(site.Database.Value("SELECT COUNT(*) FROM KIVO_Advertisers_Login_Sessions WHERE Advertiser='Acme' "
                                  "AND Logout_Time IS NULL"), "1");
}

TEST(Login, EarlierSessionsEndWhenTheyTimedOutNeverInTheFuture) {
    Login_Site site;
    site.Modes("0", "0");
    site.Database.Execute(
        "INSERT INTO KIVO_Users_Login_Sessions (User,Login_Time,IP) VALUES "
        "('Alice',NOW()-INTERVAL 2 HOUR,'10.0.0.1'),('Alice',NOW()-INTERVAL 10 MINUTE,'10.0.0.1'),"
        "('Sus',NOW()-INTERVAL 10 MINUTE,'10.0.0.9')");
    site.Login(Form("0", "0", "Alice", "", Odd));
    EXPECT_EQ(site.Database.Query(
                  "SELECT TIMESTAMPDIFF(MINUTE,Login_Time,Logout_Time) BETWEEN 59 AND 60, Logout_Time<=NOW() "
                  "FROM KIVO_Users_Login_Sessions WHERE User='Alice' AND Login_Time<NOW()-INTERVAL 1 HOUR"),
              (Rows{{"1", "1"}}));
    EXPECT_EQ(site.Database.Value("SELECT TIMESTAMPDIFF(SECOND,NOW(),Logout_Time)<=0 FROM KIVO_Users_Login_Sessions "
                                  "WHERE User='Alice' AND Login_Time BETWEEN NOW()-INTERVAL 11 MINUTE AND NOW()-INTERVAL 9 MINUTE"),
              "1");
    EXPECT_EQ(site.Database.Value("SELECT COUNT(*) FROM KIVO_Users_Login_Sessions WHERE Logout_Time IS NULL"), "2");
}

// Held at the door, a member or an advertiser is told to wait and how long, the same answer for
// the right password and a wrong one: no cookie, and nothing that sends him to the recovery of a
// password he has right. Another address is not held.
TEST(Login, AHeldLoginSaysHowLongToWaitWhateverThePassword) {
    Login_Site site;
    site.Modes("0", "0");
    const std::string Guesser = "10.9.9.9", Cant = "http://127.0.0.1:8080/cgi-bin/kivo.cgi?page=";
    struct Side {
        const char* what;
        const char* ut;
        std::string name, password, refused_page, door;
    } sides[] = {
        {"member", "0", "Alice", Odd, "User_Cant_Login", "member"},
        {"advertiser", "1", "Acme", "pw2", "Advertiser_Cant_Login", "advertiser"},
    };
    struct Hold {
        const char* what;
        std::string change;  // how the count stands beside the six failures, an SQL statement
        std::string address;
        std::string says;  // a pattern
    } holds[] = {
        {"after six wrong passwords", "", Guesser,
         "Too many failed logins from your address: please wait ([0-9]+) seconds and try again\\."},
        {"a longer hold", "UPDATE KIVO_Login_Failures SET Held_Until=NOW()+INTERVAL 150 SECOND WHERE IP='10.9.9.9'",
         Guesser, "from your address: please wait 2 minutes (?:2[0-9]|30) seconds and try again\\."},
        {"held across addresses",
         "INSERT INTO KIVO_Login_Failures (Door,IP,Account,Failures,Last_Try,Held_Until) VALUES "
         "('<door>','10.8.8.8','<name>',101,NOW(),NOW())",
         "10.9.9.7",
         "Too many failed logins from many addresses: please wait 24 hours and try again, or log in from the browser "
         "you logged in with before\\."},
    };
    // The answers with their numbers left out, to compare a right password's with a wrong one's.
    auto without_numbers = [](const std::string& text) { return std::regex_replace(text, std::regex("[0-9]+"), "#"); };
    for (const auto& side : sides) {
        for (const auto& hold : holds) {
            SCOPED_TRACE(std::string(side.what) + ", " + hold.what);
            site.Database.Execute("DELETE FROM KIVO_Login_Failures;DELETE FROM KIVO_Users_Login_Sessions;"
                                  "DELETE FROM KIVO_Advertisers_Login_Sessions");
            const auto first_guess = std::chrono::steady_clock::now();
            for (int guess = 0; guess < 6; ++guess)
                EXPECT_EQ(site.Login(Form("0", side.ut, side.name, "", "guess"), Guesser).Header("Location"),
                          Cant + side.refused_page);
            if (!hold.change.empty())
                site.Database.Execute(std::regex_replace(std::regex_replace(hold.change, std::regex("<door>"), side.door),
                                                         std::regex("<name>"), side.name));
            auto right = site.Login(Form("0", side.ut, side.name, "", side.password), hold.address);
            auto wrong = site.Login(Form("0", side.ut, side.name, "", "guess"), hold.address);
            // The first hold counts down from its start, somewhere among the runs since the first guess
            // (the server's clock in whole seconds).
            const long long runs_took = std::chrono::ceil<std::chrono::seconds>(std::chrono::steady_clock::now() - first_guess).count();
            for (const Cgi_Response* held : {&right, &wrong}) {
                EXPECT_EQ(held->Header("Location"), "");
                EXPECT_FALSE(Contains(held->Headers, "Set-Cookie"));
                std::smatch said;
                EXPECT_TRUE(std::regex_search(held->Body, said, std::regex(hold.says))) << held->Body.substr(0, 2000);
                if (said.size() > 1 && said[1].matched) {
                    EXPECT_LE(std::stoll(said[1]), kivo::First_Hold_Seconds);
                    EXPECT_GE(std::stoll(said[1]), kivo::First_Hold_Seconds - runs_took - 1);
                }
                EXPECT_FALSE(Contains(held->Body, "do not match"));
            }
            EXPECT_EQ(without_numbers(right.Raw), without_numbers(wrong.Raw));
            EXPECT_EQ(site.Database.Value("SELECT COUNT(*) FROM KIVO_Users_Login_Sessions"), "0");
            EXPECT_EQ(site.Database.Value("SELECT COUNT(*) FROM KIVO_Advertisers_Login_Sessions"), "0");
        }
        // Another address of the account's own is not held for the guesser's failures.
        site.Database.Execute("DELETE FROM KIVO_Login_Failures WHERE IP='10.8.8.8'");
        EXPECT_EQ(site.Login(Form("0", side.ut, side.name, "", side.password), "10.9.9.8").Header("Location"),
                  "http://127.0.0.1:8080")
            << side.what;
    }
}

// A member's count at the door that another connection holds (another login of his under way, a
// transaction left open) refuses his login, nothing changed, rather than telling him that his
// password does not match; and the other logins from his address, which has failed lately, go on
// meanwhile without waiting for it, their failures counted.
TEST(Login, AGuardRowInUseRefusesItsLoginAndHoldsUpNoOtherFromTheAddress) {
    Login_Site site;
    site.Modes("0", "0");
    // Members may share the address here: Alice's last login may fall in the second of Bob's.
    site.Database.Execute("UPDATE KIVO_Default_Config SET Val='' WHERE Opt='Same_IP_Blocking_Interval'");
    site.Database.Execute("INSERT INTO KIVO_Members (Username,E_Mail,Password,Status) VALUES "
                          "('Bob','bob@example.com','pw',1),('Dan','dan@example.com','pw',1)");
    const std::string Shared = "10.7.7.7", Home = "http://127.0.0.1:8080";
    const std::string Cant = Home + "/cgi-bin/kivo.cgi?page=User_Cant_Login";
    ASSERT_EQ(site.Login(Form("0", "0", "Alice", "", "guess"), Shared).Header("Location"), Cant);
    // A wait for a row in use ends after two seconds, as a wait past the bound does, untried again.
    Use_Short_Statement_Database_User(site.Folder, site.Database.Name);
    Held_Rows held(site.Database.Name,
                   "SELECT * FROM KIVO_Login_Failures WHERE Door='member' AND IP='10.7.7.7' AND Account='Alice' FOR UPDATE");
    Cgi_Response alice;
    std::thread first([&] { alice = site.Login(Form("0", "0", "Alice", "", Odd), Shared); });
    std::this_thread::sleep_for(std::chrono::seconds(1));
    struct Other {
        const char* what;
        std::string body;
        std::string location;
    } others[] = {
        {"another member's right password", Form("0", "0", "Bob", "", "pw"), Home},
        {"another member's wrong password", Form("0", "0", "Dan", "", "nope"), Cant},
    };
    for (const auto& other : others) {
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(site.Login(other.body, Shared).Header("Location"), other.location) << other.what;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3)) << other.what;
    }
    first.join();
    EXPECT_EQ(alice.Header("Location"), "");
    EXPECT_FALSE(Contains(alice.Headers, "Set-Cookie"));
    EXPECT_TRUE(Contains(alice.Body, "Nothing was changed: please try again in a moment.")) << alice.Raw.substr(0, 2000);
    EXPECT_EQ(site.Database.Query("SELECT User FROM KIVO_Users_Login_Sessions"), (Rows{{"Bob"}}));
    EXPECT_EQ(site.Database.Query("SELECT Door,Account,Failures FROM KIVO_Login_Failures WHERE IP='10.7.7.7' AND Failures>0 "
                                  "ORDER BY Door,Account"),
              (Rows{{"member", "Alice", "1"}, {"member", "Dan", "1"}, {"member*", "", "2"}}));
    held.Release();
    EXPECT_EQ(site.Login(Form("0", "0", "Alice", "", Odd), Shared).Header("Location"), Home);
}

// With the guard's table in use by another connection past the request's wait, a login with the
// right password is refused, nothing changed, never answered as a failed login.
TEST(Login, TheGuardsTableInUseRefusesTheLogin) {
    Login_Site site;
    site.Modes("0", "0");
    const std::vector<std::string> bodies = {Form("0", "0", "Alice", "", Odd), Form("0", "1", "Acme", "", "pw2")};
    std::vector<std::function<Cgi_Response()>> requests;
    for (const auto& body : bodies) requests.push_back([&site, body] { return site.Login(body); });
    // Statements that wait for a table end after two seconds, as a wait past the bound does.
    Use_Impatient_Database_User(site.Folder, site.Database.Name);
    std::vector<std::unique_ptr<Held_Rows>> lock;
    lock.push_back(std::make_unique<Held_Rows>(site.Database.Name, "LOCK TABLES KIVO_Login_Failures WRITE"));
    auto answers = Send_While_Held(requests, lock, std::chrono::seconds(kivo::Request_Wait_Seconds + 20));
    for (const auto& answer : answers) {
        const Cgi_Response& refused = answer.Response;
        EXPECT_EQ(refused.Header("Location"), "") << refused.Raw.substr(0, 2000);
        EXPECT_FALSE(Contains(refused.Headers, "Set-Cookie"));
        EXPECT_TRUE(Contains(refused.Body, "Nothing was changed: please try again in a moment."));
        EXPECT_LT(answer.Seconds, kivo::Request_Wait_Seconds + 8);
    }
    EXPECT_EQ(site.Database.Value("SELECT (SELECT COUNT(*) FROM KIVO_Users_Login_Sessions)+"
                                  "(SELECT COUNT(*) FROM KIVO_Advertisers_Login_Sessions)"),
              "0");
    for (const auto& body : bodies) EXPECT_EQ(site.Login(body).Header("Location"), "http://127.0.0.1:8080");
}

// Logins sent together from one address that has failed lately are each counted: every wrong
// password on its name and on the address, a name's tries one after the other (all within its
// free failures here), and every right one let in.
TEST(Login, ParallelLoginsFromOneAddressAreEachCounted) {
    Login_Site site;
    site.Modes("0", "0");
    // Members may share the address here.
    site.Database.Execute("UPDATE KIVO_Default_Config SET Val='' WHERE Opt='Same_IP_Blocking_Interval'");
    const std::string Shared = "10.6.6.6", Home = "http://127.0.0.1:8080";
    std::string members;
    for (int i = 0; i < 6; ++i)
        members += std::string(members.empty() ? "" : ",") + "('M" + std::to_string(i) + "','m" + std::to_string(i) +
                   "@example.com','pw',1)";
    site.Database.Execute("INSERT INTO KIVO_Members (Username,E_Mail,Password,Status) VALUES " + members);
    site.Login(Form("0", "0", "Nobody", "", "guess"), Shared);
    std::vector<std::function<Cgi_Response()>> requests;
    std::vector<std::string> expected;
    auto add = [&](const std::string& name, const std::string& password, const std::string& location) {
        requests.push_back([&site, Shared, name, password] { return site.Login(Form("0", "0", name, "", password), Shared); });
        expected.push_back(location);
    };
    for (int i = 0; i < 6; ++i) add("M" + std::to_string(i), "pw", Home);
    for (int i = 0; i < 8; ++i) add("Guess" + std::to_string(i), "x", Home + "/cgi-bin/kivo.cgi?page=User_Cant_Login");
    for (int i = 0; i < 4; ++i) add("Alice", "x", Home + "/cgi-bin/kivo.cgi?page=User_Cant_Login");
    std::vector<std::unique_ptr<Held_Rows>> nothing_held;
    auto answers = Send_While_Held(requests, nothing_held, std::chrono::seconds(60));
    for (std::size_t i = 0; i < answers.size(); ++i)
        EXPECT_EQ(answers[i].Response.Header("Location"), expected[i]) << i << answers[i].Response.Raw.substr(0, 1000);
    EXPECT_EQ(site.Database.Value("SELECT COUNT(*) FROM KIVO_Users_Login_Sessions"), "6");
    EXPECT_EQ(site.Database.Query("SELECT Door,Account,Failures FROM KIVO_Login_Failures WHERE IP='10.6.6.6' AND "
                                  "(Door='member*' OR Account IN ('Alice','Guess0','Guess7','Nobody')) ORDER BY Door,Account"),
              (Rows{{"member", "Alice", "4"}, {"member", "Guess0", "1"}, {"member", "Guess7", "1"}, {"member", "Nobody", "1"},
                    {"member*", "", "13"}}));
    EXPECT_EQ(site.Database.Value("SELECT COUNT(*) FROM KIVO_Login_Failures WHERE IP='10.6.6.6' AND Account LIKE 'Guess%' "
                                  "AND Failures=1"),
              "8");
}

TEST(Login, OneMemberPerAddressWithinTheInterval) {
    Login_Site site;
    site.Modes("0", "0");
    site.Database.Execute("UPDATE KIVO_Default_Config SET Val='60' WHERE Opt='Same_IP_Blocking_Interval'");
    const std::string Refused = "http://127.0.0.1:8080/cgi-bin/kivo.cgi?page=Recent_Used_IP";
    struct Case {
        const char* what;
        std::string body;
        const char* address;
        std::string location;
    } cases[] = {
        {"first member", Form("0", "0", "Alice", "", Odd), "10.0.0.1", "http://127.0.0.1:8080"},
        {"another from the same address", Form("0", "0", "Sus", "", "pw"), "10.0.0.1", Refused},
        {"another from elsewhere", Form("0", "0", "Sus", "", "pw"), "10.0.0.2", "http://127.0.0.1:8080"},
        {"the first again", Form("0", "0", "Alice", "", Odd), "10.0.0.1", "http://127.0.0.1:8080"},
        {"advertisers have no such rule", Form("0", "1", "Acme", "", "pw2"), "10.0.0.1", "http://127.0.0.1:8080"},
    };
    for (const auto& c : cases) EXPECT_EQ(site.Login(c.body, c.address).Header("Location"), c.location) << c.what;
    // Once the interval has passed the address is free again.
    site.Database.Execute("UPDATE KIVO_Users_Login_Sessions SET Login_Time=Login_Time-INTERVAL 61 SECOND");
    EXPECT_EQ(site.Login(Form("0", "0", "Sus", "", "pw"), "10.0.0.1").Header("Location"), "http://127.0.0.1:8080");
}

TEST(Login, LogoutThroughThePageFormTakesThePasswordFromTheCookie) {
    Login_Site site;
    site.Modes("0", "0");
    auto login = site.Login(Form("0", "0", "Alice", "", Odd));
    std::string cookies = Login_Site::Cookies(login);
    struct Case {
        const char* what;
        std::string body;
        std::string cookie;
        bool logged_out;
    } cases[] = {
        {"wrong password given", "op=1&ut=0&id=Alice&pass=nope", cookies, false},
        {"another member's name", "op=1&ut=0&id=Sus", cookies, false},
        {"no cookies", "op=1&ut=0&id=Alice", "", false},
        {"the page's form", "op=1&ut=0&id=Alice&url=%2Fcgi-bin%2Fkivo.cgi%3Fpage%3DHome", cookies, true},
    };
    for (const auto& c : cases) {
        auto response = site.Login(c.body, "10.0.0.1", c.cookie);
        EXPECT_EQ(response.Header("Location"), c.logged_out ? "/cgi-bin/kivo.cgi?page=Home" : "http://127.0.0.1:8080") << c.what;
        EXPECT_EQ(response.Headers.find("Set-Cookie") != std::string::npos, c.logged_out) << c.what;
        EXPECT_EQ(site.Database.Value("SELECT COUNT(*) FROM KIVO_Users_Login_Sessions WHERE Logout_Time IS NULL"),
                  c.logged_out ? "0" : "1") << c.what;
        if (c.logged_out) {
            EXPECT_EQ(response.Headers, kivo_test::Clear_Login_Cookie_Lines(Account_Side::Member) +
                                            Safety_Lines + "Location: /cgi-bin/kivo.cgi?page=Home\n");
        }
    }
}

// Accounts that cannot be read (their table gone midway) are no wrong password, and the database
// still answers: the login and the logout are refused, set or clear no cookie, and no failure is
// counted.
TEST(Login, AccountsThatCannotBeReadRefuseTheLogin) {
    struct Case {
        const char* what;
        const char* table;
        std::string body;
    } cases[] = {
        {"a member's login", "KIVO_Members", Form("0", "0", "Alice", "", Odd)},
        {"an advertiser's login", "KIVO_Advertisers", Form("0", "1", "Acme", "", "pw2")},
        {"a member's logout", "KIVO_Members", Form("1", "0", "Alice", "", Odd)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Login_Site site;
        site.Database.Execute(std::string("RENAME TABLE ") + c.table + " TO Unreadable");
        auto response = site.Login(c.body);
        EXPECT_EQ(response.Header("Location"), "");
        EXPECT_FALSE(Contains(response.Headers, "Set-Cookie"));
        EXPECT_TRUE(Contains(response.Body, "Nothing was changed: please try again in a moment."))
            << response.Raw.substr(0, 2000);
        EXPECT_FALSE(Contains(response.Body, "Can't connect"));
        EXPECT_EQ(site.Database.Value("SELECT COUNT(*) FROM KIVO_Login_Failures WHERE Failures>0"), "0");
    }
}

TEST(Login, OtherOperationsAnswerAnEmptyPage) {
    Login_Site site;
    for (const char* body : {"op=2&ut=0&id=Alice", "op=0&ut=2&id=Alice", ""}) {
        auto response = site.Login(body);
        EXPECT_EQ(response.Exit_Status, 0) << body;
        EXPECT_EQ(response.Raw, Safety_Lines + "Content-Type: text/html\n\n") << body;
    }
}

// A login's writes (the vacations that ended, the account's earlier sessions closed, its new one,
// the member's time of login or the advertiser's type) all stand after it, made in one commit of
// the server, after a failure from the same address too (the failure's count cleared in that
// commit); a refused login's count at the door commits on its own, so that it stands whatever
// follows.
TEST(Login, EachLoginStoresAllItsWritesInOneCommit) {
    Own_Database_Server server;
    server.Count_Commits();
    Login_Site site;
    site.Modes("0", "0");
    site.Database.Execute(
        "INSERT INTO KIVO_Members (Username,E_Mail,Password,Status,Vacation_End) VALUES "
        "('Away','away@example.com','pw',3,NOW()+INTERVAL 1 DAY);"
        "INSERT INTO KIVO_Advertising_Types (Name,Cash_Spent) VALUES ('Basic',0),('Gold',100),('Platinum',1000);"
        "INSERT INTO KIVO_Shopping_Box (Time,Advertiser,Price,Quantity,Payment_Status) VALUES "
        "(NOW(),'Acme',75,2,1),(NOW(),'Acme',5000,1,0)");
    struct Case {
        const char* what;
        std::string body;
        bool failed_before;  // a wrong password from the same address just before
        long long commits;
        Rows sessions;  // the side's sessions: open or not
        std::string account;  // the member's time of login set, or the advertiser's type
        std::string failures;  // the failures counted on the account from the address after it
    } cases[] = {
        {"member", Form("0", "0", "Alice", "", Odd), false, 1, {{"0"}, {"1"}}, "1", "0"},
        {"advertiser", Form("0", "1", "Acme", "", "pw2"), false, 1, {{"0"}, {"1"}}, "Gold", "0"},
        {"wrong password", Form("0", "0", "Alice", "", "nope"), false, 2, {{"1"}}, "0", "1"},
        {"member after a failure", Form("0", "0", "Alice", "", Odd), true, 1, {{"0"}, {"1"}}, "1", "0"},
        {"advertiser after a failure", Form("0", "1", "Acme", "", "pw2"), true, 1, {{"0"}, {"1"}}, "Gold", "0"},
        {"wrong password after a failure", Form("0", "0", "Alice", "", "nope"), true, 2, {{"1"}}, "0", "2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bool member = c.body.find("ut=0") != std::string::npos;
        std::string sessions = member ? "KIVO_Users_Login_Sessions" : "KIVO_Advertisers_Login_Sessions";
        site.Database.Execute("DELETE FROM KIVO_Login_Failures");
        std::string wrong = c.body;
        if (c.failed_before) site.Login(wrong.replace(wrong.find("&pass=") + 6, std::string::npos, "nope"));
        site.Database.Execute("UPDATE KIVO_Members SET Status=3,Vacation_End=NOW()-INTERVAL 1 HOUR WHERE Username='Vac';"
                              "UPDATE KIVO_Members SET Last_Login=NULL;UPDATE KIVO_Advertisers SET Advertiser_Type='';"
                              "DELETE FROM " + sessions + ";"
                              "INSERT INTO " + sessions + " (" + (member ? "User" : "Advertiser") +
                              ",Login_Time,IP) VALUES (" + (member ? "'Alice'" : "'Acme'") + ",NOW()-INTERVAL 1 MINUTE,'10.0.0.7')");
        long long commits = server.Commits_Of([&] { site.Login(c.body); });
        EXPECT_EQ(commits, c.commits);
        EXPECT_EQ(site.Database.Value("SELECT IFNULL(SUM(Failures),0) FROM KIVO_Login_Failures WHERE Door IN ('member',"
                                      "'advertiser') AND Account IN ('Alice','Acme')"),
                  c.failures);
        EXPECT_EQ(site.Database.Query("SELECT Logout_Time IS NULL FROM " + sessions + " ORDER BY Login_Time"), c.sessions);
        EXPECT_EQ(site.Database.Value(member ? "SELECT Last_Login IS NOT NULL FROM KIVO_Members WHERE Username='Alice'"
                                             : "SELECT Advertiser_Type FROM KIVO_Advertisers WHERE Business_Name='Acme'"),
                  c.account);
        EXPECT_EQ(site.Database.Query("SELECT Username,Status,Vacation_End IS NULL FROM KIVO_Members WHERE Username IN "
                                      "('Vac','Away') ORDER BY Username"),
                  (Rows{{"Away", "3", "0"}, {"Vac", "1", "1"}}));
    }
}

// A login cut short after its first writes (its last row held by another connection past the
// lock wait) leaves none of them: the visitor is told that nothing was changed and gets no
// cookies; the same login goes through once the row is free.
TEST(Login, ALoginCutShortLeavesNoneOfItsWrites) {
    struct Case {
        const char* what;
        std::string body;
        std::string held;  // the row of the login's last write
        std::string sessions;
    } cases[] = {
        {"member", Form("0", "0", "Alice", "", Odd), "KIVO_Members WHERE Username='Alice'", "KIVO_Users_Login_Sessions"},
        {"advertiser", Form("0", "1", "Acme", "", "pw2"), "KIVO_Advertisers WHERE Business_Name='Acme'",
         "KIVO_Advertisers_Login_Sessions"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Login_Site site;
        site.Modes("0", "0");
        Use_Impatient_Database_User(site.Folder, site.Database.Name);
        bool member = c.sessions == "KIVO_Users_Login_Sessions";
        site.Database.Execute(
            "UPDATE KIVO_Members SET Vacation_End=NOW()-INTERVAL 1 HOUR WHERE Username='Vac';"
            "INSERT INTO KIVO_Advertising_Types (Name,Cash_Spent) VALUES ('Basic',0);"
            "INSERT INTO " + c.sessions + " (" + (member ? "User" : "Advertiser") + ",Login_Time,IP) VALUES (" +
            (member ? "'Alice'" : "'Acme'") + ",NOW()-INTERVAL 1 MINUTE,'10.0.0.7')");
        const std::string state = "SELECT (SELECT GROUP_CONCAT(Logout_Time IS NULL ORDER BY Login_Time) FROM " + c.sessions +
                                  "),(SELECT CONCAT(Status,' ',Vacation_End IS NULL) FROM KIVO_Members WHERE Username='Vac'),"
                                  "(SELECT Last_Login IS NULL FROM KIVO_Members WHERE Username='Alice'),"
                                  "(SELECT Advertiser_Type FROM KIVO_Advertisers WHERE Business_Name='Acme')";
        const Rows before = site.Database.Query(state);
        {
            Held_Rows held(site.Database.Name, "SELECT * FROM " + c.held + " FOR UPDATE");
            auto response = site.Login(c.body);
            EXPECT_EQ(response.Header("Location"), "");
            EXPECT_FALSE(Contains(response.Headers, "Set-Cookie"));
            EXPECT_TRUE(Contains(response.Body, "Nothing was changed: please try again in a moment."));
            EXPECT_EQ(site.Database.Query(state), before);
        }
        EXPECT_EQ(site.Login(c.body).Header("Location"), "http://127.0.0.1:8080");
        EXPECT_EQ(site.Database.Query(state),
                  (Rows{{"0,1", "1 1", member ? "0" : "1", member ? "default" : "Basic"}}));
    }
}

// On a server that undoes a whole transaction at a lock wait's time-out (innodb_rollback_on_timeout
// on), a login stores all its writes or none: a member back from vacation that another connection
// holds is passed over without a time-out, and a login that meets its own row held is refused,
// nothing stored. Sent again, the rows free, it goes through.
TEST(Login, ALoginStoresAllOrNothingWhereATimeOutUndoesTheWholeTransaction) {
    Own_Database_Server server({"--innodb-rollback-on-timeout=1"});
    Login_Site site;
    site.Modes("0", "0");
    Use_Impatient_Database_User(site.Folder, site.Database.Name);
    ASSERT_EQ(site.Database.Value("SELECT @@innodb_rollback_on_timeout"), "1");
    struct Case {
        const char* what;
        std::string held;    // the members whose rows stay held
        bool let_in;
        std::string during;  // the sessions open or not, Vac's status, whether Alice's time of login is set
        std::string after;   // the same once sent again
    } cases[] = {
        {"a member back from vacation held", "'Vac'", true, "0,1/3/1", "0,0,1/1/1"},
        {"his own row and a member back from vacation held", "'Alice','Vac'", false, "1/3/0", "0,1/1/1"},
    };
    const std::string state = "SELECT CONCAT((SELECT GROUP_CONCAT(Logout_Time IS NULL ORDER BY Login_Time,Logout_Time IS NULL) FROM "
                              "KIVO_Users_Login_Sessions),'/',(SELECT Status FROM KIVO_Members WHERE Username='Vac'),'/',"
                              "(SELECT Last_Login IS NOT NULL FROM KIVO_Members WHERE Username='Alice'))";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        site.Database.Execute("UPDATE KIVO_Members SET Status=3,Vacation_End=NOW()-INTERVAL 1 HOUR WHERE Username='Vac';"
                              "UPDATE KIVO_Members SET Last_Login=NULL;DELETE FROM KIVO_Users_Login_Sessions;"
                              "INSERT INTO KIVO_Users_Login_Sessions (User,Login_Time,IP) VALUES "
                              "('Alice',NOW()-INTERVAL 1 MINUTE,'10.0.0.7')");
        {
            Held_Rows held(site.Database.Name, "SELECT * FROM KIVO_Members WHERE Username IN (" + c.held + ") FOR UPDATE");
            auto response = site.Login(Form("0", "0", "Alice", "", Odd));
            if (c.let_in) {
                EXPECT_EQ(response.Header("Location"), "http://127.0.0.1:8080");
            } else {
                EXPECT_EQ(response.Header("Location"), "");
                EXPECT_FALSE(Contains(response.Headers, "Set-Cookie"));
                EXPECT_TRUE(Contains(response.Body, "Nothing was changed: please try again in a moment."));
            }
            EXPECT_EQ(site.Database.Value(state), c.during);
        }
        EXPECT_EQ(site.Login(Form("0", "0", "Alice", "", Odd)).Header("Location"), "http://127.0.0.1:8080");
        EXPECT_EQ(site.Database.Value(state), c.after);
    }
}

// A member that another connection holds stops nobody's login unless the login's housekeeping
// would end his vacation: neither the member whose vacation ends next (past the end of the range
// of ended vacations) nor the member beside in the table's key. One whose vacation has ended is
// passed over, left for a later login, while the others back from vacation are
// active again. The hold ends by itself after a few seconds, so that a login that waits for it
// answers only then.
TEST(Login, ALoginWaitsForNoMemberItDoesNotChange) {
    struct Case {
        const char* what;
        const char* held;
        std::string during;  // the vacationers' statuses after a login while he is held
        std::string after;   // the same after another login, once the hold has ended
    } cases[] = {
        {"the member whose vacation ends next", "Next", "Back1,Later3,Next3,Stuck1", "Back1,Later3,Next3,Stuck1"},
        {"a member whose vacation has ended", "Stuck", "Back1,Later3,Next3,Stuck3", "Back1,Later3,Next3,Stuck1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Login_Site site;
        site.Modes("0", "0");
        // In key order: Back and Stuck are back from vacation, Next and Later still away.
        site.Database.Execute(
            "INSERT INTO KIVO_Members (Username,E_Mail,Password,Status,Vacation_End) VALUES "
            "('Back','back@example.com','pw',3,NOW()-INTERVAL 1 DAY),('Stuck','stuck@example.com','pw',3,NOW()-INTERVAL 1 HOUR),"
            "('Next','next@example.com','pw',3,NOW()+INTERVAL 1 DAY),('Later','later@example.com','pw',3,NOW()+INTERVAL 5 DAY)");
        const std::string vacationers = "SELECT GROUP_CONCAT(Username,Status ORDER BY Username) FROM KIVO_Members WHERE "
                                        "Username IN ('Back','Stuck','Next','Later')";
        {
            Held_Rows held(site.Database.Name, "SELECT * FROM KIVO_Members WHERE Username='" + std::string(c.held) + "' FOR UPDATE",
                           std::chrono::seconds(5));
            auto start = std::chrono::steady_clock::now();
            EXPECT_EQ(site.Login(Form("0", "0", "Alice", "", Odd)).Header("Location"), "http://127.0.0.1:8080");
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(4500));
            EXPECT_EQ(site.Database.Value(vacationers), c.during);
        }
        EXPECT_EQ(site.Login(Form("0", "0", "Sus", "", "pw"), "10.0.0.2").Header("Location"), "http://127.0.0.1:8080");
        EXPECT_EQ(site.Database.Value(vacationers), c.after);
    }
}
