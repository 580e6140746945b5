// kivosetup.cgi: runs the setup script kivo.sql through the mysql client and checks the tables.
#include <string>

#include "kivo/config_file.h"
#include "kivo/database.h"
#include "kivo/exclusive_statement.h"
#include "kivo/output.h"
#include "kivo/login_guard.h"
#include "kivo/request.h"
#include "kivo/same_site.h"
#include "kivo/secret.h"
#include "kivo/spawn.h"
#include "kivo/text.h"
#include "kivo/unreachable.h"
#include "kivo/web_address.h"

using namespace kivo;

namespace {

constexpr const char* Setup_Script = "kivo.sql";
constexpr long long Least_Tables = 50;
// The address the setup script's settings name (a site served locally); a new site names its own.
constexpr std::string_view Script_Site_Address = "http://127.0.0.1:8080";

enum class Script_Run { Done, Failed, Table_In_Use };

// Runs the script in the configured database; the client reads the password from a private
// option file and the script on its standard input. Table_In_Use when the script stopped at a
// table that another connection kept in use past the script's wait.
Script_Run Run_Sql_Script() {
    Program_Run run = Run_Database_Client("mysql", {"--batch", "--database=" + Config_Db_Name}, Setup_Script);
    if (!run.Output.empty()) Write_Line("<pre>" + Escaped(run.Output) + "</pre>", 15);
    if (run.Started && run.Exit_Status == 0) return Script_Run::Done;
    return Client_Table_In_Use(run.Output) ? Script_Run::Table_In_Use : Script_Run::Failed;
}

[[noreturn]] void Not_Installed(const Html& heading) {
    Write_Line(heading, 15);
    Write_Line("<p>Check your MySQL info and run <em>setup</em> again.</p><br>", 15);
    End_Process(0);
}

// Nothing is wrong with the installation: the script runs whole once the table is free.
[[noreturn]] void Stopped_At_Table_In_Use() {
    Write_Line("<h4>Kivoforge&trade; setup stopped</h4>", 15);
    Write_Line("<p>" + Escaped(Refusal_With_Cause("The setup script did not finish", true)) + "</p><br>", 15);
    End_Process(0);
}

// Once the site's tables exist, rerunning the script is the administrator's decision: it costs
// the server seconds of work and shows the client's messages. True when the setup may run; on the
// connection that Settings_Missing opened.
bool Administrator_Allows_Rerun() {
    // A list of tables that could not be read is no site without tables: the request is refused.
    if (Read_Or_Refuse(1, "SHOW TABLES LIKE 'KIVO\\_Default\\_Config'") < 1) return true;
    Write_Line("<h4>Kivoforge&trade; is already installed</h4>", 15);
    if (!Administrator_Set()) {
        Write_Line(No_Administrator_Heading, 15);
        Write_Line(No_Administrator_Text, 15);
        return false;
    }
    // Only the page's own form is a try: a page elsewhere that posts here counts and compares nothing.
    if (Site_Form_Post()) {
        Login_Try attempt = Begin_Login_Try(Admin_Door);
        if (!attempt.Allowed) {
            Write_Line("<p>" + Escaped(Login_Held_Message(attempt)) + "</p><br>", 15);
            return false;
        }
        if (Admin_Login_Matches(Cgi_Var("USERNAME"), Cgi_Var("PASSWORD"))) {
            Login_Succeeded(Admin_Door);
            return true;
        }
        Write_Line("<p class=\"redtext\">Incorrect username/password</p>", 15);
    }
    Write_Line("<p>To run the setup script again, enter the administrator's username and password.</p>", 15);
    Write_Line("<form action=\"kivosetup.cgi\" method=post>", 15);
    Write_Line("<p> Username:<br><input class=\"text\" type=text name=\"USERNAME\" size=16> </p>", 16);
    Write_Line("<p> Password:<br><input class=\"text\" type=password name=\"PASSWORD\" size=16> </p>", 16);
    Write_Line("<p> <input class=\"button\" type=submit name=\"SETUP\" value=\"Run setup\"> </p>", 16);
    Write_Line("</form>", 15);
    return false;
}

// Whether the site's settings are yet to be written, as on a new site: then the script writes
// its defaults, and the addresses among them are this site's to give. A site that cannot be asked
// counts as new, since only rows still holding the script's address ever change. Left connected
// when the database can be reached.
bool Settings_Missing() {
    Db_Connect_From_Config();
    return !Db_Connected || !Db_Query(1, "SELECT NULL FROM KIVO_Default_Config WHERE Opt='Site_URL'") ||
           Db_Row_Count(1) == 0;
}

// Every setting that still names the script's address names the site's instead: the address
// kivoconfig was given, which is the configuration file's pages address without its "/pages".
// False when that address is not a web address or the settings could not be changed.
bool Fill_In_Site_Address() {
    constexpr std::string_view pages = "/pages";
    if (!Config_Pages_Url.ends_with(pages)) return false;
    std::string site = Config_Pages_Url.substr(0, Config_Pages_Url.size() - pages.size());
    if (!Is_Web_Address(site)) return false;
    std::string local(Script_Site_Address);
    return Db_Query(1, "UPDATE KIVO_Default_Config SET Val=CONCAT(" + Sql_Quote(site) + ",SUBSTRING(Val," +
                           std::to_string(local.size() + 1) + ")) WHERE Val=" + Sql_Quote(local) +
                           " OR Val LIKE " + Sql_Quote(local + "/%"));
}

}  // namespace

int main() {
    Cgi_Init();
    Read_Config_File();
    Content_Type("text/html");
    Page_Header("Kivoforge Setup");
    bool new_site = Settings_Missing();
    // The client would say why it cannot connect, naming the server's socket or host to any
    // visitor: the page says only that the database cannot be reached.
    if (!Db_Connected) Not_Installed("<h4>Can't connect to database</h4>");
    if (!Administrator_Allows_Rerun()) {
        Page_Footer();
        End_Process(0);
    }
    std::fflush(stdout);

    Script_Run script = Run_Sql_Script();
    if (script == Script_Run::Table_In_Use) Stopped_At_Table_In_Use();

    Db_Connect_From_Config();
    if (!Db_Connected) Not_Installed("<h4>Can't connect to database</h4>");
    if (script != Script_Run::Done || !Db_Query(1, "SHOW TABLES LIKE 'KIVO\\_%'") || Db_Row_Count(1) < Least_Tables)
        Not_Installed("<h4>Kivoforge&trade; seems to be improperly installed</h4>");

    bool addresses_set = !new_site || Fill_In_Site_Address();
    Write_Line("<h4>Setup Done!</h4>", 15);
    Write_Line("<p>Kivoforge&trade; has been successfully installed on your web site.</p><br>", 15);
    if (!addresses_set)
        Write_Line("<p>The site's addresses still name " + Escaped(Script_Site_Address) +
                       ": set them on the main configuration page.</p><br>",
                   15);
    Write_Line("<p>Click <a href=\"../index.html\" title=\"Go to the template page of Kivoforge&trade;\">here</a> "
               "to go to the template page<br>",
               15);
    Write_Line("or click <a href=\"kivoforge.cgi\" title=\"Go to the Kivoforge&trade; Admin\">here</a> to go to the "
               "Admin.</p><br>",
               15);
    Page_Footer();
    End_Process(0);
}
