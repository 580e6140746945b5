// Browser tests: a script of tests/browser drives headless Chromium through playwright-core
// against a served site; the test checks its exit status and its report.
#pragma once
#include <string>
#include <vector>

namespace kivo_test {

struct Browser_Run {
    int Exit_Status = -1;
    std::string Output;  // the script's report: standard output and standard error together
};

// Runs "node tests/browser/<script> <arguments...>" of the source folder. Scripts take the
// site's base address first (Web_Server::Url("")) and exit with 0 only when their road passed.
Browser_Run Run_Browser_Script(const std::string& script, const std::vector<std::string>& arguments);

}  // namespace kivo_test
