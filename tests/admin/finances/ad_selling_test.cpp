// The ad-selling page and the sale-info pop-up: products, the payment and service of a sale.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "console.h"

using namespace kivo_test;

namespace {

// Each test builds its own Shop, and Pair is filled from Login at that point, so every request
// sent through Page or Link carries the same CP and VC values.
struct Shop : Console {
    Admin_Pair Pair = Login();
    // With no fields this is the plain ad-selling list, which the tests read for product rows,
    // sale links and empty-list texts.
    Cgi_Response Page(Form fields = {}) const { return Post("kivo13.cgi", With_Pair(Pair, std::move(fields))); }
    // The rest is appended right after VC's value, so it must begin with "&", as in
    // "&Op=EDIT_PRODUCT_DETAILS&PRODUCT=Banner".
    Cgi_Response Link(const std::string& rest) const {
        return Get("kivo13.cgi", "CP=" + Pair.CP + "&VC=" + Pair.VC + rest);
    }
    // Posts the same add form the first test writes out by hand; the description defaults to "d"
    // so a product gets one unless a test passes another.
    Cgi_Response Add(const std::string& name, const std::string& price, const std::string& description = "d") const {
        return Page({{"STORE_NEW_PRODUCT_IN_DB", "YES"}, {"STORE_OP", "ADD_A_PRODUCT"}, {"PRODUCT_NAME", name},
                     {"PRODUCT_PRICE", price}, {"PRODUCT_DESCRIPTION", description}});
    }
    // Every product as "Number|Name|Price|Description|Sales;" in Number order, so one string
    // compare checks numbering, stored price text and sales together; an empty table gives "".
    std::string Products() const {
        std::string rows;
        for (const auto& row : Db.Query("SELECT Number,Name,Price,Description,Sales FROM KIVO_Products_Info ORDER BY Number"))
            rows += row[0] + "|" + row[1] + "|" + row[2] + "|" + row[3] + "|" + row[4] + ";";
        return rows;
    }
    // A purchase as the purchase program leaves it: the sale and its expected income.
    std::string Sale(const std::string& product, int quantity, const std::string& info = "") const {
        // The sale is made by advertiser acme at a unit price of 2, with an optional Info text for
        // the sale-info pop-up.
        Db.Execute("INSERT INTO KIVO_Shopping_Box (Time, Advertiser, Name, Price, Quantity, Info) VALUES (NOW(), 'acme', '" +
                   product + "', 2, " + std::to_string(quantity) + ", '" + info + "')");
        // The new row is taken to be the one with the highest ID, which holds while a test inserts
        // sales one at a time.
        std::string id = Db.Query("SELECT MAX(ID) FROM KIVO_Shopping_Box")[0][0];
        // The expected income is 2 times the quantity, so a sale of 7 expects 14, tied to the sale
        // through Ad_Selling.
        Db.Execute("INSERT INTO KIVO_Cash_Inflow (Value, Description, Date, Ad_Selling) VALUES (" +
                   std::to_string(2 * quantity) + ", 'Ad_Selling', CURDATE(), " + id + ")");
        return id;
    }
};

}  // namespace

