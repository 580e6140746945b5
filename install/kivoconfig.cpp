// kivoconfig: writes the configuration file kivoaux.cgi of a new installation, or the database
// login or the administrator of an installed one.
// Usage: kivoconfig <admin name> <admin password> <db user> <db password> <db name> <site URL>
//        kivoconfig --database-login <db user> <db name>   (the db password on standard input)
//        kivoconfig --administrator <admin name>           (his password on standard input; it
//                                                           lifts the hold of his door too)
//        kivoconfig --site-address <site URL>              (the addresses that name a loopback
//                                                           address and port follow it)
// Each form that sets the administrator's password ends the device cookies given before it, and
// his console session where the site's database can be reached.
// Called with nothing, with an option it does not know, with an option's arguments wrong or
// empty, or over an existing file with fewer than six arguments, it writes nothing: a slip would
// replace a live site's login.
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>

#include "kivo/config_file.h"
#include "kivo/database.h"
#include "kivo/login_code.h"
#include "kivo/login_guard.h"
#include "kivo/password_stamp.h"
#include "kivo/scramble.h"
#include "kivo/secret.h"
#include "kivo/site_files.h"
#include "kivo/text.h"
#include "site_url.h"

using namespace kivo;

namespace {

constexpr const char* Usage =
    "usage: kivoconfig <admin name> <admin password> <db user> <db password> <db name> <site URL>\n"
    "       kivoconfig --administrator <admin name>          (his password on standard input)\n"
    "       kivoconfig --database-login <db user> <db name>  (the database password on standard input)\n"
    "       kivoconfig --site-address <site URL>             (a start's addresses follow a new address and port)\n"
    "Run in the cgi-bin folder; the first form writes a new kivoaux.cgi, the others change the one there is.\n"
    "Over an existing kivoaux.cgi the first form takes all six arguments, empty ones written \"\".\n";

int Usage_Refused() {
    std::fputs(Usage, stderr);
    return 2;
}

// The file as the programs find it, named in full for the messages.
std::string Config_Path() { return Site_Path(Config_File_Name); }

// Whether the site has a file already; something there that cannot even be looked at counts too.
bool Config_File_Exists() {
    struct stat file;
    return lstat(Config_Path().c_str(), &file) == 0 || errno != ENOENT;
}

// Every setting of the administrator's password, the same one again included, ends the device
// cookies his browsers were given before it: his stamp is drawn anew first. False, said, when it
// could not be written: nothing is written then.
bool Administrator_Stamp_Renewed() {
    if (Renew_Administrator_Stamp()) return true;
    std::printf("ERROR: Can't write the administrator's stamp in %s (%s). Nothing was written.\n",
                Shown_Path(Site_Path("../backup")).c_str(), std::strerror(errno));
    return false;
}

// Whether the programs' folder is a checkout's build, served by ./kivoforge serve: a checkout's
// build/cgi-bin has the entry script two folders up; the deploying layout's /srv/kivoforge/cgi-bin
// has a folder of that name there.
bool In_Checkout_Build() {
    struct stat entry_script;
    return stat("../../kivoforge", &entry_script) == 0 && S_ISREG(entry_script.st_mode);
}

// The file was not there or not readable: where it was looked for, and, when the variable that
// names the site's own folder is not set, that variable: a deployed site whose web server sets it
// keeps the file there, a checkout's build served by ./kivoforge serve in its run folder.
int Cannot_Read(int reason) {
    std::string line = "ERROR: Can't read CGI file " + Shown_Path(Config_Path());
    line += reason != 0 ? std::string(" (") + std::strerror(reason) + ")." : std::string(" (not a configuration file).");
    std::puts(line.c_str());
    const char* site_data = std::getenv(Site_Files_Variable);
    if (site_data != nullptr && *site_data != '\0') return 1;
    if (In_Checkout_Build())
        std::printf("A site served by ./kivoforge serve keeps it in its run folder: run kivoconfig with %s=<run "
                    "folder>/site.\n",
                    Site_Files_Variable);
    else
        std::printf("%s is not set, so it was looked for beside the programs: a site whose web server sets %s keeps "
                    "it in that folder; run kivoconfig with the same %s.\n",
                    Site_Files_Variable, Site_Files_Variable, Site_Files_Variable);
    return 1;
}

// The terminal's settings while a password is typed without echo, for the signals that end the
// program midway.
termios Echoing;
void Restore_Echo(int signal) {
    tcsetattr(STDIN_FILENO, TCSANOW, &Echoing);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// The first line of standard input; from a terminal it is asked for, without echo.
std::string Read_Password(const char* prompt) {
    bool quiet = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &Echoing) == 0;
    if (quiet) {
        // Silent before the prompt shows, so that nothing typed after it is echoed.
        for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) std::signal(signal, Restore_Echo);
        termios silent = Echoing;
        silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &silent);
        std::fputs(prompt, stderr);
    }
    std::string password;
    std::getline(std::cin, password);
    if (quiet) {
        tcsetattr(STDIN_FILENO, TCSANOW, &Echoing);
        std::fputs("\n", stderr);
    }
    return Cut(password);
}

// A form that changes the file there is: its name, its argument count (its flag included), the
// prompt of its password (none: it reads none), whether an empty password is refused, and the change itself.
struct Update_Form {
    const char* Flag;
    const char* Heading;
    int Arguments;
    const char* Prompt;
    bool Password_Needed;
    bool Sets_Administrator;  // his password is set: his stamp is renewed before the file is written
    void (*Change)(Config_Values&, char** argv, const std::string& password);
    int (*After)();  // what follows the file written, its exit status; none when null
};

