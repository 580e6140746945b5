#include "kivo/exclusive_statement.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "kivo/database.h"
#include "kivo/text.h"

namespace kivo {

namespace {

// Long enough for the statements queued behind a try to run before the next one queues them again.
constexpr std::chrono::milliseconds Pause(1000);
// The same after a try of a moment: twice the try, so that the site's statements run most of the time.
constexpr std::chrono::milliseconds Brief_Pause(500);

// The connection's waits for a table: its session's, as the server's setting or the session's own
// may have made it shorter than the connection's waiting, and the server's own. Asked once a
// connection; a connection that cannot tell waits as a request.
Table_Waits Session_Table_Waits(int slot) {
    static std::optional<unsigned long long> asked_on;
    static Table_Waits waits;
    if (asked_on != Db_Connection_Number()) {
        Table_Waits asked;
        if (!Db_Query(slot, std::string("SELECT @@SESSION.lock_wait_timeout,") + Server_Table_Wait) ||
            !Parse_Whole(Db_Field(slot, 0, 0), asked.Session) || !Parse_Whole(Db_Field(slot, 0, 1), asked.Server))
            return {};
        waits = asked;
        asked_on = Db_Connection_Number();
    }
    return waits;
}

}  // namespace

bool Db_Exclusive(int slot, std::string_view statement) {
    using Clock = std::chrono::steady_clock;
    // A long job's statement waits, its tries included, within a bound of its own.
    Db_Waiting_Step step;
    const long long allowed = std::clamp<long long>(Session_Table_Waits(slot).Session, 0, Wait_Seconds_Left());
    const auto end = Clock::now() + std::chrono::seconds(allowed);
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::seconds>(end - Clock::now()).count();
        const long long wait = std::clamp<long long>(left, 0, Exclusive_Wait_Seconds);
        // Row locks too, though the statements that come here seldom meet one.
        if (Db_Query(slot, With_Own_Waits(statement, wait, wait))) return true;
        // Another try only when a second of it is left after the pause.
        if (!Db_Table_In_Use(slot) || Clock::now() + Pause + std::chrono::seconds(1) > end) return false;
        std::this_thread::sleep_for(Pause);
        Db_Waited(Pause);
    }
}

bool Db_Exclusive_Briefly(int slot, std::string_view statement, const std::function<void()>& between_tries) {
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::seconds(Brief_Tries_Seconds(Session_Table_Waits(slot)));
    while (Clock::now() + Brief_Exclusive_Wait <= end) {
        // Its time ends a try that waits: the server counts a wait for a table in whole seconds.
        if (Db_Query(slot, With_Own_Waits(statement, 1, 1, Brief_Exclusive_Wait))) return true;
        if (!Db_Failed_With(slot, Server_Error::Statement_Time_Out) && !Db_Table_In_Use(slot)) return false;
        if (between_tries) between_tries();
        if (Clock::now() + Brief_Pause + Brief_Exclusive_Wait > end) break;
        std::this_thread::sleep_for(Brief_Pause);
        Db_Waited(Brief_Pause);
    }
    return Db_Query(slot, With_Own_Waits(statement, 0, 0));
}

std::string Refusal_With_Cause(std::string_view text, bool table_in_use, std::string_view table) {
    if (!table_in_use) return std::string(text) + ".";
    if (table.empty()) return std::string(text) + ": " + Table_In_Use_Cause;
    // The cause's words after its "a table".
    constexpr std::string_view any_table = "a table";
    return std::string(text) + ": the table " + std::string(table) +
           std::string(std::string_view(Table_In_Use_Cause).substr(any_table.size()));
}

bool Db_Table_In_Use(int slot) { return Db_Failed_With(slot, Server_Error::Lock_Wait_Timeout); }

bool Client_Table_In_Use(std::string_view output) {
    // The client writes a refused statement as "ERROR <number> (<state>) at line <n>: <message>".
    return output.find("ERROR " + std::to_string(Server_Error_Number(Server_Error::Lock_Wait_Timeout)) + " ") != std::string_view::npos;
}

}  // namespace kivo
