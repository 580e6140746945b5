/*
 * Writes a side's table of newest accounts and the link bar placed under a list.
 * Write_Newest_Accounts reads the typed count, queries slot 1 before any HTML is written, then
 * writes the count form, the header and the rows that Write_Account_Rows reads back from that
 * slot. Write_Count_Line draws the form's count box and its small refresh button.
 */
#include "newest_accounts.h"

#include "admin_access.h"
#include "admin_forms.h"
#include "kivo/database.h"
#include "kivo/output.h"
#include "kivo/request.h"
#include "kivo/unreachable.h"

namespace kivo {

void Write_Count_Line(const Field& name, const std::string& typed, const std::string& fallback, const Html& text,
                      const Field& button, int level) {
    // The box shows what was typed, else the fallback: an empty NUM_OF_USERS_TO_SHOW shows "3".
    // The box takes at most three characters.
    Write_Line("Last " +
                   Text_Input(name, typed.empty() ? fallback : typed, 3,
                              {.Max_Length = 3, .Class = {}, .Value_At = Value_Place::After_Length}) +
                   text + " " +
                   Submit_Button(button, "refresh", Button_Size::Small),
               level);
}

void Write_Newest_Accounts(const Newest_Accounts& list, int level) {
    std::string typed = Cgi_Var(std::string(list.Count.Name()));
    std::optional<std::string> count = List_Count(typed, list.Fallback);
    // Read before the list is written: rows that cannot be read refuse the page, never shown as
    // no account. Number is the display counter: its unique index gives the newest rows without a
    // sort.
    if (count)
        Read_Or_Refuse(1, std::string("SELECT Number , Signup_Time, ") + list.Kind.Name_Column +
                              " , E_Mail , Status FROM " + list.Kind.Table + " ORDER BY Number DESC LIMIT " + *count);
    else
        Read_Or_Refuse(1, "DO 0");
    Write_Line("<table class=\"data\">", level);
    Write_Line("<tr><td colspan=6>", level + 1);
    Write_Line(Form_Open(list.Action), level + 2);
    // The links' variable is posted back as it came, so a refresh keeps it.
    Write_Hidden(list.Links.Variable, Cgi_Var(std::string(list.Links.Variable.Name())), level + 3);
    Write_Admin_Pair_Fields(level + 3);
    Write_Count_Line(list.Count, typed, list.Fallback, list.Text, "REFRESH", level + 3);
    Write_Line("</form>", level + 2);
    Write_Line("</td></tr>", level + 1);
    Write_Account_Header("Username", level + 1);
    Write_Account_Rows(1, list.Statuses, list.Links, list.Empty_Text, level + 1);
    Write_Line("</table>", level);
}

void Write_Link_Bar(const std::vector<Html>& links, const Html& cell, int level) {
    Write_Line("<table style=\"background:#FFDABB;width:100%\">", level);
    Write_Line("<tr>", level + 1);
    // Every link gets the same opening cell markup, passed in as `cell`.
    for (const Html& link : links) Write_Line(Cell(link, cell), level + 2);
    Write_Line("</tr>", level + 1);
    Write_Line("</table>", level);
}

}  // namespace kivo
