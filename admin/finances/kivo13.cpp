// kivo13.cgi: the ad-selling page: the shop's products and the advertisers' purchases, with the
// confirmation of a purchase's payment and of its service.
#include "ad_selling_views.h"
#include "admin_access.h"
#include "admin_forms.h"
#include "kivo/output.h"
#include "kivo/request.h"
#include "sales.h"

using namespace kivo;

namespace {

// The operations flagged by the forms and links, in their fixed order.
void Carry_Out_Flags() {
    std::string store = Cgi_Var("STORE_OP");
    if (Ticked("STORE_NEW_PRODUCT_IN_DB") && store == "ADD_A_PRODUCT")
        Add_Product(Cgi_Var("PRODUCT_NAME"), Cgi_Var("PRODUCT_PRICE"), Cgi_Var("PRODUCT_DESCRIPTION"));
    if (Ticked("STORE_NEW_PRODUCT_IN_DB") && store == "STORE_PRODUCT_DETAILS")
        Store_Product_Details(Cgi_Var("PRODUCT"), Cgi_Var("PRODUCT_NAME"), Cgi_Var("PRODUCT_PRICE"),
                              Cgi_Var("PRODUCT_DESCRIPTION"));
    if (Ticked("RESET_PRODUCTS_COUNTER")) Reset_Products_Counter();
    if (Ticked("DEL_PRODUCT")) Delete_Product(Cgi_Var("PRODUCT"));
    // The sale's own row says what was bought and how much; the link's name and quantity are not used.
    if (Ticked("CONFIRM_PAYMENT")) Confirm_Sale_Payment(Cgi_Var("SHOPPING_ID"));
    if (Ticked("ACTIVATE_SERVICE")) Activate_Sale_Service(Cgi_Var("SHOPPING_ID"));
}

}  // namespace

int main() {
    Admin_Access_Check({.Dispatch_Name = "Op"});
    const std::string& op = Admin_Dispatch;
    if (op == "ADD_A_PRODUCT" || op == "EDIT_PRODUCT_DETAILS") {
        Write_Product_Form(op, Cgi_Var("PRODUCT"));
    } else if (op == "RESET_PRODUCTS_COUNTER" || op == "DEL_PRODUCT") {
        Write_Product_Confirmation(op, Cgi_Var("PRODUCT"));
    } else if (op.empty()) {
        Carry_Out_Flags();
        Write_Ad_Selling_Lists();
    }
    Page_Footer();
    End_Process(0);
}
