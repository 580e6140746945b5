// The one database connection of a process and its three result slots.
#pragma once
#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kivo {

// Every program sees the same SQL rules: lenient conversions as the statements expect,
// backslash escapes on, double-quoted texts as strings; and every statement and transaction sees
// what others committed before it (READ COMMITTED), set once at the connect.
inline constexpr const char* Session_Sql_Mode = "NO_ENGINE_SUBSTITUTION";
inline constexpr const char* Session_Isolation = "READ-COMMITTED";
// The rules of a statement that writes money: a value its column cannot hold fails the statement.
inline constexpr const char* Strict_Sql_Mode = "STRICT_ALL_TABLES,NO_ENGINE_SUBSTITUTION";
inline constexpr const char* Connection_Charset = "latin1";

extern bool Db_Connected;

void Db_Connect(const std::string& host, const std::string& user, const std::string& password,
                const std::string& database);
// Runs one statement on slot 1 to 3; returns whether the server accepted it. The answer must be
// looked at (a read that failed is never an empty list): a read a request depends on goes through
// Read_Or_Refuse (kivo/unreachable.h), a list shown empty when unread through
// Read_Shown_Empty_If_Failed, a transaction's undo through Db_Rollback.
[[nodiscard]] bool Db_Query(int slot, std::string_view statement);
// Sends one statement without waiting: the server runs it while the caller goes on with other
// work. Db_Finish then waits for its answer and stores it in slot 1 to 3, as Db_Query would;
// any other statement sent first reads that answer and drops it.
[[nodiscard]] bool Db_Send(std::string_view statement);
[[nodiscard]] bool Db_Finish(int slot);
// Sends the statements one behind the other, then reads their answers in turn: one round trip
// for all. Each answer is stored in the slot, as Db_Query would, and handed to `read` (the
// statement's index, whether the server accepted it) before the next is read; the last stays in
// the slot. Only for statements that do not depend on each other: each runs whatever the
// outcome of those before it.
void Db_Query_Together(int slot, const std::vector<std::string>& statements,
                       const std::function<void(std::size_t, bool)>& read);
// The same with each statement's answer stored in a slot of its own (slot, statement), where it
// stays: a failed statement's error is still there for the caller after the others were read.
void Db_Query_Together(const std::vector<std::pair<int, std::string>>& statements,
                       const std::function<void(std::size_t, bool)>& read);