// The steps run in order on one table, each checked against the whole product text afterwards; a
// refused step must leave the text as the step before left it.
TEST(AdSelling, ProductsAreAddedRenamedDeletedAndRenumberedUnderUniqueNames) {
    Shop shop;
    struct Step {
        const char* what;
        Form fields;
        // The full Products() text expected after this step.
        const char* products;
    } steps[] = {
        {"add", {{"STORE_NEW_PRODUCT_IN_DB", "YES"}, {"STORE_OP", "ADD_A_PRODUCT"}, {"PRODUCT_NAME", "Banner"},
                 {"PRODUCT_PRICE", "12.50"}, {"PRODUCT_DESCRIPTION", "It's \\ \"big\""}},
         "1|Banner|12.50|It's \\ \"big\"|0;"},
        {"same name", {{"STORE_NEW_PRODUCT_IN_DB", "YES"}, {"STORE_OP", "ADD_A_PRODUCT"}, {"PRODUCT_NAME", "banner"},
                       {"PRODUCT_PRICE", "1"}}, "1|Banner|12.50|It's \\ \"big\"|0;"},
        {"decimal comma", {{"STORE_NEW_PRODUCT_IN_DB", "YES"}, {"STORE_OP", "ADD_A_PRODUCT"}, {"PRODUCT_NAME", "Text"},
                           {"PRODUCT_PRICE", "12,50"}}, "1|Banner|12.50|It's \\ \"big\"|0;"},
        {"negative price", {{"STORE_NEW_PRODUCT_IN_DB", "YES"}, {"STORE_OP", "ADD_A_PRODUCT"}, {"PRODUCT_NAME", "Text"},
                            {"PRODUCT_PRICE", "-1"}}, "1|Banner|12.50|It's \\ \"big\"|0;"},
        {"second", {{"STORE_NEW_PRODUCT_IN_DB", "YES"}, {"STORE_OP", "ADD_A_PRODUCT"}, {"PRODUCT_NAME", "O'Text"},
                    {"PRODUCT_PRICE", "3"}, {"PRODUCT_DESCRIPTION", ""}},
         "1|Banner|12.50|It's \\ \"big\"|0;2|O'Text|3.00||0;"},
        {"rename onto a taken name", {{"STORE_NEW_PRODUCT_IN_DB", "YES"}, {"STORE_OP", "STORE_PRODUCT_DETAILS"},
                                      {"PRODUCT", "O'Text"}, {"PRODUCT_NAME", "BANNER"}, {"PRODUCT_PRICE", "4"}},
         "1|Banner|12.50|It's \\ \"big\"|0;2|O'Text|3.00||0;"},
        {"rename", {{"STORE_NEW_PRODUCT_IN_DB", "YES"}, {"STORE_OP", "STORE_PRODUCT_DETAILS"}, {"PRODUCT", "O'Text"},
                    {"PRODUCT_NAME", "Mail"}, {"PRODUCT_PRICE", "4"}, {"PRODUCT_DESCRIPTION", "x"}},
         "1|Banner|12.50|It's \\ \"big\"|0;2|Mail|4.00|x|0;"},
        {"third", {{"STORE_NEW_PRODUCT_IN_DB", "YES"}, {"STORE_OP", "ADD_A_PRODUCT"}, {"PRODUCT_NAME", "Surf"},
                   {"PRODUCT_PRICE", "0"}, {"PRODUCT_DESCRIPTION", ""}},
         "1|Banner|12.50|It's \\ \"big\"|0;2|Mail|4.00|x|0;3|Surf|0.00||0;"},
        {"delete", {{"DEL_PRODUCT", "YES"}, {"PRODUCT", "Mail"}}, "1|Banner|12.50|It's \\ \"big\"|0;3|Surf|0.00||0;"},
        {"renumber", {{"RESET_PRODUCTS_COUNTER", "YES"}}, "1|Banner|12.50|It's \\ \"big\"|0;2|Surf|0.00||0;"},
    };
    // Order matters: "rename" needs O'Text from "second", "delete" removes Mail so that "renumber"
    // closes the gap from 1,3 to 1,2.
    for (const auto& step : steps) {
        auto page = shop.Page(step.fields);
        // A refused step such as "same name" (a case-insensitive duplicate) or "decimal comma"
        // still ends the program with status 0.
        EXPECT_EQ(page.Exit_Status, 0) << step.what;
        EXPECT_EQ(shop.Products(), step.products) << step.what;
    }
    // A price as the column keeps it, never capped or rounded.
    struct Price {
        // The price as posted in the add form.
        const char* typed;
        const char* stored;  // nullptr: no product added
    } prices[] = {{"9999999999.99", "9999999999.99"}, {"10000000000.00", nullptr}, {"0.333", nullptr}};
    for (const auto& p : prices) {
        // Deleting first means each case starts without a Priced row, so a row left by an earlier
        // case cannot make this add a duplicate name.
        shop.Db.Execute("DELETE FROM KIVO_Products_Info WHERE Name='Priced'");
        shop.Add("Priced", p.typed);
        EXPECT_EQ(shop.Db.Query("SELECT Price FROM KIVO_Products_Info WHERE Name='Priced'"),
                  p.stored ? Rows{{p.stored}} : Rows{})
            << p.typed;
    }
    // Removed so the list and form checks below do not see it.
    shop.Db.Execute("DELETE FROM KIVO_Products_Info WHERE Name='Priced'");
    // The list and the edit form show the stored values as text.
    shop.Add("<b>&x", "1");
    auto list = shop.Page();
    EXPECT_TRUE(Contains(list.Body, "<td class=\"data\">\n                                      &lt;b&gt;&amp;x\n"));
    EXPECT_TRUE(Contains(list.Body, "Op=DEL_PRODUCT&amp;PRODUCT=%3Cb%3E%26x\""));
    auto form = shop.Link("&Op=EDIT_PRODUCT_DETAILS&PRODUCT=Banner");
    EXPECT_TRUE(Contains(form.Body, "name=\"PRODUCT_NAME\" size=16 maxlength=16 value=\"Banner\""));
    // The apostrophe comes back as &#39; and the quotes as &quot;, while the backslash stays as
    // typed.
    EXPECT_TRUE(Contains(form.Body, ">It&#39;s \\ &quot;big&quot;</textarea>"));
    EXPECT_TRUE(Contains(form.Body, "<input type=hidden name=\"PRODUCT\" value=\"Banner\">"));
    // "<b>" names no product; the confirmation still shows the posted name, escaped.
    auto confirm = shop.Link("&Op=DEL_PRODUCT&PRODUCT=%3Cb%3E");
    EXPECT_TRUE(Contains(confirm.Body, "delete the product <em>&lt;b&gt;</em>? </h4>"));
}

