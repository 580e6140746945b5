// Test harness: a fresh database per test on the private test server, a site folder with a
// configuration file, and a runner that starts a built program as a web server would.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kivo_test {

// The build folder the test run works in (set by the test run).
std::string Build_Dir();
// The test server's socket (or that of the test's own server, while it has one) and the site's
// database user, from the test run's environment.
std::string Server_Socket();
inline const char* const Db_User = "kivo";
inline const char* const Db_Password = "kivo test pw #1";
inline const char* const Admin_User = "admin";
inline const char* const Admin_Password = "Secret9";

// Where the build put the programs and their data files.
std::string Cgi_Bin();
std::string Program(const std::string& name);

// Runs statements as the server's administrator; returns rows of texts (NULL as "NULL").
using Rows = std::vector<std::vector<std::string>>;
Rows Query(const std::string& database, const std::string& statement);
void Execute(const std::string& database, const std::string& statement);

// The number of the site's own tables that the setup script makes (as the template holds them).
inline std::size_t Site_Table_Count() { return Query("kivo_template", "SHOW TABLES LIKE 'KIVO\\_%'").size(); }

// A database server of the test's own, for a test that stops it midway: started as the run's
// server is (with the setup script less its country rows), and while it lives every helper of the
// harness (databases, statements, held rows, programs started) uses it instead of the run's.
// Started with `server_options` after the usual ones (a setting the run's server lacks), at its
// start and at each Resume.
class Own_Database_Server {
public:
    explicit Own_Database_Server(std::vector<std::string> server_options = {});
    ~Own_Database_Server();
    Own_Database_Server(const Own_Database_Server&) = delete;
    Own_Database_Server& operator=(const Own_Database_Server&) = delete;
    // Shuts the server down as an operator's stop does; its data stay for Resume.
    void Halt() const;
    // Ends the server at once, as a crash does; its data stay for Resume.
    void Kill() const;
    void Resume() const;
    // Readies the server for Commits_Of before the test makes its databases: the statistics of
    // its tables are kept in memory only, so that their recount in the background, which would
    // commit at any time, commits nothing.
    void Count_Commits() const;
    // The read-write transactions the server committed while the work ran, by its own count: one
    // for each commit of a request's changes (its log written once), whether it changed a row or
    // not. Nothing else commits on the test's own server meanwhile.
    template <typename Work>
    long long Commits_Of(Work&& work) const {
        long long before = Committed();
        work();
        return Committed() - before;
    }

private:
    void Run(const std::string& action) const;
    long long Committed() const;
    std::string Folder;
    std::vector<std::string> Server_Options;
};

// A database cloned from the template that the real setup script loaded; dropped at the end.
struct Test_Database {
    std::string Name;
    explicit Test_Database(bool with_countries = false);
    ~Test_Database();
    Rows Query(const std::string& statement) const { return kivo_test::Query(Name, statement); }
    void Execute(const std::string& statement) const { kivo_test::Execute(Name, statement); }
    std::string Value(const std::string& statement) const;
};

// Where the totals kept beside the logs disagree with the logs: a line for each member, kind,
// level and day of the credits, and each day of a counted log, whose total is not what the log
// gives, and for each such log without its three triggers or its mark of a finished count. Empty
// when every total is true.
std::vector<std::string> Log_Totals_Disagreements(const Test_Database& database);
// The same of the database that the query reads (a site's of its own server), given each
// statement and giving its rows.
std::vector<std::string> Log_Totals_Disagreements(const std::function<Rows(const std::string&)>& query);

// Writes a configuration file at path for the database, the site's address giving the pages and
// documentation addresses.
void Write_Test_Config(const std::string& path, const std::string& database, const std::string& site_url,
                       const std::string& database_user = Db_User);
// A configuration file of the stored values given in their order (scrambled ones scrambled).
void Write_Config_File(const std::string& path, const std::vector<std::string>& stored_values);

// Replaces the setup script kivo.sql of a programs' folder by the real one without its last part,
// the country table's rows: for tests that run the script again on a database that has its
// tables, where loading the whole country list would only make them slow.
void Setup_Script_Without_Countries(const std::string& folder);

// A working folder for the programs, holding a configuration file for the database. It lies in a
// folder of its own, as a site's programs' folder does, so that the folders the programs reach
// beside it ("../templates", "../backup") are this folder's alone.
struct Site_Folder {
    std::string Path;
    std::string Root;  // the folder that holds it
    explicit Site_Folder(const std::string& database);
    ~Site_Folder();
    void Write_Config(const std::vector<std::string>& stored_values) const;
    std::string File(const std::string& name) const { return Path + "/" + name; }
};