// Changes the file there is with the form's change, given the arguments and the first line of
// standard input (a password, so that it never stands on a command line); the rest of the file
// stays as it is.
int Update_Installed_File(const Update_Form& form, char** argv, int argc) {
    if (argc != form.Arguments + 1) return Usage_Refused();
    // An empty name is a name left out.
    for (int i = 2; i < argc; ++i)
        if (*argv[i] == '\0') return Usage_Refused();
    std::puts(form.Heading);
    std::ifstream file(Config_Path(), std::ios::binary);
    int reason = file ? 0 : errno;
    std::ostringstream image;
    image << file.rdbuf();
    Config_Values values;
    std::string reserved;
    if (!file || !Parse_Config_Image(image.str(), values, reserved)) return Cannot_Read(reason);
    std::fflush(stdout);
    std::string password = form.Prompt ? Read_Password(form.Prompt) : std::string();
    if (form.Password_Needed && Blank_Password(password)) {
        std::puts("ERROR: No password given; an empty one would leave the console closed. Nothing was written.");
        return 1;
    }
    form.Change(values, argv, password);
    if (form.Sets_Administrator && !Administrator_Stamp_Renewed()) return 1;
    if (!Replace_Config_File(values)) {
        std::puts("ERROR: Can't write CGI file.");
        return 1;
    }
    return form.After ? form.After() : 0;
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

// The pages' and the guide's addresses that a start wrote (a loopback address and a port) follow the
// address of this start; an address the administrator gave elsewhere stays.
void Set_Site_Address(Config_Values& values, char** argv, const std::string&) {
    static const std::regex start_address("^http://127\\.[0-9.]+:[0-9]+(?=/|$)");
    std::string site_url = Normalise_Site_Url(argv[2]);
    std::smatch found;
    for (int i : {6, 7})
        if (std::regex_search(values[i], found, start_address))
            values[i] = Cut(site_url + found.suffix().str());
}

// Says that the database could not be reached, after what that left undone, and how to reach it as
// the web server reaches it for the programs.
void Say_Database_Not_Reached(const std::string& left_undone) {
    std::puts(("ERROR: " + left_undone + " Run this again where the database login of the file works, with "
               "MYSQL_UNIX_PORT set to the database server's socket when it is not the usual one, as the web "
               "server sets it for the programs.").c_str());
    if (In_Checkout_Build())
        std::puts("A site served by ./kivoforge serve has its socket in its run folder: MYSQL_UNIX_PORT=<run "
                  "folder>/db/sock.");
}

// Connects with the file as written; whether the site's database was reached.
bool Site_Database_Reached() {
    Read_Config_File();
    Db_Connect_From_Config();
    return Db_Connected;
}

// The administrator's password set again lifts the hold of his door: its count of failed logins
// goes, in the site's database and in the file beside the backups; and it ends his console
// sessions, as every setting of it does. A database that cannot be reached keeps its count and
// its sessions: the password stays written, the message says how to reach it (its socket named by
// MYSQL_UNIX_PORT, as the web server names it for the programs), and the status tells a script
// that the hold and the sessions may stand.
int Clear_Administrator_Door() {
    bool reached = Site_Database_Reached();
    bool ended = !reached || End_Console_Sessions(1);
    bool cleared = Clear_Door_Count(Admin_Door);
    Db_Close();
    if (!cleared) {
        std::puts("ERROR: The administrator was written, but the failed logins at his door could not be cleared.");
        return 1;
    }
    if (!ended) {
        std::puts("ERROR: The administrator was written, but his console sessions could not be ended.");
        return 1;
    }
    if (reached) {
        std::puts("The failed logins at the administrator's door are cleared.");
        return 0;
    }
    Say_Database_Not_Reached("The administrator was written, but the database can't be reached: the failed logins "
                             "counted there at his door are not cleared, and his console sessions are not ended.");
    return 1;
}

// A new file over the file of a site sets the administrator's password there: his console
// sessions end, as at every setting of it. Without a password there is no administrator, so no
// session goes on anyway; without a file before, no site had sessions.
int End_Sessions_Of_Replaced_File(bool replaced, const Config_Values& values) {
    if (!replaced || values[1].empty()) return 0;
    bool reached = Site_Database_Reached();
    bool ended = reached && End_Console_Sessions(1);
    Db_Close();
    if (ended) return 0;
    if (reached)
        std::puts("ERROR: The file was written, but the administrator's console sessions could not be ended.");
    else
        Say_Database_Not_Reached("The file was written, but the database can't be reached: the administrator's "
                                 "console sessions are not ended.");
    return 1;
}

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
    bool replaced = Config_File_Exists();
    if (!Administrator_Stamp_Renewed()) return 1;
    if (!Replace_Config_File(values)) {
        std::puts("ERROR: Can't write CGI file.");
        return 1;
    }
    return End_Sessions_Of_Replaced_File(replaced, values);
}

const Update_Form Update_Forms[] = {
    {"--database-login", "Updating the database login...", 3, "The database password: ", false, false,
     Set_Database_Login, nullptr},
    {"--administrator", "Updating the administrator...", 2, "The administrator's password: ", true, true,
     Set_Administrator, Clear_Administrator_Door},
    {"--site-address", "Updating the site's addresses...", 2, nullptr, false, false, Set_Site_Address, nullptr},
};

}  // namespace

int main(int argc, char** argv) {
    std::string form = argc > 1 ? argv[1] : "";
    for (const Update_Form& update : Update_Forms)
        if (form == update.Flag) return Update_Installed_File(update, argv, argc);
    // Nothing given, or an option such as --help: the whole file would be replaced by mistake.
    if (argc < 2 || form.starts_with("-")) return Usage_Refused();
    // A first installation may leave arguments out; over a live site's file a missing one is a
    // slip (a forgotten "--"), never an empty login.
    if (argc < 7 && Config_File_Exists()) return Usage_Refused();
    return Write_New_File(argv, argc);
}