// Two products at the same price, with a sale of 7 Banners, so a count that lands on the wrong
// product or is taken twice shows up.
TEST(AdSelling, APaymentCountsTheSalesOwnQuantityOnce) {
    Shop shop;
    shop.Add("Banner", "2");
    shop.Add("Other", "2");
    std::string sale = shop.Sale("Banner", 7);
    auto list = shop.Page();
    EXPECT_TRUE(Contains(list.Body, "To be confirmed<br><a href=\"kivo13.cgi?CP=" + shop.Pair.CP + "&amp;VC=" +
                                        shop.Pair.VC + "&amp;CONFIRM_PAYMENT=YES&amp;SHOPPING_ID=" + sale +
                                        "&amp;PRODUCT_NAME=Banner&amp;QUANTITY=7\""));
    // The link's name and quantity are not the sale's: the sale's own row counts.
    shop.Link("&CONFIRM_PAYMENT=YES&SHOPPING_ID=" + sale + "&PRODUCT_NAME=Other&QUANTITY=999");
    // The second click on the same sale adds nothing: Banner ends at 7, not 14 and not 7 plus 999.
    shop.Link("&CONFIRM_PAYMENT=YES&SHOPPING_ID=" + sale + "&PRODUCT_NAME=Banner&QUANTITY=7");
    EXPECT_EQ(shop.Db.Query("SELECT Name, Sales FROM KIVO_Products_Info ORDER BY Number")[0][1], "7");
    EXPECT_EQ(shop.Db.Query("SELECT Name, Sales FROM KIVO_Products_Info ORDER BY Number")[1][1], "0");
    // Only the payment is set; the service stays 0 until its own link is followed below.
    EXPECT_EQ(shop.Db.Query("SELECT Payment_Status, Service_Status FROM KIVO_Shopping_Box")[0][0], "1");
    // The comparison yields 1 when the income was confirmed today.
    auto income = shop.Db.Query("SELECT Confirmed, Confirmation_Time=CURDATE() FROM KIVO_Cash_Inflow");
    EXPECT_EQ(income[0][0], "1");
    EXPECT_EQ(income[0][1], "1");
    // The service, independent of the payment; a sale ID that is no number changes nothing.
    shop.Link("&ACTIVATE_SERVICE=YES&SHOPPING_ID=" + sale + "%20OR%201=1");
    EXPECT_EQ(shop.Db.Query("SELECT Service_Status FROM KIVO_Shopping_Box")[0][0], "0");
    // With a plain numeric ID the service goes to 1, the page shows it confirmed, and no payment
    // link remains for this sale.
    auto after = shop.Link("&ACTIVATE_SERVICE=YES&SHOPPING_ID=" + sale);
    EXPECT_EQ(shop.Db.Query("SELECT Service_Status FROM KIVO_Shopping_Box")[0][0], "1");
    EXPECT_TRUE(Contains(after.Body, "<font color=#178708>Confirmed</font>"));
    EXPECT_FALSE(Contains(after.Body, "CONFIRM_PAYMENT=YES"));
}

// Twenty parallel clicks on one confirmation link must add the quantity 3 once, not up to 60.
TEST(AdSelling, SimultaneousConfirmationsCountTheSaleOnce) {
    Shop shop;
    shop.Add("Banner", "2");
    std::string sale = shop.Sale("Banner", 3);
    std::vector<std::thread> clicks;
    for (int i = 0; i < 20; ++i)
        clicks.emplace_back([&] { shop.Link("&CONFIRM_PAYMENT=YES&SHOPPING_ID=" + sale); });
    for (auto& click : clicks) click.join();
    EXPECT_EQ(shop.Db.Query("SELECT Sales FROM KIVO_Products_Info")[0][0], "3");
    EXPECT_EQ(shop.Db.Query("SELECT Payment_Status FROM KIVO_Shopping_Box")[0][0], "1");
}

