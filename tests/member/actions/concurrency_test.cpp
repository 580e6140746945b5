// Many requests of one account at once, through the web server, one process each as a browser
// sends them: a balance pays exactly what it covers, never goes below zero, and every row
// written matches what was taken.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>

#include "actions_site.h"
#include "web_server.h"

using namespace kivo_test;

namespace {

struct Served_Site {
    Test_Database Database;
    std::unique_ptr<Web_Server> Server;
    std::string Headers;
    Served_Site() {
        Add_Action_Data(Database);
        Server = std::make_unique<Web_Server>(Database.Name);
        Database.Execute("UPDATE KIVO_Default_Config SET Val='" + Server->Url("") + "' WHERE Opt='Site_URL'");
    }
    // The same form sent `count` times at once, each with the cookies and a referrer of the site;
    // the form of request i comes from the function.
    void Post_Together(const std::string& program, int count, const std::string& cookies,
                       const std::function<Fields(int)>& form) {
        std::vector<std::thread> browsers;
        std::vector<int> statuses(count);
        for (int i = 0; i < count; ++i)
            browsers.emplace_back([&, i] {
                statuses[i] = Http_Post(Server->Port, "/cgi-bin/" + program, Form_Body(form(i)),
                                        "Cookie: " + cookies + "\r\nReferer: " +
                                            Server->Url("/cgi-bin/kivo.cgi?page=Member_Area") + "\r\n")
                                  .Status;
            });
        for (auto& browser : browsers) browser.join();
        for (int i = 0; i < count; ++i) EXPECT_EQ(statuses[i], 302) << program << " request " << i;
    }
    std::string Value(const std::string& statement) const { return Database.Value(statement); }
};

const std::string Alice = Member_Login("Alice", "", "pw1");

}  // namespace

TEST(Parallel_Actions, PayoutsTakeOnlyTheCashThereIs) {
    Served_Site site;
    site.Database.Execute("UPDATE KIVO_Members SET Cash=73 WHERE Username='Alice'");
    site.Post_Together("kivopayout.cgi", 50, Alice, [](int) { return Fields{{"payout", "10"}, {"type", "Check"}}; });
    EXPECT_EQ(site.Value("SELECT COUNT(*) FROM KIVO_Requested_Payouts"), "7");
    EXPECT_EQ(site.Value("SELECT SUM(Amount) FROM KIVO_Requested_Payouts WHERE User='Alice'"), "70.00000000");
    EXPECT_EQ(site.Value("SELECT Cash FROM KIVO_Members WHERE Username='Alice'"), "3.00000000");
}

TEST(Parallel_Actions, ConversionsTakeOnlyThePointsThereAre) {
    Served_Site site;
    site.Database.Execute("UPDATE KIVO_Members SET Cash=0,Points=75 WHERE Username='Alice'");
    site.Post_Together("kivoconvert.cgi", 50, Alice, [](int) { return Fields{{"points", "10"}}; });
    EXPECT_EQ(site.Value("SELECT CONCAT_WS('|',Cash,Points) FROM KIVO_Members WHERE Username='Alice'"),
              "0.07000000|5.00000000");
}

TEST(Parallel_Actions, UpgradesPayOnce) {
    Served_Site site;
    // Enough cash for three upgrades, and enough points besides for the other type.
    site.Database.Execute("UPDATE KIVO_Members SET Cash=90,Points=500 WHERE Username='Alice'");
    site.Post_Together("kivoupgrade.cgi", 50, Alice, [](int) { return Fields{{"type", "Gold"}}; });
    EXPECT_EQ(site.Value("SELECT CONCAT_WS('|',User_Type,Cash,Points) FROM KIVO_Members WHERE Username='Alice'"),
              "Gold|60.00000000|500.00000000");

    // Two types asked at once, both paid in cash (Gold 30, Silver 20): requests that start
    // after another's change see the new type, so the type may change several times; but every
    // price paid is a change that really happened. Changes alternate between the two types, so
    // the cash paid must be the sum of an alternating chain that ends in the final type.
    site.Database.Execute("INSERT INTO KIVO_Membership_Types (Name,Price,Price_Type) VALUES ('Silver',20,0);"
                          "UPDATE KIVO_Members SET User_Type='default',Cash=1000,Points=0 WHERE Username='Alice'");
    site.Post_Together("kivoupgrade.cgi", 50, Alice, [](int i) { return Fields{{"type", i % 2 ? "Gold" : "Silver"}}; });
    auto row = site.Database.Query("SELECT User_Type,1000-Cash FROM KIVO_Members WHERE Username='Alice'")[0];
    bool chain = false;
    for (int changes = 1; changes <= 50 && !chain; ++changes) {
        long long paid = 0;
        std::string type = row[0];
        for (int step = 0; step < changes; ++step) {
            paid += type == "Gold" ? 30 : 20;
            type = type == "Gold" ? "Silver" : "Gold";
        }
        chain = row[1] == std::to_string(paid) + ".00000000";
    }
    EXPECT_TRUE(chain) << row[0] << " after paying " << row[1];
}

TEST(Parallel_Actions, PurchasesEachGetTheirOwnCashBookRow) {
    Served_Site site;
    site.Post_Together("kivobuy.cgi", 20, Advertiser_Login("Acme", "", "pw7"), [](int i) {
        return Fields{{"product", "Mail pack"}, {"quantity", std::to_string(i + 1)}, {"info", "order " + std::to_string(i)}};
    });
    EXPECT_EQ(site.Value("SELECT COUNT(*) FROM KIVO_Shopping_Box"), "20");
    EXPECT_EQ(site.Value("SELECT COUNT(DISTINCT Ad_Selling) FROM KIVO_Cash_Inflow"), "20");
    // Each cash-book row is its own purchase's price times quantity.
    EXPECT_EQ(site.Value("SELECT COUNT(*) FROM KIVO_Shopping_Box B JOIN KIVO_Cash_Inflow C ON C.Ad_Selling=B.ID "
                         "WHERE C.Value=ROUND(B.Price*B.Quantity,2) AND B.Info=CONCAT('order ',B.Quantity-1)"),
              "20");
}
