// The library's boundaries with the outside: secrets compared, database hosts checked, other
// programs started with a small environment, a bound on their silence and a private option file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <tuple>

#include "harness.h"
#include "kivo/config_file.h"
#include "kivo/database.h"
#include "kivo/scramble.h"
#include "kivo/secret.h"
#include "kivo/spawn.h"

using namespace kivo;

TEST(Secret, EqualOnlyWhenEveryByteAndTheLengthAgree) {
    struct Case {
        std::string Typed, Stored;
        bool Same;
    } cases[] = {
        {"Secret9", "Secret9", true},   {"", "", true},          {"Secret8", "Secret9", false},
        {"Secret", "Secret9", false},   {"Secret99", "Secret9", false}, {"", "x", false},
        {"secret9", "Secret9", false},  {std::string("a\0b", 3), std::string("a\0c", 3), false},
        {"\xff", "\x7f", false},
    };
    for (const auto& c : cases) EXPECT_EQ(Same_Secret(c.Typed, c.Stored), c.Same) << c.Typed << " / " << c.Stored;

    Config_Admin_User = "admin";
    Config_Admin_Password = Scramble("Pass word", 0, 0);
    struct Login {
        const char *User, *Password;
        bool Matches;
    } logins[] = {{"admin", "Pass word", true}, {"admin", "Pass wore", false}, {"Admin", "Pass word", false},
                  {"admin", Config_Admin_Password.c_str(), false}, {"", "", false}};
    for (const auto& l : logins) EXPECT_EQ(Admin_Login_Matches(l.User, l.Password), l.Matches) << l.User << "/" << l.Password;
}

