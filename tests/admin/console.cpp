/*
 * Drives the admin console's CGI programs from a test. Console makes a working folder cgi-bin
 * under the site, with a copy of kivoaux.cgi and a link to the SQL file a restore runs. Post and
 * Get build a request from form fields, a referrer and extra environment and run the named program
 * in that folder. Login, Pair_From_Menu and With_Pair carry the CP and VC pair from the menu into
 * later forms, and the Is_ checks recognize a page by fixed text.
 */
#include "console.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "kivo/config_file.h"
#include "kivo/scramble.h"
#include "kivo/text.h"

namespace kivo_test {

namespace fs = std::filesystem;

// Only the values are URL-encoded; names go out as given. An empty form gives "".
std::string Encode(const Form& fields) {
    std::string body;
    for (const auto& [name, value] : fields) body += (body.empty() ? "" : "&") + name + "=" + kivo::Url_Encode(value);
    return body;
}

Console::Console() : Folder(Site.Path + "/cgi-bin") {
    fs::create_directory(Folder);
    fs::copy_file(Site.File("kivoaux.cgi"), Folder + "/kivoaux.cgi");
    // What a restore runs after its swap lies beside the programs, as the build lays it out.
    fs::create_symlink(Cgi_Bin() + "/kivo-additions.sql", Folder + "/kivo-additions.sql");
}

// The stored values in order: admin user, scrambled admin password, database user, scrambled
// database password, database name, host and two addresses.
std::vector<std::string> Console::Good_Config() const {
    return {Admin_User, kivo::Scramble(Admin_Password, 0, 0), Db_User, kivo::Scramble(Db_Password, 1, 0), Db.Name,
            "localhost", "http://127.0.0.1/pages", "http://127.0.0.1/docs"};
}

// The site's kivoaux.cgi is copied again over the working folder's copy, so overwrite_existing is
// needed since the constructor already put one there.
void Console::Use_Short_Table_Wait() const {
    Use_Short_Table_Wait_Database_User(Site, Db.Name);
    fs::copy_file(Site.File("kivoaux.cgi"), Folder + "/kivoaux.cgi", fs::copy_options::overwrite_existing);
}

void Console::Use_Impatient_Waits() const {
    Use_Impatient_Database_User(Site, Db.Name);
    fs::copy_file(Site.File("kivoaux.cgi"), Folder + "/kivoaux.cgi", fs::copy_options::overwrite_existing);
}

void Console::Write_Config(const std::vector<std::string>& stored) const {
    Write_Config_File(Folder + "/kivoaux.cgi", stored);
}

// The Sec-Fetch-Site default is set first so env can replace it. HTTP_REFERER is set last, so the
// referrer argument wins over env.
Cgi_Request Console::Post_Request(const Form& fields, const std::string& referrer,
                                  const std::map<std::string, std::string>& env) const {
    // As a browser posts the console's own forms; a test's env may say otherwise.
    Cgi_Request request{.Method = "POST", .Body = Encode(fields), .Env = {{"HTTP_SEC_FETCH_SITE", "same-origin"}}};
    for (const auto& [name, value] : env) request.Env[name] = value;
    request.Env["HTTP_REFERER"] = referrer;
    return request;
}

Cgi_Response Console::Post(const std::string& program, const Form& fields, const std::string& referrer,
                           const std::map<std::string, std::string>& env) const {
    return Run_Cgi(program, Post_Request(fields, referrer, env), Folder);
}

std::unique_ptr<Cgi_Stream> Console::Post_Streamed(const std::string& program, const Form& fields) const {
    return std::make_unique<Cgi_Stream>(program, Post_Request(fields, Console_Referrer, {}), Folder);
}

Cgi_Response Console::Get(const std::string& program, const std::string& query, const std::string& referrer,
                          const std::map<std::string, std::string>& env) const {
    // Unlike Post, no Sec-Fetch-Site default is added; the referrer still wins over env.
    Cgi_Request request{.Method = "GET", .Query = query, .Env = env};
    request.Env["HTTP_REFERER"] = referrer;
    return Run_Cgi(program, request, Folder);
}

Admin_Pair Console::Login() const {
    auto menu = Post("kivo00.cgi", Console_Login_Form());
    Admin_Pair pair = Pair_From_Menu(menu.Body);
    // On failure the first 2000 characters of the raw answer are printed.
    EXPECT_FALSE(pair.CP.empty()) << menu.Raw.substr(0, 2000);
    return pair;
}

std::string Hold_Administrator_Door() {
    std::string values;
    // 21 addresses with 5 failures each make 105 rows' worth of failures, with Last_Try and
    // Held_Until both one minute in the past.
    for (int i = 1; i <= 21; ++i)
        values += std::string(values.empty() ? "" : ",") + "('admin','10.9.0." + std::to_string(i) +
                  "','',5,NOW()-INTERVAL 1 MINUTE,NOW()-INTERVAL 1 MINUTE)";
    return "INSERT INTO KIVO_Login_Failures (Door,IP,Account,Failures,Last_Try,Held_Until) VALUES " + values;
}

Form Console_Login_Form(const std::string& user, const std::string& password) {
    // LOGIN appears twice, as two controls of the form with that name.
    return {{"KIVO_USERNAME", user}, {"KIVO_PASSWORD", password}, {"STEP", "2"}, {"LOGIN", "YES"},
            {"LOGIN", " >> Login >> "}};
}

Admin_Pair Pair_From_Menu(const std::string& page) {
    std::size_t link = page.find("<a href=\"kivo01.cgi?CP=");
    if (link == std::string::npos) return {};
    // 23 is the length of the text searched for above, so cp points at the CP value. 8 is the
    // length of "&amp;VC=", and the VC value runs to the next double quote.
    std::size_t cp = link + 23, amp = page.find("&amp;VC=", cp), end = page.find('"', amp);
    return {page.substr(cp, amp - cp), page.substr(amp + 8, end - amp - 8)};
}

Form With_Pair(const Admin_Pair& pair, Form more) {
    // CP and VC come first, then the other fields in their order.
    Form fields = {{"CP", pair.CP}, {"VC", pair.VC}};
    fields.insert(fields.end(), more.begin(), more.end());
    return fields;
}

bool Is_Redirect(const Cgi_Response& response, const std::string& location) {
    // A redirect must carry the exact Location and no body.
    return response.Header("Location") == location && response.Body.empty();
}
bool Is_Menu(const Cgi_Response& response) { return !Pair_From_Menu(response.Body).CP.empty(); }
bool Is_Login_Page(const Cgi_Response& response) {
    return Contains(response.Body, "<h3> Welcome to the Kivoforge&trade; Admin! </h3>") &&
           Contains(response.Body, "name=\"KIVO_PASSWORD\"");
}
bool Is_Timeout_Page(const Cgi_Response& response) {
    return Contains(response.Body, "<h4> Session time limit exceeded. </h4>");
}

}  // namespace kivo_test
