// kivo14.cgi: the finances page: the cash book, the members' payout requests and their mass
// paying files with the download for a payment run, and the cash report.
#include "admin_access.h"
#include "admin_forms.h"
#include "cash_book.h"
#include "finances_views.h"
#include "kivo/database.h"
#include "kivo/output.h"
#include "kivo/request.h"
#include "kivo/text.h"
#include "kivo/unreachable.h"
#include "mass_files.h"

using namespace kivo;

namespace {

void Carry_Out_Cash_Book_Flags() {
    for (Cash_Side side : {Cash_Side::Inflow, Cash_Side::Outflow}) {
        bool inflow = side == Cash_Side::Inflow;
        if (Ticked(inflow ? Field("INCLUDE_INFLOW_OPERATION") : Field("INCLUDE_OUTFLOW_OPERATION")))
            Finances_Message = Include_Movement(side, Cgi_Var("AMOUNT"), Cgi_Var("FIXED_FEE"), Cgi_Var("PERCENT_FEE"),
                                                Cgi_Var("DESCRIPTION"), Cgi_Var("DATE"))
                                   ? Html()
                                   : inflow ? Html("Can't include inflow activity.") : Html("Can't include outflow activity.");
    }
    if (Ticked("DEL_INFLOW_OPERATION")) Finances_Message = Delete_Movement(Cash_Side::Inflow, Cgi_Var("ID"));
    if (Ticked("DEL_OUTFLOW_OPERATION")) Finances_Message = Delete_Movement(Cash_Side::Outflow, Cgi_Var("ID"));
    if (Ticked("CONFIRM_INFLOW_OPERATION")) Confirm_Income(Cgi_Var("ID"));
    if (Ticked("CONFIRM_OUTFLOW_OPERATION")) Confirm_Expense(Cgi_Var("ID"));
}

// Why a mass paying file was not deleted: the page's message, the name escaped.
Html Deletion_Refused(const std::string& name) {
    Read_Or_Refuse(1, "SELECT Processed FROM KIVO_Payout_Mass_Files WHERE Name=" + Sql_Quote(name));
    if (Db_Row_Count(1) == 0) return "There is no mass paying file " + Escaped(name) + ".";
    if (Db_Field(1, 0, 0) == "1") return "Can't delete the processed mass paying file " + Escaped(name) + ".";
    return "Can't delete mass paying file " + Escaped(name) + ".";
}

void Carry_Out_Payout_Flags() {
    if (Ticked("MOVE_PAYOUT")) Move_Payout(Cgi_Var("PAYOUT_ID"), Cgi_Var("MASS_FILE"));
    if (Ticked("CREATE_MASS_PAYING_FILE"))
        Finances_Message = Create_Mass_File(Cgi_Var("NAME"), Cgi_Var("CURRENCY"), Cgi_Var("FIXED_FEE"),
                                            Cgi_Var("PERCENT_FEE"))
                               ? Html()
                               : Html("Can't create mass paying file.");
    if (Ticked("DEL_MASS_FILE") && !Delete_Mass_File(Cgi_Var("MASS_FILE_NAME")))
        Finances_Message = Deletion_Refused(Cgi_Var("MASS_FILE_NAME"));
}

}  // namespace

int main() {
    Admin_Access_Check({.Variant = Admin_Variant::Finances});
    std::string op = Admin_Dispatch;
    if (op == "DOWNLOAD_MASS_PAYING_FILE") {
        if (Download_Mass_File(Cgi_Var("MASS_PAYING_FILE"))) End_Process(0);
        Admin_Open_Page();
        Write_Payouts_View();
    } else if (op == "SHOW_CASH_REPORT") {
        Content_Type("text/html");
        Write_Cash_Report(Cgi_Var("REPORT_FROM"), Cgi_Var("REPORT_TO"));
        End_Process(0);
    } else if (op.empty()) {
        Carry_Out_Cash_Book_Flags();
        Write_Cash_Book_View();
    } else if (op == "ADD_A_INFLOW_OPERATION" || op == "ADD_A_OUTFLOW_OPERATION") {
        Write_Include_Form(op == "ADD_A_INFLOW_OPERATION");
    } else if (op == "DEL_INFLOW_OPERATION" || op == "DEL_OUTFLOW_OPERATION" || op == "CONFIRM_INFLOW_OPERATION" ||
               op == "CONFIRM_OUTFLOW_OPERATION") {
        Write_Movement_Confirmation(op);
    } else if (op == "MANAGE_PAYOUTS") {
        Carry_Out_Payout_Flags();
        Write_Payouts_View();
    } else if (op == "CREATE_MASS_PAYING_FILE") {
        Write_Mass_File_Form();
    } else if (op == "DEL_MASS_FILE") {
        Write_Mass_File_Deletion(Cgi_Var("MASS_FILE_NAME"));
    }
    Page_Footer();
    End_Process(0);
}
