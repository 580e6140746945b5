// The template scanner and the page output in the process: markers split at awkward places,
// unknown markers, the marker dispatch and its arguments, and marker values in PHP scripts.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "harness.h"
#include "kivo/public/markers.h"
#include "kivo/public/page_output.h"
#include "kivo/public/template_scanner.h"

using namespace kivo;
using kivo_test::Contains;

namespace {

// A marker that writes its text in brackets, and one that takes arguments and refuses "bad".
bool Echo_Text(const Marker_Call& call, Html& value) {
    // Echo_Text wraps the marker's whole text, escaped, in brackets. The cases expect
    // "<!--^echo^-->" to match the entry "ECHO" yet give "[echo]", so the name is matched without
    // regard to case while the text is passed on as read.
    value = "[" + Escaped(call.Text) + "]";
    return true;
}

bool Echo_Arguments(const Marker_Call& call, Html& value) {
    Marker_Arguments args;
    // The cases expect Argument_List to fill all three slots and to return false when a separator
    // is missing: "(a,b^-->" gives "{a|b|?}" with the third slot empty. In "(a,b,c,d)" the surplus
    // "c,d" stays in the last slot.
    bool complete = Argument_List(call.Arguments, 3, args);
    // Returning false refuses the marker, and the scanner then writes the marker's own characters
    // unchanged, as the "a refused argument leaves the marker" case expects.
    if (args[0] == "bad") return false;
    value = "{" + Escaped(args[0]) + "|" + Escaped(args[1]) + "|" + Escaped(args[2]) + (complete ? Html("}") : Html("?}"));
    return true;
}

bool Echo_One(const Marker_Call& call, Html& value) {
    // The cases expect One_Argument to take everything after the opening parenthesis except the
    // final character. So "f(a,b), c)" gives "f(a,b), c", "abc]" gives "abc", and a bare "(" gives
    // "".
    value = "<" + Escaped(One_Argument(call.Arguments)) + ">";
    return true;
}

// The second field is true only for the two entries whose cases pass arguments in parentheses. The
// "LINE\nBREAK" entry lets the "text over two lines" case match a name that spans a line end.
const Marker_Entry Test_Markers[] = {
    {"ECHO", false, Echo_Text},
    {"LINE\nBREAK", false, Echo_Text},
    {"ARGS", true, Echo_Arguments},
    {"ONE", true, Echo_One},
};
const Marker_Family Test_Families[] = {Marker_Family(Test_Markers)};

// Copy_Page calls this for each marker it finds; the bool that comes back decides between the
// expansion and the marker's original characters.
bool Test_Expand(const std::string& text) { return Expand_Marker_With(Test_Families, text); }

// The page text through the scanner into a page output of the kind; returns what was written.
std::string Scan(const std::string& page_text, Page_Kind kind = Page_Kind::HTML) {
    // The const_cast is needed only because fmemopen takes a non-const buffer; the "rb" mode means
    // the string is never written through it.
    std::FILE* page = fmemopen(const_cast<char*>(page_text.data()), page_text.size(), "rb");
    // An empty page gets a fresh temporary file as its input, which reads as empty just the same.
    if (page_text.empty()) page = std::tmpfile();
    std::FILE* out = std::tmpfile();
    // The page output must be pointed at out, with the page kind, before Copy_Page writes
    // anything.
    Page_Output_Open(out, kind);
    Copy_Page(page, Test_Expand);
    std::fclose(page);
    std::string written = kivo_test::Read_Stream(out);
    std::fclose(out);
    // Output goes back to stdout as HTML, so nothing written after this call lands in the stream
    // closed just above.
    Page_Output_Open(stdout, Page_Kind::HTML);
    return written;
}

}  // namespace

