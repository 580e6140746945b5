/*
 * Gives the tests their fixtures: databases cloned from a template, site folders with a written
 * configuration, database users with short waits, held rows and locks, and programs run the way a
 * web server runs a CGI program. Server_Socket decides which server every connection and every
 * spawned program uses. While an Own_Database_Server lives, that is its socket; otherwise it is
 * the shared server under the build folder. Programs are forked with pipes for input and output
 * and a temporary file for standard error. Each answer is split into headers and body and may be
 * copied into a capture folder.
 */
#include "harness.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <mysql.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "kivo/config_file.h"
#include "kivo/database.h"
#include "kivo/log_totals.h"
#include "kivo/scramble.h"

extern char** environ;

namespace kivo_test {

namespace fs = std::filesystem;

// The build folder comes only from the environment, which ctest sets. Every path derived from it
// (the socket, cgi-bin, test-bin) throws too when it is unset.
std::string Build_Dir() {
    const char* folder = std::getenv("KIVO_BUILD_DIR");
    if (!folder) throw std::runtime_error("KIVO_BUILD_DIR is not set: run the tests through ctest");
    return folder;
}

namespace {
// The socket of the test's own server while it has one.
std::string Own_Server_Socket;
}  // namespace

// While an Own_Database_Server lives, its socket wins; otherwise the shared server under the build
// folder is used.
std::string Server_Socket() { return Own_Server_Socket.empty() ? Build_Dir() + "/test-db/sock" : Own_Server_Socket; }

std::string Cgi_Bin() { return Build_Dir() + "/cgi-bin"; }

// A program in the site's cgi-bin is preferred. Only when no such file exists is the test-bin path
// returned, whether or not that file exists.
std::string Program(const std::string& name) {
    std::string site_program = Cgi_Bin() + "/" + name;
    if (!fs::exists(site_program)) return Build_Dir() + "/test-bin/" + name;
    return site_program;
}

namespace {

// Each call opens a new connection as root, with no password, over the chosen socket and in
// latin1. Multi statements are allowed, so one string may hold several statements separated by
// semicolons. An empty database name connects without choosing a database. On failure the
// connection is closed before throwing.
MYSQL* Connect(const std::string& database) {
    MYSQL* connection = mysql_init(nullptr);
    mysql_options(connection, MYSQL_SET_CHARSET_NAME, "latin1");
    if (!mysql_real_connect(connection, "localhost", "root", "", database.empty() ? nullptr : database.c_str(), 0,
                            Server_Socket().c_str(), CLIENT_MULTI_STATEMENTS)) {
        std::string error = mysql_error(connection);
        mysql_close(connection);
        throw std::runtime_error("test server: " + error);
    }
    return connection;
}

// Runs one string, possibly holding several statements, on a fresh connection and collects the
// rows of every result set into one list, in order. Statements without a result set add nothing.
// SQL NULL becomes the text "NULL", so a NULL and a stored "NULL" read alike.
Rows Run(const std::string& database, const std::string& statement) {
    MYSQL* connection = Connect(database);
    Rows rows;
    if (mysql_real_query(connection, statement.data(), statement.size()) != 0) {
        std::string error = mysql_error(connection);
        mysql_close(connection);
        throw std::runtime_error("statement failed: " + error + " in: " + statement.substr(0, 300));
    }
    do {
        MYSQL_RES* result = mysql_store_result(connection);
        if (!result) continue;
        unsigned columns = mysql_num_fields(result);
        while (MYSQL_ROW row = mysql_fetch_row(result)) {
            unsigned long* lengths = mysql_fetch_lengths(result);
            std::vector<std::string> values;
            for (unsigned c = 0; c < columns; ++c)
                values.push_back(row[c] ? std::string(row[c], lengths[c]) : std::string("NULL"));
            rows.push_back(std::move(values));
        }
        mysql_free_result(result);
    } while (mysql_next_result(connection) == 0);
    // mysql_next_result returns nonzero both at the end and on an error in a later statement. The
    // error number tells these apart, so a failure after the first statement still throws.
    std::string error = mysql_errno(connection) ? mysql_error(connection) : "";
    mysql_close(connection);
    if (!error.empty()) throw std::runtime_error("statement failed: " + error);
    return rows;
}

// Numbers the databases made in this process; together with the pid it keeps names apart across
// threads and processes.
std::atomic<int> Database_Counter{0};

}  // namespace

Rows Query(const std::string& database, const std::string& statement) { return Run(database, statement); }
void Execute(const std::string& database, const std::string& statement) { Run(database, statement); }

// Clones the template database: each table is created LIKE the template's and filled from it,
// except that country rows are copied only with with_countries. Any leftover database of the same
// name is dropped first. Example: the third database of process 4021 is kivo_t4021_2.
Test_Database::Test_Database(bool with_countries) {
    Name = "kivo_t" + std::to_string(getpid()) + "_" + std::to_string(Database_Counter++);
    Rows tables = kivo_test::Query("kivo_template", "SHOW TABLES");
    std::string clone = "DROP DATABASE IF EXISTS " + Name + "; CREATE DATABASE " + Name + ";";
    for (const auto& row : tables) {
        const std::string& table = row[0];
        clone += "CREATE TABLE " + Name + "." + table + " LIKE kivo_template." + table + ";";
        if (table != "KIVO_Countries_Info" || with_countries)
            clone += "INSERT INTO " + Name + "." + table + " SELECT * FROM kivo_template." + table + ";";
    }
    // The triggers that keep the totals beside the logs, once the rows (totals included) are in.
    for (const auto& trigger : kivo_test::Query("kivo_template",
                                                "SELECT TRIGGER_NAME,ACTION_TIMING,EVENT_MANIPULATION,EVENT_OBJECT_TABLE,"
                                                "ACTION_STATEMENT FROM information_schema.TRIGGERS WHERE "
                                                "EVENT_OBJECT_SCHEMA='kivo_template' ORDER BY EVENT_OBJECT_TABLE,ACTION_ORDER"))
        clone += "CREATE TRIGGER " + Name + "." + trigger[0] + " " + trigger[1] + " " + trigger[2] + " ON " + Name + "." +
                 trigger[3] + " FOR EACH ROW " + trigger[4] + ";";
    // No database is chosen at connect time: every statement names its database in full, and the
    // first one creates it.
    kivo_test::Execute("", clone);
}

// Errors are swallowed because a throw out of a destructor would end the program; a failed drop
// only leaves a stray kivo_t database behind.
Test_Database::~Test_Database() {
    try {
        kivo_test::Execute("", "DROP DATABASE IF EXISTS " + Name);
    } catch (...) {
    }
}

// Adapts a Test_Database to the callback form below by running each check through its Query.
std::vector<std::string> Log_Totals_Disagreements(const Test_Database& database) {
    return Log_Totals_Disagreements([&](const std::string& statement) { return database.Query(statement); });
}

// Collects one text line for each place where kept totals disagree with the rows they count; an
// empty result means everything agrees. Each check adds the rows' own counts per key, subtracts
// the kept totals through UNION ALL, and returns only keys whose sum is not zero. Example: three
// creditings on one day against a day row of two entries leave n=1, which gives one line.
std::vector<std::string> Log_Totals_Disagreements(const std::function<Rows(const std::string&)>& query) {
    std::vector<std::string> lines;
    auto add = [&](const std::string& statement) {
        for (const auto& row : query(statement)) {
            std::string line;
            for (const auto& field : row) line += (line.empty() ? "" : " ") + field;
            lines.push_back(line);
        }
    };
    // Odd credit types count as negative amounts. Creditings are summed per user, amount type,
    // level and day, and set against KIVO_Creditings_Days.
    add("SELECT 'credits',u,t,l,d,SUM(a),SUM(n) FROM (SELECT Credited_User AS u,Amount_Type AS t,Level AS l,"
        "DATE(Credit_Time) AS d,SUM(IF(Credit_Type MOD 2=1,-Amount,Amount)) AS a,COUNT(*) AS n FROM KIVO_Creditings "
        "GROUP BY 1,2,3,4 UNION ALL SELECT Credited_User,Amount_Type,Level,Day,-Amount,-Entries FROM "
        "KIVO_Creditings_Days) AS x GROUP BY u,t,l,d HAVING SUM(a)<>0 OR SUM(n)<>0");
    // The triggers read by their table's database, which the server reads alone: a join, or the
    // trigger's own database, would make it look into databases other tests are dropping meanwhile.
    std::map<std::string, std::string> triggers;
    for (const auto& row : query("SELECT EVENT_OBJECT_TABLE,COUNT(*) FROM information_schema.TRIGGERS WHERE "
                                 "EVENT_OBJECT_SCHEMA=DATABASE() GROUP BY EVENT_OBJECT_TABLE"))
        triggers[row[0]] = row[1];
    for (const kivo::Kept_Log& log : kivo::Kept_Logs()) {
        std::string name(log.Log), column(log.Column);
        // Each kept log needs exactly three triggers on its table. A table with none reads as an
        // empty count here, which also gives a line.
        if (triggers[name] != "3") lines.push_back("triggers of " + name + " " + triggers[name]);
        // The counted-logs table must hold exactly one row naming this log.
        if (query("SELECT COUNT(*) FROM " + std::string(kivo::Counted_Logs_Table) + " WHERE Log='" + name + "'") !=
            Rows{{"1"}})
            lines.push_back("no finished count of " + name);
        // A row without a date (an account's) is in no day.
        if (!column.empty())
            add("SELECT '" + name + "',d,SUM(n) FROM (SELECT DATE(" + column + ") AS d,COUNT(*) AS n FROM " + name +
                " WHERE " + column + " IS NOT NULL GROUP BY 1 UNION ALL SELECT Day,-Entries FROM " +
                kivo::Totals_Table(log.Log) + ") AS x GROUP BY d HAVING SUM(n)<>0");
        // A log with a status column is also checked per status value against its status totals
        // table.
        if (!log.Status.empty())
            add("SELECT '" + name + " status',s,SUM(n) FROM (SELECT " + std::string(log.Status) + " AS s,COUNT(*) AS n FROM " +
                name + " GROUP BY 1 UNION ALL SELECT Status,-Entries FROM " + kivo::Status_Totals_Table(log.Log) +
                ") AS x GROUP BY s HAVING SUM(n)<>0");
    }
    return lines;
}

// Returns the first column of the first row, or empty when there is no row; a NULL comes back as
// the text "NULL".
std::string Test_Database::Value(const std::string& statement) const {
    Rows rows = Query(statement);
    return rows.empty() || rows[0].empty() ? std::string() : rows[0][0];
}

namespace {

// Returns the setup script up to and including the newline before the marker of the country rows,
// so running it creates everything but those rows. A script without the marker throws rather than
// running whole.
std::string Script_Without_Countries() {
    std::string script = Read_File(Cgi_Bin() + "/kivo.sql");
    std::size_t countries = script.find("\n-- Rows of KIVO_Countries_Info");
    if (countries == std::string::npos) throw std::runtime_error("kivo.sql has no country rows");
    return script.substr(0, countries + 1);
}

}  // namespace

// The old file is removed first, so a symlink at that path is replaced by a plain file instead of
// being written through.
void Setup_Script_Without_Countries(const std::string& folder) {
    std::string path = folder + "/kivo.sql";
    fs::remove(path);
    std::ofstream(path, std::ios::binary) << Script_Without_Countries();
}

// Feeds the script to the mariadb client on the chosen server's socket; --no-defaults keeps option
// files out of the run.
Cgi_Response Run_Setup_Script(const std::string& database) {
    return Run_Command({"/usr/bin/mariadb", "--no-defaults", "--batch", "--socket=" + Server_Socket(), "-uroot",
                        "--database=" + database},
                       Cgi_Bin(), Script_Without_Countries());
}

// Finds processes whose command line holds the database as a whole argument, either
// --database=name or the bare name. In /proc each argument ends in a NUL, so the NULs on both
// sides keep kivo_t1 from matching kivo_t10. Processes that end during the scan read as an empty
// command line.
std::vector<pid_t> Clients_Of(const std::string& database) {
    std::vector<pid_t> clients;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string command_line = Read_File(entry.path().string() + "/cmdline");
        const std::string end(1, '\0');
        if (Contains(command_line, end + "--database=" + database + end) || Contains(command_line, end + database + end))
            clients.push_back(std::stoi(name));
    }
    return clients;
}

