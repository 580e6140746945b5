// kivomsgbox.cgi: one mail of the site's inbox, shown only to a reader it is addressed to, with
// his own account values in its placeholders, and marked read for him alone.
#include <map>
#include <string>

#include "kivo/database.h"
#include "kivo/flag_columns.h"
#include "kivo/member/action_frame.h"
#include "kivo/login_cookies.h"
#include "kivo/login_guard.h"
#include "kivo/output.h"
#include "kivo/placeholders.h"
#include "kivo/public/inbox_recipients.h"
#include "kivo/public/ptc_ads.h"
#include "kivo/request.h"
#include "kivo/text.h"
#include "kivo/unreachable.h"

using namespace kivo;

namespace {

// Whatever the reason the mail is not his to see, the same answer: an empty plain text.
[[noreturn]] void Empty_Answer() {
    Content_Type("text/plain");
    Write_Line("", 0);
    End_Process(0);
}

}  // namespace

int main() {
    // A database that cannot be reached is told as such, not as a mail that is not his.
    Start_Action();
    std::string side = Cut(Cgi_Var("ut"), 1), text_kind = Cut(Cgi_Var("tt"), 1);
    if (side != "0" && side != "1") Empty_Answer();
    bool member = side == "0";
    Account_Found recognised = Recognised_Account(member ? Account_Side::Member : Account_Side::Advertiser);
    if (recognised.Failed) Refuse_Request();
    std::string reader = recognised.Name;
    long long number = 0;
    if (reader.empty() || !Parse_Whole(Cut(Cgi_Var("msg")), number)) Empty_Answer();

    // The reader's row: the values of his placeholders and, for a member, his groups.
    std::string table = member ? "KIVO_Members" : "KIVO_Advertisers";
    std::string name_column = member ? "Username" : "Business_Name";
    // A read that failed is refused, never answered as a mail that is not his.
    if (Read_Or_Refuse(1, "SELECT * FROM " + table + " WHERE " + name_column + "=" + Sql_Quote(reader)) < 1)
        Empty_Answer();
    std::map<std::string, std::string> values;
    for (long long column = 0; column < Db_Field_Count(1); ++column)
        values.emplace(Db_Field_Name(1, column), Cut(Db_Field(1, 0, column)));
    std::string condition = member ? Member_Inbox_Condition(reader, Set_Flag_Names("Group_", "_Belonging"))
                                   : Advertiser_Inbox_Condition(reader);

    if (Read_Or_Refuse(1, "SELECT Body,Name FROM KIVO_Mail_Inbox WHERE Number=" + std::to_string(number) + " AND " +
                              condition) < 1)
        Empty_Answer();
    std::string body = Db_Field(1, 0, 0), message = Cut(Db_Field(1, 0, 1));

    bool html = text_kind != "0";
    Content_Type(html ? "text/html" : "text/plain");
    // The stored mail body is the administrator's own markup (or plain text, sent as such); the
    // placeholders' values are escaped by Fill_Placeholders for an HTML body.
    Write_Line(Raw_Markup(Fill_Placeholders(body, values, html ? Body_Kind::Html : Body_Kind::Plain)), 0);

    std::string flag = Flag_Column(message, "_Inbox_Read");
    // The mail was shown: a mark that cannot be written leaves it listed as unread, nothing more.
    if (!flag.empty())
        (void)Db_Query(1, "UPDATE " + table + " SET " + flag + "=1 WHERE " + name_column + "=" + Sql_Quote(reader));
    End_Process(0);
}
