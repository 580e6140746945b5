// Starting another program: an argument list, no shell, by absolute path.
#pragma once
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace kivo {

struct Program_Run {
    bool Started = false;
    bool Timed_Out = false;  // stopped when it made no progress for its quiet limit
    int Exit_Status = -1;    // the program's exit code; -1 when it did not end normally
    int Signal = 0;          // the signal that ended it, when one did (its time limit's too)
    std::string Output;      // standard output and standard error together
};

// How long a program may go without progress (it neither reads nor writes a byte, its input and
// output included) before it is stopped, in seconds: ten minutes, however long it runs while it
// moves, so that a restore or a backup of any size ends and one that hangs is stopped.
inline constexpr int Program_Quiet_Limit = 600;

// How far a running program got, as the system counts its reads and writes.
struct Program_Motion {
    long long Input_Read = 0;  // its place in the input file
    long long Moved = 0;       // the bytes it read and wrote, from every file, pipe and connection
};
// Told how far a running program got, about once a second while it runs, whether it moved or not,
// and once more when it has ended.
using Program_Watch = std::function<void(const Program_Motion&)>;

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
// collected. A program that makes no progress for the quiet limit (seconds) is killed; the watch
// (none: nobody) is told as it moves. A passed descriptor (none: -1) is open in the program as
// Passed_Descriptor; no other descriptor of this process is.
Program_Run Run_Program(const std::vector<std::string>& argv, const std::string& input_path = "",
                        int quiet_limit = Program_Quiet_Limit, When_Caller_Ends orphan = When_Caller_Ends::Runs_On,
                        int passed = -1, const Program_Watch& watch = {});

// The first of the usual places where a database client program lies ("mysql", "mysqldump").
std::string Find_Database_Client(const std::string& name);

// Runs the database client program `name` ("mysql", "mysqldump") with the configuration's
// connection values in a private option file, then the arguments; not started when the client or
// the option file cannot be had (errno tells why). It runs under Program_Quiet_Limit, told to the
// watch as Run_Program tells it.
Program_Run Run_Database_Client(const std::string& name, const std::vector<std::string>& arguments,
                                const std::string& input_path = "",
                                When_Caller_Ends orphan = When_Caller_Ends::Runs_On, const Program_Watch& watch = {});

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