// Only one such server may exist per process at a time, because the socket is a single global.
// Own_Server_Socket is set only after the start succeeds, so a failed start leaves the shared
// server in use.
Own_Database_Server::Own_Database_Server(std::vector<std::string> server_options)
    : Server_Options(std::move(server_options)) {
    if (!Own_Server_Socket.empty()) throw std::runtime_error("a test has one server of its own at a time");
    std::string pattern = (fs::temp_directory_path() / "kivo-own-db-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a folder for a database server");
    Folder = pattern;
    Setup_Script_Without_Countries(Folder);
    Run("start");
    Own_Server_Socket = Folder + "/server/sock";
}

// The socket is cleared first, so that later connections go back to the shared server even if
// stopping fails; the folder is removed in any case.
Own_Database_Server::~Own_Database_Server() {
    Own_Server_Socket.clear();
    try {
        Run("stop");
    } catch (...) {
    }
    std::error_code ignored;
    fs::remove_all(Folder, ignored);
}

void Own_Database_Server::Halt() const { Run("halt"); }
void Own_Database_Server::Kill() const {
    // Stopped at once from here, then killed: the statement it was seen running does not finish
    // while the script starts.
    std::string pid = Read_File(Folder + "/server/pid");
    // A signal is sent only when the pid file holds nothing but digits and newlines, so an empty
    // or half-written file sends none.
    if (!pid.empty() && pid.find_first_not_of("0123456789\n") == std::string::npos) ::kill(std::stoi(pid), SIGSTOP);
    Run("kill");
}
void Own_Database_Server::Resume() const { Run("resume"); }

