/*
 * Posts sections of the console's main config page and checks what each post leaves behind. The
 * checks cover the config file's bytes, the stored settings, the answer page, and which logins and
 * session pairs still reach the menu. Each test logs in first for a session pair, since every
 * store needs that pair. Post_Section carries the pair, and Console_Login makes a fresh login
 * attempt. A refused section must leave the file byte-identical, and a changed administrator must
 * invalidate the old pair.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "kivo/scramble.h"
#include "kivo/text.h"
#include "main_config_page.h"

using namespace kivo_test;

namespace {

// Posts the login form to kivo00.cgi. Callers tell success from refusal with Is_Menu on the
// answer.
Cgi_Response Console_Login(const Console& console, const std::string& user, const std::string& password) {
    return console.Post("kivo00.cgi", {{"KIVO_USERNAME", user}, {"KIVO_PASSWORD", password}, {"STEP", "2"},
                                       {"LOGIN", "YES"}});
}

// The default time-out of 3600 equals the stored setting. A test that passes another value can see
// from Admin_Session_Time_Out whether anything of the section was stored.
Section_Form Admin_Form(const std::string& user, const std::string& password, const std::string& time_out = "3600") {
    Section_Form form = Good_Section("EDIT_ADMIN_SETTINGS");
    form.Fields = {{"ADMIN_USERNAME", user}, {"ADMIN_PASSWORD", password}, {"ADMIN_SESSION_TIME_OUT", time_out}};
    return form;
}

TEST(MainConfigAdmin, AnEmptyUserNameStoresNothingOfTheSection) {
    Console console;
    Admin_Pair pair = console.Login();
    std::string file = console.Config_File();
    // A time-out of 1234 sent with the empty name would show in the setting if the section were
    // stored in part.
    auto page = Post_Section(console, pair, Admin_Form("", "n3w", "1234"));
    EXPECT_EQ(Section_Message(page.Body, "admin"), "Username or password can't be left blank.");
    EXPECT_EQ(console.Config_File(), file);
    EXPECT_EQ(Setting(console, "Admin_Session_Time_Out"), "3600");
}

TEST(MainConfigAdmin, ABlankPasswordKeepsTheStoredOneAndNoPasswordIsShown) {
    Console console;
    Admin_Pair pair = console.Login();
    console.Db.Execute("UPDATE KIVO_Default_Config SET Val='smtp-secret' WHERE Opt='SMTP_Password'");
    // The same name and a blank password: nothing to write, the file stays byte for byte.
    std::string file = console.Config_File();
    auto page = Post_Section(console, pair, Admin_Form(Admin_User, ""));
    EXPECT_EQ(Section_Message(page.Body, "admin"), "");
    EXPECT_EQ(console.Config_File(), file);

    page = Post_Section(console, pair, Admin_Form("chief", ""));
    EXPECT_EQ(Field_Value(page.Body, "ADMIN_USERNAME"), "chief");
    EXPECT_EQ(Field_Value(page.Body, "ADMIN_PASSWORD"), "");
    EXPECT_EQ(Field_Value(page.Body, "SMTP_PASSWORD"), "");
    // Neither the plain password, its scrambled form nor the SMTP secret may appear anywhere in
    // the answer, not only in the password fields.
    for (const std::string& secret : {std::string(Admin_Password), kivo::Scramble(Admin_Password, 0, 0),
                                      std::string("smtp-secret")})
        EXPECT_FALSE(Contains(page.Body, secret)) << secret;
    EXPECT_TRUE(Contains(page.Body, "name=\"ADMIN_PASSWORD\" value=\"\" size=32 maxlength=64>"));
    EXPECT_TRUE(Is_Menu(Console_Login(console, "chief", Admin_Password)));
    EXPECT_FALSE(Is_Menu(Console_Login(console, Admin_User, Admin_Password)));
}

// A password of blanks alone is a slip, refused as kivoconfig refuses it: nothing of the section is
// stored, the old password still logs in, the blanks do not, and the session goes on.
TEST(MainConfigAdmin, APasswordOfBlanksIsRefused) {
    // Blanks, tabs and a carriage return each count as blank. Every case gets a fresh console so
    // one refusal cannot affect the next.
    for (const std::string& blanks : {std::string(" "), std::string("   "), std::string("\t"), std::string(" \t\r ")}) {
        SCOPED_TRACE("[" + blanks + "]");
        Console console;
        Admin_Pair pair = console.Login();
        std::string file = console.Config_File();
        auto page = Post_Section(console, pair, Admin_Form(Admin_User, blanks, "1234"));
        EXPECT_EQ(Section_Message(page.Body, "admin"), "Username or password can't be left blank.");
        EXPECT_EQ(console.Config_File(), file);
        EXPECT_EQ(Setting(console, "Admin_Session_Time_Out"), "3600");
        // The pair from before the refused post still reaches the menu, so the session was not
        // ended.
        EXPECT_TRUE(Is_Menu(console.Post("kivo00.cgi", With_Pair(pair, {{"STEP", "2"}}))));
        EXPECT_FALSE(Is_Menu(Console_Login(console, Admin_User, blanks)));
        EXPECT_TRUE(Is_Menu(Console_Login(console, Admin_User, Admin_Password)));
    }
}

TEST(MainConfigAdmin, ANewLoginRewritesTheFileAndTheNextClickGoesToTheLogin) {
    Console console;
    Admin_Pair pair = console.Login();
    // The user name has quotes and angle brackets, so the field must show it HTML-escaped. The
    // password is 14 characters plus 48, which is 62 in all, as asserted below.
    const std::string user = "chief \"of\" <staff>", password = std::string("N3w pass'word ") + std::string(48, 'x');
    ASSERT_EQ(password.size(), 62u);
    auto page = Post_Section(console, pair, Admin_Form(user, password));
    EXPECT_EQ(Section_Message(page.Body, "admin"), "");
    std::string file = console.Config_File();
    EXPECT_TRUE(Contains(file, user));
    EXPECT_TRUE(Contains(file, kivo::Scramble(password, 0, 0)));
    EXPECT_FALSE(Contains(file, kivo::Scramble(Admin_Password, 0, 0)));
    // The answer already shows the new name, and still carries the pair the request brought.
    EXPECT_EQ(Field_Value(page.Body, "ADMIN_USERNAME"), kivo::Html_Escape(user));
    EXPECT_TRUE(Contains(page.Body, "<input type=hidden name=\"CP\" value=\"" + pair.CP + "\">"));
    EXPECT_FALSE(Contains(page.Body, "N3w pass"));

    EXPECT_TRUE(Is_Redirect(console.Post("kivo02.cgi", With_Pair(pair)), "kivo00.cgi?STEP=1"));
    EXPECT_TRUE(Is_Redirect(console.Post("kivo02.cgi", With_Pair(pair, {{"STORE_OP", "EDIT_ADMIN_SETTINGS"},
                                                                        {"ADMIN_USERNAME", "intruder"}})),
                            "kivo00.cgi?STEP=1"));
    EXPECT_EQ(console.Config_File(), file);
    EXPECT_FALSE(Is_Menu(Console_Login(console, Admin_User, Admin_Password)));
    auto menu = Console_Login(console, user, password);
    ASSERT_TRUE(Is_Menu(menu));
    // A pair read from the new login's menu works, so the time-out page does not come back.
    EXPECT_FALSE(Is_Timeout_Page(console.Post("kivo02.cgi", With_Pair(Pair_From_Menu(menu.Body)))));
}

// A new password that cannot end his sessions, or cannot renew his stamp, sets no administrator,
// and the message says what stands: sessions that cannot be ended leave his stamp (his browsers'
// device cookies) as it was too; a stamp that cannot be written is told once the sessions ended.
TEST(MainConfigAdmin, APasswordThatCannotBeSetSaysWhatStands) {
    const struct {
        const char* what;
        bool sessions_end;
        const char* message;
    } cases[] = {
        {"the sessions cannot be ended", false, "The administrator was not changed: his console sessions could not be ended."},
        {"the stamp cannot be written", true,
         "The administrator was not changed: the stamp of his password could not be written in the backup folder. His "
         "console sessions were ended all the same: log in again."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Console console;
        Admin_Pair pair = console.Login();
        const std::string stamp_file = console.Folder + "/../backup/.administrator-stamp";
        const std::string file = console.Config_File(), stamp = Read_File(stamp_file);
        ASSERT_EQ(stamp.size(), 32u);
        if (c.sessions_end) {
            // A folder in the file's place is not written over.
            std::filesystem::remove(stamp_file);
            std::filesystem::create_directory(stamp_file);
        } else {
            // With the trigger in place, every update of KIVO_Secure_Login_Code fails, so the
            // sessions cannot be ended.
            console.Db.Execute("CREATE TRIGGER Code_Kept BEFORE UPDATE ON KIVO_Secure_Login_Code FOR EACH ROW "
                               "SIGNAL SQLSTATE '45000'");
        }
        auto page = Post_Section(console, pair, Admin_Form(Admin_User, "n3w"));
        EXPECT_EQ(Section_Message(page.Body, "admin"), c.message);
        EXPECT_EQ(console.Config_File(), file);
        if (!c.sessions_end) {
            // The stamp must be untouched only where the sessions could not be ended. In the other
            // case it stands as a folder.
            EXPECT_EQ(Read_File(stamp_file), stamp);
        }
        // The old pair keeps working exactly when its sessions were not ended.
        EXPECT_EQ(Is_Menu(console.Post("kivo00.cgi", With_Pair(pair, {{"STEP", "2"}}))), !c.sessions_end);
        // IF EXISTS because only the first case creates the trigger. Dropping it lets the old
        // password's login be checked in both cases.
        console.Db.Execute("DROP TRIGGER IF EXISTS Code_Kept");
        EXPECT_TRUE(Is_Menu(Console_Login(console, Admin_User, Admin_Password)));
    }
}

TEST(MainConfigAdmin, ATimeOutTypedWithABlankKeepsTheSessionGoing) {
    Console console;
    Admin_Pair pair = console.Login();
    // The time-out is typed with a leading blank, and the stored value must still read 3600, not
    // something the session would time out on.
    Post_Section(console, pair, Admin_Form(Admin_User, "", " 3600"));
    EXPECT_EQ(Setting(console, "Admin_Session_Time_Out"), "3600");
    auto page = console.Post("kivo02.cgi", With_Pair(pair));
    EXPECT_FALSE(Is_Timeout_Page(page));
    EXPECT_TRUE(Contains(page.Body, "<h3 class=\"inlineh\">Main Config</h3>"));
}

TEST(MainConfigAdmin, SiteInfoRewritesTheBaseAddressesOnlyWhenBothPass) {
    struct Case {
        std::string Pages, Docs;
        bool Stored;
    };
    // Scheme case does not matter. An ftp address, a bare scheme, a trailing CRLF, or 7+249=256
    // characters makes the whole section refused, even when the other address is good.
    const Case cases[] = {
        {"http://new.example/pages", "https://new.example/docs", true},
        {"HTTPS://other.example/p", "http://other.example/d", true},
        {"http://bad.example/pages", "ftp://bad.example/docs", false},
        {"http://", "http://bad.example/docs", false},
        {"http://bad.example/pages\r\n", "http://bad.example/docs", false},
        {"http://" + std::string(249, 'p'), "http://bad.example/docs", false},
    };
    Console console;
    Admin_Pair pair = console.Login();
    // Tracks the last stored pair. A refused case must leave the file and the form showing these
    // values, not the ones it sent.
    std::string pages = "http://127.0.0.1/pages", docs = "http://127.0.0.1/docs";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Pages + " " + c.Docs);
        Section_Form form = Good_Section("EDIT_SITE_INFO");
        form.Fields = Replace_Field(form.Fields, "KIVOFORGE_PAGES_URL", c.Pages);
        form.Fields = Replace_Field(form.Fields, "KIVOFORGE_DOCS_URL", c.Docs);
        std::string before = console.Config_File();
        auto page = Post_Section(console, pair, form);
        if (c.Stored) {
            pages = c.Pages;
            docs = c.Docs;
        } else {
            EXPECT_EQ(console.Config_File(), before);
        }
        EXPECT_EQ(Section_Message(page.Body, "site"), c.Stored ? "" : "You have entered a invalid data.");
        std::string file = console.Config_File();
        EXPECT_TRUE(Contains(file, pages) && Contains(file, docs));
        // Every rewrite of the file must keep the administrator's scrambled password.
        EXPECT_TRUE(Contains(file, kivo::Scramble(Admin_Password, 0, 0)));
        EXPECT_EQ(Field_Value(page.Body, "KIVOFORGE_PAGES_URL"), pages);
        EXPECT_EQ(Field_Value(page.Body, "KIVOFORGE_DOCS_URL"), docs);
        if (c.Stored) {
            EXPECT_EQ(Setting(console, "Kivoforge_Pages_URL"), pages);
            EXPECT_EQ(Setting(console, "Kivoforge_Docs_URL"), docs);
            // The pictures of the answer already come from the new address.
            EXPECT_TRUE(Contains(page.Body, "<img src=\"" + pages + "/pics/kivogearl.jpg\">"));
        }
        // The session goes on with the rewritten file.
        EXPECT_TRUE(Is_Menu(console.Post("kivo00.cgi", With_Pair(pair, {{"STEP", "2"}}))));
    }
}

TEST(MainConfigAdmin, RefusedWithoutTheSessionPairOrFromOutside) {
    Console console;
    Admin_Pair pair = console.Login();
    std::string file = console.Config_File();
    Form store = {{"STORE_OP", "EDIT_ADMIN_SETTINGS"}, {"ADMIN_USERNAME", "x"}, {"ADMIN_PASSWORD", "y"}};
    EXPECT_TRUE(Is_Redirect(console.Post("kivo02.cgi", store), "kivo00.cgi?STEP=1"));
    // The third argument sends the post as coming from an outside page. Even with a valid pair
    // this redirects to the login, and the file stays as it was.
    EXPECT_TRUE(Is_Redirect(console.Post("kivo02.cgi", With_Pair(pair, store), "http://evil.example/"),
                            "kivo00.cgi?STEP=1"));
    EXPECT_EQ(console.Config_File(), file);
}

}  // namespace