TEST(Template_Scanner, KeepsEveryCharacterThatIsNoCompleteMarker) {
    // 255 characters between the carets still form a marker text that simply matches no name. One
    // more character makes the scanner give up on that opening and look for the next one, as the
    // last cases show.
    const std::string long_text(255, 'x');
    struct Case {
        const char* what;
        std::string page;
        std::string out;
    } cases[] = {
        {"plain text", "abc\n", "abc\n"},
        {"empty page", "", ""},
        {"a marker", "a<!--^ECHO^-->b", "a[ECHO]b"},
        {"name in small letters", "<!--^echo^-->", "[echo]"},
        {"marker at the very end", "x<!--^ECHO^-->", "x[ECHO]"},
        {"marker at the very start", "<!--^ECHO^-->x", "[ECHO]x"},
        {"two in a row", "<!--^ECHO^--><!--^ECHO^-->", "[ECHO][ECHO]"},
        {"html comment", "<!-- note -->", "<!-- note -->"},
        {"lone angle", "1 < 2", "1 < 2"},
        {"two angles before a marker", "<<!--^ECHO^-->", "<[ECHO]"},
        {"angle inside the opening", "<!-<!--^ECHO^-->", "<!-[ECHO]"},
        {"last character an angle", "abc<", "abc<"},
        {"opening cut by the end", "abc<!--", "abc<!--"},
        {"opening complete, then the end", "abc<!--^", "abc<!--^"},
        {"text cut by the end", "<!--^ECHO", "<!--^ECHO"},
        {"caret at the end", "<!--^ECHO^", "<!--^ECHO^"},
        {"one dash short", "<!--^ECHO^->x", "<!--^ECHO^->x"},
        {"one dash short at the end", "<!--^ECHO^->", "<!--^ECHO^->"},
        {"unknown name", "a<!--^NOPE^-->b", "a<!--^NOPE^-->b"},
        {"blank after the name", "<!--^ECHO ^-->", "<!--^ECHO ^-->"},
        {"empty text", "<!--^^-->", "<!--^^-->"},
        {"caret inside an argument", "<!--^ARGS(a^b,c)^-->", "<!--^ARGS(a^b,c)^-->"},
        {"text over two lines", "<!--^line\nbreak^-->", "[line\nbreak]"},
        {"255 characters is no known name", "<!--^" + long_text + "^-->", "<!--^" + long_text + "^-->"},
        {"256 characters: no marker", "<!--^" + long_text + "y^-->z", "<!--^" + long_text + "y^-->z"},
        {"after a refused text the scan goes on", "<!--^" + long_text + "y<!--^ECHO^-->",
         "<!--^" + long_text + "y[ECHO]"},
        {"the three after the caret are written as read", "<!--^ECHO^<!--^ECHO^-->", "<!--^ECHO^<!--^ECHO^-->"},
        {"bytes of any value", std::string("\x99\0<\xff", 4), std::string("\x99\0<\xff", 4)},
    };
    // Each case runs as an HTML page, and its label names the case on a failure.
    for (const auto& c : cases) EXPECT_EQ(Scan(c.page), c.out) << c.what;
}

TEST(Template_Scanner, MarkerNamesAndArguments) {
    struct Case {
        const char* what;
        std::string page;
        std::string out;
    } cases[] = {
        {"arguments keep their case", "<!--^args(Name,b,C)^-->", "{Name|b|C}"},
        {"text after the closing parenthesis is ignored", "<!--^ARGS(a,b,c)tail^-->", "{a|b|c}"},
        {"empty arguments", "<!--^ARGS(,,)^-->", "{||}"},
        {"commas in the last argument", "<!--^ARGS(a,b,c,d)^-->", "{a|b|c,d}"},
        {"missing separators", "<!--^ARGS(a,b^-->", "{a|b|?}"},
        {"a refused argument leaves the marker", "<!--^ARGS(bad,b,c)^-->", "<!--^ARGS(bad,b,c)^-->"},
        {"no parenthesis: unknown", "<!--^ARGS^-->", "<!--^ARGS^-->"},
        {"blank before the parenthesis: unknown", "<!--^ARGS (a,b,c)^-->", "<!--^ARGS (a,b,c)^-->"},
        {"one argument keeps commas and parentheses", "<!--^ONE(f(a,b), c)^-->", "<f(a,b), c>"},
        {"one argument drops its last character", "<!--^ONE(abc]^-->", "<abc>"},
        {"one argument, nothing after the parenthesis", "<!--^ONE(^-->", "<>"},
    };
    // Same loop as above: every case through Scan as HTML, labelled on failure.
    for (const auto& c : cases) EXPECT_EQ(Scan(c.page), c.out) << c.what;
}