// Runs on Server_Socket(), which is this server while it lives. Persistent statistics and their
// recalculation are turned off so their own table writes add no commits, and the read-write commit
// counter is switched on.
void Own_Database_Server::Count_Commits() const {
    kivo_test::Execute("", "SET GLOBAL innodb_stats_persistent=OFF;SET GLOBAL innodb_stats_auto_recalc=OFF;"
                           "SET GLOBAL innodb_monitor_enable='trx_rw_commits'");
}

// Returns the server-wide count of read-write commits since the counter was enabled; .at throws
// when the metric row is missing.
long long Own_Database_Server::Committed() const {
    return std::stoll(kivo_test::Query("", "SELECT COUNT FROM information_schema.INNODB_METRICS WHERE NAME='trx_rw_commits'")
                          .at(0)
                          .at(0));
}

// Calls db-server.sh with the action and the server folder. start also gets the setup script, and
// start and resume get the server options. A nonzero exit throws with the script's output, which
// Run_Command returns as the body.
void Own_Database_Server::Run(const std::string& action) const {
    std::vector<std::string> command = {std::string(KIVO_SOURCE_DIR) + "/tests/db-server.sh", action, Folder + "/server"};
    if (action == "start") command.push_back(Folder + "/kivo.sql");
    if (action == "start" || action == "resume") command.insert(command.end(), Server_Options.begin(), Server_Options.end());
    Cgi_Response run = Run_Command(command, Folder);
    if (run.Exit_Status != 0) throw std::runtime_error("db-server.sh " + action + ": " + run.Body);
}

