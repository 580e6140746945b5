// Starting another program: an argument list, no shell, by absolute path.
#pragma once
#include <string>
#include <vector>

namespace kivo {

struct Program_Run {
    bool Started = false;
    bool Timed_Out = false;  // stopped at its time limit
    int Exit_Status = -1;    // the program's exit code; -1 when it did not end normally
    int Signal = 0;          // the signal that ended it, when one did (its time limit's too)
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

// The descriptor number under which a program gets the descriptor passed to it.
inline constexpr int Passed_Descriptor = 3;

// Runs the program with the arguments (argv[0] is the absolute path) in the small environment;
// its standard input reads the file named by input_path (none: an empty input) and its output is
// collected. A program still running after the time limit is killed. A passed descriptor (none:
// -1) is open in the program as Passed_Descriptor; no other descriptor of this process is.
Program_Run Run_Program(const std::vector<std::string>& argv, const std::string& input_path = "",
                        int time_limit = Program_Time_Limit, When_Caller_Ends orphan = When_Caller_Ends::Runs_On,
                        int passed = -1);

// The first of the usual places where a database client program lies ("mysql", "mysqldump").
std::string Find_Database_Client(const std::string& name);

// Runs the database client program `name` ("mysql", "mysqldump") with the configuration's
// connection values in a private option file, then the arguments; not started when the client or
// the option file cannot be had (errno tells why).
Program_Run Run_Database_Client(const std::string& name, const std::vector<std::string>& arguments,
                                const std::string& input_path = "",
                                When_Caller_Ends orphan = When_Caller_Ends::Runs_On);

// A private option file (mode 0600) with the connection values, so that the password never stands
// on a command line; the mysql client reads no local file for the server. The file lives in memory
// with no name in any folder, and goes with its last descriptor: with the value and the client it
// is passed to, however either ends (killed midway too). A client reads it through Argument.
struct Client_Option_File {
    int Fd = -1;
    Client_Option_File(const std::string& host, const std::string& user, const std::string& password);
    ~Client_Option_File();
    Client_Option_File(const Client_Option_File&) = delete;
    Client_Option_File& operator=(const Client_Option_File&) = delete;
    // False when it could not be made (errno tells why).
    bool Ok() const { return Fd >= 0; }
    // The client's option that reads the file passed to it as Passed_Descriptor.
    static std::string Argument();
};

}  // namespace kivo
