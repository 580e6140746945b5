// kivo00.cgi: the admin login page, the login itself and the menu, the recovery of a forgotten
// login, and the repair of the database login while the database cannot be reached.
#include <string>
#include <vector>

#include "admin_access.h"
#include "admin_forms.h"
#include "kivo/config_file.h"
#include "kivo/database.h"
#include "kivo/login_cookies.h"
#include "kivo/output.h"
#include "kivo/request.h"
#include "kivo/login_guard.h"
#include "kivo/same_site.h"
#include "kivo/scramble.h"
#include "kivo/secret.h"
#include "kivo/settings.h"
#include "kivo/session_clock.h"
#include "kivo/text.h"
#include "kivo/transaction.h"
#include "kivo/unreachable.h"
#include "member_status_sweep.h"

using namespace kivo;

namespace {

void Show_Step(unsigned char step);

[[noreturn]] void Show_Step_And_End(unsigned char step) {
    Show_Step(step);
    End_Process(0);
}

void Invalid_Information(std::string_view back_step) {
    Write_Line("<h4> The information you have entered is invalid </h4>", 15);
    Write_Line("<p> Try again. </p>", 15);
    Write_Step_Form(back_step, "BACK", "Back");
}

// Two forms side by side, as the wrong-login and no-database pages offer them: "Try again" into
// the whole window, and the page's other way on.
void Two_Forms(std::string_view first_action, std::string_view second_step, const Field& second_name,
               const Html& second_value) {
    Write_Confirmation_Forms(first_action, {{"STEP", "1"}}, "TRY_AGAIN", "kivo00.cgi", {{"STEP", std::string(second_step)}},
                             {.Yes_Label = "Try again", .Cancel_Button = second_name, .Cancel_Label = second_value,
                              .Yes_Target = "_top", .With_Pair = false});
}

// The login pages' boxes are narrow.
const Input_Look Login_Box{.Tail = " style=\"width:100px\""};
const Input_Look Password_Box{.Type = "password", .Tail = " style=\"width:100px\""};

void Database_Login_Fields(const Html& after) {
    Write_Line("<p> MySQL username:<br>" + Text_Input("MYSQL_USERNAME", std::nullopt, 16, Login_Box) + " </p>" + after,
               16);
    Write_Line("<p> MySQL password:<br>" + Text_Input("MYSQL_PASSWORD", std::nullopt, 16, Password_Box) + " </p>" + after,
               16);
}

void Admin_Login_Fields() {
    Input_Look name = Login_Box, password = Password_Box;
    name.Max_Length = password.Max_Length = 64;
    Write_Line("<p> Username:<br>" + Text_Input("KIVO_USERNAME", std::nullopt, 16, name) + " </p>", 16);
    Write_Line("<p> Password:<br>" + Text_Input("KIVO_PASSWORD", std::nullopt, 16, password) + " </p>", 16);
}

bool Admin_Login_Typed() { return Admin_Login_Matches(Cgi_Var("KIVO_USERNAME"), Cgi_Var("KIVO_PASSWORD")); }

// The configured login reaches the site's database: it connects, and the site's tables answer
// there (a login without a database name connects to no site). Left connected when it does. A
// site's table in use by another connection past the wait is no database out of reach: the
// request is refused, nothing changed.
bool Site_Database_Reached() {
    Db_Connect_From_Config();
    if (Db_Connected && Db_Query(1, "SELECT NULL FROM KIVO_Secure_Login_Code LIMIT 0")) return true;
    if (Db_Connected && Db_Lock_Conflict(1)) Refuse_Request();
    Db_Close();
    return false;
}

// A try at an administrator's secret is taken only from the console's own form, posted from its
// own pages: a page elsewhere that sends his browser here gets the page, and nothing is counted or
// compared. The site's addresses are read from its database when it can be reached.
bool Own_Form_Posted() {
    Site_Database_Reached();
    return Site_Form_Post();
}

void No_Database_Text() {
    Write_Line("<h4> Can't connect to your database! </h4>", 15);
    Write_Line("<p> Check if your MySQL server is up and running.", 15);
    Write_Line("If you have changed your MySQL username/password, click \"Update info\", or you can try to login "
               "again. </p>",
               15);
    Write_Line("<p> <hr> </p>", 15);
    Two_Forms("kivo00.cgi", "6", "UPDATE_MYSQL_INFO", "Update info");
}

// Every try at an administrator's secret is counted first, for the client's address and the door
// as a whole (his own browser apart); a held client gets this page instead, whatever it typed. A
// try that could not be counted is not made either, and says why: no login has failed. With the
// database there (its count's rows or table in use), the request is refused, nothing changed.
void Begin_Admin_Try(std::string_view back_step) {
    Login_Try attempt = Begin_Login_Try(Admin_Door);
    if (attempt.Allowed) return;
    if (attempt.Not_Counted && Db_Connected) Refuse_Request();
    Admin_Open_Page();
    if (!attempt.Not_Counted) {
        Write_Line("<h4> Too many failed logins </h4>", 15);
        Write_Line("<p> " + Escaped(Login_Held_Message(attempt)) + " </p>", 15);
        Write_Step_Form(back_step, "BACK", "Back");
    } else {
        Write_Line("<h4> Can't count failed logins </h4>", 15);
        Write_Line("<p> The database can't be reached, and the failed logins can't be counted in the site's backup "
                   "folder meanwhile: the web server's user must be able to write there. </p>",
                   15);
        Write_Step_Form(back_step, "BACK", "Back");
    }
    Page_Footer();
    End_Process(0);
}

// While no administrator is set, every login is refused with this page, before anything is compared.
void Refuse_Without_Administrator() {
    if (Administrator_Set()) return;
    Admin_Open_Page();
    Write_Line(No_Administrator_Heading, 15);
    Write_Line(No_Administrator_Text, 15);
    Page_Footer();
    End_Process(0);
}

void Login_Page() {
    Content_Type("text/html");
    Write_Line("<!-- Page Generated by Kivoforge -->", 0);
    Write_Line("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">", 0);
    Write_Line("<html>", 0);
    Write_Line("<head>", 1);
    Write_Line("<title> Kivoforge Admin </title>", 2);
    Write_Line("<link rel=\"stylesheet\" type=\"text/css\" href=\"" + Escaped(Config_Pages_Url) + "/styles/kivo.css\">",
               2);
    Write_Line("</head>", 1);
    Write_Line("<body onLoad=\"window.status='';return true\">", 1);
    Write_Line("<table style=\"width:100%;height:100%\">", 2);
    Write_Line("<tr>", 3);
    Write_Line("<td align=center valign=middle>", 4);
    Write_Line("<table style=\"border:3px solid #389899\">", 5);
    Write_Line("<tr>", 6);
    Write_Line("<td width=50% align=center>", 7);
    Write_Line("<img src=\"" + Escaped(Config_Pages_Url) + "/pics/kivologo.jpg\"  alt=\"Kivoforge\">", 8);
    Write_Line("</td>", 7);
    Write_Line("<td width=50%>", 7);
    Write_Line("<div style=\"border:2px solid blue\">", 8);
    Write_Line("<table style=\"background:#FFDABB\">", 9);
    Write_Line("<tr>", 10);
    Write_Line("<td colspan=2 style=\"text-align:center\">", 11);
    Write_Line("<br>", 12);
    Write_Line("<h3> Welcome to the Kivoforge&trade; Admin! </h3>", 12);
    if (Administrator_Set()) {
        Write_Line(Form_Open("kivo00.cgi"), 15);
        Admin_Login_Fields();
        Write_Line(Hidden_Input("STEP", "2"), 16);
        Write_Line(Hidden_Input("LOGIN", "YES"), 16);
        Write_Line("<p> " + Submit_Button("LOGIN", " >> Login >> ") + " </p>", 16);
        Write_Line("</form>", 15);
    } else {
        Write_Line(No_Administrator_Heading, 15);
        Write_Line(No_Administrator_Text, 15);
    }
    Write_Line("</td>", 11);
    Write_Line("</tr>", 10);
    Write_Line("<tr>", 10);
    Write_Line("<td colspan=2 style=\"text-align:center\">", 11);
    Write_Line(Hint_Link(Url("kivo00.cgi").With("STEP", "3"), "Click here if you have forgott your username or password.",
                         "Forgott you password?"),
               12);
    Write_Line("</td>", 11);
    Write_Line("</tr>", 10);
    Write_Line("</table>", 9);
    Write_Line("</div>", 8);
    Write_Line("</td>", 7);
    Write_Line("</tr>", 6);
    Write_Line("</table>", 5);
    Write_Line("</td>", 4);
    Write_Line("</tr>", 3);
    Write_Line("</table>", 2);
    Write_Line("</body>", 1);
    Write_Line("</html>", 0);
}

// A menu entry's label, the page's own words, and what its look depends on: a label of more than
// one word is kept on one line, and one without a mark of its own (<sup>) takes a blank one.
struct Menu_Label {
    Html Words;
    bool One_Word;
    bool Marked;
    template <std::size_t N>
    consteval Menu_Label(const char (&words)[N])
        : Words(words),
          One_Word(std::string_view(words, N - 1).find(' ') == std::string_view::npos),
          Marked(std::string_view(words, N - 1).find("<sup>") != std::string_view::npos) {}
};

struct Menu_Entry {
    Program_Name Program;
    Picture Icon;
    Menu_Label Label;
    Hint Status;
};

const std::vector<Menu_Entry> Menu_Rows[3] = {
    {{"kivo01.cgi", "statistics.jpg", "Statistics", "Some statistics of your program."},
     {"kivo02.cgi", "mainconfig.jpg", "Main config", "The main configuration of Kivoforge\x99."},
     {"kivo03.cgi", "mysql.jpg", "MySQL<sup>&reg;</sup> admin", "Manage your MySQL\xAE database."},
     {"kivo04.cgi", "paid2click.jpg", "Paid to Click", "Manage your Paid to Click program."},
     {"kivo05.cgi", "paid2read.jpg", "Paid to Read", "Manage your Paid to Read program."},
     {"kivo06.cgi", "paid2surf.jpg", "Paid to Surf", "Manage your Paid to Surf program."}},
    {{"kivo07.cgi", "signup.jpg", "Signup Options", "Configure the sign up process of your program."},
     {"kivo08.cgi", "users.jpg", "Users", "The users of your program."},
     {"kivo09.cgi", "advertisers.jpg", "Advertisers", "The advertisers of your program."},
     {"kivo10.cgi", "mailer.jpg", "Mailer", "Kivoforge\x99 Mass Mailer."},
     {"kivo11.cgi", "editpages.jpg", "Edit pages", "Edit the pages of your program."},
     {"kivo12.cgi", "rotating.jpg", "Rotating Content", "Manage your rotating banners/texts/HTML/PopUps/etc."}},
    {{"kivo13.cgi", "shopping.jpg", "Ad selling", "Ad selling center."},
     {"kivo14.cgi", "finances.jpg", "Finances", "Control the finances of your program."},
     {"kivo16.cgi", "help.jpg", "Help", "Need help?"},
     {"kivo17.cgi", "about.jpg", "About", "About Kivoforge\x99."},
     {"kivo18.cgi", "logout.jpg", "Logout", "Exit Kivoforge\x99 Admin."}},
};

void Menu_Page() {
    Write_Line("<table style=\"background:#BFCDDE;border:2px solid blue;border-spacing:4px;margin-left:auto;"
               "margin-right:auto\" >",
               15);
    Write_Line("<tr>", 16);
    Write_Line("<td width=25% bgcolor=white>", 17);
    Settings names = Read_Settings(Default_Config, {"Site_Name", "Administrator_Name"});
    Write_Line("<b>" + Escaped(Settings_Value(names, "Site_Name")) + "</b>", 18);
    Write_Line("<br>", 18);
    Write_Line("Administrator: " + Escaped(Settings_Value(names, "Administrator_Name")), 18);
    Write_Line("</td>", 17);
    Write_Line("<td width=50% bgcolor=white>", 17);
    Write_Line(Picture_Tag("kivologo-title.jpg"), 18);
    Write_Line("</td>", 17);
    Write_Line("<td width=25% bgcolor=white>", 17);
    Read_Shown_Empty_If_Failed(1, "SELECT DAYNAME( NOW( ) ) , MONTHNAME( NOW( ) ) , DAYOFMONTH( NOW( ) ) , YEAR( NOW( ) )");
    Write_Line(Escaped(Db_Field(1, 0, 0)) + ", " + Escaped(Db_Field(1, 0, 1)) + " " + Escaped(Db_Field(1, 0, 2)) +
                   " of " + Escaped(Db_Field(1, 0, 3)),
               18);
    Write_Line("<br>", 18);
    Read_Or_Refuse(1, "SELECT Last_Login FROM KIVO_Login_Stats");
    std::string last_login = Db_Field(1, 0, 0);
    Write_Line(last_login.empty() ? Html("This is your first login.") : "Last login: " + Escaped(last_login), 18);
    Write_Line("</td>", 17);
    Write_Line("</tr>", 16);
    Write_Line("</table>", 15);
    Write_Line("<br><br>", 15);

    Write_Line("<table width=90% style=\"margin-left:auto;margin-right:auto\" border=0>", 15);
    for (int row = 0; row < 3; ++row) {
        Write_Line("<tr>", 16);
        for (const Menu_Entry& entry : Menu_Rows[row]) {
            Html label = entry.Label.One_Word ? entry.Label.Words : "<nobr>" + entry.Label.Words + "</nobr>";
            if (!entry.Label.Marked) label += "<sup>&nbsp;</sup>";
            label += row == 0 ? Html("<br>&nbsp;") : Html("<br>&nbsp");
            Url address = Admin_Url(entry.Program);
            if (entry.Program.Name == "kivo10.cgi") address.With_Op("DRAW_FRAMESET");
            Write_Line("<td width=16%>", 17);
            if (row == 1) Write_Line("&nbsp;<br>", 18);
            Write_Line(Link_Open(address, entry.Status), 18);
            Write_Line(Picture_Tag(entry.Icon), 19);
            Write_Line("<br>", 19);
            Write_Line(label, 19);
            Write_Line("</a>", 18);
            if (row == 1) Write_Line("<br>&nbsp;", 18);
            Write_Line("</td>", 17);
        }
        Write_Line("</tr>", 16);
    }
    Write_Line("</table>", 15);
}

void Login_And_Menu() {
    if (!Site_Database_Reached()) Show_Step_And_End(5);
    bool login = Ticked("LOGIN") && Site_Form_Post();
    if (login) {
        Refuse_Without_Administrator();
        Begin_Admin_Try("1");
        if (!Admin_Login_Typed()) Show_Step_And_End(4);
        Login_Succeeded(Admin_Door);
        // His browser is known at the administrator's doors from now on: a hold of the door for
        // failures from elsewhere does not lock him out.
        if (std::optional<Device_Key> key = Administrator_Login_Device_Key())
            Set_Device_Cookie(Administrator_Device, Config_Admin_User, *key);
        // A login starts a new code, so no link of an earlier session comes back to life, and its
        // clock. Without both there is no session to go on with: the links would not work.
        if (!Renew_Login_Code(2) || !Start_Session_Clock(2))
            Error_Page("Login failed", "The new session could not be stored. Please try again.");
        // A code that cannot be read refuses the menu, whose links would not work; the session stays.
        Admin_VC = Session_Login_Code(2);
        Admin_CP = Admin_Token(Config_Admin_Password, Admin_VC);
    } else {
        Admin_CP = Cut(Cgi_Var("CP"));
        Admin_VC = Cut(Cgi_Var("VC"));
        if (!Admin_Pair_Valid(Admin_CP, Admin_VC, Session_Login_Code(2))) Show_Step_And_End(1);
        if (!Admin_Session_Valid()) Session_Timeout_Page();
    }
    Member_Status_Sweep();
    Admin_Open_Page();
    Menu_Page();
    Page_Footer();
    Db_Close();
}

// The recovery shows the administrator's password for the database login: a counted try too,
// in the database when it can be reached.
bool Recovery_Matches() {
    Site_Database_Reached();  // else closed: the try is counted in the file beside the backups
    Begin_Admin_Try("3");
    bool matches = Same_Secret(Cgi_Var("MYSQL_USERNAME"), Config_Db_User) &
                   Same_Secret(Cgi_Var("MYSQL_PASSWORD"), Clear_Db_Password());
    if (matches) Login_Succeeded(Admin_Door);
    Db_Close();
    return matches;
}

void Login_Recovery() {
    Admin_Open_Page();
    if (Cgi_Var("CHECK_INFO") != "YES" || !Own_Form_Posted()) {
        Write_Line("<h4> Login recovery </h4>", 15);
        Write_Line("<p> In order to recover your username and password, enter the required information below. "
                   "</p><br>",
                   15);
        Write_Line(Form_Open("kivo00.cgi"), 15);
        Database_Login_Fields("<br>");
        Write_Line(Hidden_Input("STEP", "3"), 16);
        Write_Line(Hidden_Input("CHECK_INFO", "YES"), 16);
        Write_Line("<hr>", 16);
        Write_Line(Submit_Button("SUBMIT", "Submit"), 16);
        Write_Line("</form>", 15);
    } else if (Recovery_Matches()) {
        Write_Line("<h4> Your username and password have been successfully recoverd </h4>", 15);
        Write_Line("<p> Username :<br><b>" + Escaped(Config_Admin_User) + "</b> </p>", 15);
        Write_Line("<p> Password :<br><b>" + Escaped(Scramble(Config_Admin_Password, 0, 1)) + "</b> </p>", 15);
        Write_Step_Form("1", "LOGIN", "Login");
    } else {
        Invalid_Information("3");
    }
    Page_Footer();
}

void Wrong_Login() {
    Admin_Open_Page();
    Write_Line("<h4> Wrong username/password. </h4>", 15);
    Write_Line("<p> Try to login again or click \"Recover login\"  if you have forgotten your username/password. </p>",
               15);
    Write_Line("<p> <hr> </p>", 15);
    Two_Forms("kivoforge.cgi", "3", "RECOVER_LOGIN", "Recover login");
    Page_Footer();
}

void No_Database() {
    Admin_Open_Page();
    No_Database_Text();
    Page_Footer();
}

// The database login may be rewritten only while the configured one fails, and only by the
// administrator: otherwise anyone could point the site at a database of his own.
void Database_Repair() {
    Admin_Open_Page();
    if (Cgi_Var("CHECK_INFO") != "YES" || !Own_Form_Posted()) {
        Write_Line("<h4> Update MySQL info </h4>", 15);
        Write_Line("<p> In order to restore the connection with your database, enter the required information below. "
                   "</p>",
                   15);
        Write_Line(Form_Open("kivo00.cgi"), 15);
        Admin_Login_Fields();
        Database_Login_Fields("");
        Input_Look narrow{.Tail = " style=\"width:100px\""};
        Write_Line("<p> MySQL host:<br>" + Text_Input("MYSQL_HOST", Config_Db_Host, 16, narrow) + " </p>", 16);
        Write_Line("<p> Database name:<br>" + Text_Input("MYSQL_DB", Config_Db_Name, 16, narrow) + " </p>", 16);
        Write_Line(Hidden_Input("STEP", "6"), 16);
        Write_Line(Hidden_Input("CHECK_INFO", "YES"), 16);
        Write_Line(Submit_Button("SUBMIT", "Submit"), 16);
        Write_Line("</form>", 15);
        Page_Footer();
        return;
    }
    bool configured_works = Site_Database_Reached();
    Db_Close();
    bool repaired = false;
    // With the configured login failing, the try is counted in the file beside the backups.
    if (!configured_works) {
        Refuse_Without_Administrator();
        Begin_Admin_Try("6");
    }
    if (!configured_works && Admin_Login_Typed()) {
        Login_Succeeded(Admin_Door);
        std::string user = Cut(Cgi_Var("MYSQL_USERNAME")), password = Cut(Cgi_Var("MYSQL_PASSWORD"));
        std::string database = Cut(Cgi_Var("MYSQL_DB")), host = Cut(Cgi_Var("MYSQL_HOST"));
        repaired = Store_Database_Login(host, user, password, database);
    }
    if (repaired) {
        Write_Line("<h4> Your MySQL info have been successfully updated. </h4>", 15);
        Write_Line("<p> You can login now. </p>", 15);
        Write_Step_Form("1", "LOGIN", "Login");
    } else {
        Invalid_Information("6");
    }
    Page_Footer();
    Db_Close();
}

void Show_Step(unsigned char step) {
    switch (step) {
        case 1: Login_Page(); break;
        case 2: Login_And_Menu(); break;
        case 3: Login_Recovery(); break;
        case 4: Wrong_Login(); break;
        case 5: No_Database(); break;
        case 6: Database_Repair(); break;
        default: Redirect("kivoforge.cgi"); break;
    }
}

}  // namespace

int main() {
    Cgi_Init();
    long long number = 0;
    unsigned char step = Parse_Whole(Cgi_Var("STEP"), number) ? static_cast<unsigned char>(number & 0xFF) : 0;
    bool from_console = Get_Env_Var("HTTP_REFERER").find("kivo") != std::string::npos;
    if (step > 6 || !from_console) step = 0;
    // Every page of the console but the way back to the entry needs the configuration.
    if (step != 0) Read_Config_File();
    Show_Step(step);
    End_Process(0);
}
