#include "admin_access.h"
#include "admin_forms.h"

#include <openssl/crypto.h>

#include "kivo/config_file.h"
#include "kivo/database.h"
#include "kivo/output.h"
#include "kivo/request.h"
#include "kivo/scramble.h"
#include "kivo/secret.h"
#include "kivo/session_clock.h"
#include "kivo/text.h"
#include "kivo/unreachable.h"

namespace kivo {

std::string Admin_CP;
std::string Admin_VC;
std::string Admin_Dispatch;

namespace {

[[noreturn]] void Refuse(std::string_view address) {
    Redirect(address);
    End_Process(0);
}

// A refusal of the mailer's quiet kind: an empty page, nothing of the console.
[[noreturn]] void Refuse_Quietly() { End_Process(0); }

}  // namespace

std::string Admin_Token(std::string_view stored_password, std::string_view code) {
    return Hmac_Sha256_Hex(stored_password, code);
}

bool Admin_Pair_Valid(std::string_view cp, std::string_view vc, std::string_view stored_code) {
    // Without a stored code there is no session to belong to; without an administrator, no one
    // whose session it could be.
    if (stored_code.empty() || vc != stored_code || !Administrator_Set()) return false;
    std::string expected = Admin_Token(Config_Admin_Password, stored_code);
    return !expected.empty() && cp.size() == expected.size() && CRYPTO_memcmp(cp.data(), expected.data(), cp.size()) == 0;
}

namespace {

constexpr const char* Login_Code_Read = "SELECT Code FROM KIVO_Secure_Login_Code";

}  // namespace

std::optional<std::string> Read_Login_Code(int slot) {
    if (!Db_Query(slot, Login_Code_Read)) return std::nullopt;
    return Db_Field(slot, 0, 0);
}

std::string Session_Login_Code(int slot) {
    // A code that could not be read is no session that ended: the request is refused, the session kept.
    Read_Or_Refuse(slot, Login_Code_Read);
    return Db_Field(slot, 0, 0);
}

bool Start_Session_Clock(int slot) {
    if (!Db_Query(slot, "UPDATE KIVO_Login_Stats SET Last_Login = Current_Login , Current_Login = NOW()")) return false;
    if (Db_Affected_Rows(slot) > 0) return true;
    // Nothing changed: the row is missing, or the last login began in this very second.
    if (!Db_Query(slot, "INSERT INTO KIVO_Login_Stats (Current_Login) SELECT NOW() FROM DUAL "
                        "WHERE NOT EXISTS (SELECT * FROM KIVO_Login_Stats)"))
        return false;
    return Db_Query(slot, "SELECT COUNT(*) FROM KIVO_Login_Stats WHERE Current_Login >= NOW() - INTERVAL 1 SECOND") &&
           Db_Field(slot, 0, 0) != "0" && !Db_Field(slot, 0, 0).empty();
}

bool Store_Database_Login(const std::string& host, const std::string& user, const std::string& password,
                          const std::string& database) {
    if (!host.empty() && !Is_Database_Host(host)) return false;
    Db_Connect(host.empty() ? "localhost" : host, user, password, database);
    if (!Db_Connected) return false;
    Config_Values values = Stored_Config_Values();
    values[2] = user;
    values[3] = Scramble(password, 1, 0);
    values[4] = database;
    values[5] = host;
    Write_Config_File(values);
    // The process goes on with the login it stored, so the page shows what the file now holds.
    Config_Db_User = values[2];
    Config_Db_Password = values[3];
    Config_Db_Name = values[4];
    Config_Db_Host = host.empty() ? "localhost" : host;
    return true;
}

void Admin_Access_Check(const Admin_Check_Options& options) {
    Cgi_Init();
    std::string dispatch_name = options.Dispatch_Name;
    if (dispatch_name.empty() &&
        (options.Variant == Admin_Variant::Mass_Mail || options.Variant == Admin_Variant::Finances))
        dispatch_name = "Op";
    Admin_CP = Cut(Cgi_Var("CP"));
    Admin_VC = Cut(Cgi_Var("VC"));
    Admin_Dispatch = dispatch_name.empty() ? std::string() : Cut(Cgi_Var(dispatch_name));
    bool quiet = options.Variant == Admin_Variant::Mailer;

    bool cash_report = options.Variant == Admin_Variant::Finances && Admin_Dispatch == "SHOW_CASH_REPORT";
    if (!cash_report && Get_Env_Var("HTTP_REFERER").find("kivo") == std::string::npos) {
        if (quiet) Refuse_Quietly();
        Refuse("kivo00.cgi?STEP=1");
    }

    Read_Config_File();
    Db_Connect_From_Config();
    if (!Db_Connected) {
        if (quiet) Refuse_Quietly();
        Refuse("kivo00.cgi?STEP=5");
    }

    if (!Admin_Pair_Valid(Admin_CP, Admin_VC, Session_Login_Code(1))) Refuse("kivo00.cgi?STEP=1");

    if (!Admin_Session_Valid()) Session_Timeout_Page();

    if (!options.Open_Page || quiet) return;
    switch (options.Variant) {
        case Admin_Variant::Mass_Mail:
            Content_Type("text/html");
            if (Admin_Dispatch != "DRAW_FRAMESET") Page_Header(options.Title);
            return;
        case Admin_Variant::Finances:
            if (cash_report || Admin_Dispatch == "DOWNLOAD_MASS_PAYING_FILE") return;
            break;
        case Admin_Variant::Sale_Info:
            // The page's head cuts the title to its length.
            Admin_Open_Page(options.Title + " - Ad info (sale id:" + Escaped(Cgi_Var("ID")) + ")");
            return;
        default:
            break;
    }
    Admin_Open_Page(options.Title);
}

void Admin_Open_Page(const Html& title) {
    // Opened already: a refusal after the page's head writes its message into that page, so that
    // the answer has one header block and one page.
    if (Headers_Out()) return;
    Content_Type("text/html");
    Page_Header(title);
}

void Write_Admin_Pair_Fields(int level) {
    Write_Line(Hidden_Input("CP", Admin_CP), level);
    Write_Line(Hidden_Input("VC", Admin_VC), level);
}

void Admin_Title_Bar(const Html& title, const Html& closing) {
    Write_Line("<table>", 15);
    Write_Line("<tr>", 16);
    for (const Html& cell : {Picture_Tag("kivogearl.jpg"), "<h3 class=\"inlineh\">" + title + "</h3>",
                             Picture_Tag("kivogearr.jpg")}) {
        Write_Line("<td>", 17);
        Write_Line(cell, 18);
        Write_Line("</td>", 17);
    }
    Write_Line("</tr>", 16);
    Write_Line(closing, 15);
}

void Admin_Back_Form(const Html& target) {
    Write_Back_Form("kivo00.cgi", {{"STEP", "2"}}, "BACK", "<< Back <<", {.Target = target});
}

}  // namespace kivo
