/*
 * Runs the admin access check through a table of cases and matches each response against one
 * expected outcome. Each case posts to a probe variant or to the about page kivo17.cgi, with a
 * chosen referrer and a CP/VC pair altered in one way, sometimes after a change to the config or
 * database. Each change is undone after its case, so one login serves every case in turn. A second
 * test pins the token function on fixed inputs, and a third checks the help and about pages.
 */
#include <gtest/gtest.h>

#include "admin_access.h"
#include "console.h"
#include "kivo/scramble.h"
#include "kivo/text.h"

using namespace kivo_test;

namespace {

// State changed before a case and restored after it: a config that cannot open the database, a
// login time an hour back, or no stored login code.
enum class Setup { None, No_Database, Session_Out, No_Code_Row };
// How the logged-in pair is altered before posting; only Token_Of_Empty replaces both halves.
enum class Pair_Kind { Right, Wrong_CP, Wrong_VC, Zero_Before_VC, Upper_Case_CP, Stored_Password_As_CP, Token_Of_Empty };
// Passed_Bare and Passed_Header differ in where "CHECK PASSED" stands: at the very start of the
// raw response, or at the start of the body after a Content-Type header.
enum class Outcome {
    Admin_Page,        // Content-Type and the page frame with the title
    To_Login,          // redirect to the login page
    To_No_Database,    // redirect to the no-database page
    Timeout_Page,      // the session time-out page
    Empty_Page,        // a quiet refusal: an empty page with its header
    Passed_Bare,       // passed; the check wrote nothing
    Passed_Header,     // passed; the Content-Type header but no page frame
};

// Title is compared only for Admin_Page; the default fits every page but sale info, whose title
// carries the ID from More.
struct Access_Case {
    const char* Name;
    const char* Variant;   // the probe's variant; nullptr: the about page kivo17.cgi
    const char* Referrer;  // nullptr: a referrer inside the console; "": none
    Pair_Kind Pair;
    Setup Before;
    // Form fields posted beside the pair, such as Op or ID.
    Form More;
    Outcome Expected;
    const char* Title = "Kivoforge Admin";
};

// The password in its stored form; tokens are made from this, and posting it bare as CP must not
// pass.
const std::string Stored_Password = kivo::Scramble(Admin_Password, 0, 0);

}  // namespace

