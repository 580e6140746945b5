/*
 * Carries out kivo13's product changes and sale confirmations on slot 1. Prices are parsed and
 * rewritten by Amount_Text, names and descriptions are quoted, and sale IDs are rewritten from the
 * parsed number. Adding or renaming a product checks that the name is free with a FOR UPDATE read
 * inside the same transaction as the write. Confirm_Sale_Payment wraps Mark_Sale_Paid, so the paid
 * flag, the product's sales count and the income confirmation happen in one transaction.
 */
#include "sales.h"

#include "kivo/database.h"
#include "kivo/renumber.h"
#include "kivo/money.h"
#include "kivo/output.h"
#include "kivo/text.h"
#include "kivo/transaction.h"
#include "kivo/unreachable.h"

namespace kivo {

namespace {

// A price of 0 or more that the products' column keeps as it is typed.
bool Parse_Price(const std::string& text, std::string& price) {
    Amount amount = 0;
    // A negative amount such as -1 fails even when it parses.
    if (!Parse_Amount(text, amount, Product_Price_Column) || amount < 0) return false;
    price = Amount_Text(amount);
    return true;
}

// Whether a product other than `except` has the name (names compare as the table's key does).
bool Name_Taken(const std::string& name, const std::string* except) {
    std::string statement = "SELECT COUNT(*) FROM KIVO_Products_Info WHERE Name=" + Sql_Quote(name);
    // The product being renamed is excluded, so keeping its own name passes.
    if (except) statement += " AND Name<>" + Sql_Quote(*except);
    // A failed query counts as taken, so the insert or update doesn't run.
    return !Db_Query(1, statement + " FOR UPDATE") || Db_Field(1, 0, 0) != "0";
}

}  // namespace

Sale_Payment Mark_Sale_Paid(const std::string& id) {
    // Only a pending sale matches. A second confirmation affects 0 rows and returns Paid_Before,
    // so the quantity is never counted twice.
    if (!Db_Query(1, "UPDATE KIVO_Shopping_Box SET Payment_Status=1 WHERE ID=" + id + " AND Payment_Status=0"))
        return Sale_Payment::Failed;
    if (Db_Affected_Rows(1) != 1) return Sale_Payment::Paid_Before;
    // Adds the sale's own Quantity to the product with the sale's Name, then confirms the pending
    // income rows tied to this sale with today's date.
    bool counted = Db_Query(1, "UPDATE KIVO_Products_Info p JOIN KIVO_Shopping_Box s ON p.Name=s.Name SET "
                               "p.Sales=p.Sales+s.Quantity WHERE s.ID=" + id) &&
                   Db_Query(1, "UPDATE KIVO_Cash_Inflow SET Confirmed=1,Confirmation_Time=CURDATE() WHERE "
                               "Ad_Selling=" + id + " AND Confirmed=0");
    return counted ? Sale_Payment::Paid_Now : Sale_Payment::Failed;
}

bool Confirm_Sale_Payment(const std::string& sale_id) {
    std::optional<long long> number = Read_Whole(sale_id, 0);
    if (!number) return false;
    std::string id = std::to_string(*number);
    // Only Paid_Now makes the work return true. Paid_Before and Failed both make the call return
    // false.
    return Run_Transaction([&]() -> bool { return Mark_Sale_Paid(id) == Sale_Payment::Paid_Now; }, 1);
}

void Activate_Sale_Service(const std::string& sale_id) {
    // An ID that doesn't parse does nothing. There is no state check, so activating again just
    // sets 1 again.
    if (std::optional<long long> id = Read_Whole(sale_id, 0))
        Change_Or_Refuse(1, "UPDATE KIVO_Shopping_Box SET Service_Status=1 WHERE ID=" + std::to_string(*id));
}

bool Add_Product(const std::string& name, const std::string& price, const std::string& description) {
    std::string amount;
    if (!Parse_Price(price, amount)) return false;
    return Run_Transaction([&]() -> bool {
        return !Name_Taken(name, nullptr) &&
               Db_Query(1, Strict("INSERT INTO KIVO_Products_Info (Name,Price,Description) VALUES (" + Sql_Quote(name) +
                                  "," + amount + "," + Sql_Quote(description) + ")"));
    }, 1);
}

bool Store_Product_Details(const std::string& product, const std::string& name, const std::string& price,
                           const std::string& description) {
    std::string amount;
    if (!Parse_Price(price, amount)) return false;
    return Run_Transaction([&]() -> bool {
        return !Name_Taken(name, &product) &&
               Db_Query(1, Strict("UPDATE KIVO_Products_Info SET Name=" + Sql_Quote(name) + ",Price=" + amount +
                                  ",Description=" + Sql_Quote(description) + " WHERE Name=" + Sql_Quote(product)));
    }, 1);
}

void Delete_Product(const std::string& product) {
    // A name no product has deletes nothing.
    Change_Or_Refuse(1, "DELETE FROM KIVO_Products_Info WHERE Name=" + Sql_Quote(product));
}

void Reset_Products_Counter() {
    // A reset that failed says what it did and did not do, as the other counters' resets do.
    if (std::optional<std::string> refusal = Renumber_Refusal(1, "KIVO_Products_Info")) Error_Page(Escaped(*refusal), {});
}

}  // namespace kivo
