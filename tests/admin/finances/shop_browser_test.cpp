/*
 * Seeds a test database with a product, a shopping-box sale whose Info text would close a textarea
 * and open a script, a member, and that member's requested payout tied to a payout mass file, then
 * drives an admin browser script over the web server. The test passes only when the script exits
 * 0, prints PASS on a line of its own, and writes the statistics screenshot.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "browser.h"
#include "harness.h"
#include "web_server.h"

using namespace kivo_test;

TEST(ShopBrowserRoad, SaleInfoPaymentCashReportDownloadAndStatisticsInABrowser) {
    Test_Database db;
    Web_Server site(db.Name);
    db.Execute("INSERT INTO KIVO_Products_Info (Name, Price) VALUES ('Banner', 2)");
    db.Execute("INSERT INTO KIVO_Shopping_Box (Time, Advertiser, Name, Price, Quantity, Info) VALUES (NOW(), 'acme', "
               "'Banner', 2, 2, '</textarea><script>window.hacked=1</script>')");
    db.Execute("INSERT INTO KIVO_Members (Username, E_Mail, Status, Signup_Time) VALUES ('ann', 'ann@example.com', 1, NOW())");
    db.Execute("INSERT INTO KIVO_Requested_Payouts (User, Amount, Date, Payout_Type, Mass_File) VALUES "
               "('ann', 10, CURDATE(), 'PayPal', 'May run')");
    // The payout above names this mass file by its Name, 'May run'.
    db.Execute("INSERT INTO KIVO_Payout_Mass_Files (Name, Currency, Date) VALUES ('May run', 'USD', CURDATE())");
    std::string screenshot = Build_Dir() + "/statistics-page.png";
    // Removed first, so that the check at the end shows this run wrote the screenshot.
    std::filesystem::remove(screenshot);
    auto run = Run_Browser_Script("shop_road.mjs", {site.Url(""), Admin_User, Admin_Password, screenshot});
    EXPECT_EQ(run.Exit_Status, 0) << run.Output;
    EXPECT_TRUE(Contains(run.Output, "\nPASS\n")) << run.Output;
    EXPECT_TRUE(std::filesystem::exists(screenshot));
}
