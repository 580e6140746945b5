// The sweeps of a site user's processes, as "./kivoforge serve" started as root makes them at its
// start and its stop: every process of that user ends, whatever it does, and nobody else's.
#include <gtest/gtest.h>

#include <pwd.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "served_site.h"

using namespace kivo_test;

// Programs of the site's user that fork away (each process forks, then ends at once) outside the
// site's session, one of them letting a TERM pass, and one whose main thread has ended while
// another runs on, letting a TERM pass too; meanwhile a process of another user bears a name that
// is no text. The stop ends every one of the site user's, whatever they do, and nobody else's, and
// root's line says how many ended.
TEST(Sweeps, AsRootEveryProcessOfTheSiteUserIsGoneWhenTheStopReturns) {
    if (geteuid() != 0) GTEST_SKIP() << "serve ends its site user's processes only when started as root";
    Served_Site served(Open_Terminal());
    const passwd* user = getpwnam(served.User.c_str());
    ASSERT_NE(user, nullptr);
    const uid_t service = user->pw_uid;
    // Each forks within the test's limit only: a test killed midway leaves none forking.
    const std::string forker = "import os, signal, sys, time\n"
                               "if sys.argv[1].endswith('past-term'):\n"
                               "    signal.signal(signal.SIGTERM, signal.SIG_IGN)\n"
                               "end = time.monotonic() + 400\n"
                               "while time.monotonic() < end:\n"
                               "    if os.fork():\n"
                               "        os._exit(0)\n";
    const std::string marker = served.Run + "/forks-away";
    for (const std::string& name : {marker + "-at-term", marker + "-past-term"}) {
        auto started = Run_As(served.User, "/usr/bin/python3 -c \"$1\" \"$2\" </dev/null >/dev/null 2>&1 &", {forker, name});
        ASSERT_EQ(started.Exit_Status, 0) << started.Errors;
        // Seen once it runs: a loaded machine may take seconds to start the interpreter, and a look
        // may miss a process that forks away as it is read.
        bool seen = false;
        for (int i = 0; i < 600 && !(seen = !Processes_Naming(name).empty()); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_TRUE(seen) << name << " did not start";
    }

    const std::string threaded = "import ctypes, signal, threading, time\n"
                                 "signal.signal(signal.SIGTERM, signal.SIG_IGN)\n"
                                 "threading.Thread(target=time.sleep, args=(600,)).start()\n"
                                 "ctypes.CDLL(None).syscall(60, 0)\n";
    auto started = Run_As(served.User, "/usr/bin/python3 -c \"$1\" </dev/null >/dev/null 2>&1 &", {threaded});
    ASSERT_EQ(started.Exit_Status, 0) << started.Errors;
    const std::string named = "import ctypes, time\n"
                              "ctypes.CDLL(None).prctl(15, b'\\xff\\xfeodd', 0, 0, 0)\n"
                              "time.sleep(600)\n";
    started = Run_As("nobody", "/usr/bin/python3 -c \"$1\" </dev/null >/dev/null 2>&1 & echo $!", {named});
    ASSERT_EQ(started.Exit_Status, 0) << started.Errors;
    const pid_t other = std::stoi(started.Body);
    auto leader_ended = [&] {
        return Processes_Where([&](pid_t pid, const std::string& stat) {
            return Stat_Fields(stat)[0] == "Z" &&
                   Contains(Uid_Line(Read_File("/proc/" + std::to_string(pid) + "/status")), "\t" + std::to_string(service) + "\t");
        });
    };
    for (int i = 0; i < 100 && leader_ended().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(leader_ended().size(), 1u);
    for (int i = 0; i < 100 && !Contains(Read_File("/proc/" + std::to_string(other) + "/comm"), "odd"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(Read_File("/proc/" + std::to_string(other) + "/comm"), "\xff\xfeodd\n");

    served.Stop_Serving();
    EXPECT_EQ(Processes_Of(service), std::vector<pid_t>{});
    const auto fields = Stat_Fields(Read_File("/proc/" + std::to_string(other) + "/stat"));
    ASSERT_FALSE(fields.empty()) << "the other user's process was ended";
    EXPECT_EQ(fields[0], "S");
    kill(other, SIGKILL);
    EXPECT_EQ(Processes_Naming(marker), std::vector<pid_t>{});
    const std::string log = Read_File(served.Log);
    std::smatch said;
    ASSERT_TRUE(std::regex_search(log, said, std::regex("\nEnded ([0-9]+) process\\(es\\) of the site user " + served.User +
                                                        " that outlived the site's stop\\.\n")))
        << log;
    EXPECT_GE(std::stoi(said[1].str()), 3) << log;
    EXPECT_FALSE(Contains(log, "Could not end")) << log;
}


// The child that signals every process of a site's user as that user sends nothing while it keeps
// a capability, as it does where root's steps run with the secure bit that keeps capabilities
// across a change of user: the sweep stops with a line, and no process (the user's or another's)
// is stopped. Run in a process namespace of its own, which is all such a signal could reach.
TEST(Sweeps, AsRootAChildThatKeepsACapabilitySignalsNothing) {
    if (geteuid() != 0) GTEST_SKIP() << "root's steps sweep a site user's processes only as root";
    ASSERT_NE(Prepared_Service_User(), nullptr);
    const std::string script =
        "setpriv --reuid=\"$2\" --regid=\"$2\" --clear-groups sleep 60 </dev/null >/dev/null 2>&1 & site=$!\n"
        "setpriv --reuid=nobody --regid=nogroup --clear-groups sleep 60 </dev/null >/dev/null 2>&1 & other=$!\n"
        "sleep 0.5\n"
        "setpriv --securebits +no_setuid_fixup \"$1/root-steps\" end-processes \"$2\" 1\n"
        "echo \"status $? site $(ps -o stat= -p $site) other $(ps -o stat= -p $other)\"\n"
        "kill -KILL $site $other\n";
    auto swept = Run_Command({"/usr/bin/timeout", "-s", "KILL", "20", "/usr/bin/unshare", "--pid", "--fork", "--mount-proc",
                              "/bin/bash", "-c", script, "bash", std::string(KIVO_SOURCE_DIR) + "/site/tools", Service_User},
                             "/");
    EXPECT_EQ(swept.Body, "status 1 site S other S\n") << swept.Errors;
    EXPECT_EQ(swept.Errors, "Stopped: the processes of the user " + std::string(Service_User) +
                                " were not signalled: root's step keeps a capability once it is that user (its secure bits "
                                "keep them); none was ended.\n");
}
