// Backups of the site's tables in the site's backup folder (see Site_Path), through the database
// client programs: nothing half-made is kept under a backup's name, and a restore changes every
// table of the dump or none.
#pragma once
#include <string>

namespace kivo {

// Dumps the site's tables into a temporary file of the backup folder, which takes the name only
// once the dump is complete and on disk; false (and the folder as it was) otherwise. The dump
// program ends with this program, and the temporary files of earlier backups and restores that
// ended without removing theirs (killed midway, say) are removed first.
bool Run_Backup(const std::string& file);

// How a restore ended: every table of the dump restored; or nothing changed, for the reason
// named (no plain name of a file of the backup folder; not a complete dump of the site's tables;
// another restore running; no room on the disk for it; the database client failed); or the
// database went away before the swap was known to be done, when either every table is as it was
// or every table of the dump is restored.
enum class Restore_Outcome { Restored, No_File, Not_A_Dump, Busy, Disk_Full, Failed, Database_Lost };

struct Restore_Result {
    Restore_Outcome Outcome = Restore_Outcome::Failed;
    // Not_A_Dump: the first line refused and its number (0 when the file does not end with the
    // dump's completion line; an empty line text when it ends inside a statement).
    long long Refused_Line_Number = 0;
    std::string Refused_Line;
    std::string Client_Error;  // Failed: the database client's first error line, if any
};

// Restores the backup all or nothing: only a complete dump (it ends with the dump's own
// completion line) of the site's own statements is loaded, into staging tables beside the site's,
// and one RENAME TABLE then puts every table of the dump in place at once; tables the dump does
// not hold stay as they are. The running admin session survives the restore. One restore runs at
// a time; its database client ends with this program, and what earlier ones left in the backup
// folder or the database is removed first.
Restore_Result Run_Restore(const std::string& file);

}  // namespace kivo
