/*
 * Runs a browser test script under node and hands back its exit status and its report. Find_Node
 * searches the PATH folders in order and takes the first one holding an executable node. When PATH
 * is unset, it searches a fixed list of folders instead. Run_Browser_Script puts that path and the
 * script's path in the source folder before the caller's arguments.
 */
#include "browser.h"

#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <stdexcept>

#include "kivo/spawn.h"

namespace kivo_test {

namespace {

std::string Find_Node() {
    const char* path = std::getenv("PATH");
    std::istringstream folders(path ? path : "/usr/local/bin:/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        std::string candidate = folder + "/node";
        // Empty and relative PATH entries are skipped, so the current folder is never searched.
        if (!folder.empty() && folder[0] == '/' && access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    throw std::runtime_error("node is not installed: run ./kivoforge test once");
}

}  // namespace

Browser_Run Run_Browser_Script(const std::string& script, const std::vector<std::string>& arguments) {
    // The script imports its npm packages from the source folder's node_modules, beside it.
    std::vector<std::string> argv = {Find_Node(), std::string(KIVO_SOURCE_DIR) + "/tests/browser/" + script};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    kivo::Program_Run run = kivo::Run_Program(argv);
    return {run.Started ? run.Exit_Status : -1, run.Output};
}

}  // namespace kivo_test
