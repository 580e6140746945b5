// What a start of the site sets for its run folder alone (the addresses of the local web and
// mail servers it started, the run folder's sendmail program), which a restore leaves as the start
// set it: a backup holds the values of the start during which it was taken, and the local mail
// server takes a new port at every start.
#pragma once
#include <string>
#include <vector>

namespace kivo {

// Puts into the staged copy of the settings (when the dump holds them) this start's value of each
// setting that the start set and that still holds it. The start (site/tools/run-site) lists them
// in a private file of the site's backup folder, a line each: the setting's name, a tab and its
// value in hexadecimal digits; a site that no such start serves has no file, and keeps nothing.
// False when the file could not be read or a setting not kept: the restore then changes no table.
bool Keep_Start_Settings(const std::vector<std::string>& tables);

}  // namespace kivo
