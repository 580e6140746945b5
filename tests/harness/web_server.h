// The site served by the real lighttpd configuration, for tests of what only a web server shows.
#pragma once
#include <map>
#include <string>

namespace kivo_test {

struct Http_Response {
    int Status = 0;
    std::map<std::string, std::string> Headers;  // names in lower case
    std::map<std::string, int> Header_Lines;     // how many lines each name had, in lower case
    std::string Body;
};

// A site folder (cgi-bin with the built programs and a configuration file for the database,
// the pages, a copy of the page files, the operator's guide, an empty PHP folder) served on a
// free port of 127.0.0.1. A sanitizer's report in the programs' error output fails the test that
// served them.
struct Web_Server {
    std::string Root;
    int Port = 0;
    // A foreign site (an advertiser's, say) serves its pages without the site's own response
    // headers, so that the site may frame them as the web's sites allow.
    enum class Kind { Site, Foreign };
    explicit Web_Server(const std::string& database, Kind kind = Kind::Site);
    ~Web_Server();
    Web_Server(const Web_Server&) = delete;
    Web_Server& operator=(const Web_Server&) = delete;
    std::string Url(const std::string& path) const;
    std::string Cgi_Bin() const { return Root + "/cgi-bin"; }
    // What the programs wrote to their error output.
    std::string Programs_Log() const { return Root + "/run/programs-error.log"; }

private:
    int Pid = -1;
};

// One HTTP/1.0 request to 127.0.0.1; extra header lines may be given whole.
Http_Response Http_Get(int port, const std::string& path, const std::string& extra_headers = "");
Http_Response Http_Post(int port, const std::string& path, const std::string& body,
                        const std::string& extra_headers = "");

}  // namespace kivo_test
