/*
 * Drives a browser script against a served copy of the site, then checks what the script changed
 * on disk and in the database. The test first writes three page files into the served templates
 * folder, registers them, and points the PHP temp address at the served site. After the script
 * passes, the site name must hold the typed text with its quotes and markup, the default messages
 * must be unchanged, and one page must be rewritten. The byte-laden page must come back identical,
 * and the auxiliary CGI must carry the new password's scrambled form.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "browser.h"
#include "harness.h"
#include "kivo/scramble.h"
#include "web_server.h"

using namespace kivo_test;
namespace fs = std::filesystem;

TEST(ConfigBrowserRoad, SettingsMailsPagesAndPasswordInABrowser) {
    Test_Database db;
    Web_Server site(db.Name);
    // The road edits page files: the served site's copy of the page folder, not the build's.
    std::string pages = site.Root + "/templates";
    const std::string bytes = "<p>\x99 \xAE &amp; </TEXTAREA> &lt;</p>\r\nsecond line\r\nno final line end";
    std::ofstream(pages + "/road.html", std::ios::binary)
        << "<!--^KIVO_HTML^-->\n<html><body><p>Old road text</p></body></html>\n";
    std::ofstream(pages + "/road-php.html", std::ios::binary)
        << "<!--^KIVO_PHP^-->\n<html><body><?php echo 'Old PHP ' . (6*7); ?></body></html>\n";
    std::ofstream(pages + "/road-bytes.html", std::ios::binary) << bytes;
    db.Execute("UPDATE KIVO_Default_Config SET Val='" + site.Url("/php-temp") + "' WHERE Opt='PHP_Temp_URL';"
               "INSERT INTO KIVO_Pages_Locations (Name, Location) VALUES ('Road_Page','../templates/road.html'),"
               "('Road_Php','../templates/road-php.html'),('Road_Bytes','../templates/road-bytes.html');"
               "UPDATE KIVO_Default_Messages SET Body='\\nstarts with a line end\\n&amp; </textarea> \\'q\\' \x99' "
               "WHERE ID=3");
    std::string messages = "SELECT ID,Subject,Body FROM KIVO_Default_Messages ORDER BY ID";
    auto before = db.Query(messages);

    // Quotes, blanks and a run of 40 letters make 54 characters, so the script also covers a long
    // password with quotes in it.
    const std::string new_password = "Road pw 'two' " + std::string(40, 'z');
    // The script gets the site address, the current credentials and the new password; it must exit
    // with 0 and print PASS on a line of its own.
    auto run = Run_Browser_Script("config_road.mjs", {site.Url(""), Admin_User, Admin_Password, new_password});
    EXPECT_EQ(run.Exit_Status, 0) << run.Output;
    EXPECT_TRUE(Contains(run.Output, "\nPASS\n")) << run.Output;

    EXPECT_EQ(db.Value("SELECT Val FROM KIVO_Default_Config WHERE Opt='Site_Name'"),
              "Road Site \"quoted\" & <b>bold</b> \x99");
    EXPECT_EQ(db.Query(messages), before);
    EXPECT_EQ(Read_File(pages + "/road.html"), "<!--^KIVO_HTML^-->\n<html><body><p>New road text</p></body></html>\n");
    EXPECT_EQ(Read_File(pages + "/road-bytes.html"), bytes);
    // The new password only counts as set once the auxiliary CGI file contains its scrambled form.
    EXPECT_TRUE(Contains(Read_File(site.Cgi_Bin() + "/kivoaux.cgi"), kivo::Scramble(new_password, 0, 0)));
}
