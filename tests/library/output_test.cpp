/*
 * Tests the writers of header lines, header blocks and page frames by comparing the exact bytes
 * they put on standard output. Procedures that return are run with gtest's stdout capture.
 * Procedures that end the process, such as the error page and a redirect to an address containing
 * a line end, run in a forked child whose stdout is a pipe, so the test can read both the output
 * and the exit status. Reset_Output is called around every case that writes headers, because once
 * a header block is out the library refuses any further header line. Inputs are handed to the
 * writers through static locals, because a lambda must capture nothing to convert to the plain
 * function pointer these helpers take.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <vector>

#include "harness.h"
#include "kivo/config_file.h"
#include "kivo/output.h"
#include "kivo/request.h"

using namespace kivo;
using kivo_test::Safety_Lines;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {
// std::getline drops each newline, and a last line without one is still kept; empty text gives no
// lines.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    std::string line;
    while (std::getline(stream, line)) lines.push_back(line);
    return lines;
}

// The flush pushes bytes still held in stdout's buffer into the capture before it is read; without
// it, the tail of the output could be missing.
std::string Captured(void (*write)()) {
    CaptureStdout();
    write();
    std::fflush(stdout);
    return GetCapturedStdout();
}

// The output and exit status of a procedure that ends the process, run in a child of its own.
struct Ended {
    // Status stays -1 when the pipe could not be made or the child did not exit normally.
    std::string Output;
    int Status = -1;
};
Ended Run_Ending(void (*write)()) {
    // Flushed before the fork, so the child does not inherit pending bytes and write them a second
    // time.
    std::fflush(stdout);
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) return {};
    pid_t child = fork();
    if (child == 0) {
        close(pipe_ends[0]);
        // The pipe's write end becomes descriptor 1, so everything the procedure prints reaches
        // the parent.
        dup2(pipe_ends[1], 1);
        Library_Init();
        write();
        // Exit status 99 marks a procedure that returned instead of ending the process; _exit also
        // skips the exit handlers inherited from the test process.
        _exit(99);  // the procedure should have ended the process itself
    }
    // The parent must close its own copy of the write end, or read would never see end-of-file
    // after the child exits.
    close(pipe_ends[1]);
    Ended ended;
    char buffer[4096];
    ssize_t got;
    while ((got = read(pipe_ends[0], buffer, sizeof buffer)) > 0) ended.Output.append(buffer, got);
    close(pipe_ends[0]);
    int status = 0;
    // Waiting only after the pipe is drained avoids a child that blocks on a full pipe while the
    // parent waits for it.
    waitpid(child, &status, 0);
    ended.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return ended;
}

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    // The search resumes one byte past each match, so overlapping matches count: "aa" occurs twice
    // in "aaa".
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}
}  // namespace

TEST(Output, LinesAreIndentedTwoBlanksALevel) {
    std::string out = Captured([] {
        Write_Line("top", 0);
        Write_Line("deep", 15);
        Write_Text("no end", 1);
    });
    // A level adds two blanks, so level 15 is 30 blanks; Write_Text adds no line end.
    EXPECT_EQ(out, "top\n" + std::string(30, ' ') + "deep\n  no end");
}

TEST(Output, HeaderBlocks) {
    Reset_Output();
    // Every block begins with Safety_Lines and ends with the blank line that closes the headers.
    EXPECT_EQ(Captured([] { Content_Type("text/html"); }), Safety_Lines + "Content-Type: text/html\n\n");
    Reset_Output();
    EXPECT_EQ(Captured([] { Redirect("kivo00.cgi?STEP=1"); }), Safety_Lines + "Location: kivo00.cgi?STEP=1\n\n");
    Reset_Output();
}

// No value can end its header line and start another header or the body.
TEST(Output, HeaderLinesRefuseControlBytes) {
    struct Case {
        std::string Value;
        bool Written;
    } cases[] = {
        {"a=b; path=/; HttpOnly", true},
        {"KIVO_USERNAME=O%27Hara; expires=Thu, 01 Jan 1970 00:00:00 GMT", true},
        {"caf\xE9=1", true},
        {"a=b\r\nLocation: http://evil/", false},
        {"a=b\nX: y", false},
        {"a=b\rX: y", false},
        {std::string("a=b\0c", 5), false},
        {"a=\tb", false},
        {"a=\x1b", false},
        {"a=\x7f", false},
    };
    for (const auto& c : cases) {
        Reset_Output();
        static bool written;
        static const std::string* value;
        value = &c.Value;
        std::string out = Captured([] { written = Set_Cookie(*value); });
        EXPECT_EQ(written, c.Written) << c.Value;
        // A refused cookie writes nothing at all, not even a partial line.
        EXPECT_EQ(out, c.Written ? "Set-Cookie: " + c.Value + "\n" : "") << c.Value;
    }
    Reset_Output();
    // Names are refused when they contain a line end or a colon, or when they are empty.
    EXPECT_FALSE(Header_Line("X-Bad\r\nSet-Cookie", "a=b"));
    EXPECT_FALSE(Header_Line("X-Bad:", "a"));
    EXPECT_FALSE(Header_Line("", "a"));
}

// An address with a line end is refused with the error page, which ends the process; another
// control byte sends the browser to the site instead.
TEST(Output, UnsafeRedirectGoesToTheSiteAndUnsafeTypeIsPlainText) {
    // CR with LF, LF alone and CR alone each make Redirect end the process with the error page and
    // exit status 0, so no Location or injected Set-Cookie line appears.
    for (const char* address : {"http://site/\r\nSet-Cookie: a=b", "x\ny", "x\ry"}) {
        static const char* wanted;
        wanted = address;
        Ended ended = Run_Ending([] { Redirect(wanted); });
        EXPECT_EQ(ended.Status, 0) << address;
        EXPECT_TRUE(ended.Output.starts_with(Safety_Lines + "Content-Type: text/html\n\n")) << address;
        EXPECT_NE(ended.Output.find("The address to go on to is not valid."), std::string::npos) << address;
        EXPECT_EQ(ended.Output.find("Location"), std::string::npos) << address;
        EXPECT_EQ(ended.Output.find("Set-Cookie"), std::string::npos) << address;
    }
    // Any other control byte returns normally, with the browser sent to "/".
    for (const char* address : {"x\ty", "x\x01", "x\x7f"}) {
        static const char* wanted;
        wanted = address;
        Reset_Output();
        EXPECT_EQ(Captured([] { Redirect(wanted); }), Safety_Lines + "Location: /\n\n") << address;
    }
    Reset_Output();
    // A content type carrying a line end falls back to text/plain.
    EXPECT_EQ(Captured([] { Content_Type("text/html\r\nSet-Cookie: a=b"); }), Safety_Lines + "Content-Type: text/plain\n\n");
    Reset_Output();
}

// Once a block is out, no header line follows it: it would land in the body.
TEST(Output, NoHeaderLineAfterTheBlock) {
    Reset_Output();
    std::string out = Captured([] {
        EXPECT_TRUE(Set_Cookie("a=1"));
        Content_Type("text/html");
        EXPECT_TRUE(Headers_Out());
        EXPECT_FALSE(Set_Cookie("b=2"));
        EXPECT_FALSE(Header_Line("X-Frame-Options", "DENY"));
    });
    // The cookie written before the block comes out ahead of Safety_Lines; nothing from the
    // refused calls follows the blank line.
    EXPECT_EQ(out, "Set-Cookie: a=1\n" + Safety_Lines + "Content-Type: text/html\n\n");
    Reset_Output();
}

TEST(Output, AdminFrameOpensAndClosesEveryLevel) {
    // The stylesheet link is this URL followed by "/styles/kivo.css".
    Config_Pages_Url = "http://site/pages";
    std::vector<std::string> lines = Lines(Captured([] {
        Page_Header("Kivoforge Admin");
        Write_Line("body", 15);
        Page_Footer();
    }));
    // At least 30 lines are required, so the fixed indexes below stay in range.
    ASSERT_GE(lines.size(), 30u);
    EXPECT_EQ(lines[0], "<!-- Page Generated by Kivoforge\x99 -->");
    EXPECT_EQ(lines[4], "    <title>Kivoforge Admin</title>");
    EXPECT_EQ(lines[5], "    <link rel=\"stylesheet\" type=\"text/css\" href=\"http://site/pages/styles/kivo.css\">");
    EXPECT_EQ(lines.back(), "</html>");
    // The body line sits at level 15, between the frame's "<br>" lines.
    auto body = std::find(lines.begin(), lines.end(), std::string(30, ' ') + "body");
    ASSERT_NE(body, lines.end());
    EXPECT_EQ(*(body - 1), std::string(30, ' ') + "<br>");
    EXPECT_EQ(*(body + 1), std::string(30, ' ') + "<br>");
    // Every table, row and cell opened is closed again.
    int depth = 0;
    for (const auto& line : lines) {
        // A tag kind counts at most once per line; "<table" and "<td" have no closing bracket so
        // that tags with attributes match too.
        for (const char* tag : {"<table", "<tr>", "<td"}) depth += line.find(tag) != std::string::npos;
        for (const char* tag : {"</table>", "</tr>", "</td>"}) depth -= line.find(tag) != std::string::npos;
    }
    EXPECT_EQ(depth, 0);
}

TEST(Output, LongTitleLineIsCutAt255Bytes) {
    std::vector<std::string> lines = Lines(Captured([] { Page_Header(Escaped(std::string(300, 'T'))); }));
    // The 255 bytes are counted from "<title>", without the indent: 7 + 248 = 255, so the closing
    // tag is cut off.
    EXPECT_EQ(lines[4], "    <title>" + std::string(248, 'T'));
}

TEST(Output, ErrorPageShowsTitleAndMessageAndEnds) {
    Ended ended = Run_Ending([] { Error_Page("Bad <b>thing</b>", "It <i>failed</i>."); });
    EXPECT_EQ(ended.Status, 0);
    // rfind at position 0 checks that the output starts with the block; the title and message are
    // written unescaped, so their tags stay as markup.
    EXPECT_EQ(ended.Output.rfind(Safety_Lines + "Content-Type: text/html\n\n", 0), 0u) << ended.Output;
    EXPECT_TRUE(ended.Output.find("<title> Kivoforge\x99 Error! </title>") != std::string::npos);
    EXPECT_TRUE(ended.Output.find("<h3>Bad <b>thing</b></h3>") != std::string::npos);
    EXPECT_TRUE(ended.Output.find("<p> It <i>failed</i>. </p><br>") != std::string::npos);
    EXPECT_EQ(ended.Output.substr(ended.Output.size() - 8), "</html>\n");
}

// After the page has begun, the error's message goes into its body: one header block only.
TEST(Output, ErrorPageAfterTheHeadersWritesOnlyTheMessage) {
    Ended ended = Run_Ending([] {
        Content_Type("text/html");
        Write_Line("<p>begun</p>", 15);
        Error_Page("Stored?", "The file could not be written.");
    });
    EXPECT_EQ(ended.Status, 0);
    // The page already begun keeps its single header block: no second Content-Type line and no new
    // html frame, and the message comes after the body line.
    EXPECT_EQ(Count(ended.Output, "Content-Type:"), 1u) << ended.Output;
    EXPECT_EQ(Count(ended.Output, "<html>"), 0u) << ended.Output;
    EXPECT_TRUE(ended.Output.find("<p>begun</p>") < ended.Output.find("<h3>Stored?</h3>")) << ended.Output;
    EXPECT_TRUE(ended.Output.find("The file could not be written.") != std::string::npos);
}
