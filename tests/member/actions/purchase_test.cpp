// Purchases: the unit price after the advertiser's discount, the quantity, and the cash-book row
// of this very purchase, written together.
#include <gtest/gtest.h>

#include "actions_site.h"

using namespace kivo_test;

// Each case expects either a shopping-box row together with its own cash-book row, or neither.
TEST(Product_Purchase, DiscountsProductsAndQuantities) {
    Action_Site site;
    // Price 9999999999.99: 100 of them total 999999999999.00, which fits twelve digits and cents;
    // 101 total 1009999999998.99, which does not.
    site.Database.Execute("INSERT INTO KIVO_Products_Info (Name,Price) VALUES ('Big pack',9999999999.99)");
    // Only a successful purchase goes on to this address; a refused one goes to the member page.
    const std::string url = "http://kivo.test/cgi-bin/kivo.cgi?page=Advertiser_Purchases";
    struct Case {
        const char* what;
        std::string advertiser, password, product, quantity;
        // Beta's expected prices are three quarters of the list price: 20 becomes 15, and 3.33
        // becomes 2.4975. One Mail pack for Beta then costs 2.4975, a fraction of a cent, and is
        // refused, while four cost exactly 9.99.
        std::string bought;  // "price|quantity|cash-book value"; "" when nothing may be stored
    } cases[] = {
        {"the default type", "Acme", "pw7", "Banner pack", "3", "20.00000000|3|60.00"},
        {"a type with a discount", "Beta", "pw8", "Banner pack", "2", "15.00000000|2|30.00"},
        {"a price with cents", "Acme", "pw7", "Mail pack", "3", "3.33000000|3|9.99"},
        {"the largest quantity", "Acme", "pw7", "Mail pack", "1000000", "3.33000000|1000000|3330000.00"},
        // The total as the cash book keeps it (12 digits and cents), or no purchase at all.
        {"the largest total the book holds", "Acme", "pw7", "Big pack", "100", "9999999999.99000000|100|999999999999.00"},
        {"a total past the book's digits", "Acme", "pw7", "Big pack", "101", ""},
        {"the largest quantity of the largest price", "Acme", "pw7", "Big pack", "1000000", ""},
        {"a total with a fraction of a cent", "Beta", "pw8", "Mail pack", "1", ""},
        {"the same price in whole cents", "Beta", "pw8", "Mail pack", "4", "2.49750000|4|9.99"},
        {"a type named Default", "Gamma", "pw9", "Banner pack", "1", ""},
        {"an unknown product", "Acme", "pw7", "Ghost pack", "1", ""},
        {"no product", "Acme", "pw7", "", "1", ""},
        {"quantity zero", "Acme", "pw7", "Banner pack", "0", ""},
        {"quantity below zero", "Acme", "pw7", "Banner pack", "-1", ""},
        {"quantity above the largest", "Acme", "pw7", "Banner pack", "1000001", ""},
        {"quantity with a fraction", "Acme", "pw7", "Banner pack", "2.5", ""},
        {"quantity as a statement", "Acme", "pw7", "Banner pack", "1,'x'),(NOW(),'Acme','Free',0,1", ""},
        {"no quantity", "Acme", "pw7", "Banner pack", "", ""},
    };
    for (const auto& c : cases) {
        // Empties both tables so that each case sees only its own rows.
        site.Database.Execute("DELETE FROM KIVO_Shopping_Box; DELETE FROM KIVO_Cash_Inflow");
        // The info text holds an apostrophe and angle brackets and is expected back verbatim.
        auto response = site.Post("kivobuy.cgi",
                                  {{"product", c.product}, {"quantity", c.quantity}, {"info", "It's <my> ad"},
                                   {"url", url}},
                                  Advertiser_Login(c.advertiser, "", c.password));
        // With the LEFT JOIN, a box row without its cash-book row gives NULL cash-book columns,
        // and CONCAT_WS then drops the value from the first column, so the row comparison fails.
        auto rows = site.Database.Query(
            "SELECT CONCAT_WS('|',B.Price,B.Quantity,C.Value),B.Advertiser,B.Name,B.Info,C.Description,C.Date=CURDATE(),"
            "C.Confirmed,B.Payment_Status,B.Service_Status FROM KIVO_Shopping_Box B LEFT JOIN KIVO_Cash_Inflow C ON "
            "C.Ad_Selling=B.ID");
        if (c.bought.empty()) {
            EXPECT_EQ(Location_Of(response), Member_Page) << c.what;
            EXPECT_TRUE(rows.empty()) << c.what;
            // Counted on its own because a cash-book row without a box row would not appear in the
            // join above.
            EXPECT_EQ(site.Value("SELECT COUNT(*) FROM KIVO_Cash_Inflow"), "0") << c.what;
            continue;
        }
        EXPECT_EQ(Location_Of(response), url) << c.what;
        ASSERT_EQ(rows.size(), 1u) << c.what;
        // The cash-book row is expected dated today, described as Ad_Selling and unconfirmed, with
        // both box statuses at 0.
        EXPECT_EQ(rows[0], (std::vector<std::string>{c.bought, c.advertiser, c.product, "It's <my> ad", "Ad_Selling", "1",
                                                     "0", "0", "0"}))
            << c.what;
    }
}
