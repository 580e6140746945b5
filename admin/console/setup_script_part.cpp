// Writes, at build time, the parts of the setup script that the programs' own lists and bounds
// make (the build puts them into kivo.sql): its waits, which come first, and after the tables the
// clearing of what a restore cut short left behind, the totals kept beside the logs, then the
// clearing of what an earlier version's counter reset left, which counts the kept totals again
// (and so needs their tables made).
#include <fstream>
#include <iostream>
#include <string>

#include "dump_staging.h"
#include "kivo/log_totals.h"
#include "kivo/renumber.h"
#include "kivo/waits.h"

namespace {

bool Write(const char* path, const std::string& text) {
    std::ofstream file(path, std::ios::binary);
    file << text;
    file.close();
    return static_cast<bool>(file);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: kivo-setup-script-part <waits file> <part file>\n";
        return 2;
    }
    std::string waits =
        "-- A statement that takes a live table for itself (a log's count, a trigger, a change of a table)\n"
        "-- waits for one in use by another connection a few seconds, not the server's day: while it waits,\n"
        "-- the site's statements on that table queue behind it; a held row is waited for as briefly. The\n"
        "-- script then stops with the server's lock wait error, and runs again whole once it is free.\n" +
        kivo::Script_Wait_Statement() + "\n";
    bool written = Write(argv[1], waits) &&
                   Write(argv[2], kivo::Restore_Leftovers_Script() + "\n" + kivo::Log_Totals_Setup_Script() + "\n" +
                                         kivo::Reset_Leftovers_Script());
    return written ? 0 : 1;
}