// Makes a temporary root with a programs folder inside, links the setup script into it, and writes
// the test configuration for the database. The whole root goes on destruction.
Site_Folder::Site_Folder(const std::string& database) {
    std::string pattern = (fs::temp_directory_path() / "kivo-site-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a site folder");
    Root = pattern;
    Path = Root + "/programs";
    fs::create_directory(Path);
    fs::create_symlink(Cgi_Bin() + "/kivo.sql", Path + "/kivo.sql");
    Write_Test_Config(File(kivo::Config_File_Name), database, "http://127.0.0.1");
}

Site_Folder::~Site_Folder() {
    std::error_code ignored;
    fs::remove_all(Root, ignored);
}

// Page files sit in a templates folder beside the programs folder; the returned name is relative
// to the programs folder.
std::string Write_Page_File(const std::string& programs_folder, const std::string& name, const std::string& content) {
    fs::create_directories(programs_folder + "/../templates");
    std::ofstream out(programs_folder + "/../templates/" + name, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out.flush()) throw std::runtime_error("cannot write the page file " + name);
    return "../templates/" + name;
}

void Write_Config_File(const std::string& path, const std::vector<std::string>& stored) {
    kivo::Config_Values values;
    // Only the first eight stored values are taken; any missing ones stay as Config_Values starts
    // them.
    for (std::size_t i = 0; i < 8 && i < stored.size(); ++i) values[i] = stored[i];
    if (!kivo::Replace_Config_File(values, path)) throw std::runtime_error("cannot write the configuration file");
}

void Write_Test_Config(const std::string& path, const std::string& database, const std::string& site_url,
                       const std::string& database_user) {
    // The eight values in order: admin user, scrambled admin password, database user, scrambled
    // database password, database name, host, pages address and docs address.
    Write_Config_File(path, {Admin_User, kivo::Scramble(Admin_Password, 0, 0), database_user,
                             kivo::Scramble(Db_Password, 1, 0), database, "localhost", site_url + "/pages",
                             site_url + "/docs"});
}

void Site_Folder::Write_Config(const std::vector<std::string>& stored) const {
    Write_Config_File(File(kivo::Config_File_Name), stored);
}

namespace {
inline const char* const Impatient_User = "kivo_short_wait";
inline const char* const Short_Table_Wait_User = "kivo_short_table_wait";
inline const char* const Short_Statement_User = "kivo_short_statement";

// Makes the user, for the test databases alone, and gives the server the one init_connect that
// sets the waits of both users above; the server runs it for users without SUPER only, and its
// conditions keep any other such user as it is. Tests running side by side set the same text.
void Make_Waiting_User(const char* user) {
    // Builds CURRENT_USER()='name@localhost' with doubled quotes, because the whole SET SESSION
    // text sits inside the single-quoted init_connect value.
    auto is = [](const char* name) { return std::string("CURRENT_USER()=''") + name + "@localhost''"; };
    // For the impatient user, row lock waits become 0 seconds and statements are limited to 2
    // seconds. The short-statement user gets only the 2-second limit, and the short-table-wait
    // user gets Short_Table_Wait_Seconds for table lock waits. Every IF keeps the session's own
    // value for any other user. The backslash makes the underscore in `kivo\_t%` literal.
    kivo_test::Execute("", std::string("CREATE USER IF NOT EXISTS '") + user + "'@'localhost' IDENTIFIED BY '" +
                               Db_Password + "';GRANT ALL PRIVILEGES ON `kivo\\_t%`.* TO '" + user +
                               "'@'localhost';SET GLOBAL init_connect='SET SESSION innodb_lock_wait_timeout=IF(" +
                               is(Impatient_User) + ",0,@@SESSION.innodb_lock_wait_timeout),SESSION max_statement_time=IF(" +
                               is(Impatient_User) + " OR " + is(Short_Statement_User) +
                               ",2,@@SESSION.max_statement_time),SESSION lock_wait_timeout=IF(" +
                               is(Short_Table_Wait_User) + "," + std::to_string(Short_Table_Wait_Seconds) +
                               ",@@SESSION.lock_wait_timeout)'");
}
}  // namespace

