/*
 * Builds forms and rows straight in the test database for the accounts tests, bypassing the
 * console's pages. Members get their upline chains and downline levels here, and table checksums
 * let a test compare state before and after a request. It also finds the database connections of
 * CGI jobs and kills them together with the job.
 */
#include "accounts_fixture.h"

#include <chrono>
#include <csignal>
#include <thread>

namespace kivo_test {

// Each field of more overwrites every same-named field, or is appended; e.g. A=1,B=2 overridden
// with B=3,C=4 gives A=1,B=3,C=4.
Form Override(Form form, const Form& more) {
    for (const auto& [name, value] : more) {
        bool replaced = false;
        for (auto& field : form)
            if (field.first == name) field.second = value, replaced = true;
        if (!replaced) form.emplace_back(name, value);
    }
    return form;
}

// Quotes and backslashes get a backslash before them, and the text is wrapped in single quotes.
std::string Sql_Text(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + "'";
}

// Each level adds a commission row and its own indexed Referrer_N column, numbered from 1, so a
// level must not be added twice.
void Add_Levels(const Test_Database& db, int levels) {
    for (int level = 1; level <= levels; ++level) {
        std::string l = std::to_string(level);
        db.Execute("INSERT INTO KIVO_Members_Downline (Level, Comission) VALUES (" + l + ", 10)");
        db.Execute("ALTER TABLE KIVO_Uplines ADD Referrer_" + l + " VARCHAR(32) NOT NULL DEFAULT '', ADD INDEX Referrer_" +
                   l + " (Referrer_" + l + ")");
    }
}

// more_sets is raw SQL assignments applied after the insert; chain[i] fills Referrer_(i+1), so the
// chain must fit within the levels added.
void Add_Member(const Test_Database& db, const std::string& name, const std::string& referrer,
                const std::vector<std::string>& chain, const std::string& more_sets) {
    db.Execute("INSERT INTO KIVO_Members (Username, E_Mail, Referrer, Signup_Time, Status) VALUES (" + Sql_Text(name) + ", " +
               Sql_Text(name + "@example.com") + ", " + Sql_Text(referrer) + ", NOW(), 1)");
    if (!more_sets.empty()) db.Execute("UPDATE KIVO_Members SET " + more_sets + " WHERE Username=" + Sql_Text(name));
    std::string columns = "Username", values = Sql_Text(name);
    for (std::size_t i = 0; i < chain.size(); ++i) {
        columns += ",Referrer_" + std::to_string(i + 1);
        values += "," + Sql_Text(chain[i]);
    }
    db.Execute("INSERT INTO KIVO_Uplines (" + columns + ") VALUES (" + values + ")");
}

// A missing upline row yields the single entry "(no row)", which never equals a real chain.
std::vector<std::string> Chain_Of(const Test_Database& db, const std::string& name, int levels) {
    std::string columns;
    for (int level = 1; level <= levels; ++level) columns += (level > 1 ? "," : "") + std::string("Referrer_") + std::to_string(level);
    Rows rows = db.Query("SELECT " + columns + " FROM KIVO_Uplines WHERE Username='" + name + "'");
    return rows.empty() ? std::vector<std::string>{"(no row)"} : rows[0];
}

// The trailing escaped ampersand keeps an Op that is a prefix of another from matching it.
int Listed_Rows(const std::string& body, const std::string& op) { return Occurrences(body, "Op=" + op + "&amp;"); }

std::string Checksum_All(const Test_Database& db) {
    std::string sums;
    for (const auto& row : db.Query("SHOW TABLES")) sums += row[0] + "=" + db.Query("CHECKSUM TABLE " + row[0])[0][1] + ";";
    return sums;
}

// Signups are spread over 20 days with status seq mod 3; members whose Number is a multiple of 7
// are then deleted to leave gaps.
void Add_Numbered_Members(const Test_Database& db, int count) {
    db.Execute("INSERT INTO KIVO_Members (Username,E_Mail,Signup_Time,Status) SELECT CONCAT('m',seq),CONCAT('m',seq,"
               "'@example.com'),NOW()-INTERVAL seq MOD 20 DAY,seq MOD 3 FROM seq_1_to_" + std::to_string(count) +
               "; DELETE FROM KIVO_Members WHERE Number MOD 7=0");
}

// Reads "0 tables, 0 triggers" when no renumbering leftovers remain.
std::string Reset_Leftovers(const Test_Database& db) {
    return db.Value("SELECT CONCAT((SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA=DATABASE() AND "
                    "(TABLE_NAME LIKE '%\\_Renumber%' OR TABLE_NAME LIKE '%\\_Old')),' tables, ',(SELECT COUNT(*) "
                    "FROM information_schema.TRIGGERS WHERE EVENT_OBJECT_SCHEMA=DATABASE() AND TRIGGER_NAME LIKE "
                    "'%Renumbering%'),' triggers')");
}

Rows Connections_Like(const Test_Database& db, const std::string& pattern) {
    // A probe's own text holds the pattern: every probe's connection (this one's, and an earlier
    // one's still listed while it ends) is left out.
    return db.Query("SELECT ID FROM information_schema.PROCESSLIST WHERE DB='" + db.Name + "' AND INFO LIKE " +
                    Sql_Text(pattern) + " AND INFO NOT LIKE '%information\\_schema.PROCESSLIST%'");
}

// Polls every 10 ms for up to 20 s; an empty result means no connection matched in time.
std::string Waiting_Connection(const Test_Database& db, const std::string& pattern) {
    using namespace std::chrono_literals;
    for (auto end = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < end;
         std::this_thread::sleep_for(10ms)) {
        Rows found = Connections_Like(db, pattern);
        if (!found.empty()) return found[0][0];
    }
    return {};
}

Form Database_Task(const Admin_Pair& pair, const std::string& task, Form more) {
    more.insert(more.begin(), {"MYSQL_TASK", task});
    return With_Pair(pair, more);
}

// The job is killed and reaped first; its connection may outlive it, so it is also killed by ID.
void Kill_Job_And_Connection(const Accounts_Console& page, Cgi_Stream& job, const std::string& connection) {
    job.Signal(SIGKILL);
    job.Finish();
    if (connection.empty()) return;  // it held no connection at that moment
    try {
        page.Execute("KILL " + connection);
    } catch (const std::exception&) {
        // It ended by itself, its program gone.
    }
}

}  // namespace kivo_test
