// The administrator's doors as the programs run: their failures are counted together across all
// addresses, and past the day's limit every browser is refused there, the right password too,
// except one that logged in to the console before (its own device cookie, valid until the
// password changes), counted on its own wherever it tries from. kivoconfig --administrator lifts
// the hold. Only the site's own forms make a try.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "console.h"
#include "kivo/login_cookies.h"
#include "login_cookie_lines.h"
#include "kivo/scramble.h"
#include "kivo/secret.h"

using namespace kivo_test;

namespace {

const char* const Owner = "198.51.100.7";
const char* const Uninstaller_Referrer = "http://127.0.0.1/cgi-bin/kivouninst.cgi";
const char* const Held = "Too many failed logins";
const char* const Held_Across = "Too many failed logins from many addresses";

std::map<std::string, std::string> From(const std::string& address, const std::string& cookies = "") {
    return {{"REMOTE_ADDR", address}, {"HTTP_COOKIE", cookies}};
}

// The administrator's device cookie a response sets, the whole line and as the browser sends it back.
std::string Device_Line(const Cgi_Response& response) {
    std::istringstream headers(response.Headers);
    for (std::string line; std::getline(headers, line);)
        if (line.rfind("Set-Cookie: KIVO_ADMIN_DEVICE=", 0) == 0) return line.substr(12);
    return "";
}
std::string Device_Cookie(const Cgi_Response& response) {
    std::string line = Device_Line(response);
    return line.substr(0, line.find(';'));
}

// The administrator's browser: a console login from his own address, and the cookie it kept.
std::string Owner_Browser(const Console& console) {
    auto login = console.Post("kivo00.cgi", Console_Login_Form(), Console_Referrer, From(Owner));
    EXPECT_TRUE(Is_Menu(login)) << login.Raw.substr(0, 2000);
    return Device_Cookie(login);
}

// Failures at the administrator's door as earlier tries left them: five from each of the
// addresses 10.9.0.1 and on, stored in the table (or, for a site whose database is away, in the
// file beside the backups), within the day.
void Earlier_Failures(const Console& console, int addresses, bool in_file) {
    std::string values;
    std::ofstream file;
    if (in_file) {
        std::filesystem::create_directories(console.Site.File("backup"));
        file.open(console.Site.File("backup/login-failures"), std::ios::app);
    }
    long long now = static_cast<long long>(std::time(nullptr));
    for (int i = 1; i <= addresses; ++i) {
        std::string address = "10.9.0." + std::to_string(i);
        if (in_file) file << "admin " << address << " - 5 " << now - 60 << " " << now - 60 << "\n";
        values += (values.empty() ? "" : ",") + std::string("('admin','") + address +
                  "','',5,NOW()-INTERVAL 1 MINUTE,NOW()-INTERVAL 1 MINUTE)";
    }
    if (!in_file)
        console.Db.Execute("INSERT INTO KIVO_Login_Failures (Door,IP,Account,Failures,Last_Try,Held_Until) VALUES " + values);
}

struct Door {
    const char* Name;
    std::string Program;
    std::string Referrer;
    Form Right;
    std::string Secret_Field, Right_Shows, Wrong_Shows;
    bool Database_Away;
};

// Every door that compares an administrator's secret: the right form, its secret field, and what
// shows when it let the try in or compared a wrong one.
std::vector<Door> Doors() {
    return {
        {"login", "kivo00.cgi", Console_Referrer, Console_Login_Form(), "KIVO_PASSWORD", "kivo01.cgi?CP=",
         "Wrong username/password.", false},
        {"recovery", "kivo00.cgi", Console_Referrer,
         {{"STEP", "3"}, {"CHECK_INFO", "YES"}, {"MYSQL_USERNAME", Db_User}, {"MYSQL_PASSWORD", Db_Password}},
         "MYSQL_PASSWORD", "<p> Password :<br><b>Secret9</b> </p>", "The information you have entered is invalid", false},
        {"recovery without the database", "kivo00.cgi", Console_Referrer,
         {{"STEP", "3"}, {"CHECK_INFO", "YES"}, {"MYSQL_USERNAME", Db_User}, {"MYSQL_PASSWORD", "an old password"}},
         "MYSQL_PASSWORD", "<p> Password :<br><b>Secret9</b> </p>", "The information you have entered is invalid", true},
        {"repair", "kivo00.cgi", Console_Referrer,
         {{"STEP", "6"}, {"CHECK_INFO", "YES"}, {"KIVO_USERNAME", Admin_User}, {"KIVO_PASSWORD", Admin_Password},
          {"MYSQL_USERNAME", Db_User}, {"MYSQL_PASSWORD", Db_Password}, {"MYSQL_HOST", "localhost"}},
         "KIVO_PASSWORD", "<h4> Your MySQL info have been successfully updated. </h4>",
         "The information you have entered is invalid", true},
        {"setup", "kivosetup.cgi", "", {{"USERNAME", Admin_User}, {"PASSWORD", Admin_Password}}, "PASSWORD",
         "<h4>Setup Done!</h4>", "Incorrect username/password", false},
        {"uninstaller", "kivouninst.cgi", Uninstaller_Referrer,
         {{"STEP", "2"}, {"USERNAME", Admin_User}, {"PASSWORD", Admin_Password}}, "PASSWORD",
         "<h4>Uninstall Complete!</h4>", "<h4>Incorrect username/password</h4>", false},
    };
}

// The doors' site, as each door's test starts it: his browser logged in, the setup script ready,
// and for a door open only without the database, a configured database login that fails.
struct Door_Site {
    Console Site;
    std::string Browser;
    explicit Door_Site(Door& door) : Browser(Owner_Browser(Site)) {
        if (door.Program == "kivosetup.cgi") Setup_Script_Without_Countries(Site.Folder);
        if (door.Database_Away) {
            // The configured database login fails: the recovery takes the one it names.
            auto broken = Site.Good_Config();
            broken[3] = kivo::Scramble("an old password", 1, 0);
            Site.Write_Config(broken);
            if (door.Program == "kivo00.cgi") door.Right.push_back({"MYSQL_DB", Site.Db.Name});
        }
    }
};

std::string Door_Failures(const Console& console) {
    return console.Db.Value("SELECT IFNULL(SUM(Failures),0) FROM KIVO_Login_Failures WHERE Door='admin'");
}

}  // namespace

