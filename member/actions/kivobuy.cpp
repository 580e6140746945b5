// kivobuy.cgi: an advertiser orders a product of the shop at his type's discount. The purchase
// and the income it promises the cash book are stored together, the cash-book row linked to
// this very purchase; payment is confirmed later by the administrator.
#include "kivo/database.h"
#include "kivo/member/action_frame.h"
#include "kivo/member/common.h"
#include "kivo/money.h"
#include "kivo/request.h"
#include "kivo/text.h"
#include "kivo/transaction.h"
#include "kivo/unreachable.h"

using namespace kivo;

namespace {

constexpr long long Max_Quantity = 1000000;

// The percent off of the advertiser's type; the type named exactly "default" has none. A type or
// product that cannot be read refuses the request, never taken as one that does not exist.
bool Discount_Of(const std::string& type, Amount& discount) {
    if (type == "default") {
        discount = 0;
        return true;
    }
    return Read_Or_Refuse(1, "SELECT Discounting FROM KIVO_Advertising_Types WHERE Name=" + Sql_Quote(type)) >= 1 &&
           Parse_Amount(Db_Field(1, 0, 0), discount, Discount_Column);
}

// The unit price after the discount, exact: false when the shop would pay, or when the price
// cannot be kept whole.
bool Discounted_Price(Amount list_price, Amount discount, Amount& price) {
    const Amount whole = 100 * Amount_Unit;
    if (discount < 0 || discount > whole) return false;
    Amount scaled = list_price * (whole - discount);
    if (scaled % whole != 0) return false;
    price = scaled / whole;
    return Amount_Fits(price, Balance_Column);
}

}  // namespace

int main() {
    Start_Action();
    Require_Site_Form("Advertiser_Purchases");

    Action_Account advertiser = Find_Action_Account(Account_Side::Advertiser, "Advertiser_Type");
    if (!advertiser.Found) Go_Back();
    Amount discount = 0;
    if (!Discount_Of(advertiser.Values[0], discount)) Go_Back();

    Amount list_price = 0, price = 0;
    if (Read_Or_Refuse(1, "SELECT Name,Price FROM KIVO_Products_Info WHERE Name=" + Sql_Quote(Cut(Cgi_Var("product")))) < 1 ||
        !Parse_Amount(Db_Field(1, 0, 1), list_price, Product_Price_Column) || !Discounted_Price(list_price, discount, price))
        Go_Back();
    std::string product = Db_Field(1, 0, 0);

    long long quantity = 0;
    if (!Parse_Whole(Cut(Cgi_Var("quantity")), quantity) || quantity < 1 || quantity > Max_Quantity) Go_Back();
    // The income the purchase promises is kept to the cent in the cash book: a total that the
    // book cannot hold as it is refuses the whole purchase.
    Amount total = price * quantity;
    if (!Amount_Fits(total, Cash_Book_Column)) Go_Back();

    std::string purchase = "(NOW()," + Sql_Quote(advertiser.Name) + "," + Sql_Quote(product) + "," + Amount_Text(price) +
                           "," + std::to_string(quantity) + "," + Sql_Quote(Cut(Cgi_Var("info"))) + ")";
    auto stored = Run_Transaction([&] {
        if (!Db_Query(1, Strict("INSERT INTO KIVO_Shopping_Box (Time,Advertiser,Name,Price,Quantity,Info) VALUES " +
                                purchase)))
            return Transaction_End::Failed;
        // The income of this purchase, linked by its own identity.
        if (!Db_Query(1, Strict("INSERT INTO KIVO_Cash_Inflow (Value,Description,Date,Ad_Selling) VALUES (" +
                                Amount_Text(total) + ",'Ad_Selling',CURDATE()," + std::to_string(Db_Insert_Id(1)) + ")")))
            return Transaction_End::Failed;
        return Transaction_End::Commit;
    });
    if (stored != Transaction_End::Commit) Go_Back();
    Return_To_Url();
}
