/*
 * Builds the admin pages of kivo13.cgi that list the products and the ad sales, plus the product
 * form and the delete or reset confirmations. Write_Ad_Selling_Lists writes the title bar, then
 * the products fieldset, then the sales fieldset, then the back form. Each list runs its query
 * into result slot 1 and reads all its rows before the next query reuses that slot. Products are
 * identified by name: the edit and delete links carry it, and the form looks the product up by
 * Name.
 */
#include "ad_selling_views.h"

#include "finances_html.h"

#include "admin_access.h"
#include "admin_forms.h"
#include "kivo/config_file.h"
#include "kivo/database.h"
#include "kivo/output.h"
#include "kivo/text.h"
#include "list_size.h"

namespace kivo {

namespace {

// Edit and delete links differ only in the Op, and both name the product through PRODUCT.
Url Page_Link(std::string_view op, std::string_view product) {
    return std::move(Admin_Url("kivo13.cgi").With_Op(op).With("PRODUCT", product));
}

void Write_Products() {
    Write_Line("<a name=\"products\"></a>", 15);
    Write_Line("<fieldset>", 15);
    Write_Line("<legend> Products </legend>", 16);
    Write_Line("<table class=\"data\">", 16);
    // The size row spans 5 columns, matching the five heads. Its choice orders the query by Number
    // and limits it.
    List_Size size = Write_List_Size_Row("PRODUCTS", "kivo13.cgi#products", "products.", 5, 17, Size_Row_Lines::Apart);
    // The heads are written as data cells' rows are, so each closes with "</td>" as it always has.
    Write_Row({"#", "Product name", "Price", "Confirmed Sales", "Operations"}, 17, Cell_Lines::Three, "<th class=\"data\">");
    // A failed query and an empty table both leave any false. Either way the list shows the empty
    // row instead of an error.
    bool any = Db_Query(1, "SELECT Number,Name,Price,Sales FROM KIVO_Products_Info" +
                               List_Order_And_Limit(size, "Number")) &&
               Db_Row_Count(1) > 0;
    for (long long row = 0; any && row < Db_Row_Count(1); ++row) {
        // The name, not the number, goes into the edit and delete links, because the form finds
        // the product by Name.
        std::string name = Db_Field(1, row, 1);
        Write_Line("<tr>", 17);
        // Columns 0 to 3 are Number, Name, Price and Sales, each escaped before it is written.
        for (int column = 0; column < 4; ++column) Write_Cell(Escaped(Db_Field(1, row, column)), 18);
        Write_Cell(Picture_Link(Page_Link("EDIT_PRODUCT_DETAILS", name), "edit.jpg", "View / Edit details.") + " " +
                 Picture_Link(Page_Link("DEL_PRODUCT", name), "del.jpg", "Delete this product."),
             18);
        Write_Line("</tr>", 17);
    }
    if (!any) Write_Empty_Row("There is no product yet.", 5, 17, {.Lines = Cell_Lines::Three});
    Write_Line("</table><br>", 16);
    Write_Line("<table style=\"background:#FFDABB\">", 16);
    Write_Line("<tr>", 17);
    Write_Cell(Hint_Link(Admin_Url("kivo13.cgi").With_Op("ADD_A_PRODUCT"), "Add a product to database.", "Add a product"),
         18, "<td class=\"td1\" width=50%>");
    Write_Cell(Hint_Link(Url("kivo13.cgi").With_Op("RESET_PRODUCTS_COUNTER").With_Pair(), "Reset the counter of products.",
                   "Reset counter"),
         18, "<td class=\"td1\" width=50%>");
    Write_Line("</tr>", 17);
    Write_Line("</table><br>", 16);
    Write_Line("</fieldset>", 15);
}

// Only the exact text "1" counts as confirmed. Any other value, including an empty one, shows the
// confirm link with the given hint.
Html State_Cell(const std::string& state, const Url& link, Hint status) {
    if (state == "1") return "<font color=#178708>Confirmed</font>";
    return "To be confirmed<br>" + Hint_Link(link, status, "(confirm)");
}

void Write_Sales() {
    Write_Line("<a name=\"selling\"></a>", 15);
    Write_Line("<fieldset>", 15);
    Write_Line("<legend> Sales </legend>", 16);
    Write_Line("<table class=\"data\">", 16);
    List_Size size = Write_List_Size_Row("SELLINGS", "kivo13.cgi#selling", "sales.", 8, 17, Size_Row_Lines::Apart);
    Write_Row({"Sale ID", "Time", "Advertiser", "Product name", "Quantity", "Ad info", "Payment status", "Service status"},
              17, Cell_Lines::Three, "<th class=\"data\">");
    // ID is selected last (column 6) but written first. The loop then writes Time, Advertiser,
    // Name and Quantity (0 to 3), and columns 4 and 5 feed the two status cells.
    bool any = Db_Query(1, "SELECT Time,Advertiser,Name,Quantity,Payment_Status,Service_Status,ID FROM "
                           "KIVO_Shopping_Box" +
                               List_Order_And_Limit(size, "Time")) &&
               Db_Row_Count(1) > 0;
    for (long long row = 0; any && row < Db_Row_Count(1); ++row) {
        std::string id = Db_Field(1, row, 6);
        Write_Line("<tr>", 17);
        Write_Cell(Escaped(id), 18);
        for (int column = 0; column < 4; ++column) Write_Cell(Escaped(Db_Field(1, row, column)), 18);
        Write_Cell(Plain_Link(Admin_Url("kivoadinfo.cgi").With("ID", id), Picture_Tag("view.jpg"), {.Target = "_blank"}), 18);
        // The payment link also carries the product name and quantity. The service link carries
        // only the sale ID.
        Write_Cell(State_Cell(Db_Field(1, row, 4),
                        Admin_Url("kivo13.cgi")
                            .With("CONFIRM_PAYMENT", "YES")
                            .With("SHOPPING_ID", id)
                            .With("PRODUCT_NAME", Db_Field(1, row, 2))
                            .With("QUANTITY", Db_Field(1, row, 3)),
                        "Confirm payment."),
             18);
        Write_Cell(State_Cell(Db_Field(1, row, 5),
                        Admin_Url("kivo13.cgi").With("ACTIVATE_SERVICE", "YES").With("SHOPPING_ID", id),
                        "Confirm service activation."),
             18);
        Write_Line("</tr>", 17);
    }
    if (!any) Write_Empty_Row("There is no selling yet.", 8, 17, {.Lines = Cell_Lines::Three});
    Write_Line("</table><br>", 16);
    Write_Line("</fieldset>", 15);
}

}  // namespace

void Write_Product_Form(const std::string& op, const std::string& product) {
    // Only EDIT_PRODUCT_DETAILS adds the hidden PRODUCT field. Every other op gets the same form
    // with no product named, under the same "Add a product" heading.
    bool editing = op == "EDIT_PRODUCT_DETAILS";
    Write_Line(Form_Open("kivo13.cgi", {.Quoted_Method = true}), 15);
    Write_Line("<h3> Add a product: </h3><br>", 16);
    // When no row matches, as for an empty name, stored gives empty strings, so the inputs start
    // blank.
    bool found = Db_Query(1, "SELECT Number,Name,Price,Description FROM KIVO_Products_Info WHERE Name=" +
                                 Sql_Quote(product)) &&
                 Db_Row_Count(1) > 0;
    auto stored = [&](int column) { return found ? Db_Field(1, 0, column) : std::string(); };
    Write_Line("<table width=50%>", 16);
    Write_Line("<tr>", 17);
    // The name input stops at 16 characters; the price input sets no maximum length.
    Write_Cell("Name:<br>" + Text_Input("PRODUCT_NAME", stored(1), 16, {.Max_Length = 16, .Value_At = Value_Place::After_Length}),
               18, "<td width=50%>");
    Write_Cell("Price:<br>" + Text_Input("PRODUCT_PRICE", stored(2), 5, {.Value_At = Value_Place::After_Length}), 18,
               "<td width=50%>");
    Write_Line("</tr>", 17);
    Write_Line("</table><br>", 16);
    Write_Line("Description:<br>" + Text_Area("PRODUCT_DESCRIPTION", stored(3), 4, 64), 16);
    Write_Details_Form_End({"STORE_NEW_PRODUCT_IN_DB", "ADD_A_PRODUCT", "ADD_PRODUCT", "STORE_PRODUCT_DETAILS"},
                           editing ? std::optional<Hidden_Field>({"PRODUCT", product}) : std::nullopt);
    Write_Back_Form("kivo13.cgi");
}

void Write_Product_Confirmation(const std::string& op, const std::string& product) {
    // Any op other than RESET_PRODUCTS_COUNTER is treated as deleting the product, e.g.
    // DEL_PRODUCT with PRODUCT=x asks about deleting x.
    bool reset = op == "RESET_PRODUCTS_COUNTER";
    Write_Line(reset ? Html("<h4> Are you sure you want to reset the counter? </h4>")
                     : "<h4> Are you sure you want to delete the product <em>" + Escaped(product) + "</em>? </h4>",
               15);
    std::vector<Hidden_Field> fields = reset ? std::vector<Hidden_Field>{{"RESET_PRODUCTS_COUNTER", "YES"}}
                                             : std::vector<Hidden_Field>{{"DEL_PRODUCT", "YES"}, {"PRODUCT", product}};
    Write_Confirmation_Forms("kivo13.cgi", fields, reset ? Field("RESET") : Field("DELETE"), "kivo13.cgi", {},
                             {.Closing = "</table><br>"});
}

// Products are written before sales because both lists use result slot 1.
void Write_Ad_Selling_Lists() {
    Admin_Title_Bar("Ad Selling", "</table><br>");
    Write_Products();
    Write_Sales();
    Admin_Back_Form();
}

}  // namespace kivo