// Writes a page file into the page folder of a programs' folder (its "../templates", made when
// missing) and returns the location that names it, as the setup script's rows do.
std::string Write_Page_File(const std::string& programs_folder, const std::string& name, const std::string& content);

// A folder's programs made impatient: their configuration file names a database user of the test
// server whose row-lock waits end at once (as a lock wait of the server would) and whose other
// waits (a named lock) end after two seconds. With Held_Rows a test sees what a program does when
// a row it must change stays locked past its lock wait.
void Use_Impatient_Database_User(const Site_Folder& folder, const std::string& database);

// A folder's programs given a database user of the test server whose waits for a table in use
// (its session's lock_wait_timeout) end after Short_Table_Wait_Seconds, as an operator may set
// them, instead of the server's day: with Held_Rows a test sees a program's wait for a table in
// use end, the old way too.
inline constexpr int Short_Table_Wait_Seconds = 8;
void Use_Short_Table_Wait_Database_User(const Site_Folder& folder, const std::string& database);
// That user, made when missing, for a test's own connection.
std::string Short_Table_Wait_Database_User();

// A folder's programs given a database user of the test server whose statements end after two
// seconds, as an operator's max_statement_time ends them, its waits otherwise as they are: a
// statement that waits for a row held elsewhere fails then, as a statement fails, and no try
// follows, so that a test sees a request refused for a held row within seconds, not at the end of
// its bound of waiting, which a lock lost at once and tried again fills.
void Use_Short_Statement_Database_User(const Site_Folder& folder, const std::string& database);

// The statements the library's connection has sent so far, as its session counts them (the
// statement that asks, sent on the given result slot, counted too).
long long Session_Statements(int slot);

// Rows (or a named lock) held by another connection of the test server from the locking statement
// ("SELECT ... FOR UPDATE", "SELECT GET_LOCK(...)") until Release or the end of the object or,
// given a delay, only that long: then the connection lets go by itself meanwhile (so that a
// program that waits for them answers after that time, not the server's lock wait).
class Held_Rows {
public:
    Held_Rows(const std::string& database, const std::string& locking_statement,
              std::optional<std::chrono::milliseconds> lets_go_after = std::nullopt);
    ~Held_Rows();
    Held_Rows(const Held_Rows&) = delete;
    Held_Rows& operator=(const Held_Rows&) = delete;
    void Release();

private:
    void* Connection = nullptr;
    std::mutex Holding;
    std::condition_variable Released;
    std::thread Letting_Go;
};

// A table in use by another connection (a read of it in an open transaction) until the object
// ends or, given a delay, only that long: then the connection lets go by itself meanwhile.
class Table_In_Use {
public:
    Table_In_Use(const std::string& database, const std::string& table,
                 std::optional<std::chrono::milliseconds> lets_go_after = std::nullopt);

private:
    Held_Rows Reader;
};

// The statements a folder's programs send: their configuration file names a database user of the
// test server made for this database alone, and Of(work) gives, in order, the statements that
// user sent while the work ran (from the server's general log, on only meanwhile). The log is the
// server's own: one test at a time uses it, the others wait their turn.
class Statement_Log {
public:
    Statement_Log(const Site_Folder& folder, const std::string& database);
    template <typename Work>
    std::vector<std::string> Of(Work&& work) const {
        // Another test's start or stop would clear or end the log midway.
        Held_Rows turn("", "SELECT GET_LOCK('kivo_test_statement_log', 600)");
        Start();
        work();
        return Stop();
    }

private:
    void Start() const;
    std::vector<std::string> Stop() const;
    std::string User;
};

struct Cgi_Request {
    std::string Method = "GET";
    std::string Query;
    std::string Body;
    std::string Content_Type = "application/x-www-form-urlencoded";
    std::map<std::string, std::string> Env;  // extra or replaced variables; "" value removes one
    bool Send_Content_Length = true;
};

// The header lines that every answer of the programs carries before its content type or address.
inline const std::string Safety_Lines =
    "X-Frame-Options: SAMEORIGIN\nReferrer-Policy: same-origin\nX-Content-Type-Options: nosniff\n";

struct Cgi_Response {
    int Exit_Status = -1;
    std::string Headers;
    std::string Body;
    std::string Raw;
    std::string Errors;  // standard error
    std::string Header(const std::string& name) const;
};

Cgi_Response Run_Cgi(const std::string& program, const Cgi_Request& request, const std::string& folder);