void Use_Impatient_Database_User(const Site_Folder& folder, const std::string& database) {
    Make_Waiting_User(Impatient_User);
    Write_Test_Config(folder.File(kivo::Config_File_Name), database, "http://127.0.0.1", Impatient_User);
}

void Use_Short_Table_Wait_Database_User(const Site_Folder& folder, const std::string& database) {
    Write_Test_Config(folder.File(kivo::Config_File_Name), database, "http://127.0.0.1", Short_Table_Wait_Database_User());
}

// The user is made before its name is handed out, so a caller connecting with it directly finds it
// already exists.
std::string Short_Table_Wait_Database_User() {
    Make_Waiting_User(Short_Table_Wait_User);
    return Short_Table_Wait_User;
}

void Use_Short_Statement_Database_User(const Site_Folder& folder, const std::string& database) {
    Make_Waiting_User(Short_Statement_User);
    Write_Test_Config(folder.File(kivo::Config_File_Name), database, "http://127.0.0.1", Short_Statement_User);
}

// The user is named after the database, so the general log's user_host picks out this test's
// statements from those of other tests on the shared server. It is granted that database alone.
Statement_Log::Statement_Log(const Site_Folder& folder, const std::string& database) : User(database) {
    kivo_test::Execute("", "CREATE USER IF NOT EXISTS '" + User + "'@'localhost' IDENTIFIED BY '" + Db_Password +
                               "';GRANT ALL PRIVILEGES ON `" + database + "`.* TO '" + User + "'@'localhost'");
    Write_Test_Config(folder.File(kivo::Config_File_Name), database, "http://127.0.0.1", User);
}

// The general log is server-wide: it is emptied and then records every connection's statements
// until Stop.
void Statement_Log::Start() const {
    kivo_test::Execute("", "SET GLOBAL log_output='TABLE';TRUNCATE mysql.general_log;SET GLOBAL general_log=ON");
}

// Turns logging off, then reads this user's Query entries in time order. user_host begins with the
// user name followed by '['.
std::vector<std::string> Statement_Log::Stop() const {
    kivo_test::Execute("", "SET GLOBAL general_log=OFF");
    std::vector<std::string> statements;
    for (const auto& row : kivo_test::Query("", "SELECT CONVERT(argument USING utf8mb4) FROM mysql.general_log WHERE user_host LIKE '" +
                                                    User + "[%' AND command_type='Query' ORDER BY event_time"))
        statements.push_back(row[0]);
    return statements;
}

// Returns the Questions status counted for the slot's own session, taken from the second column of
// the first row; a failing query throws with the slot's error.
long long Session_Statements(int slot) {
    if (!kivo::Db_Query(slot, "SHOW SESSION STATUS LIKE 'Questions'")) throw std::runtime_error(kivo::Db_Error(slot));
    return std::stoll(kivo::Db_Field(slot, 0, 1));
}

// Opens its own connection, starts a transaction and runs the locking statement, so whatever it
// takes stays held until Release. A failure releases and throws. With lets_go_after, a thread
// waits that long, or less if Release comes first, and then releases.
Held_Rows::Held_Rows(const std::string& database, const std::string& locking_statement,
                     std::optional<std::chrono::milliseconds> lets_go_after) {
    MYSQL* connection = Connect(database);
    Connection = connection;
    for (const std::string& statement : {std::string("START TRANSACTION"), locking_statement}) {
        if (mysql_real_query(connection, statement.data(), statement.size()) != 0) {
            std::string error = mysql_error(connection);
            Release();
            throw std::runtime_error("cannot hold the rows: " + error);
        }
        // Any result is stored and freed, so the connection is ready for the next statement.
        if (MYSQL_RES* result = mysql_store_result(connection)) mysql_free_result(result);
    }
    if (lets_go_after) Letting_Go = std::thread([this, delay = *lets_go_after] {
        {
            std::unique_lock<std::mutex> lock(Holding);
            // The predicate ends the wait early once another Release has cleared Connection; the
            // Release after it then only notifies.
            Released.wait_for(lock, delay, [this] { return Connection == nullptr; });
        }
        Release();
    });
}

// Releasing first wakes a waiting letting-go thread at once, so the join does not wait out its
// delay.
Held_Rows::~Held_Rows() {
    Release();
    if (Letting_Go.joinable()) Letting_Go.join();
}

// A plain count inside the open transaction keeps the table's metadata lock until release, so
// statements changing the table's structure wait.
Table_In_Use::Table_In_Use(const std::string& database, const std::string& table,
                           std::optional<std::chrono::milliseconds> lets_go_after)
    : Reader(database, "SELECT COUNT(*) FROM " + table, lets_go_after) {}

