#include "mail_messages.h"

#include <vector>

#include "kivo/campaign_name.h"
#include "kivo/database.h"
#include "kivo/renumber.h"
#include "kivo/flag_columns.h"
#include "kivo/mailing/mail_message.h"
#include "kivo/name_changes.h"
#include "kivo/text.h"
#include "kivo/unreachable.h"

namespace kivo {

namespace {

// A code in its offered range as the statement's text; empty otherwise (the column stays).
std::string Code(const std::string& text, long long highest) {
    long long value = 0;
    return Parse_Whole(text, value) && value >= 0 && value <= highest ? std::to_string(value) : std::string();
}

bool Store_Fields(const std::string& name, const Mail_Fields& fields) {
    std::string set = "Subject=" + Sql_Quote(fields.Subject) + ",Sender=" + Sql_Quote(fields.From) +
                      ",Reply_To=" + Sql_Quote(fields.Reply_To) + ",Recipient=" + Sql_Quote(fields.Recipient) +
                      ",Body=" + Sql_Quote(fields.Body);
    for (const auto& [column, value] : {std::pair{"Recipient_Type", Code(fields.Recipient_Type, 4)},
                                        std::pair{"Text_Type", Code(fields.Text_Type, 1)},
                                        std::pair{"Priority", Code(fields.Priority, 2)},
                                        std::pair{"Destination", Code(fields.Destination, 2)}})
        if (!value.empty()) set += std::string(",") + column + "=" + value;
    return Db_Query(1, "UPDATE KIVO_Mail_Messages SET " + set + " WHERE Name=" + Sql_Quote(name));
}

// A message is the row and its flag columns, changed through the one way of names that own columns.
const Named_Rows Messages = {Mail_Messages};

// The row and its fields together, in the change's transaction.
std::string Add_Message(const std::string& name, const Mail_Fields& fields) {
    Name_Change_Outcome added = Add_Named(Messages, name, nullptr, [&] {
        return Db_Query(1, "INSERT INTO KIVO_Mail_Messages (Name) VALUES (" + Sql_Quote(name) + ")") &&
               Store_Fields(name, fields);
    });
    return Name_Change_Text(added, "message", name, "added");
}

std::string Rename_Message(const std::string& from, const std::string& to, const Mail_Fields& fields) {
    Name_Change_Outcome renamed = Rename_Named(Messages, from, to, nullptr, [&](const std::string& stored) {
        bool named = stored == to || (Db_Query(1, "UPDATE KIVO_Mail_Messages SET Name=" + Sql_Quote(to) +
                                                      " WHERE Name=" + Sql_Quote(stored)) &&
                                      Db_Affected_Rows(1) == 1);
        return named && Store_Fields(to, fields);
    });
    return Name_Change_Text(renamed, "message", renamed.Refusal == Name_Refusal::No_Row ? from : to, "stored");
}

}  // namespace

std::string Store_Mail_Message(const std::string& name, const std::string& mode, const std::string& old_name,
                               const Mail_Fields& fields) {
    if (name.empty()) return {};
    std::string clean = Sanitize_Campaign_Name(name);
    if (std::string cause = Unusable_Name_Cause(Mail_Messages, clean); !cause.empty())
        return "The name \"" + clean + "\" can't be used: " + cause + ".";
    if (mode == "ADD_A_MAIL") return Add_Message(clean, fields);
    if (mode == "STORE_MAIL_DETAILS") return Rename_Message(old_name, clean, fields);
    return {};
}

std::string Delete_Mail_Message(const std::string& name) {
    Name_Change_Outcome deleted = Delete_Named(Messages, name, [](const std::string& stored) {
        return Db_Query(1, "DELETE FROM KIVO_Mail_Messages WHERE Name=" + Sql_Quote(stored)) &&
               Db_Affected_Rows(1) == 1;
    });
    // A message gone already is no refusal.
    if (deleted.Refusal == Name_Refusal::No_Row) return {};
    return Name_Change_Text(deleted, "message", name, "deleted");
}

std::string Renumber_Mail_Messages() { return Renumber_Refusal(1, "KIVO_Mail_Messages").value_or(""); }

void Pause_Mail_Message(const std::string& name) {
    Change_Or_Refuse(1, "UPDATE KIVO_Mail_Messages SET Kill_Stat=1 WHERE Name=" + Sql_Quote(name));
}

namespace {

bool Known_Codes(const Mail_List_Row& row) {
    return row.Recipient_Type.size() == 1 && row.Recipient_Type >= "0" && row.Recipient_Type <= "4" &&
           row.Destination.size() == 1 && row.Destination >= "0" && row.Destination <= "2";
}

// The progress text and status from the figures: f0, f1, f2 as the single query of the message
// would give them (the e-mail flag or sum, the count or the inbox flag, the inbox sum).
void Progress_From_Figures(const Mail_List_Row& row, const std::string& raw0, const std::string& raw1,
                           const std::string& raw2, Html& progress, Html& status) {
    const std::string& kind = row.Recipient_Type;
    const std::string& destination = row.Destination;
    bool one = kind == "0" || kind == "1";
    Html f0 = Escaped(raw0), f1 = Escaped(raw1), f2 = Escaped(raw2);
    bool idle;
    if (one) {
        progress = destination == "2" ? f0 + "/1 (e-mail)<br>" + f1 + "/1 (inbox)" : f0 + "/1";
        idle = destination != "2" || raw0 == raw1;
    } else if (destination == "2") {
        progress = f0 + "/" + f1 + " (e-mail)<br>" + f2 + "/" + f1 + " (inbox)";
        idle = (raw0 == "0" && raw2 == "0") || (raw0 == raw1 && raw2 == raw1);
    } else {
        progress = f0 + "/" + f1;
        idle = raw0 == "0" || raw0 == raw1;
    }
    status = row.Held ? Html("<font color=\"darkgreen\">running</font>")
             : idle   ? Html("<font color=\"blue\">idle</font>")
                      : Html("<font color=\"red\">paused</font>");
}

// The condition on an account row that makes it addressed by the message; "1" for all.
std::string Addressed(const Mail_List_Row& row) {
    if (row.Recipient_Type == "0") return "Username=" + Sql_Quote(row.Recipient);
    if (row.Recipient_Type == "1") return "Business_Name=" + Sql_Quote(row.Recipient);
    if (row.Recipient_Type == "4") {
        std::string group = Sql_Identifier("Group_" + row.Recipient + "_Belonging");
        return group.empty() ? std::string("0") : group + "=1";
    }
    return "1";
}

}  // namespace

void Mail_Progress_And_Status(const Mail_List_Row& row, Html& progress, Html& status) {
    progress = {};
    status = {};
    if (!Known_Codes(row)) return;
    const std::string& kind = row.Recipient_Type;
    const std::string& destination = row.Destination;
    std::string sent = Flag_Column(row.Name, "_Sent"), inbox = Flag_Column(row.Name, "_Inbox_Sent");
    bool one = kind == "0" || kind == "1";
    const char* table = kind == "1" || kind == "3" ? "KIVO_Advertisers" : "KIVO_Members";
    std::string where = kind == "2" || kind == "3" ? std::string() : " WHERE " + Addressed(row);
    std::string columns;
    if (one) columns = destination == "0" ? sent : destination == "1" ? inbox : sent + "," + inbox;
    else
        columns = destination == "0" ? "SUM(" + sent + "),COUNT(*)"
                  : destination == "1" ? "SUM(" + inbox + "),COUNT(*)"
                                       : "SUM(" + sent + "),COUNT(*),SUM(" + inbox + ")";
    // A message to a group without its flag column (a change half made) shows no figures.
    Read_Shown_Empty_If_Failed(2, "SELECT " + columns + " FROM " + table + where);
    Progress_From_Figures(row, Db_Field(2, 0, 0), Db_Field(2, 0, 1), Db_Field(2, 0, 2), progress, status);
}

void Mail_Progress_For_List(std::vector<Mail_List_Row>& rows) {
    // Per account table: the expressions of every listed message, and where each message's
    // three figures stand in the one row of the answer.
    struct Place { std::size_t Row; int Table; std::size_t First; };
    std::vector<std::string> expressions[2];
    std::vector<Place> places;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Mail_List_Row& row = rows[i];
        if (!Known_Codes(row)) continue;
        std::string sent = Flag_Column(row.Name, "_Sent"), inbox = Flag_Column(row.Name, "_Inbox_Sent");
        if (sent.empty() || inbox.empty()) continue;
        int table = row.Recipient_Type == "1" || row.Recipient_Type == "3";
        std::string addressed = Addressed(row);
        bool one = row.Recipient_Type == "0" || row.Recipient_Type == "1";
        auto& list = expressions[table];
        places.push_back({i, table, list.size()});
        std::string first = row.Destination == "1" ? inbox : sent;
        // One recipient: the flag of its row (NULL without one); many: the sums and the count.
        if (one) {
            list.push_back("MAX(IF(" + addressed + "," + first + ",NULL))");
            list.push_back(row.Destination == "2" ? "MAX(IF(" + addressed + "," + inbox + ",NULL))" : "NULL");
            list.push_back("NULL");
        } else {
            list.push_back("SUM(IF(" + addressed + "," + first + ",NULL))");
            list.push_back("COUNT(IF(" + addressed + ",1,NULL))");
            list.push_back(row.Destination == "2" ? "SUM(IF(" + addressed + "," + inbox + ",NULL))" : "NULL");
        }
    }
    const char* tables[] = {"KIVO_Members", "KIVO_Advertisers"};
    bool read[2] = {false, false};
    std::vector<std::string> figures[2];
    for (int table = 0; table < 2; ++table) {
        if (expressions[table].empty()) continue;
        std::string statement = "SELECT ";
        for (std::size_t i = 0; i < expressions[table].size(); ++i)
            statement += (i ? "," : "") + expressions[table][i];
        if (!Db_Query(2, statement + " FROM " + tables[table])) continue;
        read[table] = true;
        for (std::size_t i = 0; i < expressions[table].size(); ++i)
            figures[table].push_back(Db_Field(2, 0, static_cast<long long>(i)));
    }
    std::vector<bool> done(rows.size(), false);
    for (const Place& place : places) {
        if (!read[place.Table]) continue;
        const auto& values = figures[place.Table];
        Progress_From_Figures(rows[place.Row], values[place.First], values[place.First + 1], values[place.First + 2],
                              rows[place.Row].Progress, rows[place.Row].Status);
        done[place.Row] = true;
    }
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (!done[i]) Mail_Progress_And_Status(rows[i], rows[i].Progress, rows[i].Status);
}

}  // namespace kivo
