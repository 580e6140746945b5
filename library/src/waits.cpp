#include "kivo/waits.h"

#include <algorithm>

namespace kivo {

namespace {

using Clock = std::chrono::steady_clock;

// What the connection has waited so far, and the bounds its waits were last set to.
Clock::duration Waited{};
long long Row_Bound = Row_Wait_Seconds;
long long Table_Bound = Request_Wait_Seconds;
// A long job's connection counts its waiting only within its steps, each step's from its start.
bool Job = false;
int Step_Depth = 0;

bool Lowered() { return Row_Bound < Row_Wait_Seconds || Table_Bound < Request_Wait_Seconds; }

// The session's waits as they stood before their first lowering, kept in the session (the server's
// or the session's own settings may be shorter than the bounds): what a job's waits go back to.
// Assigned in the statement that lowers them, whose values are all read before any is set.
constexpr const char* Kept_Waits =
    "@Kivo_Row_Wait=@@SESSION.innodb_lock_wait_timeout,@Kivo_Table_Wait=@@SESSION.lock_wait_timeout,";

// The waiting starts whole again, with the waits as they were before it was lowered.
std::string Waits_Given_Back() {
    Waited = {};
    if (!Lowered()) return {};
    Row_Bound = Row_Wait_Seconds;
    Table_Bound = Request_Wait_Seconds;
    return "SESSION innodb_lock_wait_timeout=@Kivo_Row_Wait,SESSION lock_wait_timeout=@Kivo_Table_Wait";
}

// A lower setting of the server's (or of the session's, set before) stays.
std::string Settings(long long row, long long table) {
    return "SESSION innodb_lock_wait_timeout=LEAST(@@SESSION.innodb_lock_wait_timeout," + std::to_string(row) +
           "),SESSION lock_wait_timeout=LEAST(@@SESSION.lock_wait_timeout," + std::to_string(table) + ")";
}

// The statement with the settings put before its own, which win over them.
std::string With_Settings(std::string_view statement, const std::string& settings) {
    constexpr std::string_view own = "SET STATEMENT ";
    return statement.substr(0, own.size()) == own
               ? std::string(own) + settings + "," + std::string(statement.substr(own.size()))
               : std::string(own) + settings + " FOR " + std::string(statement);
}

bool Starts_With(std::string_view text, std::string_view head) { return text.substr(0, head.size()) == head; }

}  // namespace

std::string With_Own_Waits(std::string_view statement, long long row_seconds, std::optional<long long> table_seconds,
                           std::optional<std::chrono::milliseconds> statement_time) {
    const long long left = Wait_Seconds_Left();
    std::string settings = "innodb_lock_wait_timeout=" + std::to_string(std::clamp<long long>(row_seconds, 0, left));
    if (table_seconds)
        settings = "lock_wait_timeout=" + std::to_string(std::clamp<long long>(*table_seconds, 0, left)) + "," + settings;
    if (statement_time) {
        const long long ms = std::max<long long>(1, statement_time->count());
        settings += ",max_statement_time=" + std::to_string(ms / 1000) + "." + std::to_string(1000 + ms % 1000).substr(1);
    }
    return With_Settings(statement, settings);
}

bool May_Wait(std::string_view statement) {
    return !Starts_With(statement, "START TRANSACTION") && !Starts_With(statement, "COMMIT") &&
           !Starts_With(statement, "ROLLBACK");
}

std::string With_Share_Of_Waits(std::string_view statement, std::size_t waiting) {
    // A job's statements between its steps wait each by itself.
    if (waiting == 0 || !May_Wait(statement) || (Job && Step_Depth == 0)) return std::string(statement);
    const long long share = Wait_Seconds_Left() / static_cast<long long>(waiting);
    if (share >= Row_Bound && share >= Table_Bound) return std::string(statement);
    // A lower setting of the server's (or of the session's) stays, as in Settings.
    const std::string seconds = std::to_string(share);
    return With_Settings(statement, "innodb_lock_wait_timeout=LEAST(@@SESSION.innodb_lock_wait_timeout," + seconds +
                                        "),lock_wait_timeout=LEAST(@@SESSION.lock_wait_timeout," + seconds + ")");
}

std::string Session_Wait_Settings() {
    // Its value is read before any of the statement's settings is made.
    return std::string(Server_Table_Wait) + "=@@SESSION.lock_wait_timeout," +
           Settings(Row_Wait_Seconds, Request_Wait_Seconds);
}

std::string Script_Wait_Statement() {
    std::string seconds = std::to_string(Script_Wait_Seconds);
    return "SET SESSION innodb_lock_wait_timeout = " + seconds + ", lock_wait_timeout = " + seconds + ";";
}

void Start_Waiting() {
    Waited = {};
    Row_Bound = Row_Wait_Seconds;
    Table_Bound = Request_Wait_Seconds;
    Job = false;
    Step_Depth = 0;
}

std::string Wait_As_Job() {
    Job = true;
    return Step_Depth == 0 ? Waits_Given_Back() : std::string();
}

void Begin_Step() {
    if (Step_Depth++ == 0 && Job) Waited = {};
}

std::string End_Step() {
    if (Step_Depth == 0 || --Step_Depth > 0 || !Job) return {};
    return Waits_Given_Back();
}

long long Wait_Seconds_Left() {
    auto left = std::chrono::seconds(Request_Wait_Seconds) - Waited;
    return std::max<long long>(0, std::chrono::ceil<std::chrono::seconds>(left).count());
}

long long Brief_Tries_Seconds(const Table_Waits& waits) {
    // A job's session waits as a request's does: the operator's setting is the server's.
    if (Job && Step_Depth == 0) return std::clamp<long long>(waits.Server, 0, Job_Table_Wait_Seconds);
    return std::clamp<long long>(waits.Session, 0, Wait_Seconds_Left());
}

std::string Count_Wait(Clock::duration waited) {
    if (Job && Step_Depth == 0) return {};
    if (waited > Clock::duration::zero()) Waited += waited;
    long long left = Wait_Seconds_Left();
    if (left >= Row_Bound && left >= Table_Bound) return {};
    std::string kept = Lowered() ? "" : Kept_Waits;
    Row_Bound = std::min(Row_Bound, left);
    Table_Bound = std::min(Table_Bound, left);
    return kept + Settings(Row_Bound, Table_Bound);
}

}  // namespace kivo
