// The inbox of the logged member or advertiser: a hidden table of data cells, one row per mail
// addressed to him, newest first, that the page's own script reads by their ids. Nobody logged
// in on that side: nothing is written and nothing is read.
//
// Everything runs in slot 1: the recipient's row is read first and kept as the names of the
// messages he has read (and, for a member, his groups), and the site's address is read once
// before the list. So the page author's own query in slot 3 survives for a later MYSQL_RESULT.
#include <set>

#include "kivo/database.h"
#include "kivo/public/cookie_login.h"
#include "kivo/public/markers.h"

namespace kivo {

namespace {

struct Recipient {
    std::set<std::string> Read;    // messages whose <Name>_Inbox_Read flag holds "1"
    std::set<std::string> Groups;  // groups whose Group_<Name>_Belonging flag holds "1"
};

bool Ends_With(const std::string& text, std::string_view end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The flags of the recipient's row (its first row), from the statement just run in slot 1.
Recipient Recipient_Flags() {
    static constexpr std::string_view read_end = "_Inbox_Read", group_start = "Group_", group_end = "_Belonging";
    Recipient recipient;
    if (Db_Row_Count(1) < 1) return recipient;
    for (long long column = 0; column < Db_Field_Count(1); ++column) {
        if (Db_Field(1, 0, column) != "1") continue;
        std::string name = Db_Field_Name(1, column);
        if (Ends_With(name, read_end)) recipient.Read.insert(name.substr(0, name.size() - read_end.size()));
        if (name.size() >= group_start.size() + group_end.size() && name.compare(0, group_start.size(), group_start) == 0 &&
            Ends_With(name, group_end))
            recipient.Groups.insert(
                name.substr(group_start.size(), name.size() - group_start.size() - group_end.size()));
    }
    return recipient;
}

// "('a','b')" of the member's groups, "('')" when he belongs to none.
std::string Group_List(const std::set<std::string>& groups) {
    if (groups.empty()) return "('')";
    std::string list = "(";
    for (const std::string& group : groups) {
        if (list.size() > 1) list += ",";
        list += Sql_Quote(group);
    }
    return list + ")";
}

// Lists the mails that the condition selects. user_type is "0" for a member, "1" for an advertiser.
void Write_Inbox(const std::string& condition, const Recipient& recipient, const char* user_type,
                 std::string& value) {
    Db_Query(1, "SELECT Val FROM KIVO_Default_Config WHERE Opt='Site_URL'");
    std::string site_url = Db_Field(1, 0, 0);
    Db_Query(1, "SELECT Number,Name,Time,Subject,Sender,Reply_To,Text_Type,Priority FROM KIVO_Mail_Inbox WHERE " +
                    condition + " ORDER BY Time DESC");
    long long mails = Db_Row_Count(1);
    if (mails < 1) return;
    value += "<table id=\"mail_inbox_data\" style=\"display:none\">\n";
    for (long long row = 0; row < mails; ++row) {
        std::string id = std::to_string(row + 1);
        auto cell = [&](const char* suffix, const std::string& content) {
            value += "  <td id=\"" + id + suffix + "\">" + content + "</td>\n";
        };
        value += " <tr>\n";
        cell("_TIME", Db_Field(1, row, 2));
        cell("_SUBJECT", Db_Field(1, row, 3));
        cell("_SENDER", Db_Field(1, row, 4));
        cell("_REPLY_TO", Db_Field(1, row, 5));
        cell("_PRIORITY", Db_Field(1, row, 7));
        cell("_READ", recipient.Read.count(Db_Field(1, row, 1)) ? "1" : "0");
        cell("_BODY_LINK", site_url + "/cgi-bin/kivomsgbox.cgi?msg=" + Db_Field(1, row, 0) + "&ut=" + user_type +
                               "&tt=" + Db_Field(1, row, 6));
        value += " </tr>\n";
    }
    value += "</table>";
}

// Mails to him by name, to a group whose flag he holds, and to all members.
bool User_Inbox(const Marker_Call&, std::string& value) {
    if (!Logged_Member) return true;
    std::string member = Sql_Quote(Logged_Member_Name);
    Db_Query(1, "SELECT * FROM KIVO_Members WHERE Username=" + member);
    Recipient recipient = Recipient_Flags();
    Write_Inbox("(Recipient=" + member + " AND Recipient<>'' AND Recipient_Type=0) OR (Recipient IN " +
                    Group_List(recipient.Groups) + " AND Recipient<>'' AND Recipient_Type=4) OR Recipient_Type=2",
                recipient, "0", value);
    return true;
}

// Mails to him by name and to all advertisers.
bool Advertiser_Inbox(const Marker_Call&, std::string& value) {
    if (!Logged_Advertiser) return true;
    std::string advertiser = Sql_Quote(Logged_Advertiser_Name);
    Db_Query(1, "SELECT * FROM KIVO_Advertisers WHERE Business_Name=" + advertiser);
    Recipient recipient = Recipient_Flags();
    Write_Inbox("(Recipient=" + advertiser + " AND Recipient<>'' AND Recipient_Type=1) OR Recipient_Type=3",
                recipient, "1", value);
    return true;
}

const Marker_Entry Inbox_Entries[] = {
    {"USER_INBOX", false, User_Inbox},
    {"ADVERTISER_INBOX", false, Advertiser_Inbox},
};

}  // namespace

extern const Marker_Family Inbox_Markers = Inbox_Entries;

}  // namespace kivo
