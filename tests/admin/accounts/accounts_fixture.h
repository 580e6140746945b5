// The accounts pages as a test drives them: a logged-in console, requests to one page with the
// session pair, and small fixtures of members, levels and advertisers.
#pragma once
#include <string>
#include <vector>

#include "console.h"

namespace kivo_test {

struct Accounts_Console {
    Console Site;
    Admin_Pair Pair;
    Accounts_Console() : Pair(Site.Login()) {}
    // A post to the page with the pair and the fields.
    Cgi_Response Post(const std::string& program, const Form& fields) const {
        return Site.Post(program, With_Pair(Pair, fields));
    }
    const Test_Database& Db() const { return Site.Db; }
    std::string Value(const std::string& statement) const { return Site.Db.Value(statement); }
    void Execute(const std::string& statement) const { Site.Db.Execute(statement); }
    Rows Query(const std::string& statement) const { return Site.Db.Query(statement); }
};

// The form with the fields of `more` in place of its own of the same name, the others appended.
Form Override(Form form, const Form& more);
// A text pasted into a test's own statement.
std::string Sql_Text(const std::string& text);

// Downline levels 1..n with their upline columns, as the sign-up options page makes them.
void Add_Levels(const Test_Database& db, int levels);
// A member with an upline row; the levels given ("" for none) fill Referrer_1 upwards.
void Add_Member(const Test_Database& db, const std::string& name, const std::string& referrer = "",
                const std::vector<std::string>& chain = {}, const std::string& more_sets = "");
// The upline row of a member, levels only.
std::vector<std::string> Chain_Of(const Test_Database& db, const std::string& name, int levels);
// The number of rows of a list in the page's account table: rows holding the edit link.
int Listed_Rows(const std::string& body, const std::string& op = "EDIT_USER_DETAILS");
// Ends a job cut short as a web server ends the program of a page that was left: its program
// killed, then its connection (if it has not ended by itself).
void Kill_Job_And_Connection(const Accounts_Console& page, Cgi_Stream& job, const std::string& connection);
// A checksum of every table, to prove that nothing changed.
std::string Checksum_All(const Test_Database& db);

// The members m1..m<count>, signed up over twenty days in three statuses, those of every seventh
// number deleted: a counter's reset has rows to move.
void Add_Numbered_Members(const Test_Database& db, int count);
// What a counter's reset leaves when it is cut short: its tables and the triggers that follow the
// live table, as "<n> tables, <m> triggers".
std::string Reset_Leftovers(const Test_Database& db);
// The ids of the connections whose statement is like the pattern, the tests' probes left out.
Rows Connections_Like(const Test_Database& db, const std::string& pattern);
// The id of another connection whose statement is like the pattern, waited for; empty when none came.
std::string Waiting_Connection(const Test_Database& db, const std::string& pattern);
// The console's form of a task of the database page (a backup, a restore).
Form Database_Task(const Admin_Pair& pair, const std::string& task, Form more = {});

}  // namespace kivo_test
