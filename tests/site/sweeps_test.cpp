// The sweeps of a site user's processes, as "./kivoforge serve" started as root makes them at its
// start and its stop: every process of that user ends, whatever it does, and nobody else's.
#include <gtest/gtest.h>

#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "served_site.h"

using namespace kivo_test;

// Programs of the site's user that fork away (each process forks, then ends at once) outside the
// site's session, one of them letting a TERM pass: the stop ends them, whatever they do, and
// root's line says how many ended.
TEST(Sweeps, AsRootAProcessOfTheSiteUserThatForksAwayIsGoneWhenTheStopReturns) {
    if (geteuid() != 0) GTEST_SKIP() << "serve ends its site user's processes only when started as root";
    Served_Site served(Open_Terminal());
    const passwd* user = getpwnam(served.User.c_str());
    ASSERT_NE(user, nullptr);
    const uid_t service = user->pw_uid;
    const std::string forker = "import os, signal, sys\n"
                               "if sys.argv[1].endswith('past-term'):\n"
                               "    signal.signal(signal.SIGTERM, signal.SIG_IGN)\n"
                               "while True:\n"
                               "    if os.fork():\n"
                               "        os._exit(0)\n";
    const std::string marker = served.Run + "/forks-away";
    for (const std::string& name : {marker + "-at-term", marker + "-past-term"}) {
        auto started = Run_As(served.User, "/usr/bin/python3 -c \"$1\" \"$2\" </dev/null >/dev/null 2>&1 &", {forker, name});
        ASSERT_EQ(started.Exit_Status, 0) << started.Errors;
        bool seen = false;
        for (int i = 0; i < 100 && !(seen = !Processes_Naming(name).empty()); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_TRUE(seen) << name << " did not start";
    }

    served.Stop_Serving();
    EXPECT_EQ(Processes_Of(service), std::vector<pid_t>{});
    EXPECT_EQ(Processes_Naming(marker), std::vector<pid_t>{});
    const std::string log = Read_File(served.Log);
    std::smatch said;
    ASSERT_TRUE(std::regex_search(log, said, std::regex("\nEnded ([0-9]+) process\\(es\\) of the site user " + served.User +
                                                        " that outlived the site's stop\\.\n")))
        << log;
    EXPECT_GE(std::stoi(said[1].str()), 2) << log;
    EXPECT_FALSE(Contains(log, "Could not end")) << log;
}

