// Backups of the site's tables in the site's backup folder (see Site_Path), through the database
// client programs: nothing half-made is kept under a backup's name, and a restore changes every
// table of the dump or none.
#pragma once
#include <string>

namespace kivo {

// Dumps the site's tables into a temporary file of the backup folder, which takes the name only
// once the dump is complete and on disk; false (and the folder as it was) otherwise.
bool Run_Backup(const std::string& file);

// How a restore ended: every table of the dump restored; nothing changed (not a complete dump of
// the site's tables, or the dump failed); or the database went away before the swap was known
// to be done, when either every table is as it was or every table of the dump is restored.
enum class Restore_Outcome { Restored, Failed, Database_Lost };

// Restores the backup all or nothing: only a complete dump (it ends with the dump's own
// completion line) of the site's own statements is loaded, into staging tables beside the site's,
// and one RENAME TABLE then puts every table of the dump in place at once; tables the dump does
// not hold stay as they are. The running admin session survives the restore.
Restore_Outcome Run_Restore(const std::string& file);

}  // namespace kivo
