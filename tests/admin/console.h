// The admin console as a test sees it: a database, a site folder laid out as on a server (the
// programs' working folder cgi-bin with the configuration file, the backup folder beside it),
// and requests from a browser inside the console.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "harness.h"

namespace kivo_test {

// A referrer inside the console, as every admin request has.
inline const char* const Console_Referrer = "http://127.0.0.1/cgi-bin/kivo00.cgi?STEP=1";

// What a page says when a change gave up waiting for a table in use, after its first words.
inline const std::string Table_In_Use_Text =
    "a table is in use by another connection (a long query or an open transaction). Try again once it has ended.";
// The same, where the page names the table.
inline std::string Table_In_Use_Text_Naming(const std::string& table) {
    return "the table " + table + Table_In_Use_Text.substr(std::string_view("a table").size());
}

struct Admin_Pair {
    std::string CP, VC;
};

using Form = std::vector<std::pair<std::string, std::string>>;
// The form's fields URL-encoded, as a browser posts them.
std::string Encode(const Form& fields);

struct Console {
    Test_Database Db;
    Site_Folder Site{Db.Name};
    std::string Folder;  // the programs' working folder
    Console();
    // A request from inside the console (a post as the console's own form sends it); an empty
    // referrer sends none.
    Cgi_Response Post(const std::string& program, const Form& fields, const std::string& referrer = Console_Referrer,
                      const std::map<std::string, std::string>& env = {}) const;
    // The same post, its answer read as it is written (a long job's page).
    std::unique_ptr<Cgi_Stream> Post_Streamed(const std::string& program, const Form& fields) const;
    // The request of Post.
    Cgi_Request Post_Request(const Form& fields, const std::string& referrer,
                             const std::map<std::string, std::string>& env) const;
    Cgi_Response Get(const std::string& program, const std::string& query,
                     const std::string& referrer = Console_Referrer,
                     const std::map<std::string, std::string>& env = {}) const;
    // Logs in through the login form and takes the pair from the menu's links.
    Admin_Pair Login() const;
    void Write_Config(const std::vector<std::string>& stored_values) const;
    // The programs' database user gives up waiting for a table in use after Short_Table_Wait_Seconds.
    void Use_Short_Table_Wait() const;
    // The programs' database user is impatient (Use_Impatient_Database_User): a statement ends after
    // two seconds, a wait for a row at once.
    void Use_Impatient_Waits() const;
    // The programs' database login is the good one again.
    void Use_Good_Login() const { Write_Config(Good_Config()); }
    std::string Config_File() const { return Read_File(Folder + "/kivoaux.cgi"); }
    // The stored values of a good configuration, to change one of them.
    std::vector<std::string> Good_Config() const;
};

// The login form's fields, as the console's login page sends them.
Form Console_Login_Form(const std::string& user = Admin_User, const std::string& password = Admin_Password);

// The pair of the menu's first link; empty when the page has no menu.
Admin_Pair Pair_From_Menu(const std::string& page);
Form With_Pair(const Admin_Pair& pair, Form more = {});

// The statement that holds the administrator's doors as guesses from many addresses leave them: 105
// failures within the day, five from each of the addresses 10.9.0.1 to 10.9.0.21.
std::string Hold_Administrator_Door();

bool Is_Redirect(const Cgi_Response& response, const std::string& location);
bool Is_Menu(const Cgi_Response& response);
bool Is_Login_Page(const Cgi_Response& response);
bool Is_Timeout_Page(const Cgi_Response& response);

}  // namespace kivo_test
