// The main of every test program: Google Test's, with a guard. A test that calls something
// ending the process (an error page, a redirect that refuses its address) would leave with the
// status that call chose, 0 among them, and be counted passed without any verdict: the guard
// fails a test whose process ends while it runs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

// The test running now, and the process it runs in: a child that a test forks ends as it likes.
const testing::TestInfo* Running = nullptr;
pid_t Running_In = 0;

void Fail_A_Test_Without_Verdict() {
    if (!Running || getpid() != Running_In) return;
    std::fflush(stdout);
    std::fprintf(stderr, "\n%s.%s ended its process before its verdict: it fails.\n", Running->test_suite_name(),
                 Running->name());
    std::fflush(stderr);
    _exit(1);
}

class Verdict_Guard : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo& test) override {
        Running = &test;
        Running_In = getpid();
    }
    void OnTestEnd(const testing::TestInfo&) override { Running = nullptr; }
};

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // A death test's own child is meant to end its process.
    if (GTEST_FLAG_GET(internal_run_death_test).empty()) {
        testing::UnitTest::GetInstance()->listeners().Append(new Verdict_Guard);
        std::atexit(Fail_A_Test_Without_Verdict);
        std::at_quick_exit(Fail_A_Test_Without_Verdict);
    }
    return RUN_ALL_TESTS();
}
