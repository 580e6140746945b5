// The escaper of values in script strings: whatever the value, the string it stands in stays one
// string, and the script element around it is never ended.
#include <gtest/gtest.h>

#include "harness.h"
#include "kivo/script_text.h"

namespace {

TEST(Js_String, Escapes_What_Would_End_The_String_Or_The_Script) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain text 123", "plain text 123"},
        {"it's", "it\\'s"},
        {"say \"hi\"", "say \\\"hi\\\""},
        {"back\\slash", "back\\\\slash"},
        {"line\nend\r", "line\\nend\\r"},
        {"</script><!--", "\\x3C/script\\x3E\\x3C!--"},
        {std::string("nul\0tab\t", 8), "nul\\x00tab\\x09"},
        {"\x7F\xE9", "\\x7F\xE9"},
        {"", ""},
    };
    for (const auto& [text, escaped] : cases) EXPECT_EQ(kivo::Js_String(text), escaped) << text;
}

// Each hostile text, escaped into a string of a real script, comes back unchanged when run.
TEST(Js_String, Round_Trips_Through_A_Script_Engine) {
    const std::string texts[] = {"it's \"quoted\"", "a\\b\\\\c", "x\ny\r\nz", "</script><script>alert(1)</script>",
                                 "'+alert(1)+'", "\\'; alert(1); //"};
    std::string script = "const values = [";
    for (const auto& text : texts) script += "'" + kivo::Js_String(text) + "',\"" + kivo::Js_String(text) + "\",";
    script += "]; for (const v of values) process.stdout.write(JSON.stringify(v) + '\\n');";
    std::string expected;
    for (const auto& text : texts) {
        std::string json = "\"";
        for (char c : text) {
            if (c == '"' || c == '\\') json += std::string("\\") + c;
            else if (c == '\n') json += "\\n";
            else if (c == '\r') json += "\\r";
            else json += c;
        }
        expected += json + "\"\n" + json + "\"\n";
    }
    auto run = kivo_test::Run_Command({"/usr/bin/node", "-e", script}, "/tmp");
    EXPECT_EQ(run.Raw, expected);
}

}  // namespace
