// The request reader as the programs use it: a built program started with a CGI environment.
#include <gtest/gtest.h>

#include <string>

#include "harness.h"

using kivo_test::Cgi_Request;
using kivo_test::Contains;
using kivo_test::Run_Cgi;
using kivo_test::Safety_Lines;

namespace {

// One row of the table-driven test: a label printed when the case fails, the CGI request handed to
// the echo program, and the exact text expected after the safety lines and the plain-text header.
struct Request_Case {
    const char* what;
    Cgi_Request request;
    std::string table;  // the echoed table: a line per name, values after tabs
};

// Runs the echo program with /tmp as its folder and joins headers and body with one newline, so a
// whole response can be compared as one string. A nonzero exit is reported, but the text is still
// returned, so the comparison shows what came back.
std::string Echo(const Cgi_Request& request) {
    auto response = Run_Cgi("kivo-request-echo.cgi", request, "/tmp");
    EXPECT_EQ(response.Exit_Status, 0);
    return response.Headers + "\n" + response.Body;
}

// Builds a query of count distinct names, each with the value v: for 3 the loop gives
// n0=v&n1=v&n2=v, and 0 gives an empty string.
std::string Many_Names(int count) {
    std::string query;
    for (int i = 0; i < count; ++i) query += (i ? "&n" : "n") + std::to_string(i) + "=v";
    return query;
}

}  // namespace

// Every table ends with the first(page)= line, which holds page's first value or nothing. Plus
// becomes a space, %2B a plus, and bytes decoded above ASCII are echoed as backslash-x escapes. A
// POST body is read only when its content type is form-urlencoded in any case or text/plain, and
// its length is a valid number; a POST ignores the query.
TEST(Request, VariablesAreCutDecodedAndFiled) {
    const Request_Case cases[] = {
        {"repeated and empty values", {.Query = "a=1&a=2&b="}, "a\t1\t2\nb\t\nfirst(page)=\n"},
        {"plus and percent", {.Query = "x=a+b%2Bc"}, "x\ta b+c\nfirst(page)=\n"},
        {"hex digits of either case", {.Query = "x=%4a%4A"}, "x\tJJ\nfirst(page)=\n"},
        {"further equal signs", {.Query = "x=1=2"}, "x\t1=2\nfirst(page)=\n"},
        {"encoded names join one entry", {.Query = "n%61me=1&name=2"}, "name\t1\t2\nfirst(page)=\n"},
        {"names are case-sensitive", {.Query = "Page=home"}, "Page\thome\nfirst(page)=\n"},
        {"first value of page", {.Query = "page=one&page=two"}, "page\tone\ttwo\nfirst(page)=one\n"},
        {"a decoded NUL ends the value", {.Query = "x=ab%00cd"}, "x\tab\nfirst(page)=\n"},
        {"latin1 bytes pass", {.Query = "x=%99%AE%FF"}, "x\t\\x99\\xAE\\xFF\nfirst(page)=\n"},
        {"a broken percent stays", {.Query = "x=100%&y=%4&z=%zz"}, "x\t100%\ny\t%4\nz\t%zz\nfirst(page)=\n"},
        {"empty segments are passed over", {.Query = "&&a=1&&=x&flag&"}, "a\t1\nflag\t\nfirst(page)=\n"},
        {"no query at all", {.Query = ""}, "first(page)=\n"},
        {"POST body read, query ignored",
         {.Method = "POST", .Query = "a=1", .Body = "b=2"}, "b\t2\nfirst(page)=\n"},
        {"POST content type in any case",
         {.Method = "POST", .Body = "b=2", .Content_Type = "Application/X-WWW-Form-Urlencoded"}, "b\t2\nfirst(page)=\n"},
        {"POST as plain text", {.Method = "POST", .Body = "t=1", .Content_Type = "text/plain"}, "t\t1\nfirst(page)=\n"},
        {"POST with a charset parameter is not read",
         {.Method = "POST", .Body = "b=2", .Content_Type = "application/x-www-form-urlencoded; charset=UTF-8"},
         "first(page)=\n"},
        {"POST multipart is not read",
         {.Method = "POST", .Body = "b=2", .Content_Type = "multipart/form-data; boundary=x"}, "first(page)=\n"},
        {"POST without a length", {.Method = "POST", .Body = "b=2", .Send_Content_Length = false}, "first(page)=\n"},
        {"POST reads only the given length",
         {.Method = "POST", .Body = "b=2&c=3", .Env = {{"CONTENT_LENGTH", "3"}}}, "b\t2\nfirst(page)=\n"},
        {"POST length beyond the body", {.Method = "POST", .Body = "b=2", .Env = {{"CONTENT_LENGTH", "900000"}}},
         "b\t2\nfirst(page)=\n"},
        {"POST length not a number", {.Method = "POST", .Body = "b=2", .Env = {{"CONTENT_LENGTH", "3x"}}},
         "first(page)=\n"},
        {"POST negative length", {.Method = "POST", .Body = "b=2", .Env = {{"CONTENT_LENGTH", "-5"}}}, "first(page)=\n"},
        {"GET body is never read", {.Method = "GET", .Query = "", .Body = "b=2", .Env = {{"CONTENT_LENGTH", "3"}}},
         "first(page)=\n"},
    };
    for (const auto& c : cases) {
        std::string output = Echo(c.request);
        // The whole output is compared, so an extra header or a line out of order fails the case,
        // and c.what names the failing row.
        EXPECT_EQ(output, Safety_Lines + "Content-Type: text/plain\n\n" + c.table) << c.what;
    }
}