// The signatures of the cookies are the standard HMAC-SHA256, the same at each call of a program.
TEST(Secret, SignaturesAreTheStandardHmacSha256) {
    struct Case {
        std::string Key, Text, Signature;
    } cases[] = {
        {"", "", "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad"},
        {"Jefe", "what do ya want for nothing?", "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
    };
    for (int round = 0; round < 2; ++round)
        for (const auto& c : cases) EXPECT_EQ(Hmac_Sha256_Hex(c.Key, c.Text), c.Signature) << c.Key << " / " << round;
}

TEST(Database_Host, NamesAndAddressesOnly) {
    struct Case {
        const char* Host;
        bool Valid;
    } cases[] = {
        {"localhost", true},
        {"db.example.com", true},
        {"db-1.internal", true},
        {"127.0.0.1", true},
        {"::1", true},
        {"2001:db8::5", true},
        {"MYSQL", true},
        {"host=localhost;init-command=DROP TABLE KIVO_Members", false},
        {"localhost;init-command=x", false},
        {"a=b", false},
        {"db.example.com:3306", false},
        {"-db", false},
        {"db-", false},
        {"db..example", false},
        {".db", false},
        {"db example", false},
        {"db\nexample", false},
        {"", false},
        {"[::1]", false},
    };
    for (const auto& c : cases) EXPECT_EQ(Is_Database_Host(c.Host), c.Valid) << c.Host;
    EXPECT_FALSE(Is_Database_Host(std::string(64, 'a') + ".example"));
    EXPECT_TRUE(Is_Database_Host(std::string(63, 'a') + ".example"));
}

// A program started by the site sees PATH, HOME, LANG and the socket variable, nothing else of
// the request's environment.
TEST(Spawn, ProgramsStartWithASmallEnvironment) {
    setenv("HTTP_COOKIE", "KIVO_USER_PASSWORD=secret", 1);
    setenv("QUERY_STRING", "p=secret", 1);
    setenv("HOME", "/home/site", 1);
    setenv("LANG", "C.UTF-8", 1);
    setenv("MYSQL_UNIX_PORT", "/run/db.sock", 1);
    Program_Run run = Run_Program({"/usr/bin/env"});
    ASSERT_TRUE(run.Started);
    EXPECT_EQ(run.Exit_Status, 0);
    std::multiset<std::string> lines;
    for (std::size_t start = 0, end; start < run.Output.size(); start = end + 1) {
        end = run.Output.find('\n', start);
        if (end == std::string::npos) end = run.Output.size();
        lines.insert(run.Output.substr(start, end - start));
    }
    EXPECT_EQ(lines, (std::multiset<std::string>{"PATH=/usr/local/bin:/usr/bin:/bin", "HOME=/home/site", "LANG=C.UTF-8",
                                                 "MYSQL_UNIX_PORT=/run/db.sock"}));
    unsetenv("HTTP_COOKIE");
    unsetenv("QUERY_STRING");
}

// A program is stopped once it has gone its quiet limit without reading or writing a byte: one
// that stalls soon after its limit, one that keeps moving (through its output, its input or a file
// of its own, as the dump program writes its file) never, however long past the limit it runs.
// The watch is told how far it got in its input.
TEST(Spawn, AProgramIsStoppedOnlyWhenItMakesNoProgressForItsQuietLimit) {
    const std::string folder = kivo_test::Make_Passable_Folder("kivo-spawn");
    const std::string input = folder + "/input", own_file = folder + "/own";
    std::ofstream(input) << "1\n2\n3\n4\n5\n6\n7\n8\n";
    // A step of 0.4 s against a quiet limit of 2 s: a busy machine that slows a step several
    // times over still sees it move; eight steps run well past the limit.
    const int quiet_limit = 2;
    const std::string steps = "1 2 3 4 5 6 7 8";
    const struct {
        const char* what;
        std::vector<std::string> argv;
        bool stopped;
        std::string output;
    } cases[] = {
        {"silent", {"/bin/sleep", "30"}, true, ""},
        {"writes its output", {"/bin/sh", "-c", "for i in " + steps + "; do echo $i; sleep 0.4; done"}, false,
         "1\n2\n3\n4\n5\n6\n7\n8\n"},
        {"reads its input", {"/bin/sh", "-c", "while read i; do sleep 0.4; done"}, false, ""},
        {"writes a file", {"/bin/sh", "-c", "for i in " + steps + "; do echo $i >>" + own_file + "; sleep 0.4; done"},
         false, ""},
        {"moves, then stalls", {"/bin/sh", "-c", "for i in 1 2 3; do echo $i; sleep 0.4; done; exec sleep 30"}, true,
         "1\n2\n3\n"},
    };
    // The cases run side by side, each a few seconds long.
    auto run_case = [&](const auto& c) {
        long long input_read = -1;
        auto start = std::chrono::steady_clock::now();
        Program_Run run = Run_Program(c.argv, input, quiet_limit, When_Caller_Ends::Ends_Too, -1,
                                      [&](const Program_Motion& motion) { input_read = motion.Input_Read; });
        double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return std::make_tuple(run, spent, input_read);
    };
    std::vector<std::future<std::tuple<Program_Run, double, long long>>> runs;
    for (const auto& c : cases) runs.push_back(std::async(std::launch::async, [&run_case, &c] { return run_case(c); }));
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const auto& c = cases[i];
        auto [run, spent, input_read] = runs[i].get();
        EXPECT_TRUE(run.Started) << c.what;
        EXPECT_EQ(run.Timed_Out, c.stopped) << c.what;
        EXPECT_EQ(run.Exit_Status, c.stopped ? -1 : 0) << c.what;
        EXPECT_EQ(run.Output, c.output) << c.what;
        EXPECT_LT(spent, 10) << c.what;
        if (!c.stopped) {
            EXPECT_GT(spent, quiet_limit + 1) << c.what;
        }
        if (c.what == std::string("reads its input")) {
            EXPECT_EQ(input_read, 16) << c.what;
        }
    }
    std::filesystem::remove_all(folder);
}

