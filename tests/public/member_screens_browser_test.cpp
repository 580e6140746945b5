// Screenshots of the home page and the member area in headless Chromium, kept in the build
// folder for a look: the pages must render with their texts and stylesheet, never blank.
#include <gtest/gtest.h>

#include <filesystem>

#include "browser.h"
#include "harness.h"
#include "member_data.h"
#include "web_server.h"

using namespace kivo_test;

TEST(Member_Screens, HomePageAndMemberAreaInABrowser) {
    Test_Database database;
    Add_Member_Data(database);
    Web_Server site(database.Name);
    std::string folder = Build_Dir() + "/screenshots";
    std::filesystem::create_directories(folder);
    auto run = Run_Browser_Script("member_screens.mjs",
                                  {site.Url(""), folder, "Alice", kivo::Scramble("pw1", 0, 1)});
    EXPECT_EQ(run.Exit_Status, 0) << run.Output;
    EXPECT_TRUE(Contains(run.Output, "\nPASS\n")) << run.Output;
    for (const char* picture : {"home.png", "member-area.png", "member-earnings.png"})
        EXPECT_GT(std::filesystem::file_size(folder + "/" + picture), 10000u) << picture;
}
