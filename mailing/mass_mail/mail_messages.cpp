#include "mail_messages.h"

#include <vector>

#include "campaign_page.h"
#include "kivo/database.h"
#include "kivo/mailing/mail_message.h"
#include "kivo/text.h"

namespace kivo {

namespace {

const char* const Flag_Suffixes[] = {"_Sent", "_Inbox_Sent", "_Inbox_Read"};
const char* const Account_Tables[] = {"KIVO_Members", "KIVO_Advertisers"};
const char* const Flag_Type = " TINYINT(1) UNSIGNED NOT NULL DEFAULT 0";

// One ALTER for the three flag columns of a table: `form` gives each clause from the column.
template <typename Clause>
bool Alter_Flags(const char* table, Clause clause) {
    std::string statement = std::string("ALTER TABLE ") + table;
    for (std::size_t i = 0; i < 3; ++i) statement += std::string(i ? "," : " ") + clause(Flag_Suffixes[i]);
    return Db_Query(1, statement);
}

bool Add_Flags(const char* table, const std::string& name) {
    return Alter_Flags(table, [&](const char* suffix) { return "ADD " + Mail_Flag_Column(name, suffix) + Flag_Type; });
}
bool Drop_Flags(const char* table, const std::string& name) {
    return Alter_Flags(table, [&](const char* suffix) { return "DROP " + Mail_Flag_Column(name, suffix); });
}
bool Rename_Flags(const char* table, const std::string& from, const std::string& to) {
    return Alter_Flags(table, [&](const char* suffix) {
        return "CHANGE " + Mail_Flag_Column(from, suffix) + " " + Mail_Flag_Column(to, suffix) + Flag_Type;
    });
}

bool Names_Columns(const std::string& name) {
    for (const char* suffix : Flag_Suffixes)
        if (Mail_Flag_Column(name, suffix).empty()) return false;
    return true;
}

// A code in its offered range as the statement's text; empty otherwise (the column stays).
std::string Code(const std::string& text, long long highest) {
    long long value = 0;
    return Parse_Whole(text, value) && value >= 0 && value <= highest ? std::to_string(value) : std::string();
}

void Store_Fields(const std::string& name, const Mail_Fields& fields) {
    std::string set = "Subject=" + Sql_Quote(fields.Subject) + ",Sender=" + Sql_Quote(fields.From) +
                      ",Reply_To=" + Sql_Quote(fields.Reply_To) + ",Recipient=" + Sql_Quote(fields.Recipient) +
                      ",Body=" + Sql_Quote(fields.Body);
    for (const auto& [column, value] : {std::pair{"Recipient_Type", Code(fields.Recipient_Type, 4)},
                                        std::pair{"Text_Type", Code(fields.Text_Type, 1)},
                                        std::pair{"Priority", Code(fields.Priority, 2)},
                                        std::pair{"Destination", Code(fields.Destination, 2)}})
        if (!value.empty()) set += std::string(",") + column + "=" + value;
    Db_Query(1, "UPDATE KIVO_Mail_Messages SET " + set + " WHERE Name=" + Sql_Quote(name));
}

bool Add_Message(const std::string& name) {
    if (!Db_Query(1, "INSERT INTO KIVO_Mail_Messages (Name) VALUES (" + Sql_Quote(name) + ")")) return false;
    if (Add_Flags(Account_Tables[0], name)) {
        if (Add_Flags(Account_Tables[1], name)) return true;
        Drop_Flags(Account_Tables[0], name);
    }
    Db_Query(1, "DELETE FROM KIVO_Mail_Messages WHERE Name=" + Sql_Quote(name));
    return false;
}

bool Rename_Message(const std::string& from, const std::string& to) {
    Db_Query(1, "SELECT COUNT(*) FROM KIVO_Mail_Messages WHERE Name=" + Sql_Quote(from));
    if (Db_Field(1, 0, 0) != "1") return false;
    if (from == to) return true;
    if (!Names_Columns(from)) return false;
    if (!Db_Query(1, "UPDATE KIVO_Mail_Messages SET Name=" + Sql_Quote(to) + " WHERE Name=" + Sql_Quote(from)) ||
        Db_Affected_Rows(1) != 1)
        return false;
    if (Rename_Flags(Account_Tables[0], from, to)) {
        if (Rename_Flags(Account_Tables[1], from, to)) return true;
        Rename_Flags(Account_Tables[0], to, from);
    }
    Db_Query(1, "UPDATE KIVO_Mail_Messages SET Name=" + Sql_Quote(from) + " WHERE Name=" + Sql_Quote(to));
    return false;
}

}  // namespace

bool Store_Mail_Message(const std::string& name, const std::string& mode, const std::string& old_name,
                        const Mail_Fields& fields) {
    if (name.empty()) return false;
    std::string clean = Sanitize_Campaign_Name(name);
    if (!Names_Columns(clean)) return false;
    bool stored = mode == "ADD_A_MAIL" ? Add_Message(clean)
                  : mode == "STORE_MAIL_DETAILS" ? Rename_Message(old_name, clean)
                                                  : false;
    if (stored) Store_Fields(clean, fields);
    return stored;
}

void Delete_Mail_Message(const std::string& name) {
    if (!Db_Query(1, "DELETE FROM KIVO_Mail_Messages WHERE Name=" + Sql_Quote(name)) || Db_Affected_Rows(1) != 1)
        return;
    if (!Names_Columns(name)) return;
    for (const char* table : Account_Tables) Drop_Flags(table, name);
}

void Renumber_Mail_Messages() { Db_Renumber(1, "KIVO_Mail_Messages"); }

void Pause_Mail_Message(const std::string& name) {
    Db_Query(1, "UPDATE KIVO_Mail_Messages SET Kill_Stat=1 WHERE Name=" + Sql_Quote(name));
}

void Mail_Progress_And_Status(const Mail_List_Row& row, std::string& progress, std::string& status) {
    progress.clear();
    status.clear();
    const std::string& kind = row.Recipient_Type;
    const std::string& destination = row.Destination;
    if ((kind < "0" || kind > "4" || kind.size() != 1) || (destination < "0" || destination > "2" || destination.size() != 1))
        return;
    std::string sent = Mail_Flag_Column(row.Name, "_Sent"), inbox = Mail_Flag_Column(row.Name, "_Inbox_Sent");
    bool one = kind == "0" || kind == "1";
    const char* table = kind == "1" || kind == "3" ? "KIVO_Advertisers" : "KIVO_Members";
    std::string where;
    if (kind == "0") where = " WHERE Username=" + Sql_Quote(row.Recipient);
    if (kind == "1") where = " WHERE Business_Name=" + Sql_Quote(row.Recipient);
    if (kind == "4") {
        std::string group = Sql_Identifier("Group_" + row.Recipient + "_Belonging");
        where = " WHERE " + (group.empty() ? std::string("0") : group + "=1");
    }
    std::string columns;
    if (one) columns = destination == "0" ? sent : destination == "1" ? inbox : sent + "," + inbox;
    else
        columns = destination == "0" ? "SUM(" + sent + "),COUNT(*)"
                  : destination == "1" ? "SUM(" + inbox + "),COUNT(*)"
                                       : "SUM(" + sent + "),COUNT(*),SUM(" + inbox + ")";
    Db_Query(2, "SELECT " + columns + " FROM " + table + where);
    std::string f0 = Html_Escape(Db_Field(2, 0, 0)), f1 = Html_Escape(Db_Field(2, 0, 1)), f2 = Html_Escape(Db_Field(2, 0, 2));
    bool idle;
    if (one) {
        progress = destination == "2" ? f0 + "/1 (e-mail)<br>" + f1 + "/1 (inbox)" : f0 + "/1";
        idle = destination != "2" || f0 == f1;
    } else if (destination == "2") {
        progress = f0 + "/" + f1 + " (e-mail)<br>" + f2 + "/" + f1 + " (inbox)";
        idle = (f0 == "0" && f2 == "0") || (f0 == f1 && f2 == f1);
    } else {
        progress = f0 + "/" + f1;
        idle = f0 == "0" || f0 == f1;
    }
    status = row.Held ? "<font color=\"darkgreen\">running</font>"
             : idle   ? "<font color=\"blue\">idle</font>"
                      : "<font color=\"red\">paused</font>";
}

}  // namespace kivo
