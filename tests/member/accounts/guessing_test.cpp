// Guessing at the member-side doors as the programs run: every door that compares a password or
// a code holds the guessing address for the name guessed, and only for it; a new code replaces
// the address's older ones, and one picture allows one guess.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "signup_site.h"
#include "visit_site.h"

using namespace kivo_test;

namespace {

const std::string Guesser = "203.0.113.9", Owner = "198.51.100.7";
// The site's own page sent the request.
const std::map<std::string, std::string> From_The_Site = {{"HTTP_SEC_FETCH_SITE", "same-origin"}};

std::map<std::string, std::string> With(std::map<std::string, std::string> env, const std::string& address) {
    env["REMOTE_ADDR"] = address;
    return env;
}

// A request from the site's page carrying a member's login cookies, the password right or not.
std::map<std::string, std::string> With_Cookies(const std::string& name, bool right, const std::string& address) {
    std::map<std::string, std::string> env = With(From_The_Site, address);
    env["HTTP_COOKIE"] = Member_Cookies(name, right ? "pw" : "guess");
    return env;
}

}  // namespace

TEST(Guessing, EachDoorHoldsTheGuessingAddressForTheNameGuessed) {
    struct Door {
        const char* what;
        // The request for an account (0 or 1) with the right secret or a wrong one, from an address.
        std::function<Cgi_Response(const Visit_Site&, int, bool, const std::string&)> ask;
        // Whether the answer let the right secret in.
        std::function<bool(const Cgi_Response&)> let_in;
    };
    const std::string names[] = {"Ann", "Bob"};
    auto location_has = [](const char* part) {
        return [part](const Cgi_Response& response) { return Contains(response.Header("Location"), part); };
    };
    Door doors[] = {
        {"member login",
         [&](const Visit_Site& site, int who, bool right, const std::string& address) {
             return site.Post("kivologin.cgi", "op=0&ut=0&id=" + names[who] + "&pass=" + (right ? "pw" : "guess"),
                             With(From_The_Site, address));
         },
         [](const Cgi_Response& response) { return response.Header("Location") == "http://kivo.test"; }},
        {"advertiser login",
         [&](const Visit_Site& site, int who, bool right, const std::string& address) {
             return site.Post("kivologin.cgi", "op=0&ut=1&id=" + names[who] + "&pass=" + (right ? "pw" : "guess"),
                             With(From_The_Site, address));
         },
         [](const Cgi_Response& response) { return response.Header("Location") == "http://kivo.test"; }},
        {"logout",
         [&](const Visit_Site& site, int who, bool right, const std::string& address) {
             return site.Post("kivologin.cgi", "op=1&ut=0&id=" + names[who] + "&pass=" + (right ? "pw" : "guess"),
                             With(From_The_Site, address));
         },
         [](const Cgi_Response& response) { return Contains(response.Headers, "Set-Cookie"); }},
        {"paid click",
         [&](const Visit_Site& site, int who, bool right, const std::string& address) {
             return site.Run("kivoclick.cgi", "id=Ad&type=ptc&username=" + names[who] + "&password=" + (right ? "pw" : "guess"),
                             {{"REMOTE_ADDR", address}});
         },
         [](const Cgi_Response& response) { return Contains(response.Body, "timer_frameset"); }},
        {"manual surf",
         [&](const Visit_Site& site, int who, bool right, const std::string& address) {
             return site.Run("kivonvcrdtm.cgi", "username=" + names[who] + "&password=" + (right ? "pw" : "guess"),
                             {{"REMOTE_ADDR", address}});
         },
         [](const Cgi_Response& response) { return !Contains(response.Header("Location"), "_User_Not_Logged"); }},
        {"unsubscribe",
         [&](const Visit_Site& site, int who, bool right, const std::string& address) {
             return site.Post("kivosignup.cgi", "op=4&ut=0&Username=" + names[who] + "&Password=" + (right ? "pw" : "guess"),
                             With(From_The_Site, address));
         },
         location_has("page=User_Unsubscribe")},
        {"member page by cookie",
         [&](const Visit_Site& site, int who, bool right, const std::string& address) {
             return site.Run("kivo.cgi", "page=Member_Area", With_Cookies(names[who], right, address));
         },
         [](const Cgi_Response& response) { return !Contains(response.Body, "User_Not_Logged"); }},
        {"paid click by cookie",
         [&](const Visit_Site& site, int who, bool right, const std::string& address) {
             return site.Run("kivoclick.cgi", "id=Ad&type=ptc", With_Cookies(names[who], right, address));
         },
         [](const Cgi_Response& response) { return Contains(response.Body, "timer_frameset"); }},
        {"account action by cookie",
         [&](const Visit_Site& site, int who, bool right, const std::string& address) {
             // The answer is the same either way: what the action did tells.
             Cgi_Response response = site.Post("kivovacation.cgi", "op=0&time=1", With_Cookies(names[who], right, address));
             response.Body = site.Database.Value("SELECT Status FROM KIVO_Members WHERE Username='" + names[who] + "'");
             site.Database.Execute("UPDATE KIVO_Members SET Status=1,Vacation_End=NULL");
             return response;
         },
         [](const Cgi_Response& response) { return response.Body == "3"; }},
        {"e-mail code",
         [&](const Visit_Site& site, int who, bool right, const std::string& address) {
             return site.Run("kivosignup.cgi", "op=2&ut=0&E_Mail=" + names[who] + "%40new.example&Code=" + (right ? "4711" : "4712"),
                             {{"REMOTE_ADDR", address}});
         },
         location_has("page=User_Signup_Form")},
    };
    for (const auto& door : doors) {
        SCOPED_TRACE(door.what);
        Visit_Site site;
        site.Member("Ann");
        site.Member("Bob");
        site.Login_Session("Ann");
        site.Login_Session("Bob");
        site.Ptc_Campaign("Ad");
        site.Database.Execute(
            "INSERT INTO KIVO_Advertisers (Business_Name,E_Mail,Password,Status) VALUES ('Ann','ann@ads.example','pw',1),"
            "('Bob','bob@ads.example','pw',1);"
            "INSERT INTO KIVO_EMail_Verification (E_Mail,Code,Verified) VALUES ('Ann@new.example',4711,0),"
            "('Bob@new.example',4711,0);"
            "UPDATE KIVO_Signup_Config SET Val='0' WHERE Opt='Verify_Member_EMail'");
        for (int i = 0; i < 6; ++i) EXPECT_FALSE(door.let_in(door.ask(site, 0, false, Guesser))) << "wrong try " << i;
        EXPECT_FALSE(door.let_in(door.ask(site, 0, true, Guesser))) << "the right secret while held";
        EXPECT_TRUE(door.let_in(door.ask(site, 1, true, Guesser))) << "another account behind the same address";
        EXPECT_TRUE(door.let_in(door.ask(site, 0, true, Owner))) << "the owner from his own address";
    }
}

