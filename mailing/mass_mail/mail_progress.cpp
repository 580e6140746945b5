/*
 * Turns the sent flags that a mail message's flag columns hold on the member or advertiser rows it
 * addresses into progress figures and status markup. Read_Mail_Figures builds one SELECT for one
 * message, and Mail_Progress_From_Figures turns its three figures into markup.
 * Mail_Progress_And_Status chains those two. Mail_Progress_For_List instead gathers three
 * expressions per message into one SELECT per account table and maps each message to its three
 * places in the single answer row. It then sends every message the batch did not fill through the
 * single read.
 */
#include "mail_progress.h"

#include "kivo/database.h"
#include "kivo/flag_columns.h"
#include "kivo/text.h"
#include "kivo/unreachable.h"

namespace kivo {

namespace {

// Requiring one character makes these string comparisons numeric. "3" passes, while "03", "5" or
// "" fail, and the callers then give empty figures or empty markup.
bool Known_Codes(const Mail_List_Row& row) {
    return row.Recipient_Type.size() == 1 && row.Recipient_Type >= "0" && row.Recipient_Type <= "4" &&
           row.Destination.size() == 1 && row.Destination >= "0" && row.Destination <= "2";
}

// The condition on an account row that makes it addressed by the message; "1" for all.
std::string Addressed(const Mail_List_Row& row) {
    // Kinds 2 and 3 fall through to "1", which every row meets. Those callers pick the table by
    // kind and use no narrower condition.
    if (row.Recipient_Type == "0") return "Username=" + Sql_Quote(row.Recipient);
    if (row.Recipient_Type == "1") return "Business_Name=" + Sql_Quote(row.Recipient);
    if (row.Recipient_Type == "4") {
        // A group name that Sql_Identifier rejects yields "0", a condition no row meets. The group
        // then counts nothing instead of producing a broken statement.
        std::string group = Sql_Identifier("Group_" + row.Recipient + "_Belonging");
        return group.empty() ? std::string("0") : group + "=1";
    }
    return "1";
}

}  // namespace

void Mail_Progress_From_Figures(const Mail_List_Row& row, const Mail_Figures& figures, Html& progress, Html& status) {
    progress = {};
    status = {};
    if (!Known_Codes(row)) return;
    const std::string &raw0 = figures.First, &raw1 = figures.Second, &raw2 = figures.Third;
    const std::string& kind = row.Recipient_Type;
    const std::string& destination = row.Destination;
    bool one = kind == "0" || kind == "1";
    Html f0 = Escaped(raw0), f1 = Escaped(raw1), f2 = Escaped(raw2);
    bool idle;
    // With one recipient the figures are flags of its single row, so the denominator is 1. For
    // destination 2, First is the e-mail flag and Second the inbox flag, and the message is idle
    // when the two agree.
    if (one) {
        progress = destination == "2" ? f0 + "/1 (e-mail)<br>" + f1 + "/1 (inbox)" : f0 + "/1";
        idle = destination != "2" || raw0 == raw1;
    } else if (destination == "2") {
        progress = f0 + "/" + f1 + " (e-mail)<br>" + f2 + "/" + f1 + " (inbox)";
        idle = (raw0 == "0" && raw2 == "0") || (raw0 == raw1 && raw2 == raw1);
    } else {
        progress = f0 + "/" + f1;
        // Idle means nothing sent yet ("0") or everything sent (sum equals count). Anything
        // between is paused.
        idle = raw0 == "0" || raw0 == raw1;
    }
    // Held wins over the figures: a held message shows running whatever its counts say.
    status = row.Held ? Html("<font color=\"darkgreen\">running</font>")
             : idle   ? Html("<font color=\"blue\">idle</font>")
                      : Html("<font color=\"red\">paused</font>");
}

Mail_Figures Read_Mail_Figures(const Mail_List_Row& row) {
    if (!Known_Codes(row)) return {};
    const std::string& kind = row.Recipient_Type;
    const std::string& destination = row.Destination;
    std::string sent = Flag_Column(row.Name, "_Sent"), inbox = Flag_Column(row.Name, "_Inbox_Sent");
    bool one = kind == "0" || kind == "1";
    // Kinds 1 and 3 address advertisers. Kinds 0, 2 and 4 address members.
    const char* table = kind == "1" || kind == "3" ? "KIVO_Advertisers" : "KIVO_Members";
    // Kinds 2 and 3 read every row of the table, so they take no WHERE.
    std::string where = kind == "2" || kind == "3" ? std::string() : " WHERE " + Addressed(row);
    std::string columns;
    // The order of the columns fixes the Mail_Figures order. With many recipients, COUNT(*) is
    // always second and the inbox sum third only for destination 2.
    if (one) columns = destination == "0" ? sent : destination == "1" ? inbox : sent + "," + inbox;
    else
        columns = destination == "0" ? "SUM(" + sent + "),COUNT(*)"
                  : destination == "1" ? "SUM(" + inbox + "),COUNT(*)"
                                       : "SUM(" + sent + "),COUNT(*),SUM(" + inbox + ")";
    // A message to a group without its flag column (a change half made) shows no figures.
    if (Read_Shown_Empty_If_Failed(2, "SELECT " + columns + " FROM " + table + where) == 0) return {};
    return {Db_Field(2, 0, 0), Db_Field(2, 0, 1), Db_Field(2, 0, 2)};
}

void Mail_Progress_And_Status(const Mail_List_Row& row, Html& progress, Html& status) {
    Mail_Progress_From_Figures(row, Read_Mail_Figures(row), progress, status);
}

void Mail_Progress_For_List(std::vector<Mail_List_Row>& rows) {
    // Per account table: the expressions of every listed message, and where each message's
    // three figures stand in the one row of the answer.
    struct Place { std::size_t Row; int Table; std::size_t First; };
    // Index 0 is KIVO_Members and 1 is KIVO_Advertisers, matching `tables` below and the bool
    // converted to int in `table`.
    std::vector<std::string> expressions[2];
    std::vector<Place> places;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Mail_List_Row& row = rows[i];
        if (!Known_Codes(row)) continue;
        std::string sent = Flag_Column(row.Name, "_Sent"), inbox = Flag_Column(row.Name, "_Inbox_Sent");
        // A message without both flag column names gets no place here, so the per-message read at
        // the end handles it.
        if (sent.empty() || inbox.empty()) continue;
        int table = row.Recipient_Type == "1" || row.Recipient_Type == "3";
        std::string addressed = Addressed(row);
        bool one = row.Recipient_Type == "0" || row.Recipient_Type == "1";
        auto& list = expressions[table];
        // First is taken before this message's three pushes, so First, First+1 and First+2 always
        // point at its own expressions.
        places.push_back({i, table, list.size()});
        std::string first = row.Destination == "1" ? inbox : sent;
        // One recipient: the flag of its row (NULL without one); many: the sums and the count.
        if (one) {
            // Over the whole table, MAX of IF picks the flag of the row the condition matches,
            // since every other row gives NULL.
            list.push_back("MAX(IF(" + addressed + "," + first + ",NULL))");
            list.push_back(row.Destination == "2" ? "MAX(IF(" + addressed + "," + inbox + ",NULL))" : "NULL");
            list.push_back("NULL");
        } else {
            // With many recipients, the sums cover only the addressed rows and the COUNT of IF
            // gives the denominator. Kinds 2 and 3 count every row through the condition "1".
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
        // A failed statement leaves read false, so every message placed in that table falls back
        // to its own read.
        if (!Db_Query(2, statement + " FROM " + tables[table])) continue;
        read[table] = true;
        for (std::size_t i = 0; i < expressions[table].size(); ++i)
            figures[table].push_back(Db_Field(2, 0, static_cast<long long>(i)));
    }
    std::vector<bool> done(rows.size(), false);
    for (const Place& place : places) {
        if (!read[place.Table]) continue;
        const auto& values = figures[place.Table];
        // The values arrive in Read_Mail_Figures order, so the markup matches what the single read
        // would give.
        Mail_Progress_From_Figures(rows[place.Row], {values[place.First], values[place.First + 1], values[place.First + 2]},
                                   rows[place.Row].Progress, rows[place.Row].Status);
        done[place.Row] = true;
    }
    // This catches rows with unknown codes, missing flag column names or a failed table read.
    // Unknown codes end with empty markup.
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (!done[i]) Mail_Progress_And_Status(rows[i], rows[i].Progress, rows[i].Status);
}

}  // namespace kivo
