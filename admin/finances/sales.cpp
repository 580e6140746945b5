#include "sales.h"

#include "kivo/database.h"
#include "kivo/text.h"
#include "money_values.h"
#include "transaction.h"

namespace kivo {

namespace {

bool Parse_Price(const std::string& text, std::string& price) {
    return Parse_Decimal(text, price) && price[0] != '-' && price.size() <= 14;
}

// Whether a product other than `except` has the name (names compare as the table's key does).
bool Name_Taken(const std::string& name, const std::string* except) {
    std::string statement = "SELECT COUNT(*) FROM KIVO_Products_Info WHERE Name=" + Sql_Quote(name);
    if (except) statement += " AND Name<>" + Sql_Quote(*except);
    return !Db_Query(1, statement + " FOR UPDATE") || Db_Field(1, 0, 0) != "0";
}

}  // namespace

Sale_Payment Mark_Sale_Paid(const std::string& id) {
    if (!Db_Query(1, "UPDATE KIVO_Shopping_Box SET Payment_Status=1 WHERE ID=" + id + " AND Payment_Status=0"))
        return Sale_Payment::Failed;
    if (Db_Affected_Rows(1) != 1) return Sale_Payment::Paid_Before;
    bool counted = Db_Query(1, "UPDATE KIVO_Products_Info p JOIN KIVO_Shopping_Box s ON p.Name=s.Name SET "
                               "p.Sales=p.Sales+s.Quantity WHERE s.ID=" + id) &&
                   Db_Query(1, "UPDATE KIVO_Cash_Inflow SET Confirmed=1,Confirmation_Time=CURDATE() WHERE "
                               "Ad_Selling=" + id + " AND Confirmed=0");
    return counted ? Sale_Payment::Paid_Now : Sale_Payment::Failed;
}

bool Confirm_Sale_Payment(const std::string& sale_id) {
    std::string id;
    if (!Parse_Row_Id(sale_id, id)) return false;
    return In_Transaction([&]() -> bool { return Mark_Sale_Paid(id) == Sale_Payment::Paid_Now; });
}

void Activate_Sale_Service(const std::string& sale_id) {
    std::string id;
    if (Parse_Row_Id(sale_id, id)) Db_Query(1, "UPDATE KIVO_Shopping_Box SET Service_Status=1 WHERE ID=" + id);
}

bool Add_Product(const std::string& name, const std::string& price, const std::string& description) {
    std::string amount;
    if (!Parse_Price(price, amount)) return false;
    return In_Transaction([&]() -> bool {
        return !Name_Taken(name, nullptr) &&
               Db_Query(1, "INSERT INTO KIVO_Products_Info (Name,Price,Description) VALUES (" + Sql_Quote(name) + "," +
                               amount + "," + Sql_Quote(description) + ")");
    });
}

bool Store_Product_Details(const std::string& product, const std::string& name, const std::string& price,
                           const std::string& description) {
    std::string amount;
    if (!Parse_Price(price, amount)) return false;
    return In_Transaction([&]() -> bool {
        return !Name_Taken(name, &product) &&
               Db_Query(1, "UPDATE KIVO_Products_Info SET Name=" + Sql_Quote(name) + ",Price=" + amount +
                               ",Description=" + Sql_Quote(description) + " WHERE Name=" + Sql_Quote(product));
    });
}

void Delete_Product(const std::string& product) {
    Db_Query(1, "DELETE FROM KIVO_Products_Info WHERE Name=" + Sql_Quote(product));
}

void Reset_Products_Counter() { Db_Renumber(1, "KIVO_Products_Info"); }

}  // namespace kivo
