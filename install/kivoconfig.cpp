// kivoconfig: writes the configuration file kivoaux.cgi of a new installation.
// Usage: kivoconfig <admin name> <admin password> <db user> <db password> <db name> <site URL>
#include <cstdio>
#include <string>

#include "kivo/config_file.h"
#include "kivo/scramble.h"
#include "kivo/text.h"
#include "site_url.h"

using namespace kivo;

int main(int argc, char** argv) {
    std::string args[6];
    for (int i = 0; i < 6; ++i) args[i] = i + 1 < argc ? Cut(argv[i + 1]) : std::string();

    std::puts("Creating config file...");
    std::string site_url = Normalise_Site_Url(args[5]);
    Config_Values values = {args[0],
                            Scramble(args[1], 0, 0),
                            args[2],
                            Scramble(args[3], 1, 0),
                            args[4],
                            "localhost",
                            Cut(site_url + "/pages"),
                            Cut(site_url + "/docs")};
    if (!Replace_Config_File(values)) {
        std::puts("ERROR: Can't write CGI file.");
        return 1;
    }
    return 0;
}
