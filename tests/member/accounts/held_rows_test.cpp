// The sign-up's and the account pages' steps when a row they must change stays locked past their
// lock wait: the whole step is undone, the visitor gets the failure page, and the same request
// goes through once the row is free (the verification link and the image code still work).
#include <gtest/gtest.h>


#include "harness.h"
#include "kivo/login_cookies.h"
#include "login_cookie_lines.h"
#include "signup_site.h"

using namespace kivo_test;
using kivo::Account_Side;

namespace {

struct Impatient_Site : Signup_Site {
    Impatient_Site() {
        Use_Impatient_Database_User(Folder, Database.Name);
        Signup_Setting("Send_Welcome_Mail_To_Member", "0");
    }
    std::string Held(const std::string& table_and_condition) const {
        return "SELECT * FROM " + table_and_condition + " FOR UPDATE";
    }
};

// A refusal: no address to go on to, no cookie, and the page's word on what stands (nothing, unless
// the request's own change before the refusal stands).
bool Failure_Page(const Cgi_Response& response,
                  const std::string& stands = "Nothing was changed: please try again in a moment.") {
    return response.Header("Location").empty() && response.Headers.find("Set-Cookie") == std::string::npos &&
           Contains(response.Body, stands);
}

}  // namespace

// Mode 1: the link of the mail finishes the sign-up; each step of the finish meets a held row.
TEST(Held_Rows, TheVerificationLinkFinishesAllOrNothingAndWorksAgain) {
    struct Case {
        const char* step;
        std::string referrer;  // named at the sign-up
        std::string held;      // table and condition of the held rows
        bool verified;         // whether the address is verified before the finish meets them
    } cases[] = {
        {"the referrer's commission", "Boss", "KIVO_Members WHERE Username='Boss'", true},
        {"the deletion of the codes", "Boss", "KIVO_EMail_Verification WHERE E_Mail='new@example.com'", false},
        {"the free referrer's chain", "", "KIVO_Uplines WHERE Username='Newbie'", true},
        {"the activation and bonus", "", "KIVO_Members WHERE Username='Newbie'", true},
    };
    for (const auto& c : cases) {
        Impatient_Site site;
        site.Signup_Setting("Verify_Member_EMail", "1");
        site.Referral_Fixture();
        site.Post(site.Member_Form("Newbie", "new@example.com", "pw", "&Referrer=" + c.referrer));
        std::string code = site.Database.Value("SELECT Code FROM KIVO_EMail_Verification WHERE E_Mail='new@example.com'");
        ASSERT_FALSE(code.empty()) << c.step;
        std::string link = "op=2&ut=0&E_Mail=new%40example.com&Referrer=" + c.referrer + "&Code=" + code;
        const Rows before = {{"Boss", "1", "0.00000000", ""}, {"Newbie", "0", "0.00000000", c.referrer}};
        {
            // An address verified before the finish stays so: the refusal then says that it stands.
            Held_Rows held(site.Database.Name, site.Held(c.held));
            EXPECT_TRUE(Failure_Page(site.Post(link), c.verified ? "What it changed before this point stands"
                                                                 : "Nothing was changed: please try again in a moment."))
                << c.step;
        }
        EXPECT_EQ(site.Database.Value("SELECT Verified FROM KIVO_EMail_Verification"), c.verified ? "1" : "0") << c.step;
        EXPECT_EQ(site.Database.Query("SELECT Username,Status,Cash,Referrer FROM KIVO_Members ORDER BY Username"), before)
            << c.step;
        EXPECT_EQ(site.Database.Value("SELECT COUNT(*) FROM KIVO_EMail_Verification"), "1") << c.step;
        EXPECT_EQ(site.Database.Value("SELECT Referrer_1 FROM KIVO_Uplines WHERE Username='Newbie'"), c.referrer) << c.step;

        // The same link, the row free: everything once, the drawn referrer (Boss, the only Gold) paid nothing.
        EXPECT_EQ(site.Post(link).Header("Location").rfind(Front + "?page=User_Signup_Finish&", 0), 0u) << c.step;
        bool drawn = c.referrer.empty();
        EXPECT_EQ(site.Database.Query("SELECT Username,Status,Cash,Referrer FROM KIVO_Members ORDER BY Username"),
                  (Rows{{"Boss", "1", drawn ? "0.00000000" : "1.25000000", ""}, {"Newbie", "1", "2.50000000", "Boss"}}))
            << c.step;
        EXPECT_EQ(site.Database.Value("SELECT Referrer_1 FROM KIVO_Uplines WHERE Username='Newbie'"), "Boss") << c.step;
        EXPECT_EQ(site.Database.Value("SELECT COUNT(*) FROM KIVO_EMail_Verification"), "0") << c.step;
    }
}

