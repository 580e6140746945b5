// The account actions in headless Chromium, on the site's default pages served by the web server.
#include <gtest/gtest.h>

#include "actions_site.h"
#include "browser.h"
#include "web_server.h"

using namespace kivo_test;

TEST(Actions_Browser, EveryActionFromTheDefaultPages) {
    Test_Database database;
    Add_Action_Data(database);
    Web_Server site(database.Name);
    database.Execute("UPDATE KIVO_Default_Config SET Val='" + site.Url("") + "' WHERE Opt='Site_URL';"
                     "UPDATE KIVO_Default_Config SET Val='" + site.Url("/cgi-bin/kivo.cgi") +
                     "' WHERE Opt='kivo.cgi_Alias';"
                     "UPDATE KIVO_Members SET Cash=100 WHERE Username='Alice';"
                     "ALTER TABLE KIVO_Members ADD Welcome_Inbox_Read TINYINT(1) NOT NULL DEFAULT 0;"
                     "ALTER TABLE KIVO_Advertisers ADD Welcome_Inbox_Read TINYINT(1) NOT NULL DEFAULT 0;"
                     "INSERT INTO KIVO_Mail_Inbox (Name,Time,Recipient_Type,Recipient,Subject,Sender,Text_Type,Body) "
                     "VALUES ('Welcome',NOW(),0,'Alice','Welcome','Admin',1,'<p>Dear <!--^Username^--></p>')");
    auto run = Run_Browser_Script("member_actions.mjs",
                                  {site.Url(""), "Alice", kivo::Password_Cookie_Value("pw1"), "Acme",
                                   kivo::Password_Cookie_Value("pw7")});
    EXPECT_EQ(run.Exit_Status, 0) << run.Output;
    EXPECT_TRUE(Contains(run.Output, "\nPASS\n")) << run.Output;
    // What the pages showed is what was stored.
    EXPECT_EQ(database.Value("SELECT CONCAT_WS('|',User_Type,Cash,Points,Status,Welcome_Inbox_Read) FROM KIVO_Members "
                             "WHERE Username='Alice'"),
              "Gold|60.01000000|490.00000000|1|1");
    EXPECT_EQ(database.Value("SELECT CONCAT_WS('|',User,Amount,Payout_Type) FROM KIVO_Requested_Payouts"),
              "Alice|10.00000000|Check");
    EXPECT_EQ(database.Value("SELECT CONCAT_WS('|',B.Advertiser,B.Quantity,C.Value) FROM KIVO_Shopping_Box B JOIN "
                             "KIVO_Cash_Inflow C ON C.Ad_Selling=B.ID"),
              "Acme|2|40.00");
    EXPECT_EQ(database.Value("SELECT CONCAT_WS('|',Sender,E_Mail,Subject,Message) FROM KIVO_Contact"),
              "Ann|ann@example.com|Hello|A question");
}
