// The image-code widget of the real sign-up page in a browser, served by lighttpd from the build:
// the pictures that the browser loads are those of the stored code's digits, in order.
#include <gtest/gtest.h>

#include <regex>

#include "browser.h"
#include "harness.h"
#include "kivo/public/digit_archive.h"
#include "web_server.h"

using namespace kivo_test;

TEST(Image_Code_Browser, DigitsOfTheStoredCodeLoadOneByOneWithoutScriptErrors) {
    Test_Database db;
    Web_Server site(db.Name);
    auto run = Run_Browser_Script("image_code.mjs", {site.Url("")});
    ASSERT_EQ(run.Exit_Status, 0) << run.Output;
    std::smatch match;
    ASSERT_TRUE(std::regex_search(run.Output, match, std::regex("session (\\d+) sizes ([0-9,]+)"))) << run.Output;
    std::string code = db.Value("SELECT Code FROM KIVO_Turing_Number_Sessions WHERE ID=" + match[1].str());
    ASSERT_EQ(code.size(), 5u);

    // Each picture's size is that of its digit in one of the six drawings.
    std::string sizes = match[2].str() + ",";
    for (std::size_t position = 0, start = 0; position < code.size(); ++position) {
        std::size_t end = sizes.find(',', start);
        ASSERT_NE(end, std::string::npos) << run.Output;
        std::uint32_t size = static_cast<std::uint32_t>(std::stoul(sizes.substr(start, end - start)));
        start = end + 1;
        int digit = code[position] - '0';
        bool found = false;
        for (int style = 0; style < 6; ++style) found = found || kivo::Digit_Archive_Table[style * 10 + digit].Size == size;
        EXPECT_TRUE(found) << "digit " << position + 1 << " of " << code << " came as " << size << " bytes";
    }
}
