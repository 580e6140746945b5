// Backups of the site's tables in the site's backup folder (see Site_Path), through the database
// client programs: nothing half-made is kept under a backup's name, and a restore changes every
// table of the dump or none.
#pragma once
#include <functional>
#include <vector>
#include <string>

#include "kivo/renumber.h"

namespace kivo {

// Why a backup or a restore failed, where its outcome alone does not say.
enum class Failure_Cause {
    None,
    Bad_Name,            // no plain file name of the backup folder
    Folder_Not_Made,     // Folder could not be made (Error)
    Folder_Not_Written,  // no file could be made or written in Folder (Error)
    Disk_Full,           // no room left in Folder
    File_Not_Read,       // the backup could not be read (Error)
    Client_Not_Started,  // the client program could not be started (Error)
    Client_Timed_Out,    // stopped when it made no progress for its quiet limit (Program_Quiet_Limit)
    Client_Stopped,      // ended by a signal (Signal)
    Client_Failed,       // ended with Exit_Status, its first error line in Said
    Dump_Not_Complete,   // the dump program ended well, but its file lacks the completion line
    Database_Refused,    // the database refused a statement, its error in Said
};

struct Failure_Detail {
    Failure_Cause Cause = Failure_Cause::None;
    std::string Folder;
    int Error = 0;  // the system's error number
    int Signal = 0;
    int Exit_Status = 0;
    std::string Said;
};

// Told how far a backup or a restore got, in a line of plain text, as it goes: the count of a stage
// about once a second while its client runs, and each later stage (`stage`) as it begins.
using Job_Progress = std::function<void(const std::string& line, bool stage)>;

struct Backup_Result {
    bool Done = false;
    Failure_Detail Why;
};

// Dumps the site's tables into a temporary file of the backup folder (made when missing), which
// takes the name only once the dump is complete and on disk; otherwise the folder stays as it was
// and the result says why. The dump reads one snapshot of every table in a transaction of its own
// and locks no table: it waits for no writer and holds none up, and a credit written meanwhile is
// wholly in the file or wholly out. The dump program ends with this program, and the temporary
// files of earlier backups and restores that ended without removing theirs (killed midway, say)
// are removed first. The progress is told the bytes the dump has written.
Backup_Result Run_Backup(const std::string& file, const Job_Progress& progress = {});

// How a restore ended: every table of the dump restored and brought to this version's layout; or
// restored, but the setup script's additions that bring it there did not run through (the cause in
// Why); or nothing changed, for the reason named (no plain name of a file of the backup folder;
// not a complete dump of the site's tables; another restore running; no room on the disk for it; a
// table of the site still in use by another connection when the swap gave up waiting; a reset of
// a counter running past the wait, or what one cut short left not undone (Held_By); Failed, for
// the cause in Why); or the database went away before the swap was known to be done, when either
// every table is as it was or every table of the dump is restored.
enum class Restore_Outcome {
    Restored,
    Restored_Layout_Behind,
    No_File,
    Not_A_Dump,
    Busy,
    Disk_Full,
    Tables_In_Use,
    Counter_Held,
    Failed,
    Database_Lost
};

// A counter's table beside which what an earlier version's reset left could not be taken away,
// and why.
struct Reset_Leftover {
    std::string Table;
    Leftovers_Kept Why;
};

struct Restore_Result {
    Restore_Outcome Outcome = Restore_Outcome::Failed;
    // Not_A_Dump: the first line refused and its number (0 when the file does not end with the
    // dump's completion line; an empty line text when it ends inside a statement).
    long long Refused_Line_Number = 0;
    std::string Refused_Line;
    Failure_Detail Why;  // Failed, Restored_Layout_Behind: why
    std::string Held_By;  // Counter_Held: why, as a refusal goes on after its first words ("...: ")
    // Restored, Restored_Layout_Behind: each counter's table beside which what an earlier version's
    // reset left (its copy, the triggers that follow the table onto it) could not be taken away,
    // and why; empty when nothing is left.
    std::vector<Reset_Leftover> Reset_Left;
};

// Restores the backup all or nothing: only a complete dump (it ends with the dump's own
// completion line) of the site's own statements is loaded, into staging tables beside the site's,
// and one RENAME TABLE then puts every table of the dump in place at once; tables the dump does
// not hold stay as they are. No counter's reset runs beside it (kivo/renumber.h), and what an
// earlier version's reset left is taken away after the swap. The swap waits for a table in use as
// an exclusive statement does (kivo/exclusive_statement.h), so the site's pages never queue long behind it. Then the setup
// script's additions (kivo-additions.sql, beside the programs) bring the tables to this version's
// layout, as every start of the site does: a backup taken before an update works at once. The
// running admin session survives the restore, and so does what the start set for this run folder
// (start_settings.h). One restore runs at a time; its database clients
// end with this program, and what earlier ones left in the backup folder or the database is
// removed first. The progress is told the bytes of the dump loaded, then each later stage as it
// begins.
Restore_Result Run_Restore(const std::string& file, const Job_Progress& progress = {});

}  // namespace kivo