// Every case derives its pair from one login, so that login must already be a 16-character VC with
// CP as its token.
TEST(AdminAccessCheck, EachStepAndVariantRefusesOrPassesAsItShould) {
    Console console;
    Admin_Pair good = console.Login();
    ASSERT_EQ(good.VC.size(), 16u);
    ASSERT_EQ(good.CP, kivo::Admin_Token(Stored_Password, good.VC));

    // The referrer cases show a case-sensitive match of "kivo" anywhere in the URL, query
    // included; the mailer refuses a missing referrer or database quietly where others redirect,
    // and the cash report skips the referrer but not the pair.
    const Access_Case cases[] = {
        {"the standard page", nullptr, nullptr, Pair_Kind::Right, Setup::None, {}, Outcome::Admin_Page},
        {"no referrer", nullptr, "", Pair_Kind::Right, Setup::None, {}, Outcome::To_Login},
        {"referrer without kivo", nullptr, "http://example.com/admin", Pair_Kind::Right, Setup::None, {},
         Outcome::To_Login},
        {"referrer with KIVO in capitals", nullptr, "http://example.com/KIVO", Pair_Kind::Right, Setup::None, {},
         Outcome::To_Login},
        {"kivo only in the referrer's query", nullptr, "http://example.com/x?from=kivo", Pair_Kind::Right,
         Setup::None, {}, Outcome::Admin_Page},
        {"CP of another code", nullptr, nullptr, Pair_Kind::Wrong_CP, Setup::None, {}, Outcome::To_Login},
        {"CP in upper case", nullptr, nullptr, Pair_Kind::Upper_Case_CP, Setup::None, {}, Outcome::To_Login},
        {"the stored password as CP", nullptr, nullptr, Pair_Kind::Stored_Password_As_CP, Setup::None, {},
         Outcome::To_Login},
        {"wrong VC", nullptr, nullptr, Pair_Kind::Wrong_VC, Setup::None, {}, Outcome::To_Login},
        {"VC with a leading zero", nullptr, nullptr, Pair_Kind::Zero_Before_VC, Setup::None, {}, Outcome::To_Login},
        {"no database", nullptr, nullptr, Pair_Kind::Right, Setup::No_Database, {}, Outcome::To_No_Database},
        {"session run out", nullptr, nullptr, Pair_Kind::Right, Setup::Session_Out, {}, Outcome::Timeout_Page},
        {"code row missing, empty VC", nullptr, nullptr, Pair_Kind::Token_Of_Empty, Setup::No_Code_Row, {},
         Outcome::To_Login},
        {"standard variant of the probe", "standard", nullptr, Pair_Kind::Right, Setup::None, {},
         Outcome::Admin_Page},
        {"mailer: no referrer", "mailer", "", Pair_Kind::Right, Setup::None, {}, Outcome::Empty_Page},
        {"mailer: no database", "mailer", nullptr, Pair_Kind::Right, Setup::No_Database, {}, Outcome::Empty_Page},
        {"mailer: wrong VC", "mailer", nullptr, Pair_Kind::Wrong_VC, Setup::None, {}, Outcome::To_Login},
        {"mailer: session run out", "mailer", nullptr, Pair_Kind::Right, Setup::Session_Out, {},
         Outcome::Timeout_Page},
        {"mailer: passed", "mailer", nullptr, Pair_Kind::Right, Setup::None, {}, Outcome::Passed_Bare},
        {"mass mail: frameset", "mass_mail", nullptr, Pair_Kind::Right, Setup::None, {{"Op", "DRAW_FRAMESET"}},
         Outcome::Passed_Header},
        {"mass mail: page", "mass_mail", nullptr, Pair_Kind::Right, Setup::None, {{"Op", "SHOW"}},
         Outcome::Admin_Page},
        {"finances: cash report without referrer", "finances", "", Pair_Kind::Right, Setup::None,
         {{"Op", "SHOW_CASH_REPORT"}}, Outcome::Passed_Bare},
        {"finances: cash report still checks the pair", "finances", "", Pair_Kind::Wrong_CP, Setup::None,
         {{"Op", "SHOW_CASH_REPORT"}}, Outcome::To_Login},
        {"finances: download", "finances", nullptr, Pair_Kind::Right, Setup::None,
         {{"Op", "DOWNLOAD_MASS_PAYING_FILE"}}, Outcome::Passed_Bare},
        {"finances: download needs the referrer", "finances", "", Pair_Kind::Right, Setup::None,
         {{"Op", "DOWNLOAD_MASS_PAYING_FILE"}}, Outcome::To_Login},
        {"finances: page", "finances", nullptr, Pair_Kind::Right, Setup::None, {}, Outcome::Admin_Page},
        {"sale info: title names the sale", "sale_info", nullptr, Pair_Kind::Right, Setup::None, {{"ID", "17"}},
         Outcome::Admin_Page, "Kivoforge Admin - Ad info (sale id:17)"},
        {"sale info: the id is escaped", "sale_info", nullptr, Pair_Kind::Right, Setup::None, {{"ID", "<b>"}},
         Outcome::Admin_Page, "Kivoforge Admin - Ad info (sale id:&lt;b&gt;)"},
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // A fresh copy per case, so no alteration leaks into the next one.
        Admin_Pair pair = good;
        switch (c.Pair) {
            case Pair_Kind::Right: break;
            // A well-formed token, but for another code: CP must belong to this VC.
            case Pair_Kind::Wrong_CP: pair.CP = kivo::Admin_Token(Stored_Password, "1234567812345678"); break;
            case Pair_Kind::Wrong_VC: pair.VC = "1234567812345678"; break;
            // Numerically equal to the right VC, yet expected to be refused.
            case Pair_Kind::Zero_Before_VC: pair.VC = "0" + good.VC; break;
            // Tokens are lower-case hex, so this CP differs only in case and must still be
            // refused.
            case Pair_Kind::Upper_Case_CP: pair.CP = kivo::Upper_Case(good.CP); break;
            case Pair_Kind::Stored_Password_As_CP: pair.CP = Stored_Password; break;
            // An empty VC with its matching token, posted while the code row is deleted below.
            case Pair_Kind::Token_Of_Empty: pair = {kivo::Admin_Token(Stored_Password, ""), ""}; break;
        }
        switch (c.Before) {
            case Setup::None: break;
            case Setup::No_Database: {
                auto config = console.Good_Config();
                // One config entry replaced by a scrambled wrong value so the database cannot be
                // opened; the good config is written back after the case.
                config[3] = kivo::Scramble("not the password", 1, 0);
                console.Write_Config(config);
                break;
            }
            case Setup::Session_Out:
                // An hour back makes the session count as run out; it is reset to NOW() after the
                // case.
                console.Db.Execute("UPDATE KIVO_Login_Stats SET Current_Login=NOW()-INTERVAL 3600 SECOND");
                break;
            // Put back after the case with the login's VC as its Code.
            case Setup::No_Code_Row: console.Db.Execute("DELETE FROM KIVO_Secure_Login_Code"); break;
        }
        std::map<std::string, std::string> env;
        // The variant reaches the probe through its environment; without one, the about page is
        // posted and no variable is set.
        if (c.Variant) env["KIVO_ADMIN_VARIANT"] = c.Variant;
        // A null Referrer means the console's own referrer; an empty one means none.
        auto response = console.Post(c.Variant ? "kivo-admin-probe.cgi" : "kivo17.cgi", With_Pair(pair, c.More),
                                     c.Referrer ? c.Referrer : Console_Referrer, env);
        // The probe's pass line echoes the pair it received, so only the posted pair matches.
        std::string passed = "CHECK PASSED " + pair.CP + " " + pair.VC;
        switch (c.Expected) {
            case Outcome::Admin_Page:
                EXPECT_EQ(response.Header("Content-Type"), "text/html") << response.Raw.substr(0, 500);
                EXPECT_TRUE(Contains(response.Body, "<title>" + std::string(c.Title) + "</title>"));
                break;
            case Outcome::To_Login: EXPECT_TRUE(Is_Redirect(response, "kivo00.cgi?STEP=1")) << response.Raw; break;
            case Outcome::To_No_Database: EXPECT_TRUE(Is_Redirect(response, "kivo00.cgi?STEP=5")) << response.Raw; break;
            case Outcome::Timeout_Page: EXPECT_TRUE(Is_Timeout_Page(response)) << response.Raw.substr(0, 500); break;
            case Outcome::Empty_Page: EXPECT_EQ(response.Raw, Safety_Lines + "Content-Type: text/html\n\n"); break;
            // rfind with position 0 returns 0 only when the text starts with it.
            case Outcome::Passed_Bare: EXPECT_EQ(response.Raw.rfind(passed, 0), 0u) << response.Raw; break;
            case Outcome::Passed_Header:
                EXPECT_EQ(response.Header("Content-Type"), "text/html");
                EXPECT_EQ(response.Body.rfind(passed, 0), 0u) << response.Raw;
                break;
        }
        // Every outcome, refusals included, must end with exit status 0.
        EXPECT_EQ(response.Exit_Status, 0);
        // Undo the setup so the next case starts from the logged-in state.
        switch (c.Before) {
            case Setup::None: break;
            case Setup::No_Database: console.Write_Config(console.Good_Config()); break;
            case Setup::Session_Out: console.Db.Execute("UPDATE KIVO_Login_Stats SET Current_Login=NOW()"); break;
            case Setup::No_Code_Row:
                console.Db.Execute("INSERT INTO KIVO_Secure_Login_Code (Code) VALUES (" + good.VC + ")");
                break;
        }
    }
}