// Mode 0: a right code counts only once its address is marked verified; a mark that cannot be
// stored refuses the code, which works again once the row is free.
TEST(Held_Rows, AVerificationCodeWhoseMarkCannotBeStoredIsRefused) {
    Impatient_Site site;
    site.Signup_Setting("Verify_Member_EMail", "0");
    site.Database.Execute("INSERT INTO KIVO_EMail_Verification (E_Mail,Code,Verified) VALUES ('ver@example.com',4711,0)");
    const std::string code = "op=2&ut=0&E_Mail=ver%40example.com&Code=4711";
    const std::string verified = "SELECT Verified FROM KIVO_EMail_Verification WHERE E_Mail='ver@example.com'";
    {
        Held_Rows held(site.Database.Name, site.Held("KIVO_EMail_Verification WHERE E_Mail='ver@example.com'"));
        auto refused = site.Post(code);
        EXPECT_TRUE(Failure_Page(refused)) << refused.Raw.substr(0, 2000);
    }
    EXPECT_EQ(site.Database.Value(verified), "0");
    auto again = site.Post(code);
    EXPECT_NE(again.Header("Location").find("page=User_Signup_Form"), std::string::npos) << again.Raw.substr(0, 2000);
    EXPECT_EQ(site.Database.Value(verified), "1");
}

// Without verification the form creates and finishes the account in one step: a held row undoes
// the account too, and the same form (its image code unspent) makes it afterwards.
TEST(Held_Rows, TheFormCreatesAndFinishesAllOrNothing) {
    struct Case {
        const char* step;
        std::string form_kind;  // member or advertiser
        std::string held;       // a locking statement
    } cases[] = {
        {"the member referrer's commission", "member", "SELECT * FROM KIVO_Members WHERE Username='Boss' FOR UPDATE"},
        {"the advertiser referrer's commission", "advertiser",
         "SELECT * FROM KIVO_Advertisers WHERE Business_Name='Acme' FOR UPDATE"},
        {"the sign-up's named lock", "member", "SELECT GET_LOCK(MD5(CONCAT(DATABASE(),'/','signup.member')),0)"},
    };
    for (const auto& c : cases) {
        Impatient_Site site;
        site.Signup_Setting("Verify_Member_EMail", "2");
        site.Signup_Setting("Send_Welcome_Mail_To_Advertiser", "0");
        site.Referral_Fixture();
        site.Database.Execute(
            "INSERT INTO KIVO_Advertising_Types (Name,Extra_Comission) VALUES ('Big',3);"
            "INSERT INTO KIVO_Advertisers (Business_Name,E_Mail,Password,Status,Advertiser_Type) VALUES "
            "('Acme','acme@example.com','pw',1,'Big')");
        bool member = c.form_kind == "member";
        std::string form = member ? site.Member_Form("Newbie", "new@example.com", "pw", "&Referrer=Boss")
                                  : site.Advertiser_Form("Newco", "newco@example.com", "&Referrer=Acme&Referrer_Type=1");
        const char* accounts = member ? "SELECT COUNT(*) FROM KIVO_Members" : "SELECT COUNT(*) FROM KIVO_Advertisers";
        {
            Held_Rows held(site.Database.Name, c.held);
            EXPECT_TRUE(Failure_Page(site.Post(form))) << c.step;
        }
        EXPECT_EQ(site.Database.Value(accounts), "1") << c.step;
        EXPECT_EQ(site.Database.Value("SELECT COUNT(*) FROM KIVO_Uplines"), "1") << c.step;
        EXPECT_EQ(site.Database.Value("SELECT CONCAT(Cash,'/',(SELECT Cash FROM KIVO_Advertisers)) FROM KIVO_Members"),
                  "0.00000000/0.00000000")
            << c.step;

        auto again = site.Post(form);
        EXPECT_EQ(again.Header("Location").rfind(Front + (member ? "?page=User_Signup_Finish&" : "?page=Advertiser_Signup_Finish&"), 0),
                  0u)
            << c.step << ": " << again.Raw.substr(0, 300);
        EXPECT_EQ(site.Database.Value(accounts), "2") << c.step;
        EXPECT_EQ(site.Database.Value(member ? "SELECT Cash FROM KIVO_Members WHERE Username='Boss'"
                                             : "SELECT Cash FROM KIVO_Advertisers WHERE Business_Name='Acme'"),
                  member ? "1.25000000" : "3.00000000")
            << c.step;
    }
}