// Runs under the mutex, so the letting-go thread and the owner never close one connection twice.
// After the first call Connection is null, and later calls only notify.
void Held_Rows::Release() {
    std::lock_guard<std::mutex> lock(Holding);
    // The rows and named locks go before Release returns: a closed connection's would go only
    // when the server gets round to it, after the test's next statement perhaps.
    if (Connection) {
        MYSQL* connection = static_cast<MYSQL*>(Connection);
        for (const char* statement : {"ROLLBACK", "DO RELEASE_ALL_LOCKS()"})
            if (mysql_query(connection, statement) == 0)
                if (MYSQL_RES* result = mysql_store_result(connection)) mysql_free_result(result);
        mysql_close(connection);
    }
    Connection = nullptr;
    Released.notify_all();
}

// Sends each request on its own thread while the holders keep their rows, and times each answer. A
// watcher checks every 50 ms and releases all holders once every request has answered or at_most
// has passed. Example: two requests that block, with at_most of 5 s, are freed at about 5 s, and
// their Seconds show it.
std::vector<Timed_Response> Send_While_Held(const std::vector<std::function<Cgi_Response()>>& requests,
                                            std::vector<std::unique_ptr<Held_Rows>>& holders,
                                            std::chrono::seconds at_most) {
    std::vector<Timed_Response> answers(requests.size());
    std::atomic<std::size_t> answered = 0;
    std::thread letting_go([&] {
        auto end = std::chrono::steady_clock::now() + at_most;
        while (answered < requests.size() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        for (auto& holder : holders) holder->Release();
    });
    std::vector<std::thread> senders;
    for (std::size_t i = 0; i < requests.size(); ++i)
        senders.emplace_back([&, i] {
            auto start = std::chrono::steady_clock::now();
            answers[i].Response = requests[i]();
            answers[i].Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            ++answered;
        });
    for (auto& sender : senders) sender.join();
    letting_go.join();
    return answers;
}

// Returns the value of the first header line that starts with the name, a colon and a space,
// matched case-sensitively; empty when there is none.
std::string Cgi_Response::Header(const std::string& name) const {
    std::istringstream lines(Headers);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind(name + ": ", 0) == 0) return line.substr(name.size() + 2);
    }
    return {};
}

namespace {

// A program started in the folder with the input written to it: its pid and the reading end of its
// output. `errors`, when given, takes the program's standard error; else it goes to the test's own.
std::pair<pid_t, int> Start_Program(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                                    const std::string& input, const std::string& folder, std::FILE* errors) {
    int in_pipe[2], out_pipe[2];
    // Both pipes close on exec; the copies that dup2 puts on 0 and 1 are not marked that way, so
    // only those reach the program.
    if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in_pipe[0], 0);
        dup2(out_pipe[1], 1);
        if (errors) dup2(fileno(errors), 2);
        // A folder that cannot be entered exits with 126; Exec_Program exits with 127 when the
        // program cannot be run.
        if (chdir(folder.c_str()) != 0) _exit(126);
        Exec_Program(argv, env);
    }
    close(in_pipe[0]);
    close(out_pipe[1]);
    // A program may end without reading its whole body: the write then fails instead of
    // killing the test with SIGPIPE.
    signal(SIGPIPE, SIG_IGN);
    std::size_t written = 0;
    while (written < input.size()) {
        ssize_t n = write(in_pipe[1], input.data() + written, input.size() - written);
        // The loop stops at the first failed write, as when the program has already closed its
        // input.
        if (n <= 0) break;
        written += static_cast<std::size_t>(n);
    }
    // Closing the write end gives the program end of file on its input.
    close(in_pipe[1]);
    return {pid, out_pipe[0]};
}

// The exit status of the program, waited for: -1 when it did not end normally.
int Exit_Of_Program(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The answer's raw bytes split into the header block and the body.
void Split_Answer(Cgi_Response& response) {
    // The first blank line ends the headers, which keep their last newline; with no blank line
    // everything is body. Example: "Status: 200\n\nhi" gives headers "Status: 200\n" and body
    // "hi". Only "\n\n" is searched for.
    std::size_t split = response.Raw.find("\n\n");
    if (split != std::string::npos) {
        response.Headers = response.Raw.substr(0, split + 1);
        response.Body = response.Raw.substr(split + 2);
    } else {
        response.Body = response.Raw;
    }
}

Cgi_Response Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                   const std::string& input, const std::string& folder, std::FILE* errors = nullptr) {
    auto [pid, output] = Start_Program(argv, env, input, folder, errors);
    Cgi_Response response;
    char buffer[65536];
    ssize_t got;
    while ((got = read(output, buffer, sizeof buffer)) > 0) response.Raw.append(buffer, static_cast<std::size_t>(got));
    close(output);
    response.Exit_Status = Exit_Of_Program(pid);
    Split_Answer(response);
    return response;
}

