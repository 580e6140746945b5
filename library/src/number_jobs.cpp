#include "kivo/number_jobs.h"

#include <utility>

#include "kivo/database.h"
#include "kivo/schema.h"
#include "kivo/waits.h"

namespace kivo {

namespace {

// The named locks of a table's numbers: a reset holds the table's gate for its whole run; a job
// that walks the table holds one of its kind's places, taken while it held the gate a moment.
// A reset that holds the gate finds each place free in turn: no job walks, and none can start.
constexpr int Places = 16;

std::string Place(std::string_view table, Number_Job job, int place) {
    return "numbers of " + std::string(table) + (job == Number_Job::Refresh_Groups ? " refreshed " : " mailed ") +
           std::to_string(place);
}

const char* In_Progress(Number_Job job) {
    return job == Number_Job::Refresh_Groups ? "a refresh of the groups is in progress"
                                             : "a mailer run is in progress";
}

std::string Try_Later(std::string_view what) { return std::string(what) + ". Try again once it has ended."; }

// Takes the named lock, waiting at most `seconds` within the waiting left; when it is not taken,
// the cause: the job that holds it, or the database's error.
bool Take(int slot, const std::string& name, int seconds, std::string_view held_by, std::string& cause) {
    if (Db_Get_Lock(slot, name, seconds)) return true;
    // A lock's wait cut short by the statement's time is waited out too.
    bool waited_out = Db_Error(slot).empty() || Db_Failed_With(slot, Server_Error::Statement_Time_Out);
    cause = waited_out ? Try_Later(held_by) : Db_Error(slot);
    return false;
}

// Takes the table's gate; a restore holds every gate, and is named when it is the one in progress
// (another's: a restore that waits for a gate holds its own lock).
bool Take_Gate(int slot, std::string_view table, std::string_view held_by, std::string& cause) {
    if (Take(slot, Reset_Lock(table), Request_Wait_Seconds, held_by, cause)) return true;
    if (Db_Query(slot, "SELECT IFNULL(IS_USED_LOCK(" + Lock_Name(Restore_Lock) + ")<>CONNECTION_ID(),0)") &&
        Db_Field(slot, 0, 0) == "1")
        cause = Try_Later("a restore of a backup is in progress");
    return false;
}

}  // namespace

Numbers_Hold::Numbers_Hold(Numbers_Hold&& other) noexcept
    : Slot(other.Slot), Lock(std::exchange(other.Lock, {})), Refused(std::move(other.Refused)) {}

Numbers_Hold::~Numbers_Hold() {
    if (Held()) Db_Release_Lock(Slot, Lock);
}

Numbers_Hold Walk_Numbers(int slot, std::string_view table, Number_Job job) {
    Numbers_Hold hold;
    hold.Slot = slot;
    const std::string gate = Reset_Lock(table);
    // The gate's wait is a step of a job's, bounded by itself.
    Db_Waiting_Step step;
    if (!Take_Gate(slot, table, "a reset of the counter is in progress", hold.Refused)) return hold;
    for (int place = 0; place < Places && !hold.Held(); ++place)
        if (Db_Get_Lock(slot, Place(table, job, place), 0)) hold.Lock = Place(table, job, place);
    Db_Release_Lock(slot, gate);
    if (!hold.Held()) hold.Refused = Try_Later(std::to_string(Places) + " such jobs are in progress");
    return hold;
}

Numbers_Hold Reset_Numbers(int slot, std::string_view table) {
    Numbers_Hold hold;
    hold.Slot = slot;
    const std::string gate = Reset_Lock(table);
    // All its waits, for the gate and for each place, are one step of the job's, bounded as one.
    Db_Waiting_Step step;
    if (!Take_Gate(slot, table, "another reset of the counter is in progress", hold.Refused)) return hold;
    // Each place free in turn: the jobs in progress end, and none starts.
    for (Number_Job job : {Number_Job::Refresh_Groups, Number_Job::Mailer_Run})
        for (int place = 0; place < Places; ++place) {
            const std::string name = Place(table, job, place);
            if (!Take(slot, name, Request_Wait_Seconds, In_Progress(job), hold.Refused)) {
                Db_Release_Lock(slot, gate);
                return hold;
            }
            Db_Release_Lock(slot, name);
        }
    hold.Lock = gate;
    return hold;
}

Numbers_Hold Hold_Reset_Gate(int slot, std::string_view table) {
    Numbers_Hold hold;
    hold.Slot = slot;
    Db_Waiting_Step step;
    if (Take_Gate(slot, table, "a reset of the counter is in progress", hold.Refused)) hold.Lock = Reset_Lock(table);
    return hold;
}

std::string Reset_Lock(std::string_view table) { return "numbers of " + std::string(table); }

}  // namespace kivo
