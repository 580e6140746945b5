// How long a program waits for a row, a table or a named lock that another connection holds: each
// wait is bounded, and so is all of a connection's waiting, its tries included.
#pragma once
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kivo {

// A statement's wait for a row (the session's innodb_lock_wait_timeout), which is one try of a
// transaction: short, so that a transaction that waits lets go of its own rows soon and is tried
// again while the request's waiting lasts.
inline constexpr int Row_Wait_Seconds = 5;
// All the waiting of one connection, which is one request: the time of its statements (a statement
// may wait for a row, a table or a named lock, whether it gets it in the end or not), its
// transactions' tries and the pauses of its exclusive statements.
// A visitor, a browser or a web server gives up on a request not much later; past it the request
// refuses, nothing changed, and can be sent again. It is also a statement's wait for a table (the
// session's lock_wait_timeout): a statement outside a transaction is not tried again, and what
// holds a table (a count, a change of its shape) is seldom done much sooner.
inline constexpr int Request_Wait_Seconds = 15;
// One try of a statement that takes a live table for itself (kivo/exclusive_statement.h): while it
// waits, every statement that needs that table queues behind it, so no page waits longer than this.
inline constexpr int Exclusive_Wait_Seconds = 2;
// One try of such a statement whose work, once it has the table, is a moment (a trigger's making,
// the tables' lock of a counter's reset, its rename; Db_Exclusive_Briefly): the site's statements
// on that table queue behind it no longer than this. The server's lock_wait_timeout is whole
// seconds, its max_statement_time is not.
inline constexpr std::chrono::milliseconds Brief_Exclusive_Wait{250};
// How long a long job's statement of that kind tries again for a table in use, its tries holding
// the site a moment each: the database's own purge may hold a table for as long as the writes
// before it left it to clean, and a job has no visitor waiting on it.
inline constexpr int Job_Table_Wait_Seconds = 300;
// A wait of the setup script for a row or a table: it takes tables for itself (its counts, its
// changes of tables), and the site's statements on them queue behind it while it waits. It stops
// at the first wait that ends without what it waited for, and runs again whole.
inline constexpr int Script_Wait_Seconds = 5;

// The settings of a connection's waits, for its connect's SET: each at most as above, and at most
// the server's own when that is shorter. The server's own wait for a table is kept in the session
// (Server_Table_Wait) before it is lowered.
std::string Session_Wait_Settings();
// The session's variable that holds the server's own wait for a table, as the connection found it.
inline constexpr char Server_Table_Wait[] = "@Kivo_Server_Table_Wait";
// The setup script's first statement: its waits, at most Script_Wait_Seconds each.
std::string Script_Wait_Statement();

// The statement with waits of its own: at most `row_seconds` for a row and, when given,
// `table_seconds` for a table (else the session's), each held to the waiting the connection has
// left; and when given, at most `statement_time` in all (the server's max_statement_time, which
// ends its work too). A statement that begins with "SET STATEMENT" keeps its own settings beside
// them.
std::string With_Own_Waits(std::string_view statement, long long row_seconds,
                           std::optional<long long> table_seconds = std::nullopt,
                           std::optional<std::chrono::milliseconds> statement_time = std::nullopt);

// Whether a statement may wait for what another connection holds (all but the begin and end of a
// transaction).
bool May_Wait(std::string_view statement);
// A statement sent together with others: they run one after the other before any answer lowers
// the connection's waits, so each of the `waiting` that may wait is held to its share of the
// waiting left (its own waits, given by With_Own_Waits, stand). Unchanged when the share allows
// the connection's waits as they are.
std::string With_Share_Of_Waits(std::string_view statement, std::size_t waiting);

// A new connection's waiting begins, a request's: the whole of Request_Wait_Seconds is left.
void Start_Waiting();
// The connection's waiting becomes a long job's, one that the operator starts and that may work
// for minutes (a console job, a restore, a backup, the mailer's run): from here on each of its
// waits is bounded by itself, not by what the job has worked or waited before. A statement waits
// for a row at most Row_Wait_Seconds and for a table at most Request_Wait_Seconds; the tries of a
// step (a transaction, an exclusive statement) wait Request_Wait_Seconds at most in all. Returns
// the settings that give the connection its waits back where a request's waiting had lowered them.
std::string Wait_As_Job();
// A step of the connection's work begins or ends (a transaction with its tries, an exclusive
// statement with its tries; steps may nest). In a long job the waiting of a step starts whole and
// is counted until it ends; what a job does between steps is not counted. A request counts all
// its waiting as one and is not changed by them. End_Step returns the settings that give the
// connection its waits back where the step lowered them.
void Begin_Step();
std::string End_Step();
// Counts the time of a statement's answer or of a pause between tries, whether it ended with what
// it waited for or not. Returns the settings that lower the connection's waits to the seconds
// left, once that is less than they allow; else empty.
std::string Count_Wait(std::chrono::steady_clock::duration waited);
// The seconds of waiting the connection has left, a second begun counting whole: the last wait
// ends the waiting at most a second past its bound.
long long Wait_Seconds_Left();
// A connection's waits for a table: its session's (a request's, or shorter) and the server's own,
// as the operator set it, before the connection lowered it.
struct Table_Waits {
    long long Session = Request_Wait_Seconds;
    long long Server = Request_Wait_Seconds;
};
// The seconds that the tries of a statement taking a table a moment at a time may last: a long
// job's between its steps, Job_Table_Wait_Seconds, the server's own wait when shorter; else the
// waiting left, the session's wait when shorter.
long long Brief_Tries_Seconds(const Table_Waits& waits);

}  // namespace kivo