// 150 wrong passwords from 30 addresses, five each (none of them held for its own): the door
// compares 101 of them, then holds every new browser, while the administrator's own logs in from
// yet another address. A device cookie that is not the site's own counts as none.
TEST(AdministratorDoor, GuessesFromManyAddressesHoldEveryBrowserButTheAdministrators) {
    Console console;
    const std::string owner_browser = Owner_Browser(console);
    ASSERT_NE(owner_browser, "");

    int compared = 0, held = 0;
    for (int round = 0; round < 5; ++round)
        for (int i = 1; i <= 30; ++i) {
            auto page = console.Post("kivo00.cgi", Console_Login_Form(Admin_User, "guess" + std::to_string(round)),
                                     Console_Referrer, From("10.8.0." + std::to_string(i)));
            compared += Contains(page.Body, "Wrong username/password.");
            held += Contains(page.Body, Held_Across);
        }
    EXPECT_EQ(compared, 101);
    EXPECT_EQ(held, 49);
    EXPECT_EQ(Door_Failures(console), "101");

    const std::string secret = Read_File(console.Site.File("backup/.site-secret"));
    ASSERT_EQ(secret.size(), 64u);
    // "KIVO_ADMIN_DEVICE=admin.<identifier>.<signature>"
    const std::string own = owner_browser.substr(owner_browser.find('.') + 1);
    const std::string id = own.substr(0, 32);
    const std::string stored = kivo::Scramble(Admin_Password, 0, 0);
    // The stamp his first login wrote, the file being missing.
    const std::string stamp = Read_File(console.Site.File("backup/.administrator-stamp"));
    ASSERT_EQ(stamp.size(), 32u);
    auto signed_as = [&](const std::string& key, const std::string& kind, const std::string& name,
                         const std::string& password, const std::string& with_stamp) {
        return Signed_Device_Cookie("KIVO_ADMIN_DEVICE", key, kind, name, id, password, with_stamp);
    };
    std::string altered = owner_browser;
    altered.back() = altered.back() == '0' ? '1' : '0';
    // An address held for its own failures, which the administrator's browser passes too.
    console.Db.Execute("INSERT INTO KIVO_Login_Failures (Door,IP,Account,Failures,Last_Try,Held_Until) VALUES "
                       "('admin','10.7.0.9','',9,NOW(),NOW()+INTERVAL 10 MINUTE)");
    struct Case {
        const char* What;
        std::string Address, Cookies;
        bool Let_In;
    } cases[] = {
        {"a new address with the right password", "10.7.0.1", "", false},
        {"his browser from yet another address", "10.7.0.2", owner_browser, true},
        {"his browser from an address held for its own failures", "10.7.0.9", owner_browser, true},
        {"an altered device cookie", "10.7.0.3", altered, false},
        {"a device cookie signed with another key", "10.7.0.4",
         signed_as("not the site's secret", "administrator", Admin_User, stored, stamp), false},
        {"the site's signature of a member of his name", "10.7.0.5", signed_as(secret, "member", Admin_User, stored, stamp), false},
        {"the site's signature of another administrator", "10.7.0.6", signed_as(secret, "administrator", "root", stored, stamp),
         false},
        {"the site's signature of him over another password", "10.7.0.11",
         signed_as(secret, "administrator", Admin_User, kivo::Scramble("Secret8", 0, 0), stamp), false},
        {"the site's signature of him without his stamp", "10.7.0.13",
         signed_as(secret, "administrator", Admin_User, stored, ""), false},
        {"his signature under another name", "10.7.0.7", "KIVO_ADMIN_DEVICE=root." + own, false},
        {"his cookie under a member's cookie name", "10.7.0.8", "KIVO_USER_DEVICE=admin." + own, false},
        {"the older form, one value for every browser", "10.7.0.12",
         "KIVO_ADMIN_DEVICE=admin." + kivo::Hmac_Sha256_Hex(secret, "administrator:admin"), false},
        {"the site's signature of him, as his browser has it", "10.7.0.10",
         signed_as(secret, "administrator", Admin_User, stored, stamp), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        auto page = console.Post("kivo00.cgi", Console_Login_Form(), Console_Referrer, From(c.Address, c.Cookies));
        EXPECT_EQ(Is_Menu(page), c.Let_In) << page.Body.substr(0, 2000);
        EXPECT_EQ(Contains(page.Body, Held_Across), !c.Let_In);
    }
    // The refusals counted nothing.
    EXPECT_EQ(Door_Failures(console), "110");  // the 101 and the held address's 9

    // A day after the last counted failure the count has fallen, and any browser is let in again.
    console.Db.Execute("UPDATE KIVO_Login_Failures SET Last_Try=Last_Try-INTERVAL 1 DAY,Held_Until=Held_Until-INTERVAL 1 DAY");
    EXPECT_TRUE(Is_Menu(console.Post("kivo00.cgi", Console_Login_Form(), Console_Referrer, From("10.7.1.1"))));
}

// The administrator's browser is counted on a row of its own, its cookie's: five free failures,
// then the waits, at every address; its failures hold neither the address's other browsers nor
// the door. The cookie is HttpOnly, SameSite=Strict, a year, Secure over https, kept at logout.
TEST(AdministratorDoor, HisBrowserIsCountedOnItsOwn) {
    Console console;
    for (const std::string https : {"", "on"}) {
        SCOPED_TRACE("HTTPS=" + https);
        auto env = From(Owner);
        env["HTTPS"] = https;
        auto login = console.Post("kivo00.cgi", Console_Login_Form(), Console_Referrer, env);
        std::string line = Device_Line(login);
        EXPECT_TRUE(Contains(line, "; path=/; HttpOnly; SameSite=Strict")) << line;
        EXPECT_EQ(Contains(line, "; Secure"), https == "on") << line;
        EXPECT_TRUE(Contains(line, "expires=" + kivo::Cookie_Expiry_Text(365LL * 86400).substr(0, 16))) << line;
        auto logout = console.Post("kivo18.cgi", With_Pair(Pair_From_Menu(login.Body)), Console_Referrer, env);
        EXPECT_TRUE(Contains(logout.Body, "You have logged out"));
        EXPECT_FALSE(Contains(logout.Headers, "KIVO_ADMIN_DEVICE")) << logout.Headers;
    }
    const std::string browser = Owner_Browser(console);
    const std::string shared = "192.0.2.44";
    auto try_at = [&](const std::string& address, const std::string& cookies, const std::string& password) {
        return console.Post("kivo00.cgi", Console_Login_Form(Admin_User, password), Console_Referrer, From(address, cookies));
    };
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(Contains(try_at(shared, browser, "guess").Body, "Wrong username/password.")) << i;
    struct Case {
        const char* What;
        std::string Address, Cookies;
        bool Let_In;
    } cases[] = {
        {"his browser at the address it failed from", shared, browser, false},
        {"another browser at that address", shared, "", true},
        {"his browser at another address", "192.0.2.45", browser, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        auto page = try_at(c.Address, c.Cookies, Admin_Password);
        EXPECT_EQ(Is_Menu(page), c.Let_In) << page.Body.substr(0, 2000);
        if (!c.Let_In) {
            EXPECT_TRUE(Contains(page.Body, "Too many failed logins from your address")) << page.Body.substr(0, 2000);
        }
    }
    const std::string id = browser.substr(browser.find('.') + 1, 32);
    EXPECT_EQ(console.Db.Value("SELECT Failures FROM KIVO_Login_Failures WHERE Door='admin-dev' AND IP='" + id + "'"), "6");
    EXPECT_EQ(Door_Failures(console), "0");
}

// Every door that compares an administrator's secret counts on the one count and is held by it:
// failures made there add to those of the others, and past the limit the right secret is refused
// from a new address while his browser passes. The repair, open only while the database cannot be
// reached, counts in the file beside the backups, where the recovery then counts too.
TEST(AdministratorDoor, EveryDoorSharesTheCount) {
    for (auto& d : Doors()) {
        SCOPED_TRACE(d.Name);
        Door_Site site(d);
        const Console& console = site.Site;
        const std::string& browser = site.Browser;
        Earlier_Failures(console, 19, d.Database_Away);  // 95 failures
        Form wrong = d.Right;
        for (auto& [name, value] : wrong)
            if (name == d.Secret_Field) value = "guess";
        // Six more here, one from each of six new addresses: the count passes 100.
        for (int i = 1; i <= 6; ++i) {
            auto page = console.Post(d.Program, wrong, d.Referrer, From("10.6.0." + std::to_string(i)));
            EXPECT_TRUE(Contains(page.Body, d.Wrong_Shows)) << i << page.Body.substr(0, 2000);
        }
        auto refused = console.Post(d.Program, d.Right, d.Referrer, From("10.5.0.1"));
        EXPECT_TRUE(Contains(refused.Body, Held_Across)) << refused.Body.substr(0, 3000);
        EXPECT_FALSE(Contains(refused.Body, d.Right_Shows));
        auto passed = console.Post(d.Program, d.Right, d.Referrer, From("10.5.0.2", browser));
        EXPECT_TRUE(Contains(passed.Body, d.Right_Shows)) << passed.Body.substr(0, 3000);
    }
}

// Setting the administrator's password again from the shell lifts the hold of his door, in the
// database and in the file beside the backups; the members' counts stay. A database that cannot
// be reached is told with how to reach it and a status other than 0, the password written and the
// file cleared all the same.
TEST(AdministratorDoor, KivoconfigAdministratorLiftsTheHold) {
    Console console;
    Earlier_Failures(console, 30, false);
    Earlier_Failures(console, 30, true);
    console.Db.Execute("INSERT INTO KIVO_Login_Failures (Door,IP,Account,Failures,Last_Try,Held_Until) VALUES "
                       "('admin-dev','10.9.1.1','',9,NOW(),NOW()+INTERVAL 10 MINUTE),"
                       "('member','10.9.1.1','Ann',9,NOW(),NOW()+INTERVAL 10 MINUTE)");
    { std::ofstream(console.Site.File("backup/login-failures"), std::ios::app) << "member 10.9.1.1 Ann 9 " << std::time(nullptr) << " 1\n"; }
    EXPECT_TRUE(Contains(console.Post("kivo00.cgi", Console_Login_Form(), Console_Referrer, From("10.4.0.1")).Body, Held_Across));

    struct Step {
        const char* What;
        bool Database_Away;
        const char* Password;
        int Status;
        const char* Says;
    } steps[] = {
        {"the database away", true, "Away pw 5", 1,
         "ERROR: The administrator was written, but the database can't be reached: the failed logins counted there "
         "at his door are not cleared, and his console sessions are not ended. Run this again where the database login of the file works, with "
         "MYSQL_UNIX_PORT set to the database server's socket when it is not the usual one, as the web server sets "
         "it for the programs.\n"},
        {"the database there", false, Admin_Password, 0, "The failed logins at the administrator's door are cleared.\n"},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.What);
        auto config = console.Good_Config();
        if (s.Database_Away) config[3] = kivo::Scramble("an old password", 1, 0);
        console.Write_Config(config);
        auto run = Run_Command({Program("kivoconfig"), "--administrator", Admin_User}, console.Folder,
                               std::string(s.Password) + "\n");
        EXPECT_EQ(run.Exit_Status, s.Status) << run.Body;
        EXPECT_EQ(run.Body, std::string("Updating the administrator...\n") + s.Says);
        EXPECT_TRUE(Contains(console.Config_File(), kivo::Scramble(s.Password, 0, 0)));
        std::string file = Read_File(console.Site.File("backup/login-failures"));
        EXPECT_FALSE(Contains(file, "admin ")) << file;
        EXPECT_TRUE(Contains(file, "member 10.9.1.1 Ann 9")) << file;
        EXPECT_EQ(console.Db.Value("SELECT COUNT(*) FROM KIVO_Login_Failures WHERE Door LIKE 'admin%'"),
                  s.Database_Away ? "31" : "0");
    }
    EXPECT_EQ(console.Db.Value("SELECT Failures FROM KIVO_Login_Failures WHERE Door='member'"), "9");
    EXPECT_TRUE(Is_Menu(console.Post("kivo00.cgi", Console_Login_Form(), Console_Referrer, From("10.4.0.2"))));
}

// Each login gives its browser a cookie of its own, and a copied one is counted on itself wherever
// it is shown from: with the door held, one cookie from 30 new addresses has its free tries and
// the first wait's one compared, then every try refused, his right password too; the other browser
// of his passes.
TEST(AdministratorDoor, EachBrowserHasACookieOfItsOwnCountedWhereverItIsShown) {
    Console console;
    const std::string first = Owner_Browser(console), second = Owner_Browser(console);
    ASSERT_NE(first, "");
    ASSERT_NE(second, "");
    EXPECT_NE(first, second);
    Earlier_Failures(console, 21, false);  // 105: the door holds every new browser

    int compared = 0, held = 0;
    for (int i = 1; i <= 30; ++i) {
        auto page = console.Post("kivo00.cgi", Console_Login_Form(Admin_User, "guess" + std::to_string(i)),
                                 Console_Referrer, From("10.3.0." + std::to_string(i), first));
        compared += Contains(page.Body, "Wrong username/password.");
        held += Contains(page.Body, "Too many failed logins from your address");
    }
    EXPECT_EQ(compared, 6);
    EXPECT_EQ(held, 24);
    EXPECT_FALSE(Is_Menu(console.Post("kivo00.cgi", Console_Login_Form(), Console_Referrer, From("10.3.1.1", first))));
    EXPECT_TRUE(Is_Menu(console.Post("kivo00.cgi", Console_Login_Form(), Console_Referrer, From("10.3.1.2", second))));
    EXPECT_EQ(console.Db.Value("SELECT Failures FROM KIVO_Login_Failures WHERE Door='admin-dev' AND IP='" +
                               first.substr(first.find('.') + 1, 32) + "'"),
              "6");
    EXPECT_EQ(Door_Failures(console), "105");
}

// Every setting of his password ends every cookie given before it, the same password set again
// included: from the shell (either form), with the database there or away, and on the main
// configuration page. With the door held again, his browser's cookie of before counts as none, and
// so does one the site signed over his password without the stamp of that setting, while the one
// his next login gave lets him in. The setting ends his console session as well, the page's own:
// its next click goes to the login; kivoconfig away from the database cannot end it, and says so.
TEST(AdministratorDoor, EverySettingOfHisPasswordEndsHisCookiesAndHisSession) {
    enum class Way { Shell, Shell_Whole_File, Page };
    struct Setting {
        const char* What;
        std::string Password;
        Way How;
        bool Database_Away;
    } settings[] = {
        {"a new password from the shell", "Secret8", Way::Shell, false},
        {"the same password from the shell", Admin_Password, Way::Shell, false},
        {"the same password from the shell, the database away", Admin_Password, Way::Shell, true},
        {"the same file written whole again from the shell", Admin_Password, Way::Shell_Whole_File, false},
        {"a new password on the main configuration page", "Secret8", Way::Page, false},
        {"the same password on the main configuration page", Admin_Password, Way::Page, false},
    };
    for (const auto& s : settings) {
        SCOPED_TRACE(s.What);
        Console console;
        const std::string before = Owner_Browser(console);
        const Admin_Pair session = console.Login();
        if (s.How == Way::Page) {
            auto stored = console.Post("kivo02.cgi", With_Pair(session, {{"ADMIN_USERNAME", Admin_User},
                                                                         {"ADMIN_PASSWORD", s.Password},
                                                                         {"ADMIN_SESSION_TIME_OUT", "3600"},
                                                                         {"STORE_OP", "EDIT_ADMIN_SETTINGS"},
                                                                         {"STORE", "Store"}}));
            ASSERT_TRUE(Contains(stored.Body, "name=\"ADMIN_USERNAME\"")) << stored.Body.substr(0, 2000);
            EXPECT_FALSE(Contains(stored.Body, "redtext")) << stored.Body.substr(0, 2000);
        } else {
            auto config = console.Good_Config();
            if (s.Database_Away) config[3] = kivo::Scramble("an old password", 1, 0);
            console.Write_Config(config);
            auto run = s.How == Way::Shell
                           ? Run_Command({Program("kivoconfig"), "--administrator", Admin_User}, console.Folder,
                                         s.Password + "\n")
                           : Run_Command({Program("kivoconfig"), Admin_User, s.Password, Db_User, Db_Password,
                                          console.Db.Name, "127.0.0.1"},
                                         console.Folder);
            ASSERT_EQ(run.Exit_Status, s.Database_Away ? 1 : 0) << run.Body;
            if (s.Database_Away) {
                EXPECT_TRUE(Contains(run.Body, "his console sessions are not ended")) << run.Body;
                config = console.Good_Config();
                config[1] = kivo::Scramble(s.Password, 0, 0);
                console.Write_Config(config);
            }
        }
        auto next_click = console.Post("kivo02.cgi", With_Pair(session));
        EXPECT_EQ(Is_Redirect(next_click, "kivo00.cgi?STEP=1"), !s.Database_Away) << next_click.Raw.substr(0, 2000);

        auto login = console.Post("kivo00.cgi", Console_Login_Form(Admin_User, s.Password), Console_Referrer,
                                  From(Owner, before));
        ASSERT_TRUE(Is_Menu(login)) << login.Body.substr(0, 2000);
        const std::string after = Device_Cookie(login);
        ASSERT_NE(after, "");
        EXPECT_NE(after, before);
        const std::string secret = Read_File(console.Folder + "/../backup/.site-secret");
        ASSERT_EQ(secret.size(), 64u);
        Earlier_Failures(console, 21, false);
        struct Case {
            const char* What;
            std::string Cookies;
            bool Let_In;
        } cases[] = {
            {"the cookie given before the setting", before, false},
            {"the site's signature over his password without the setting's stamp",
             Signed_Device_Cookie("KIVO_ADMIN_DEVICE", secret, "administrator", Admin_User,
                                  "00112233445566778899aabbccddeeff", kivo::Scramble(s.Password, 0, 0)),
             false},
            {"the cookie of his login since", after, true},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.What);
            auto page = console.Post("kivo00.cgi", Console_Login_Form(Admin_User, s.Password), Console_Referrer,
                                     From("10.2.0.1", c.Cookies));
            EXPECT_EQ(Is_Menu(page), c.Let_In) << page.Body.substr(0, 2000);
            EXPECT_EQ(Contains(page.Body, Held_Across), !c.Let_In);
        }
    }
}

