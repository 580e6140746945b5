// The administrator's doors as the programs run: their failures are counted together across all
// addresses, and past the day's limit every browser is refused there, the right password too,
// except the one that logged in to the console before (its device cookie), counted on its own.
// kivoconfig --administrator lifts the hold.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "console.h"
#include "kivo/login_cookies.h"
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
    const std::string signature = owner_browser.substr(owner_browser.rfind('.') + 1);
    std::string altered = owner_browser;
    altered.back() = altered.back() == '0' ? '1' : '0';
    // An address held for its own failures, which the administrator's browser passes too.
    console.Db.Execute("INSERT INTO KIVO_Login_Failures VALUES ('admin','10.7.0.9','',9,NOW(),NOW()+INTERVAL 10 MINUTE)");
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
         "KIVO_ADMIN_DEVICE=admin." + kivo::Hmac_Sha256_Hex("not the site's secret", "administrator:admin"), false},
        {"the site's signature of a member of his name", "10.7.0.5",
         "KIVO_ADMIN_DEVICE=admin." + kivo::Hmac_Sha256_Hex(secret, "member:admin"), false},
        {"the site's signature of another administrator", "10.7.0.6",
         "KIVO_ADMIN_DEVICE=root." + kivo::Hmac_Sha256_Hex(secret, "administrator:root"), false},
        {"his signature under another name", "10.7.0.7", "KIVO_ADMIN_DEVICE=root." + signature, false},
        {"his cookie under a member's cookie name", "10.7.0.8", "KIVO_USER_DEVICE=admin." + signature, false},
        {"the site's signature of him, as his browser has it", "10.7.0.10",
         "KIVO_ADMIN_DEVICE=admin." + kivo::Hmac_Sha256_Hex(secret, "administrator:admin"), true},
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

// The administrator's browser is counted on a row of its own: five free failures, then the
// waits, at its address only; its failures hold neither the address's other browsers nor the door.
// The cookie is the accounts' kind: HttpOnly, SameSite, a year, Secure over https, kept at logout.
TEST(AdministratorDoor, HisBrowserIsCountedOnItsOwn) {
    Console console;
    for (const std::string https : {"", "on"}) {
        SCOPED_TRACE("HTTPS=" + https);
        auto env = From(Owner);
        env["HTTPS"] = https;
        auto login = console.Post("kivo00.cgi", Console_Login_Form(), Console_Referrer, env);
        std::string line = Device_Line(login);
        EXPECT_TRUE(Contains(line, "; path=/; HttpOnly; SameSite=Lax")) << line;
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
        {"his browser at another address", "192.0.2.45", browser, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        auto page = try_at(c.Address, c.Cookies, Admin_Password);
        EXPECT_EQ(Is_Menu(page), c.Let_In) << page.Body.substr(0, 2000);
        if (!c.Let_In) {
            EXPECT_TRUE(Contains(page.Body, "Too many failed logins from your address")) << page.Body.substr(0, 2000);
        }
    }
    EXPECT_EQ(console.Db.Value("SELECT Failures FROM KIVO_Login_Failures WHERE Door='admin-dev' AND IP='" + shared + "'"), "6");
    EXPECT_EQ(Door_Failures(console), "0");
}

// Every door that compares an administrator's secret counts on the one count and is held by it:
// failures made there add to those of the others, and past the limit the right secret is refused
// from a new address while his browser passes. The repair, open only while the database cannot be
// reached, counts in the file beside the backups, where the recovery then counts too.
TEST(AdministratorDoor, EveryDoorSharesTheCount) {
    struct Door {
        const char* Name;
        std::string Program;
        std::string Referrer;
        Form Right;
        std::string Secret_Field, Right_Shows, Wrong_Shows;
        bool Database_Away;
    } doors[] = {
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
    for (auto& d : doors) {
        SCOPED_TRACE(d.Name);
        Console console;
        const std::string browser = Owner_Browser(console);
        if (d.Program == "kivosetup.cgi") Setup_Script_Without_Countries(console.Folder);
        if (d.Database_Away) {
            // The configured database login fails: the recovery takes the one it names.
            auto broken = console.Good_Config();
            broken[3] = kivo::Scramble("an old password", 1, 0);
            console.Write_Config(broken);
            if (d.Program == "kivo00.cgi") d.Right.push_back({"MYSQL_DB", console.Db.Name});
        }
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
    console.Db.Execute("INSERT INTO KIVO_Login_Failures VALUES ('admin-dev','10.9.1.1','',9,NOW(),NOW()+INTERVAL 10 MINUTE),"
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
         "at his door are not cleared. Run this again where the database login of the file works, with "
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
