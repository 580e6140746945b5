#include "kivo/exclusive_statement.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "kivo/database.h"
#include "kivo/number_jobs.h"
#include "kivo/text.h"
#include "kivo/transaction.h"

namespace kivo {

namespace {

// Long enough for the statements queued behind a try to run before the next one queues them again.
constexpr std::chrono::milliseconds Pause(1000);

// The seconds the session allows a wait for a table, as the server's setting or the session's own
// may have made it shorter than the connection's waiting. Asked once a connection.
long long Session_Lock_Wait(int slot) {
    static std::optional<unsigned long long> asked_on;
    static long long seconds = Request_Wait_Seconds;
    if (asked_on != Db_Connection_Number()) {
        long long session = Request_Wait_Seconds;
        if (!Db_Query(slot, "SELECT @@SESSION.lock_wait_timeout") || !Parse_Whole(Db_Field(slot, 0, 0), session))
            return Request_Wait_Seconds;
        seconds = std::clamp<long long>(session, 0, Request_Wait_Seconds);
        asked_on = Db_Connection_Number();
    }
    return seconds;
}

}  // namespace

bool Db_Exclusive(int slot, std::string_view statement) {
    using Clock = std::chrono::steady_clock;
    // A long job's statement waits, its tries included, within a bound of its own.
    Db_Waiting_Step step;
    const long long allowed = std::min(Session_Lock_Wait(slot), Wait_Seconds_Left());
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

std::string Refusal_With_Cause(std::string_view text, bool table_in_use) {
    return std::string(text) + (table_in_use ? std::string(": ") + Table_In_Use_Cause : std::string("."));
}

bool Db_Table_In_Use(int slot) { return Db_Failed_With(slot, Server_Error::Lock_Wait_Timeout); }

namespace {

// The rows a step of a renumbering gives their numbers: a short transaction, whose rows the
// site's requests wait for a moment at most.
constexpr long long Renumber_Step = 500;

struct Renumbered {
    bool Done = false;
    bool Rows_Done = false;  // the rows have their numbers, the counter not its next one
    bool In_Use = false;     // a row or the table stayed in use past its wait
    std::string Cause;       // another job in progress, or the database's error
};

// Gives the rows of the condition numbers from after `numbered` on, in the order of their numbers;
// adds the rows it matched to `numbered`. Every row's number only falls (the n-th row's is at
// least n) and no two rows ever share one.
bool Number_Rows(int slot, const std::string& name, const std::string& condition, long long& numbered) {
    if (!Db_Query(slot, "SET @Kivo_Number=" + std::to_string(numbered)) ||
        !Db_Query(slot, "UPDATE " + name + " SET Number=(@Kivo_Number:=@Kivo_Number+1) WHERE " + condition +
                            " ORDER BY Number"))
        return false;
    numbered += Db_Matched_Rows(slot);
    return true;
}

// Numbers the rows from 1 in the order of their numbers, walking them by that key, a step at a
// time, so that a reset stopped midway leaves the rows before it renumbered and the next one
// finishes; a row added meanwhile comes last, as its number does. Then, under the table's lock a
// moment, the rows added since the last step take the next numbers and the counter goes on from
// the last one: no row is added in between. The jobs that walk the table by its numbers wait, or
// it waits for them (kivo/number_jobs.h).
Renumbered Renumber(int slot, std::string_view table, const Walk_Progress& progress) {
    std::string name = Sql_Identifier(table);
    if (name.empty()) return {};
    // A job that the operator starts, however long the table: each step's waits are its own.
    Db_Wait_As_Job();
    Renumbered renumbered;
    Numbers_Hold hold = Reset_Numbers(slot, table);
    if (!hold.Held()) {
        renumbered.Cause = hold.Cause();
        return renumbered;
    }
    long long numbered = 0;
    bool walked = Walk_By_Number(slot, table, Renumber_Step, [&](const Key_Step& step) {
        long long before = numbered;
        // The count is set anew at each try: an undone try leaves it where the try stopped.
        if (Run_Transaction([&] {
                numbered = before;
                if (Number_Rows(slot, name, step.Range(), numbered)) return true;
                // Read before the rollback, which clears the slot's error.
                renumbered.In_Use = Db_Table_In_Use(slot);
                renumbered.Cause = Db_Error(slot);
                return false;
            }, slot))
            return true;
        numbered = before;
        return false;
    }, progress);
    if (!walked) {
        // A step's failure was read in its try; else the walk's read failed.
        if (renumbered.Cause.empty()) {
            renumbered.In_Use = Db_Table_In_Use(slot);
            renumbered.Cause = Db_Error(slot);
        }
        return renumbered;
    }
    renumbered.Rows_Done = true;
    if (!Db_Exclusive(slot, "LOCK TABLES " + name + " WRITE")) {
        renumbered.In_Use = Db_Table_In_Use(slot);
        return renumbered;
    }
    renumbered.Done = Number_Rows(slot, name, "Number>" + std::to_string(numbered), numbered) &&
                      Db_Query(slot, "ALTER TABLE " + name + " AUTO_INCREMENT=1");
    if (!renumbered.Done) renumbered.Cause = Db_Error(slot);
    // Let go whatever came of it; a connection that cannot lets go as it ends.
    if (!Db_Query(slot, "UNLOCK TABLES")) renumbered.Done = false;
    return renumbered;
}

}  // namespace

bool Db_Renumber(int slot, std::string_view table, const Walk_Progress& progress) {
    return Renumber(slot, table, progress).Done;
}

std::optional<std::string> Renumber_Refusal(int slot, std::string_view table, const Walk_Progress& progress) {
    Renumbered renumbered = Renumber(slot, table, progress);
    if (renumbered.Done) return std::nullopt;
    std::string refusal = renumbered.Rows_Done
                              ? "The counter was reset, but the next number could not be set to follow the last one"
                              : "The counter could not be reset";
    if (!renumbered.In_Use && !renumbered.Cause.empty()) return refusal + ": " + renumbered.Cause;
    return Refusal_With_Cause(refusal, renumbered.In_Use);
}

bool Client_Table_In_Use(std::string_view output) {
    // The client writes a refused statement as "ERROR <number> (<state>) at line <n>: <message>".
    return output.find("ERROR " + std::to_string(Server_Error_Number(Server_Error::Lock_Wait_Timeout)) + " ") != std::string_view::npos;
}

}  // namespace kivo