// A lost stamp file ends his device cookies: while it is missing no cookie of his counts, and a
// login then writes a new stamp and signs its cookie with it. That cookie never counts under the
// stamp of before put back, nor once the file is lost again; the cookie given before the loss
// counts only under its own stamp put back. A stamp file that cannot be read (not a missing one)
// counts no cookie and is not written over.
TEST(AdministratorDoor, ALostStampFileEndsHisDeviceCookies) {
    Console console;
    const std::string stamp_file = console.Folder + "/../backup/.administrator-stamp";
    const std::string before = Owner_Browser(console);
    const std::string first_stamp = Read_File(stamp_file);
    ASSERT_EQ(first_stamp.size(), 32u);
    std::filesystem::remove(stamp_file);
    const std::string during = Owner_Browser(console);
    ASSERT_NE(during, "");
    const std::string written_at_login = Read_File(stamp_file);
    EXPECT_EQ(written_at_login.size(), 32u);
    EXPECT_NE(written_at_login, first_stamp);

    Earlier_Failures(console, 21, false);  // 105: the door holds every new browser
    struct State {
        const char* What;
        std::optional<std::string> File;  // nothing: missing
        bool Before_Lets_In, During_Lets_In;
    } states[] = {
        {"the file lost", std::nullopt, false, false},
        {"the stamp of before put back", first_stamp, true, false},
        {"the file lost again", std::nullopt, false, false},
        {"the stamp written at the login while it was missing", written_at_login, false, true},
        {"a file that is no stamp", std::string("not a stamp"), false, false},
    };
    int address = 0;
    for (const auto& state : states) {
        SCOPED_TRACE(state.What);
        std::filesystem::remove(stamp_file);
        if (state.File) std::ofstream(stamp_file) << *state.File;
        for (const auto& [cookie, lets_in] : {std::pair{before, state.Before_Lets_In}, std::pair{during, state.During_Lets_In}}) {
            auto page = console.Post("kivo00.cgi", Console_Login_Form(), Console_Referrer,
                                     From("10.2.1." + std::to_string(++address), cookie));
            EXPECT_EQ(Is_Menu(page), lets_in) << (cookie == before ? "before" : "during") << "\n" << page.Body.substr(0, 2000);
        }
        // A refused login writes no stamp, and a let-in one keeps the one there is.
        if (state.File) EXPECT_EQ(Read_File(stamp_file), *state.File);
        else EXPECT_FALSE(std::filesystem::exists(stamp_file));
    }
}