namespace {

// A value that would run as PHP, end a string or comment, or read a variable if pasted as it is.
const std::string Hostile = "A<?php echo strrev('NAR'); ?>'\"$x{$y}\\\n?>\nEOT;\n<?= strrev('NAR') ?>*/ `ls`\\";

// Hostile_Marker ignores its call and returns the same raw markup whatever the marker's text.
bool Hostile_Marker(const Marker_Call&, Html& value) {
    // Markup that PHP would run if pasted: what is under test is the writer, not a marker's escaping.
    value = Raw_Markup(Hostile);
    return true;
}

const Marker_Entry Hostile_Markers[] = {{"V", false, Hostile_Marker}};
const Marker_Family Hostile_Families[] = {Marker_Family(Hostile_Markers)};

bool Hostile_Expand(const std::string& text) { return Expand_Marker_With(Hostile_Families, text); }

// Run_Php scans the page as a PHP script into a file named by the process id, runs php-cgi on it
// and returns what PHP printed.
std::string Run_Php(const std::string& page_text, bool short_tags = false) {
    std::FILE* page = fmemopen(const_cast<char*>(page_text.data()), page_text.size(), "rb");
    std::string path = std::filesystem::temp_directory_path() / ("kivo-php-" + std::to_string(getpid()) + ".php");
    std::FILE* out = std::fopen(path.c_str(), "wb");
    // With the PHP kind, the writer is responsible for keeping Hostile inert in every PHP context
    // the cases place it in.
    Page_Output_Open(out, Page_Kind::PHP);
    Copy_Page(page, Hostile_Expand);
    std::fclose(page);
    std::fclose(out);
    // Output is restored to stdout as HTML, for the same reason as in Scan.
    Page_Output_Open(stdout, Page_Kind::HTML);
    // "-q" keeps php-cgi's headers out of the body. short_open_tag is set per case, so "<?" opens
    // code only in the short-tag case.
    auto run = kivo_test::Run_Command(
        {"/usr/bin/php-cgi", "-q", "-d", short_tags ? "short_open_tag=1" : "short_open_tag=0", path}, "/tmp");
    std::filesystem::remove(path);
    return run.Body;
}

}  // namespace

TEST(Template_Scanner, ValuesInPhpScriptsShowAsTheyAreAndNeverRun) {
    struct Case {
        const char* what;
        std::string page;
        std::string out;  // what PHP prints; "" where only "nothing ran" matters
        bool short_tags = false;
    } cases[] = {
        {"page text", "<p><!--^V^--></p>\n", "<p>" + Hostile + "</p>\n"},
        {"page text before a line end", "<!--^V^-->\nz", Hostile + "\nz"},
        {"after an angle of the page", "<<!--^V^-->", "<" + Hostile},
        {"single-quoted string", "<?php echo 'a<!--^V^-->b'; ?>", "a" + Hostile + "b"},
        {"single-quoted after a backslash", "<?php echo 'a\\<!--^V^-->b'; ?>", "a\\" + Hostile + "b"},
        {"double-quoted string", "<?php $x=1; echo \"a<!--^V^-->b\"; ?>", "a" + Hostile + "b"},
        {"heredoc", "<?php echo <<<EOT\na<!--^V^-->b\nEOT;\n?>", "a" + Hostile + "b"},
        {"heredoc at a line start", "<?php echo <<<EOT\n<!--^V^-->\nEOT;\n?>", Hostile},
        {"code", "<?php $v = <!--^V^-->; echo $v; ?>", Hostile},
        {"line comment", "<?php // <!--^V^-->\necho 'ok'; ?>", "ok"},
        {"hash comment", "<?php # <!--^V^-->\necho 'ok'; ?>", "ok"},
        {"block comment", "<?php /* <!--^V^--> */ echo 'ok'; ?>", "ok"},
        {"nowdoc", "<?php echo <<<'EOT'\n<!--^V^-->\nEOT;\n?>", ""},
        {"after the page's code", "<?php echo 'x'; ?><!--^V^-->", "x" + Hostile},
        {"short tag", "<? echo 'a<!--^V^-->b'; ?>", "a" + Hostile + "b", true},
    };
    // strrev('NAR') prints "RAN", so that word in the output means some part of Hostile ran as
    // PHP. A parse error would mean the value broke the string, comment or heredoc around it.
    for (const auto& c : cases) {
        std::string shown = Run_Php(c.page, c.short_tags);
        EXPECT_FALSE(Contains(shown, "RAN")) << c.what << ": " << shown;
        EXPECT_FALSE(Contains(shown, "Parse error")) << c.what << ": " << shown;
        // Only the nowdoc case leaves out empty, so for it only the two checks above apply.
        if (!c.out.empty()) {
            EXPECT_EQ(shown, c.out) << c.what;
        }
    }
}

// For a PHP page, the page's own tags, comments and unknown markers come through byte for byte,
// while a known marker still expands.
TEST(Template_Scanner, PageTextOfPhpScriptsIsCopiedUnchanged) {
    const std::string page = "<?php echo 'a'; // c ?>\n<b><!--^NOPE^--></b><?= 1 ?>";
    EXPECT_EQ(Scan(page, Page_Kind::PHP), page);
    EXPECT_EQ(Scan("x<!--^ECHO^-->", Page_Kind::PHP), "x[ECHO]");
}