// Admin_Token gives 64 lower-case hex digits, the same for the same inputs, and changes with one
// digit of the code or with another password.
TEST(AdminAccessCheck, TheTokenHangsOnThePasswordAndTheCode) {
    std::string token = kivo::Admin_Token(Stored_Password, "1234567812345678");
    EXPECT_EQ(token.size(), 64u);
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(token, kivo::Admin_Token(Stored_Password, "1234567812345678"));
    EXPECT_NE(token, kivo::Admin_Token(Stored_Password, "1234567812345679"));
    EXPECT_NE(token, kivo::Admin_Token(kivo::Scramble("Secret8", 0, 0), "1234567812345678"));
    // HMAC-SHA256 keyed by the stored password "Tebrft8" over the code, worked out apart from this code.
    EXPECT_EQ(Stored_Password, "Tebrft8");
    EXPECT_EQ(token, "5b3ca710ebe8d497147434860644385d622ab99054d313e9a7c181eb5d6f7919");
}

// The help page shows its content and its Back button only when no Op is posted; the about page
// carries STEP 2 and the posted VC and CP forward in form fields.
TEST(AdminPages, HelpAndAboutShowTheirContentAndTheWayBack) {
    Console console;
    Admin_Pair pair = console.Login();
    struct Page_Case {
        const char* Program;
        Form More;
        std::vector<std::string> Shown;
        std::vector<std::string> Not_Shown;
    } pages[] = {
        {"kivo16.cgi", {}, {"<title>Kivoforge\x99 Admin</title>", "<h3 class=\"inlineh\">Help Center</h3>",
                            "<a href=\"http://127.0.0.1/docs/index.html\" target=\"_BLANK\"",
                            "<img src=\"http://127.0.0.1/pages/pics/kivogearl.jpg\">", "value=\"<< Back <<\""}, {}},
        {"kivo16.cgi", {{"Op", "ANY"}}, {"<title>Kivoforge\x99 Admin</title>"}, {"Help Center", "<< Back <<"}},
        {"kivo17.cgi", {}, {"<img src=\"http://127.0.0.1/pages/pics/kivologo.jpg\">", "name=\"STEP\" value=\"2\"",
                            "name=\"VC\" value=\"" + pair.VC + "\"", "name=\"CP\" value=\"" + pair.CP + "\""}, {}},
    };
    for (const auto& page : pages) {
        SCOPED_TRACE(page.Program);
        auto response = console.Post(page.Program, With_Pair(pair, page.More));
        for (const auto& text : page.Shown) EXPECT_TRUE(Contains(response.Body, text)) << text;
        for (const auto& text : page.Not_Shown) EXPECT_FALSE(Contains(response.Body, text)) << text;
    }
}
