// kivoconfig: writes the configuration file kivoaux.cgi of a new installation, or the database
// login or the administrator of an installed one.
// Usage: kivoconfig <admin name> <admin password> <db user> <db password> <db name> <site URL>
//        kivoconfig --database-login <db user> <db name>   (the db password on standard input)
//        kivoconfig --administrator <admin name>           (his password on standard input)
// Called with nothing, or with an option it does not know, it writes nothing: a new file would
// replace a live site's login.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "kivo/config_file.h"
#include "kivo/scramble.h"
#include "kivo/site_files.h"
#include "kivo/text.h"
#include "site_url.h"

using namespace kivo;

namespace {

// The whole file of a new installation, from the six arguments.
int Write_New_File(char** argv, int argc) {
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

// Changes the file there is with `change`, given the arguments and the first line of standard
// input (a password, so that it never stands on a command line); the rest of the file stays as
// it is. `arguments` is the number of arguments the form takes, its flag included.
int Update_Installed_File(const char* what, char** argv, int argc, int arguments,
                          void (*change)(Config_Values&, char** argv, const std::string& password)) {
    std::puts(what);
    std::ifstream file(Site_Path(Config_File_Name), std::ios::binary);
    std::ostringstream image;
    image << file.rdbuf();
    Config_Values values;
    std::string reserved;
    if (argc != arguments + 1 || !file || !Parse_Config_Image(image.str(), values, reserved)) {
        std::puts("ERROR: Can't read CGI file.");
        return 1;
    }
    std::string password;
    std::getline(std::cin, password);
    change(values, argv, Cut(password));
    if (!Replace_Config_File(values)) {
        std::puts("ERROR: Can't write CGI file.");
        return 1;
    }
    return 0;
}

// A new database login: user and name from the arguments; the administrator's name and password
// and the two addresses stay as they are.
void Set_Database_Login(Config_Values& values, char** argv, const std::string& password) {
    values[2] = Cut(argv[2]);
    values[3] = Scramble(password, 1, 0);
    values[4] = Cut(argv[3]);
    values[5] = "localhost";
}

// A new administrator: his name from the argument; the database login and the addresses stay.
void Set_Administrator(Config_Values& values, char** argv, const std::string& password) {
    values[0] = Cut(argv[2]);
    values[1] = Scramble(password, 0, 0);
}

constexpr const char* Usage =
    "usage: kivoconfig <admin name> <admin password> <db user> <db password> <db name> <site URL>\n"
    "       kivoconfig --administrator <admin name>          (his password on standard input)\n"
    "       kivoconfig --database-login <db user> <db name>  (the database password on standard input)\n"
    "Run in the cgi-bin folder; the first form writes a new kivoaux.cgi, the others change the one there is.\n";

}  // namespace

int main(int argc, char** argv) {
    std::string form = argc > 1 ? argv[1] : "";
    if (form == "--database-login")
        return Update_Installed_File("Updating the database login...", argv, argc, 3, Set_Database_Login);
    if (form == "--administrator")
        return Update_Installed_File("Updating the administrator...", argv, argc, 2, Set_Administrator);
    // Nothing given, or an option such as --help: the whole file would be replaced by mistake.
    if (argc < 2 || form.starts_with("-")) {
        std::fputs(Usage, stderr);
        return 2;
    }
    return Write_New_File(argv, argc);
}
