// The inbox of the logged member or advertiser: a hidden table of data cells, one row per mail
// addressed to him, newest first, that the page's own script reads by their ids. Nobody logged
// in on that side: nothing is written and nothing is read.
//
// Everything runs in slot 1: the recipient's row is read first and kept as the names of the
// messages he has read (and, for a member, his groups), and the site's address, read once a
// page, comes before the list. So the page author's own query in slot 3 survives for a later MYSQL_RESULT.
#include <set>
#include <vector>

#include "data_markers.h"
#include "kivo/database.h"
#include "kivo/public/cookie_login.h"
#include "kivo/public/inbox_recipients.h"
#include "kivo/public/markers.h"
#include "kivo/public/ptc_ads.h"
#include "kivo/text.h"
#include "kivo/unreachable.h"

namespace kivo {

namespace {

// The messages he has read: the <Name>_Inbox_Read flags holding "1" in his row, just read in slot 1.
std::set<std::string> Read_Messages() {
    std::vector<std::string> read = Set_Flag_Names("", "_Inbox_Read");
    return {read.begin(), read.end()};
}

// Lists the mails that the condition selects. user_type is "0" for a member, "1" for an advertiser.
void Write_Inbox(const std::string& condition, const std::set<std::string>& read, const Html& user_type,
                 Html& value) {
    std::string site_url;
    Site_Url(site_url);
    Read_Or_Refuse(1, "SELECT Number,Name,Time,Subject,Sender,Reply_To,Text_Type,Priority FROM KIVO_Mail_Inbox WHERE " +
                          condition + " ORDER BY Time DESC");
    long long mails = Db_Row_Count(1);
    if (mails < 1) return;
    value += "<table id=\"mail_inbox_data\" style=\"display:none\">\n";
    for (long long row = 0; row < mails; ++row) {
        Html id = Escaped(std::to_string(row + 1));
        // The texts are written as text; the body link is the site's own address and numbers.
        auto cell = [&](const Html& suffix, const Html& content) {
            value += "  <td id=\"" + id + suffix + "\">" + content + "</td>\n";
        };
        value += " <tr>\n";
        cell("_TIME", Escaped(Db_Field(1, row, 2)));
        cell("_SUBJECT", Escaped(Db_Field(1, row, 3)));
        cell("_SENDER", Escaped(Db_Field(1, row, 4)));
        cell("_REPLY_TO", Escaped(Db_Field(1, row, 5)));
        cell("_PRIORITY", Escaped(Db_Field(1, row, 7)));
        cell("_READ", read.count(Db_Field(1, row, 1)) ? Html("1") : Html("0"));
        cell("_BODY_LINK", Escaped(site_url) + "/cgi-bin/kivomsgbox.cgi?msg=" + Escaped(Db_Field(1, row, 0)) + "&ut=" +
                               user_type + "&tt=" + Escaped(Db_Field(1, row, 6)));
        value += " </tr>\n";
    }
    value += "</table>";
}

// Mails to him by name, to a group whose flag he holds, and to all members.
bool User_Inbox(const Marker_Call&, Html& value) {
    if (!Logged_Member) return true;
    Read_Or_Refuse(1, "SELECT * FROM KIVO_Members WHERE Username=" + Sql_Quote(Logged_Member_Name));
    std::set<std::string> read = Read_Messages();
    Write_Inbox(Member_Inbox_Condition(Logged_Member_Name, Set_Flag_Names("Group_", "_Belonging")), read, "0", value);
    return true;
}

// Mails to him by name and to all advertisers.
bool Advertiser_Inbox(const Marker_Call&, Html& value) {
    if (!Logged_Advertiser) return true;
    Read_Or_Refuse(1, "SELECT * FROM KIVO_Advertisers WHERE Business_Name=" + Sql_Quote(Logged_Advertiser_Name));
    Write_Inbox(Advertiser_Inbox_Condition(Logged_Advertiser_Name), Read_Messages(), "1", value);
    return true;
}

const Marker_Entry Inbox_Entries[] = {
    {"USER_INBOX", false, User_Inbox},
    {"ADVERTISER_INBOX", false, Advertiser_Inbox},
};

}  // namespace

extern const Marker_Family Inbox_Markers = Inbox_Entries;

}  // namespace kivo
