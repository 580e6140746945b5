// The advertiser's data markers through kivo.cgi, for a logged advertiser, another advertiser and
// a visitor, from a known database: the exact values, lists and tables.
#include <gtest/gtest.h>

#include "member_data.h"

using namespace kivo_test;

namespace {

const std::string Acme = Advertiser_Cookies("Acme", "pw7");

// The flat listing table: every tag and every cell's text on a line of its own.
std::string Flat_Table(const std::vector<std::string>& headings, const std::vector<std::vector<std::string>>& rows) {
    std::string table = "<table class=\"list\">\n<tr>\n";
    for (const auto& heading : headings) table += "<th>" + heading + "</th>\n";
    table += "</tr>\n";
    for (const auto& row : rows) {
        table += "<tr>\n";
        for (const auto& cell : row) table += "<td>\n" + cell + "\n</td>\n";
        table += "</tr>\n";
    }
    return table + "</table>";
}

}  // namespace

TEST(Advertiser_Markers, LoggedAdvertisersData) {
    Member_Data_Site site;
    Expect_Values(
        site, "Acme", Acme,
        {
            {"ADVERTISER_INFO(E_Mail)", "acme@example.com"},
            {"advertiser_info(Business_Name)", "Acme"},
            {"ADVERTISER_INFO(TRUNCATE(Cash,2))", "40.00"},
            {"ADVERTISER_INFO(No_Such_Column)", ""},
            {"ADVERTISER_REFERRAL_LINK",
             "http://kivo.test/cgi-bin/kivosignup.cgi?op=0&ut=1&Referrer=Acme&Referrer_Type=1"},
            {"ADVERTISER_REFERRALS", "Beta<br>\n"},  // Epsilon's referrer is an advertiser of Alice's name
            {"ADVERTISER_TOTAL_SPEND", "22.00"},     // 2 x 10.5 + 1; the unpaid purchase does not count
            {"ADVERTISER_PURCHASED_PRODUCTS(class=\"list\")",
             Flat_Table({"Product Name", "Price ($)", "Quantity", "Payment status", "Service status"},
                        {{"Surf pack", "1.00", "1", "done", "done"},
                         {"Mail pack", "3.33", "3", "processing", "processing"},
                         {"Banner pack", "10.50", "2", "done", "processing"}})},
            // Suspended wins over a reached quota; an end date passed, a missing date and a
            // reached quota make a campaign inactive.
            {"ADVERTISER_PTCS(class=\"list\")",
             Flat_Table({"Name", "URL", "Status", "Exposures", "Clicks"},
                        {{"Banner1", "http://a.test/1", "active", "7", "3"},
                         {"Points1", "http://a.test/2", "suspended", "9", "2"},
                         {"Ended", "http://a.test/3", "incative", "0", "0"},
                         {"Undated", "http://a.test/4", "incative", "0", "0"},
                         {"Full", "http://a.test/5", "incative", "5", "0"}})},
            {"ADVERTISER_PTRS(class=\"list\")",
             Flat_Table({"Name", "URL", "Status", "E-mails sent", "Clicked e-mails"},
                        {{"Mail1", "http://a.test/m", "active", "3", "1"},
                         {"Mail2", "http://a.test/n", "incative", "4", "1"}})},
            {"ADVERTISER_PTSS(class=\"list\")",
             Flat_Table({"Name", "URL", "Status", "Visits"}, {{"Surf1", "http://a.test/s", "active", "9"}})},
            {"ADVERTISER_INFO", "<!--^ADVERTISER_INFO^-->"},
            {"ADVERTISER_TOTAL_SPEND(1)", "<!--^ADVERTISER_TOTAL_SPEND(1)^-->"},
            {"ADVERTISER_PTCS", "<!--^ADVERTISER_PTCS^-->"},
        });
    Expect_Values(site, "Beta", Advertiser_Cookies("Beta", "pw8"),
                  {{"ADVERTISER_PTRS(class=\"list\")", "There is no PTR yet."},
                   {"ADVERTISER_PTSS(class=\"list\")", "There is no PTS yet."},
                   {"ADVERTISER_REFERRALS", "There is no referral yet.\n"},
                   {"ADVERTISER_TOTAL_SPEND", "81.00"}});
}

TEST(Advertiser_Markers, VisitorsSeeNothingOfAnyAdvertiser) {
    Member_Data_Site site;
    // Campaigns and purchases without an advertiser, and advertisers without a referrer, hold
    // the empty name that a visitor has.
    site.Database.Execute("INSERT INTO KIVO_PTC_Campaigns (Name,Advertiser) VALUES ('Orphan','');"
                          "INSERT INTO KIVO_Shopping_Box (Time,Advertiser,Name,Price,Quantity,Payment_Status) VALUES "
                          "(NOW(),'','Y',1,1,1);"
                          "INSERT INTO KIVO_Advertisers (Business_Name,Referrer,Referrer_Type) VALUES ('Zeta','',1)");
    Expect_Values(site, "a visitor", Member_Cookies("Alice", "pw1"),
                  {
                      {"ADVERTISER_INFO(E_Mail)", ""},
                      {"ADVERTISER_REFERRAL_LINK",
                       "http://kivo.test/cgi-bin/kivosignup.cgi?op=0&ut=1&Referrer=&Referrer_Type=1"},
                      {"ADVERTISER_REFERRALS", "There is no referral yet.\n"},
                      {"ADVERTISER_TOTAL_SPEND", "0.00"},
                      {"ADVERTISER_PURCHASED_PRODUCTS(class=\"list\")", "There is no purchase yet."},
                      {"ADVERTISER_PTCS(class=\"list\")", "There is no PTC yet."},
                      {"ADVERTISER_PTRS(class=\"list\")", "There is no PTR yet."},
                      {"ADVERTISER_PTSS(class=\"list\")", "There is no PTS yet."},
                  });
    site.Database.Execute("DELETE FROM KIVO_Default_Config WHERE Opt='Site_URL'");
    Expect_Values(site, "Acme", Acme, {{"ADVERTISER_REFERRAL_LINK", ""}});
}
