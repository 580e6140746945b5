// The reset of a table's counter, which gives its rows new numbers, and the long jobs that walk
// the table's rows by their numbers or keep their place by them (a refresh of the groups, a mailer
// run): never at the same time, so that no job flags or mails by a number that now names another
// row. A reset and any of the jobs, or two resets, wait for one another within a step's bound;
// past it the one that came second is refused, with the job in progress named. Jobs that walk the
// table may run side by side.
#pragma once
#include <string>
#include <string_view>

namespace kivo {

// The jobs that walk a table by its numbers.
enum class Number_Job { Refresh_Groups, Mailer_Run };

// A job's hold on a table's numbers, from its taking to its end (or to the end of the connection:
// a job killed leaves nothing held). Taken on the slot given, released on it.
class Numbers_Hold {
public:
    Numbers_Hold() = default;
    Numbers_Hold(Numbers_Hold&& other) noexcept;
    Numbers_Hold& operator=(Numbers_Hold&&) = delete;
    ~Numbers_Hold();
    bool Held() const { return !Lock.empty(); }
    // Why it is not held, as a refusal goes on after its first words ("...: "): the job in
    // progress named, or the database's error.
    const std::string& Cause() const { return Refused; }

private:
    friend Numbers_Hold Walk_Numbers(int, std::string_view, Number_Job);
    friend Numbers_Hold Reset_Numbers(int, std::string_view);
    friend Numbers_Hold Hold_Reset_Gate(int, std::string_view);
    int Slot = 1;
    std::string Lock, Refused;
};

// Taken by a job that walks the table by its numbers, for its whole run.
Numbers_Hold Walk_Numbers(int slot, std::string_view table, Number_Job job);
// Taken by a reset of the table's counter, for its whole run.
Numbers_Hold Reset_Numbers(int slot, std::string_view table);
// Taken by what must never cross a reset of the table's counter (a change of its columns, a
// restore), for its whole run: waits for a reset in progress within a step's bound, else refused
// naming it. Jobs that walk the table go on meanwhile.
Numbers_Hold Hold_Reset_Gate(int slot, std::string_view table);
// The named lock that a restore holds for its whole run, so that a refusal can name it.
inline constexpr std::string_view Restore_Lock = "restore";
// The named lock that a reset of the table's counter holds for its whole run, for a script that
// asks whether one runs (kivo/schema.h, Lock_Name).
std::string Reset_Lock(std::string_view table);

}  // namespace kivo
