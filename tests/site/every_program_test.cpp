// Every program of the cgi-bin folder, asked through the web server with nothing, with hostile
// values, and with its database out of reach, answers something the server can pass on: a
// program that ends without a header block is a server error to it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "harness.h"
#include "web_server.h"

using namespace kivo_test;

namespace {

// The site's programs: the folder's executables reached as CGI programs.
std::vector<std::string> Programs() {
    std::vector<std::string> programs;
    for (const auto& entry : std::filesystem::directory_iterator(Cgi_Bin())) {
        std::string name = entry.path().filename().string();
        if (name.ends_with(".cgi") && entry.is_regular_file() && access(entry.path().c_str(), X_OK) == 0)
            programs.push_back(name);
    }
    return programs;
}

// Values that no page of the site sends: quotes, line ends, zero bytes, numbers out of range,
// paths that climb, and addresses of another site, under the names the programs read.
const std::string Hostile =
    "op=%FF%27&ut=1%0D%0AX:1&page=..%2F..%2Fetc%2Fpasswd&id=%3Cscript%3E&pass=%00&Op=DEL_USER&STEP=7&"
    "msg=99999999999999999999&to=a%0Ab%40c&e_mail=%27%40x&user_type=2&url=%2F%2Fevil.test&type=ptr&"
    "SESSION_ID=-1&DIGIT=999999999999&sid=1e300&vc=-0&CP=%27&VC=1e9&MYSQL_TASK=%3B&STORE_OP=%25&"
    "Username=%27&Password=%22&E_Mail=%5C&Code=x&TURING_NUMBER=1%20OR%201&TURING_NUMBER_SESSION_ID=%27";
const std::string Hostile_Headers =
    "Cookie: KIVO_USERNAME=x%27; KIVO_USER_PASSWORD=%00%FF; KIVO_BUSINESS_NAME=\\\r\n"
    "Referer: http://evil.test/kivo\r\nUser-Agent: '\"<>\r\n";

}  // namespace

TEST(Every_Program, AnswersWithoutAServerError) {
    Test_Database database;
    Web_Server site(database.Name);
    Web_Server unreachable("kivo_no_such_database");
    std::vector<std::string> programs = Programs();
    ASSERT_GT(programs.size(), 40u);
    struct Server {
        const char* what;
        const Web_Server& server;
    } servers[] = {{"database up", site}, {"database out of reach", unreachable}};
    for (const auto& s : servers)
        for (const auto& program : programs) {
            std::string path = "/cgi-bin/" + program;
            struct Ask {
                const char* what;
                Http_Response response;
            } asks[] = {
                {"an empty request", Http_Get(s.server.Port, path)},
                {"hostile values in the address", Http_Get(s.server.Port, path + "?" + Hostile, Hostile_Headers)},
                {"a hostile form", Http_Post(s.server.Port, path, Hostile, Hostile_Headers)},
            };
            for (const auto& ask : asks) {
                EXPECT_GT(ask.response.Status, 0) << program << ", " << ask.what << ", " << s.what;
                EXPECT_LT(ask.response.Status, 500) << program << ", " << ask.what << ", " << s.what;
            }
        }
}

// Every program, run as any CGI server runs it (the plain CGI environment, no web server to add
// anything), sends the safety headers itself, each once, with whatever answer it gives: a page, a
// redirect, a picture, a script, an error or the empty answer of a refusal.
TEST(Every_Program, SendsTheSafetyHeadersItself) {
    Test_Database database;
    Site_Folder site(database.Name);
    Site_Folder unreachable("kivo_no_such_database");
    const char* const safety_lines[] = {"X-Frame-Options: SAMEORIGIN", "Referrer-Policy: same-origin",
                                        "X-Content-Type-Options: nosniff"};
    struct Folder {
        const char* what;
        const Site_Folder& folder;
    } folders[] = {{"database up", site}, {"database out of reach", unreachable}};
    struct Ask {
        const char* what;
        Cgi_Request request;
    } asks[] = {
        {"an empty request", {}},
        {"hostile values in the address", {.Query = Hostile}},
        {"a hostile form", {.Method = "POST", .Body = Hostile}},
        {"a redirect of the site", {.Query = "op=0&ut=0&page=Home"}},
    };
    for (const auto& f : folders)
        for (const auto& program : Programs())
            for (const auto& ask : asks) {
                auto response = Run_Cgi(program, ask.request, f.folder.Path);
                // Each line of the header block, the first one too, between line ends.
                std::string block = "\n" + response.Headers;
                for (const char* line : safety_lines) {
                    std::size_t first = block.find("\n" + std::string(line) + "\n");
                    EXPECT_NE(first, std::string::npos) << program << ", " << ask.what << ", " << f.what << ": " << line;
                    if (first != std::string::npos) {
                        EXPECT_EQ(block.find("\n" + std::string(line) + "\n", first + 1), std::string::npos)
                            << program << ", " << ask.what << ", " << f.what << ": " << line << " twice";
                    }
                }
            }
}