std::string Db_Field(int slot, long long row, long long column);
long long Db_Row_Count(int slot);
long long Db_Field_Count(int slot);
std::string Db_Field_Name(int slot, long long column);
// Whether the slot's last statement succeeded.
bool Db_Has_Result(int slot);
// Rows changed by the slot's last statement, and the identity it generated.
long long Db_Affected_Rows(int slot);
// Rows an UPDATE found, changed or not (with a join: in all its tables); -1 for other statements.
long long Db_Matched_Rows(int slot);
unsigned long long Db_Insert_Id(int slot);
// The server's message for the slot's last failed statement.
std::string Db_Error(int slot);
// The server's error number for it (0 when it succeeded).
unsigned Db_Error_Number(int slot);
// The server's failures that callers tell apart from others.
enum class Server_Error {
    Lock_Wait_Timeout,  // a table or row stayed in use by another connection past the wait
    Deadlock,           // the transaction was chosen to give way to another
    No_Such_Table,
    Duplicate_Key,
    Statement_Time_Out,  // the statement ran out of its time (max_statement_time), a wait for a lock included
};
// Whether the slot's last statement failed with that error.
bool Db_Failed_With(int slot, Server_Error error);
// The server's error number of the connection's last statement that failed, on whichever slot
// (0 when none failed since the connection began or Db_Forget_Failure): what ended a piece of work
// whose statements run on several slots, never an error some earlier statement left on another.
unsigned Db_Last_Failure();
// The server's message of that failure.
std::string Db_Last_Failure_Message();
// Forgets it: a piece of work begins.
void Db_Forget_Failure();
// The server's number of that error, as its client programs print it.
unsigned Server_Error_Number(Server_Error error);
void Db_Close();
// Counts a wait of the process outside its statements (a pause between tries; each statement's
// time is counted by itself, a named lock's wait among them): once the connection's waiting left
// (kivo/waits.h) is shorter than its waits, they are lowered to it, in the round trip of its next
// statement.
void Db_Waited(std::chrono::steady_clock::duration waited);
// Makes the connection's waiting a long job's (kivo/waits.h, Wait_As_Job): each wait bounded by
// itself, not by what the job worked before. Called by each job that the operator starts, once
// connected; a new connection is a request's again.
void Db_Wait_As_Job();
// One step of the connection's work, from its construction to its end (kivo/waits.h, Begin_Step):
// a long job's transaction or exclusive statement waits, its tries included, within a bound of its
// own. Ended with no statement's answer pending.
class Db_Waiting_Step {
public:
    Db_Waiting_Step();
    ~Db_Waiting_Step();
    Db_Waiting_Step(const Db_Waiting_Step&) = delete;
    Db_Waiting_Step& operator=(const Db_Waiting_Step&) = delete;
};
// Which connection the process has: the number changes with each Db_Close, so that what a process
// keeps of one connection's answers is never taken for another's.
unsigned long long Db_Connection_Number();
// How many statements of the process's connections have committed a change so far: one outside a
// transaction that changed a row or a table's definition, and one that ended a transaction that
// changed a row (a COMMIT, or a definition, which commits the transaction open). A refusal tells
// by it whether anything of its request stands. What a client program that the process runs
// commits (a restore's load) is not seen here, nor the library's upkeep (Db_Upkeep).
unsigned long long Db_Committed_Changes();
// The library's upkeep that any request may run beside its own work, from its construction to its
// end: a door's count of tries, the members' housekeeping, the log of visitors online. What its
// statements change is kept as any change is, but is no change of the request's: it counts in no
// Db_Committed_Changes, so that a request refused after it still says that nothing was changed.
class Db_Upkeep {
public:
    Db_Upkeep();
    ~Db_Upkeep();
    Db_Upkeep(const Db_Upkeep&) = delete;
    Db_Upkeep& operator=(const Db_Upkeep&) = delete;
};

// What the process answers once a statement of the open connection finds it gone (the server
// went away, was shut down or ended the connection): the connection is closed and the handler
// called; it ends the request (an error page). A program whose answers all rest on its statements
// names one, so that a database lost midway is never read as a statement that found nothing.
// Without one (and after Db_Close, which forgets it) the failed statement reads as any other.
void Db_On_Lost(void (*handler)());

// The statement under the strict rules, in the same round trip: a value that its column cannot
// hold (out of range, too long) fails the statement, and so its transaction, instead of being
// capped or cut. Every statement that writes money goes through it; the others stay lenient.
std::string Strict(std::string_view statement);

// Whether a database host is a host name, an IPv4 or IPv6 address or "localhost", nothing else:
// the client library reads a host holding "=" or ";" as a whole connection string.
bool Is_Database_Host(std::string_view host);

// Connects with the values of the configuration file, the database password descrambled.
void Db_Connect_From_Config();

// A text value for a statement, escaped by the client library and put in single quotes.
std::string Sql_Quote(std::string_view value);
// The same escaping without the quotes, for values pasted inside a quoted text.
std::string Sql_Escape(std::string_view value);
// The quoted LIKE pattern '%value%', the value escaped as a text of the statement but not as a
// pattern: the admin searches match what the administrator types as a pattern found anywhere in
// the column, so a "%" or "_" of the value stands for any run of characters or any one character,
// and a "\" makes the character after it stand for itself ("50\%" finds "50%").
std::string Sql_Contains(std::string_view value);
// Whether a name may become a column or table name: 1 to 64 printable bytes, no trailing blank.
bool Is_Valid_Identifier(std::string_view name);
// A checked name in backquotes; an invalid name gives the empty text, which no statement accepts.
std::string Sql_Identifier(std::string_view name);
// A string of SQL that quotes the name held by the SQL expression as an identifier, for a
// statement that the server puts together (EXECUTE IMMEDIATE) from a name it reads.
std::string Quoted_Name(const std::string& expression);

}  // namespace kivo
