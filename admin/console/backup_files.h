// Backups of the site's tables in the backup folder beside the programs, through the database
// client programs: nothing half-made is kept under a backup's name, and nothing half-made is
// restored.
#pragma once
#include <string>

namespace kivo {

// Dumps the site's tables into a temporary file of the backup folder, which takes the name only
// once the dump is complete and on disk; false (and the folder as it was) otherwise.
bool Run_Backup(const std::string& file);

// Feeds the backup to the mysql client, only when it is a complete dump (it ends with the
// dump's own completion line); false, with nothing changed, for any other file. The running
// admin session survives the restore.
bool Run_Restore(const std::string& file);

}  // namespace kivo