// A program started as Run_Cgi starts it, its answer read as it is written: a test sees what
// arrives before the program ends, and may leave midway, as a browser that is closed does (the
// program's next write then finds no reader). Its standard error goes to the test's own.
class Cgi_Stream {
public:
    Cgi_Stream(const std::string& program, const Cgi_Request& request, const std::string& folder);
    // Waits for the program's end (Finish) when the test did not.
    ~Cgi_Stream();
    Cgi_Stream(const Cgi_Stream&) = delete;
    Cgi_Stream& operator=(const Cgi_Stream&) = delete;
    // Reads until the answer so far holds `part`, the output ends or `at_most` has passed; whether
    // it holds the part.
    bool Read_Until(const std::string& part, std::chrono::milliseconds at_most);
    // The answer read so far, header block included.
    const std::string& So_Far() const { return Got; }
    // Whether the program has ended (its status is kept for Finish).
    bool Ended() const;
    // Closes the reading end: nothing more is read.
    void Leave();
    // Sends the program the signal, as a web server ends a request it gives up on.
    void Signal(int signal) const;
    // Reads the rest (unless the test left) and waits for the program's end: its whole answer as
    // read and its exit status.
    Cgi_Response Finish();

private:
    // Reads what has come, waiting until `end` at most; false once the output has ended or the
    // time is up.
    bool Read_More(std::chrono::steady_clock::time_point end);
    pid_t Pid = -1;
    int Output = -1;
    std::string Got;
};

// A request's answer and how long it took, in seconds.
struct Timed_Response {
    Cgi_Response Response;
    double Seconds = 0;
};
// Sends the requests at once, each from a thread of its own, while the holders hold what they
// hold; they let go once every request has answered or, at the latest, after `at_most`, so that a
// request that would wait on is seen to answer late rather than never.
std::vector<Timed_Response> Send_While_Held(const std::vector<std::function<Cgi_Response()>>& requests,
                                            std::vector<std::unique_ptr<Held_Rows>>& holders,
                                            std::chrono::seconds at_most);

// When the run names a capture folder (KIVO_CAPTURE_DIR), saves what a program or the web server
// answered to a request, under the running test's name and the request's number in the test: the
// pages of two runs can then be compared byte for byte (tests/capture/compare.py). Nothing else.
void Capture_Response(const std::string& request, const std::string& response);

// Runs a command-line program (no shell) in a folder, the input on its standard input; returns its
// exit status, its output and apart from it its standard error.
Cgi_Response Run_Command(const std::vector<std::string>& argv, const std::string& folder,
                         const std::string& input = "");

// The setup script run on an installed site's database as the serve script runs it, through the
// mysql client (its country rows left out); the client's exit status, output and errors.
Cgi_Response Run_Setup_Script(const std::string& database);
// The process ids of the database clients working on the database: the mysql client (named by
// "--database=", as the programs and Run_Setup_Script name it) and the dump program, which takes
// the database as an argument of its own.
std::vector<pid_t> Clients_Of(const std::string& database);

// The sanitizers' settings of the test run (ASAN_OPTIONS, UBSAN_OPTIONS, LSAN_OPTIONS), name and
// value, for every program a test starts; none in a run without them.
std::vector<std::pair<std::string, std::string>> Sanitizer_Settings();
// Whether a program's error output holds a sanitizer's report.
bool Has_Sanitizer_Report(const std::string& error_output);

// In a forked child: runs the program with exactly these arguments and environment; the child ends
// with status 127 when it cannot.
[[noreturn]] void Exec_Program(const std::vector<std::string>& argv, const std::vector<std::string>& env);

// A new folder "<prefix>-XXXXXX" in the temporary folder that other users (a web server's, a
// service user) may pass through and list, as they must through the folders of a site.
std::string Make_Passable_Folder(const std::string& prefix);

// A port of 127.0.0.1 that nothing listens on now, for a server of the test; no other test is
// handed it while this test's process lives.
int Free_Port();
// Binds the socket to a port of 127.0.0.1 that the system picks; returns that port.
int Bind_Loopback(int fd);
// A connection to the port of a loopback address, 127.0.0.1 unless given (its descriptor, -1 when
// refused), and whether one is taken.
int Loopback_Connect(int port, const std::string& host = "127.0.0.1");
bool Loopback_Accepts(int port, const std::string& host = "127.0.0.1");

std::string Read_File(const std::string& path);
// What an open file holds from its start to its end.
std::string Read_Stream(std::FILE* file);
bool Contains(const std::string& text, const std::string& part);
// How many times the part begins in the text.
int Occurrences(const std::string& text, const std::string& part);
// The text with every occurrence of `from` replaced by `to`.
std::string Replace_All(std::string text, const std::string& from, const std::string& to);

}  // namespace kivo_test