// The unsubscribe and the update of the account pages.
TEST(Held_Rows, TheAccountPagesChangeAllOrNothing) {
    Impatient_Site site;
    site.Database.Execute(
        "ALTER TABLE KIVO_Uplines ADD Referrer_1 VARCHAR(32) NOT NULL DEFAULT '';"
        "INSERT INTO KIVO_Members (Username,E_Mail,Password,Status,Referrer) VALUES "
        "('Top','top@example.com','pw',1,''),('Low','low@example.com','pw',1,'Top');"
        "INSERT INTO KIVO_Uplines VALUES ('Top',''),('Low','Top')");
    const std::string Top = Cookie_Header(kivo_test::Login_Cookie_Lines(Account_Side::Member, {"Top", "top@example.com", "pw"}, ""));
    const Rows Unchanged = {{"Low", "pw", "Top"}, {"Top", "pw", ""}};
    auto members = [&] { return site.Database.Query("SELECT Username,Password,Referrer FROM KIVO_Members ORDER BY Username"); };
    {
        // His referral's row, which the unsubscribe unlinks; his own row, which the update changes.
        Held_Rows low(site.Database.Name, site.Held("KIVO_Members WHERE Username='Low'"));
        EXPECT_TRUE(Failure_Page(site.Post("op=4&ut=0&Username=Top&Password=pw")));
        EXPECT_EQ(members(), Unchanged);
        EXPECT_EQ(site.Database.Value("SELECT COUNT(*) FROM KIVO_Deleted_Users"), "0");
        EXPECT_EQ(site.Database.Value("SELECT COUNT(*) FROM KIVO_Uplines"), "2");
    }
    {
        Held_Rows top(site.Database.Name, site.Held("KIVO_Members WHERE Username='Top'"));
        EXPECT_TRUE(Failure_Page(site.Post("op=5&ut=0&Password=new", {{"HTTP_COOKIE", Top}})));
        EXPECT_EQ(members(), Unchanged);
    }
    auto updated = site.Post("op=5&ut=0&Password=new", {{"HTTP_COOKIE", Top}});
    EXPECT_EQ(kivo_test::Without_Device_Line(updated.Headers, "KIVO_USER_DEVICE"),
              kivo_test::Login_Cookie_Lines(Account_Side::Member, {"Top", "top@example.com", "new"}, "") + Safety_Lines +
                  "Location: " + Front + "?page=Affiliate_Account_Info\n");
    EXPECT_EQ(site.Post("op=4&ut=0&Username=Top&Password=new").Header("Location"), Front + "?page=User_Unsubscribe");
    EXPECT_EQ(members(), (Rows{{"Low", "pw", ""}}));
    EXPECT_EQ(site.Database.Value("SELECT COUNT(*) FROM KIVO_Deleted_Users"), "1");
}