// Any method other than GET or POST, including HEAD, PUT, lower-case post and an empty method,
// gets the HTML error page instead of the echo table.
TEST(Request, OnlyGetAndPostAreRequests) {
    for (const char* method : {"", "HEAD", "post", "PUT"}) {
        Cgi_Request request;
        request.Method = method;
        // For the empty method the environment entry is set to an empty string, so the case tests
        // a REQUEST_METHOD that is present but empty.
        if (!*method) request.Env["REQUEST_METHOD"] = "";
        auto response = Run_Cgi("kivo-request-echo.cgi", request, "/tmp");
        EXPECT_EQ(response.Header("Content-Type"), "text/html") << method;
        EXPECT_TRUE(Contains(response.Body, "<h3>Kivoforge&trade; Error</h3>")) << method;
        EXPECT_TRUE(Contains(response.Body, "<p> No REQUEST_METHOD passed from server! </p><br>")) << method;
        EXPECT_TRUE(Contains(response.Body, "<title> Kivoforge\x99 Error! </title>")) << method;
        EXPECT_TRUE(Contains(response.Body, "href=\"kivostyle.cgi\"")) << method;
        // The absence of first(page) shows that the program stopped before echoing anything.
        EXPECT_FALSE(Contains(response.Body, "first(page)")) << method;
    }
}

// Up to 1000 distinct names, and up to 1000 values under one name, are accepted; one more of
// either gets its own error message. A 200000-byte value is accepted.
TEST(Request, LimitsOfNamesAndValues) {
    struct Case {
        const char* what;
        std::string body;
        const char* error;  // nullptr: accepted
    } cases[] = {
        {"1000 names", Many_Names(1000), nullptr},
        {"1001 names", Many_Names(1001), "Your are trying to use more than max variables allowed!"},
        {"1000 values", [] { std::string b = "v=0"; for (int i = 1; i < 1000; ++i) b += "&v=" + std::to_string(i); return b; }(), nullptr},
        {"1001 values", [] { std::string b = "v=0"; for (int i = 1; i < 1001; ++i) b += "&v=" + std::to_string(i); return b; }(),
         "Your are trying to use more than max values allowed for a given variable!"},
        {"a long value", "big=" + std::string(200000, 'x'), nullptr},
    };
    for (const auto& c : cases) {
        // Each body is sent as a POST with the default content type and a length, the kind of
        // request the table above shows is read.
        Cgi_Request request{.Method = "POST", .Body = c.body};
        auto response = Run_Cgi("kivo-request-echo.cgi", request, "/tmp");
        // A case with an error checks only the message paragraph. A case without one checks the
        // plain-text header and the first(page) line.
        if (c.error) {
            EXPECT_TRUE(Contains(response.Body, std::string("<p> ") + c.error + " </p><br>")) << c.what;
        } else {
            EXPECT_EQ(response.Header("Content-Type"), "text/plain") << c.what;
            EXPECT_TRUE(Contains(response.Body, "first(page)=")) << c.what;
        }
    }
}

// A body past 8 MB is refused by its length before a byte of it is read.
TEST(Request, ABodyOverTheLimitIsRefused) {
    // The body is three bytes in every case, so a refusal can only come from CONTENT_LENGTH: 8 <<
    // 20 is 8388608 and is read, while 8388609 and the eleven-digit length are refused.
    struct Case {
        std::string Length;
        bool Refused;
    } cases[] = {{std::to_string(8 << 20), false}, {std::to_string((8 << 20) + 1), true}, {"99999999999", true}};
    for (const auto& c : cases) {
        Cgi_Request request{.Method = "POST", .Body = "b=2", .Env = {{"CONTENT_LENGTH", c.Length}}};
        auto response = Run_Cgi("kivo-request-echo.cgi", request, "/tmp");
        // Exactly one of the two must show: the refusal message, or the echoed b line from a body
        // that was read.
        EXPECT_EQ(Contains(response.Body, "<p> The request is larger than the site accepts. </p><br>"), c.Refused)
            << c.Length;
        EXPECT_EQ(Contains(response.Body, "b\t2"), !c.Refused) << c.Length;
    }
}

// The error page puts title and message into the HTML as decoded: %3Cb%3E arrives as a real <b>
// tag. The test also checks the spaces ahead of each line exactly, and that the page ends with
// </html> and a newline.
TEST(Request, ErrorPageWritesTitleAndMessageAsHtml) {
    auto response = Run_Cgi("kivo-db-probe.cgi", {.Query = "show=error&title=T%3Cb%3E1%3C/b%3E&message=M%3Ci%3E2%3C/i%3E"}, "/tmp");
    EXPECT_EQ(response.Exit_Status, 0);
    EXPECT_TRUE(Contains(response.Body, std::string(32, ' ') + "<h3>T<b>1</b></h3>\n"));
    EXPECT_TRUE(Contains(response.Body, std::string(34, ' ') + "<p> M<i>2</i> </p><br>\n"));
    EXPECT_EQ(response.Body.substr(response.Body.size() - 8), "</html>\n");
}
