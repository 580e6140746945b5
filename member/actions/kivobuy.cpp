// kivobuy.cgi: an advertiser orders a product of the shop at his type's discount. The purchase
// and the income it promises the cash book are stored together, the cash-book row linked to
// this very purchase; payment is confirmed later by the administrator.
#include "kivo/database.h"
#include "kivo/member/action_frame.h"
#include "kivo/member/amount.h"
#include "kivo/request.h"
#include "kivo/text.h"
#include "kivo/transaction.h"

using namespace kivo;

namespace {

constexpr long long Max_Quantity = 1000000;

// The percent off of the advertiser's type; the type named exactly "default" has none.
bool Discount_Of(const std::string& type, long long& discount) {
    if (type == "default") {
        discount = 0;
        return true;
    }
    Db_Query(1, "SELECT Discounting FROM KIVO_Advertising_Types WHERE Name=" + Sql_Quote(type));
    return Db_Row_Count(1) >= 1 && Parse_Amount(Db_Field(1, 0, 0), discount);
}

}  // namespace

int main() {
    Start_Action();
    if (!Same_Site_Request()) Go_Back();

    Action_Account advertiser = Find_Action_Account(Account_Side::Advertiser, "Advertiser_Type");
    if (!advertiser.Found) Go_Back();
    long long discount = 0;
    if (!Discount_Of(advertiser.Values[0], discount)) Go_Back();

    Db_Query(1, "SELECT Name,Price FROM KIVO_Products_Info WHERE Name=" + Sql_Quote(Cut(Cgi_Var("product"))));
    long long list_price = 0;
    if (Db_Row_Count(1) < 1 || !Parse_Amount(Db_Field(1, 0, 1), list_price)) Go_Back();
    std::string product = Db_Field(1, 0, 0);

    long long quantity = 0;
    if (!Parse_Whole(Cut(Cgi_Var("quantity")), quantity) || quantity < 1 || quantity > Max_Quantity) Go_Back();

    std::string purchase = "(NOW()," + Sql_Quote(advertiser.Name) + "," + Sql_Quote(product) + ",((100-" +
                           Amount_Text(discount) + ")/100)*" + Amount_Text(list_price) + "," +
                           std::to_string(quantity) + "," + Sql_Quote(Cut(Cgi_Var("info"))) + ")";
    auto stored = Run_Transaction([&] {
        if (!Db_Query(1, "INSERT INTO KIVO_Shopping_Box (Time,Advertiser,Name,Price,Quantity,Info) VALUES " + purchase))
            return Transaction_End::Failed;
        // The income of this purchase, found by its own identity.
        if (!Db_Query(1, "INSERT INTO KIVO_Cash_Inflow (Value,Description,Date,Ad_Selling) SELECT Price*Quantity,"
                         "'Ad_Selling',CURDATE(),ID FROM KIVO_Shopping_Box WHERE ID=" + std::to_string(Db_Insert_Id(1))) ||
            Db_Affected_Rows(1) != 1)
            return Transaction_End::Failed;
        return Transaction_End::Commit;
    });
    if (stored != Transaction_End::Commit) Go_Back();
    Return_To_Url();
}