// The environment a web server gives the program for the request.
std::vector<std::string> Cgi_Environment(const Cgi_Request& request) {
    // A map, so later settings replace earlier ones: fixed values first, then sanitizer options,
    // then the request's own Env, where an empty value removes the variable. Example: Env
    // {"REMOTE_ADDR": ""} leaves REMOTE_ADDR out.
    std::map<std::string, std::string> env = {
        {"PATH", "/usr/bin:/bin"},
        {"GATEWAY_INTERFACE", "CGI/1.1"},
        {"SERVER_PROTOCOL", "HTTP/1.1"},
        {"REQUEST_METHOD", request.Method},
        {"QUERY_STRING", request.Query},
        {"REMOTE_ADDR", "127.0.0.1"},
        {"HTTP_USER_AGENT", "kivo-test"},
        {"MYSQL_UNIX_PORT", Server_Socket()},
    };
    // Content type and length are set only for POST; Send_Content_Length false leaves the length
    // out.
    if (request.Method == "POST") {
        env["CONTENT_TYPE"] = request.Content_Type;
        if (request.Send_Content_Length) env["CONTENT_LENGTH"] = std::to_string(request.Body.size());
    }
    for (const auto& [name, value] : Sanitizer_Settings()) env[name] = value;
    for (const auto& [name, value] : request.Env) {
        if (value.empty()) env.erase(name);
        else env[name] = value;
    }
    std::vector<std::string> vars;
    for (const auto& [name, value] : env) vars.push_back(name + "=" + value);
    return vars;
}

}  // namespace

// A name without a slash is looked up through Program, while a path is used as given. Standard
// error stays the test's own.
Cgi_Stream::Cgi_Stream(const std::string& program, const Cgi_Request& request, const std::string& folder) {
    std::string path = program.find('/') == std::string::npos ? Program(program) : program;
    std::tie(Pid, Output) = Start_Program({path}, Cgi_Environment(request), request.Body, folder, nullptr);
}

Cgi_Stream::~Cgi_Stream() {
    if (Pid > 0) Finish();
}

// Stops when the text so far contains part, the time runs out or the output ends. The text stays
// in Got for later calls.
bool Cgi_Stream::Read_Until(const std::string& part, std::chrono::milliseconds at_most) {
    auto end = std::chrono::steady_clock::now() + at_most;
    while (!Contains(Got, part) && Read_More(end)) {
    }
    return Contains(Got, part);
}

// Makes at most one read. It returns false when the output is closed or the time is up, and true
// after data or an empty poll, so the caller checks the clock again. End of file closes the
// output.
bool Cgi_Stream::Read_More(std::chrono::steady_clock::time_point end) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (Output < 0 || left.count() <= 0) return false;
    pollfd ready = {Output, POLLIN, 0};
    if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) return true;
    char buffer[65536];
    ssize_t got = read(Output, buffer, sizeof buffer);
    if (got <= 0) {
        Leave();
        return false;
    }
    Got.append(buffer, static_cast<std::size_t>(got));
    return true;
}

