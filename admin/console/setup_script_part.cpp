// Writes, at build time, the part of the setup script that the programs' own lists make (the
// build puts it into kivo.sql): the clearing of what a restore cut short left behind, then the
// totals kept beside the logs.
#include <fstream>
#include <iostream>

#include "dump_staging.h"
#include "kivo/log_totals.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: kivo-setup-script-part <file>\n";
        return 2;
    }
    std::ofstream part(argv[1], std::ios::binary);
    part << kivo::Restore_Leftovers_Script() << '\n' << kivo::Log_Totals_Setup_Script();
    part.close();
    return part ? 0 : 1;
}
