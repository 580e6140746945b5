// Starting another program: an argument list, no shell, by absolute path.
#pragma once
#include <string>
#include <vector>

namespace kivo {

struct Program_Run {
    bool Started = false;
    bool Timed_Out = false;  // stopped at its time limit
    int Exit_Status = -1;    // the program's exit code; -1 when it did not end normally
    std::string Output;      // standard output and standard error together
};

// How long a program may run before it is stopped, in seconds.
inline constexpr int Program_Time_Limit = 300;

// The small environment a program starts with: PATH, and HOME, LANG and the database socket
// variable MYSQL_UNIX_PORT when this process has them; nothing else of the request reaches it.
std::vector<std::string> Program_Environment();

// Whether a program started lives on when its caller ends before it (killed, say, as a web
// server kills a request it gives up on), or is killed with it.
enum class When_Caller_Ends { Runs_On, Ends_Too };

// Runs the program with the arguments (argv[0] is the absolute path) in the small environment;
// its standard input reads the file named by input_path (none: an empty input) and its output is
// collected. A program still running after the time limit is killed.
Program_Run Run_Program(const std::vector<std::string>& argv, const std::string& input_path = "",
                        int time_limit = Program_Time_Limit, When_Caller_Ends orphan = When_Caller_Ends::Runs_On);

// The first of the usual places where a database client program lies ("mysql", "mysqldump").
std::string Find_Database_Client(const std::string& name);

// Runs the database client program `name` ("mysql", "mysqldump") with the configuration's
// connection values in a private option file, then the arguments; not started when the client or
// the option file cannot be had.
Program_Run Run_Database_Client(const std::string& name, const std::vector<std::string>& arguments,
                                const std::string& input_path = "",
                                When_Caller_Ends orphan = When_Caller_Ends::Runs_On);

// A private option file (mode 0600) with the connection values of the configuration, so that the
// password never stands on a command line; the mysql client reads no local file for the server. Removed when the value goes out of scope.
struct Client_Option_File {
    std::string Path;
    Client_Option_File(const std::string& host, const std::string& user, const std::string& password);
    ~Client_Option_File();
    Client_Option_File(const Client_Option_File&) = delete;
    Client_Option_File& operator=(const Client_Option_File&) = delete;
    bool Ok() const { return !Path.empty(); }
};

}  // namespace kivo