// A wrong image code ends its picture: the right code of that picture no longer passes, a new
// picture's does.
TEST(Guessing, OnePictureOneGuess) {
    Signup_Site site;
    site.Signup_Setting("Verify_Member_EMail", "2");
    site.Database.Execute("INSERT INTO KIVO_Turing_Number_Sessions VALUES (77,'1234',600,NOW())");
    const std::string Form = "op=3&ut=0&Username=Newbie&E_Mail=n%40example.com&Password=pw&TURING_NUMBER_SESSION_ID=77";
    struct Step {
        const char* what;
        std::string body;
        bool created;
    } steps[] = {
        {"a wrong guess", Form + "&TURING_NUMBER=1235", false},
        {"then the right code of that picture", Form + "&TURING_NUMBER=1234", false},
        {"a new picture's code", site.Member_Form("Newbie", "n@example.com"), true},
    };
    for (const auto& s : steps) {
        auto response = site.Post(s.body);
        EXPECT_EQ(Contains(response.Header("Location"), "bad_turing_number=1"), !s.created) << s.what;
        EXPECT_EQ(site.Database.Value("SELECT COUNT(*) FROM KIVO_Members"), s.created ? "1" : "0") << s.what;
    }
}

// Asking again for an address's code replaces the one not yet used.
TEST(Guessing, ANewCodeReplacesTheAddressesOlderOne) {
    Signup_Site site;
    site.Signup_Setting("Verify_Member_EMail", "0");
    site.Database.Execute("INSERT INTO KIVO_EMail_Verification (E_Mail,Code,Verified) VALUES ('other@example.com',5,0)");
    const std::string Ask = "op=1&ut=0&E_Mail=joe%40example.com";
    site.Post(Ask);
    std::string first = site.Database.Value("SELECT Code FROM KIVO_EMail_Verification WHERE E_Mail='joe@example.com'");
    site.Post(Ask);
    EXPECT_EQ(site.Database.Value("SELECT COUNT(*) FROM KIVO_EMail_Verification WHERE E_Mail='joe@example.com'"), "1");
    std::string second = site.Database.Value("SELECT Code FROM KIVO_EMail_Verification WHERE E_Mail='joe@example.com'");
    EXPECT_EQ(site.Database.Value("SELECT COUNT(*) FROM KIVO_EMail_Verification WHERE E_Mail='other@example.com'"), "1");
    const std::string Check = "op=2&ut=0&E_Mail=joe%40example.com&Code=";
    if (first != second) {
        EXPECT_EQ(site.Post(Check + first).Header("Location"), Front + "?page=Invalid_EMail_Verification_Code");
    }
    EXPECT_EQ(site.Post(Check + second).Header("Location"),
              Front + "?page=User_Signup_Form&Referrer=&E_Mail=joe%40example%2Ecom");

    // While no more mail may go to an address, asking again keeps the code last mailed to it:
    // nobody can void another's code by asking past the mail limit.
    site.Database.Execute("INSERT INTO KIVO_Login_Failures (Door,IP,Account,Failures,Last_Try,Held_Until) VALUES "
                          "('mail-to','','ann@example.com',3,NOW(),NOW()+INTERVAL 10 MINUTE)");
    site.Database.Execute("INSERT INTO KIVO_EMail_Verification (E_Mail,Code,Verified) VALUES ('ann@example.com',7,0)");
    auto asked = site.Post("op=1&ut=0&E_Mail=ann%40example.com");
    EXPECT_TRUE(Contains(asked.Header("Location"), "kivomsg.cgi?msg=0&e_mail=ann%40example"));
    EXPECT_EQ(site.Database.Value("SELECT GROUP_CONCAT(Code) FROM KIVO_EMail_Verification WHERE E_Mail='ann@example.com'"),
              "7");
}