// WNOWAIT leaves the child waitable, so Finish can still reap it and read its status.
bool Cgi_Stream::Ended() const {
    if (Pid <= 0) return true;
    siginfo_t info{};
    return waitid(P_PID, Pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == Pid;
}

void Cgi_Stream::Leave() {
    if (Output >= 0) close(Output);
    Output = -1;
}

void Cgi_Stream::Signal(int signal) const {
    if (Pid > 0) kill(Pid, signal);
}

// Reads to the end, allowing up to ten minutes for each read, then reaps the program. Setting Pid
// to -1 keeps the destructor from finishing again.
Cgi_Response Cgi_Stream::Finish() {
    while (Read_More(std::chrono::steady_clock::now() + std::chrono::minutes(10))) {
    }
    Cgi_Response response;
    response.Raw = Got;
    response.Exit_Status = Pid > 0 ? Exit_Of_Program(Pid) : -1;
    Pid = -1;
    Split_Answer(response);
    return response;
}

// Standard error goes to a temporary file that is read after the program ends and then copied to
// the test's own standard error.
Cgi_Response Run_Cgi(const std::string& program, const Cgi_Request& request, const std::string& folder) {
    std::vector<std::string> vars = Cgi_Environment(request);
    std::string path = program.find('/') == std::string::npos ? Program(program) : program;
    std::FILE* errors = std::tmpfile();
    if (!errors) throw std::runtime_error("tmpfile");
    Cgi_Response response = Spawn({path}, vars, request.Body, folder, errors);
    response.Errors = Read_Stream(errors);
    std::fclose(errors);
    // Passed on as a web server writes it to its log, so that a sanitizer's report shows.
    std::fputs(response.Errors.c_str(), stderr);
    Capture_Response(fs::path(path).filename().string() + " " + request.Method + " " + request.Query + "\n" +
                         request.Body,
                     response.Raw);
    return response;
}

// Captures only when KIVO_CAPTURE_DIR is set and not empty. Each capture is one file in a folder
// named suite.test, with slashes turned into underscores, numbered 00001 upward across the
// process.
void Capture_Response(const std::string& request, const std::string& response) {
    const char* folder = std::getenv("KIVO_CAPTURE_DIR");
    if (!folder || !*folder) return;
    static std::atomic<int> number{0};
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = test ? std::string(test->test_suite_name()) + "." + test->name() : "outside";
    for (char& c : name)
        if (c == '/') c = '_';
    fs::path place = fs::path(folder) / name;
    fs::create_directories(place);
    char file[32];
    std::snprintf(file, sizeof file, "%05d", ++number);
    std::ofstream(place / file, std::ios::binary) << request << "\n=====\n" << response;
}

// Gives a small environment: PATH, the chosen server's socket and the sanitizer options. The whole
// output becomes the body and the headers stay empty.
Cgi_Response Run_Command(const std::vector<std::string>& argv, const std::string& folder, const std::string& input) {
    std::vector<std::string> vars = {"PATH=/usr/bin:/bin", "MYSQL_UNIX_PORT=" + Server_Socket()};
    for (const auto& [name, value] : Sanitizer_Settings()) vars.push_back(name + "=" + value);
    std::FILE* errors = std::tmpfile();
    if (!errors) throw std::runtime_error("tmpfile");
    Cgi_Response response = Spawn(argv, vars, input, folder, errors);
    std::string command;
    for (const auto& word : argv) command += fs::path(word).filename().string() + " ";
    Capture_Response(command + "\n" + input, response.Raw);
    response.Body = response.Raw;
    response.Headers.clear();
    response.Errors = Read_Stream(errors);
    std::fclose(errors);
    return response;
}

// Passes on the sanitizer options the test itself runs with, so spawned programs report the same
// way.
std::vector<std::pair<std::string, std::string>> Sanitizer_Settings() {
    std::vector<std::pair<std::string, std::string>> settings;
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
        if (const char* value = std::getenv(name)) settings.emplace_back(name, value);
    return settings;
}

bool Has_Sanitizer_Report(const std::string& error_output) {
    for (const char* mark : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", ": runtime error: "})
        if (Contains(error_output, mark)) return true;
    return false;
}

// A missing or unreadable file reads as empty.
std::string Read_File(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

// Flushes and rewinds first, so it reads everything written from the start of the file.
std::string Read_Stream(std::FILE* file) {
    std::fflush(file);
    std::rewind(file);
    std::string text;
    char buffer[4096];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
    return text;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

int Occurrences(const std::string& text, const std::string& part) {
    int n = 0;
    // Overlapping occurrences count: "aaa" holds "aa" twice.
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

std::string Replace_All(std::string text, const std::string& from, const std::string& to) {
    // The search resumes after the inserted text, so text that the replacement brings in is not
    // replaced again. Example: "ab" with "a" replaced by "aa" gives "aab".
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

void Exec_Program(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    std::vector<char*> args, vars;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const auto& v : env) vars.push_back(const_cast<char*>(v.c_str()));
    vars.push_back(nullptr);
    // Uses the exact path with only the given environment, since execve does not search PATH.
    execve(argv[0].c_str(), args.data(), vars.data());
    _exit(127);
}

std::string Make_Passable_Folder(const std::string& prefix) {
    std::string pattern = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a folder " + prefix);
    // mkdtemp makes the folder owner-only; here group and others may read and enter it, so
    // programs running as other users can reach it.
    fs::permissions(pattern, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
    return pattern;
}

int Bind_Loopback(int fd) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

int Free_Port() {
    // Tests run side by side, and a port is free again the moment it is picked: two tests could
    // be handed one port and start their servers on it. A port is taken only with its lock in a
    // folder that every test shares, held until this test's process ends; the sockets of ports
    // passed over stay bound meanwhile, so that the system hands out another.
    const fs::path folder = fs::temp_directory_path() / "kivo-test-ports";
    std::error_code made;
    // Created with every permission plus the sticky bit, so other users' tests share it but cannot
    // remove each other's lock files.
    if (fs::create_directory(folder, made)) fs::permissions(folder, fs::perms::all | fs::perms::sticky_bit, made);
    std::vector<int> passed_over;
    int port = 0;
    for (int tries = 0; tries < 100 && port == 0; ++tries) {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int picked = Bind_Loopback(fd);
        passed_over.push_back(fd);
        // On success the lock file is never closed, so its flock lasts until the process ends.
        int lock = open((folder / std::to_string(picked)).c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
        if (lock >= 0 && flock(lock, LOCK_EX | LOCK_NB) == 0)
            port = picked;  // the lock stays with the process
        else if (lock >= 0)
            close(lock);
    }
    // Closing the passed-over sockets only now makes each try bind a port not yet picked in this
    // call.
    for (int fd : passed_over) close(fd);
    if (port == 0) throw std::runtime_error("no free port could be locked in " + folder.string());
    return port;
}

// Returns -1 when host is not an IPv4 address or the connection fails; a returned descriptor
// belongs to the caller.
int Loopback_Connect(int port, const std::string& host) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1) {
        close(fd);
        return -1;
    }
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Connects and closes at once: true when something is listening there.
bool Loopback_Accepts(int port, const std::string& host) {
    int fd = Loopback_Connect(port, host);
    if (fd >= 0) close(fd);
    return fd >= 0;
}

}  // namespace kivo_test