TEST(AdSelling, ListSizesAndEmptyLists) {
    Shop shop;
    // Seven products P1 to P7, more than the default five a page shows.
    for (int i = 1; i <= 7; ++i) shop.Add("P" + std::to_string(i), "1");
    struct Case {
        // Posted as PRODUCTS_ORDER_TO_SHOW: "1" lists the newest first (P7), "0" or empty lists
        // from P1.
        const char* order;
        const char* count;
        // The count echoed back in the form field: "abc" becomes the default 5, while "0" and "-3"
        // are echoed as typed and show no rows.
        const char* shown;
        const char* first;
        int rows;
    } cases[] = {{"", "abc", "5", "P1", 5}, {"1", "2", "2", "P7", 2}, {"0", "0", "0", nullptr, 0},
                 {"1", "-3", "-3", nullptr, 0}, {"0", "10", "10", "P1", 7}};
    for (const auto& c : cases) {
        auto page = shop.Page({{"PRODUCTS_ORDER_TO_SHOW", c.order}, {"PRODUCTS_TO_SHOW", c.count}});
        SCOPED_TRACE(std::string(c.order) + "/" + c.count);
        EXPECT_TRUE(Contains(page.Body, std::string("name=\"PRODUCTS_TO_SHOW\" size=3 value=\"") + c.shown + "\""));
        int rows = 0;
        // Each product row carries one edit link, so counting these links counts the rows;
        // searching from at + 1 moves past the match just found.
        for (auto at = page.Body.find("Op=EDIT_PRODUCT_DETAILS"); at != std::string::npos;
             at = page.Body.find("Op=EDIT_PRODUCT_DETAILS", at + 1))
            ++rows;
        EXPECT_EQ(rows, c.rows);
        // The first product is checked only where rows are shown.
        if (c.first) {
            EXPECT_TRUE(Contains(page.Body, std::string("PRODUCT=") + c.first + "\""));
        }
        // With no rows shown, the page says there is no product even though seven exist.
        if (!c.rows) {
            EXPECT_TRUE(Contains(page.Body, "There is no product yet."));
        }
        // No sale is made in this test, so the sales list is empty in every case.
        EXPECT_TRUE(Contains(page.Body, "There is no selling yet."));
    }
}

TEST(SaleInfo, ShowsTheAdvertisersTextAsText) {
    Shop shop;
    // The SQL literal's backslash-n is stored as a line break, and the markup after it would close
    // the read-only textarea unless escaped.
    std::string sale = shop.Sale("Banner", 1, "line one\\n</textarea><script>alert(1)</script>");
    auto page = shop.Get("kivoadinfo.cgi", "CP=" + shop.Pair.CP + "&VC=" + shop.Pair.VC + "&ID=" + sale);
    EXPECT_TRUE(Contains(page.Body, "<title>Kivoforge Admin - Ad info (sale id:" + sale + ")</title>"));
    // The line break comes out as a real newline, and every "<" and ">" as an entity, so the
    // textarea ends only at its own closing tag.
    EXPECT_TRUE(Contains(page.Body, "readonly>line one\n&lt;/textarea&gt;&lt;script&gt;alert(1)&lt;/script&gt;</textarea><br>"))
        << page.Body;
    EXPECT_TRUE(Contains(page.Body, "window.resizeTo(640,480);"));
    // Without an ID, the title shows an empty sale id and the textarea is empty.
    auto none = shop.Get("kivoadinfo.cgi", "CP=" + shop.Pair.CP + "&VC=" + shop.Pair.VC);
    EXPECT_TRUE(Contains(none.Body, "<title>Kivoforge Admin - Ad info (sale id:)</title>"));
    EXPECT_TRUE(Contains(none.Body, "readonly></textarea><br>"));
    // An ID followed by an OR clause is no number, so it matches no sale and the textarea stays
    // empty.
    auto bad = shop.Get("kivoadinfo.cgi", "CP=" + shop.Pair.CP + "&VC=" + shop.Pair.VC + "&ID=0%20OR%201=1");
    EXPECT_TRUE(Contains(bad.Body, "readonly></textarea><br>"));
    // A long ID of markup is shown whole, each sign escaped, and its line still closes its tags.
    std::string posted, shown;
    // Two hundred twenty encoded "<" signs are posted, and the same number of "&lt;" entities is
    // expected back.
    for (int i = 0; i < 220; ++i) {
        posted += "%3C";
        shown += "&lt;";
    }
    auto odd = shop.Get("kivoadinfo.cgi", "CP=" + shop.Pair.CP + "&VC=" + shop.Pair.VC + "&ID=" + posted);
    EXPECT_TRUE(Contains(odd.Body, "<p><b>Ad info (sale id: <em>" + shown + "</em>)</b></p><br>\n")) << odd.Body;
}