// A program that ends with its caller starts, reads, writes and ends as any other; one that
// cannot be started is reported so, either way.
TEST(Spawn, AProgramEndingWithItsCallerRunsAsAnyOther) {
    std::string input = std::filesystem::temp_directory_path().string() + "/kivo-spawn-input-" + std::to_string(getpid());
    { std::ofstream(input) << "line one\n"; }
    for (When_Caller_Ends orphan : {When_Caller_Ends::Runs_On, When_Caller_Ends::Ends_Too}) {
        SCOPED_TRACE(orphan == When_Caller_Ends::Ends_Too ? "ends too" : "runs on");
        Program_Run run = Run_Program({"/bin/sh", "-c", "cat; echo err >&2; exit 3"}, input, 5, orphan);
        EXPECT_TRUE(run.Started);
        EXPECT_EQ(run.Exit_Status, 3);
        EXPECT_EQ(run.Output, "line one\nerr\n");
        run = Run_Program({"/no/such/program"}, "", 5, orphan);
        EXPECT_FALSE(run.Started);
    }
    std::filesystem::remove(input);
}

// The option file holds the login for the client alone, has no name in any folder, and goes when
// it is no longer needed; the clients read it where it is passed to them, however they are started.
TEST(Spawn, TheOptionFileIsPrivateQuotedAndNamedNowhere) {
    const std::string password = "it's \"a\" pass word # with\\ blanks";
    std::string link;
    {
        Client_Option_File options("localhost", "kivo user", password);
        ASSERT_TRUE(options.Ok());
        struct stat info {};
        ASSERT_EQ(fstat(options.Fd, &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        EXPECT_EQ(info.st_nlink, 0u) << "a name in a folder outlives a killed program";
        link = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(options.Fd)).string();
        std::string text(static_cast<std::size_t>(info.st_size), '\0');
        ASSERT_EQ(pread(options.Fd, text.data(), text.size(), 0), info.st_size);
        EXPECT_TRUE(kivo_test::Contains(text, "password=\"it's \\\"a\\\" pass word # with\\\\ blanks\"\n")) << text;
        EXPECT_TRUE(kivo_test::Contains(text, "\n[mysql]\nlocal-infile=0\n")) << text;
        // The client itself reads back the very password, and its local-file option off.
        std::string client = Find_Database_Client("mysql");
        ASSERT_FALSE(client.empty());
        for (When_Caller_Ends orphan : {When_Caller_Ends::Runs_On, When_Caller_Ends::Ends_Too}) {
            Program_Run shown = Run_Program({client, Client_Option_File::Argument(), "--print-defaults"}, "", 5, orphan,
                                            options.Fd);
            EXPECT_TRUE(kivo_test::Contains(shown.Output, "--password=" + password)) << shown.Output;
            EXPECT_TRUE(kivo_test::Contains(shown.Output, "--user=kivo user")) << shown.Output;
            EXPECT_TRUE(kivo_test::Contains(shown.Output, "--local-infile=0")) << shown.Output;
            EXPECT_FALSE(kivo_test::Contains(shown.Output, "ignored")) << shown.Output;
        }
        // The dump program takes the same file without complaint.
        Program_Run dump = Run_Program({Find_Database_Client("mysqldump"), Client_Option_File::Argument(),
                                        "--print-defaults"}, "", 5, When_Caller_Ends::Runs_On, options.Fd);
        EXPECT_EQ(dump.Exit_Status, 0) << dump.Output;
        EXPECT_TRUE(kivo_test::Contains(dump.Output, "--password=" + password)) << dump.Output;
        // The program finds it where the option says.
        Program_Run seen = Run_Program({"/bin/readlink", "/proc/self/fd/" + std::to_string(Passed_Descriptor)}, "", 5,
                                       When_Caller_Ends::Runs_On, options.Fd);
        EXPECT_EQ(seen.Output, link + "\n");
    }
    // No descriptor of this process holds it any more.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ignored;
        EXPECT_NE(std::filesystem::read_symlink(entry.path(), ignored).string(), link);
    }
}