// A try at his doors comes only from the site's own form posted from its pages. A page elsewhere
// that sends his browser there (his cookie along, a referrer that names the door) gets the page:
// nothing is compared or counted, the right password lets nobody in. His own form then works.
TEST(AdministratorDoor, OnlyTheSitesOwnFormsMakeATry) {
    struct Foreign {
        const char* What;
        std::string Method;
        std::map<std::string, std::string> Headers;
    } foreign[] = {
        {"a link from another site", "GET", {{"HTTP_SEC_FETCH_SITE", "cross-site"}}},
        {"a form of another site", "POST", {{"HTTP_SEC_FETCH_SITE", "cross-site"}, {"HTTP_ORIGIN", "http://elsewhere.example"}}},
        {"a form of a sibling host", "POST", {{"HTTP_SEC_FETCH_SITE", "same-site"}}},
        {"a form of another site, as an older browser sends it", "POST", {{"HTTP_SEC_FETCH_SITE", ""}, {"HTTP_ORIGIN", "http://elsewhere.example"}}},
        {"a post with no sign of its page", "POST", {{"HTTP_SEC_FETCH_SITE", ""}}},
        {"the site's own link", "GET", {{"HTTP_SEC_FETCH_SITE", "same-origin"}}},
    };
    for (auto d : Doors()) {
        SCOPED_TRACE(d.Name);
        Door_Site site(d);
        const Console& console = site.Site;
        // A referrer that passes every door's check of it.
        std::string referrer = "http://elsewhere.example/kivo00.cgi/kivouninst.cgi";
        Form wrong = d.Right;
        for (auto& [name, value] : wrong)
            if (name == d.Secret_Field) value = "guess";
        for (const auto& f : foreign)
            for (const Form* form : {&wrong, &d.Right}) {
                SCOPED_TRACE(f.What);
                auto env = From("10.1.0.1", site.Browser);
                for (const auto& [name, value] : f.Headers) env[name] = value;
                auto page = f.Method == "GET" ? console.Get(d.Program, Encode(*form), referrer, env)
                                              : console.Post(d.Program, *form, referrer, env);
                EXPECT_FALSE(Contains(page.Body, d.Right_Shows)) << page.Body.substr(0, 2000);
                EXPECT_FALSE(Contains(page.Body, d.Wrong_Shows)) << page.Body.substr(0, 2000);
            }
        EXPECT_EQ(console.Db.Value("SELECT COUNT(*) FROM KIVO_Login_Failures WHERE Door LIKE 'admin%'"), "0");
        EXPECT_FALSE(std::filesystem::exists(console.Site.File("backup/login-failures")));
        auto own = console.Post(d.Program, d.Right, d.Referrer, From("10.1.0.1", site.Browser));
        EXPECT_TRUE(Contains(own.Body, d.Right_Shows)) << own.Body.substr(0, 3000);
    }
}
