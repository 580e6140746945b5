/*
 * Adds, renames, deletes, renumbers and pauses the rows of KIVO_Mail_Messages. Add, rename and
 * delete run through the name-change helpers of kivo/name_changes.h, with Messages as the set
 * whose names own flag columns. Store_Mail_Message sanitizes and checks the name, then picks add
 * or rename by mode. The add and rename callbacks write the row first and its fields second
 * through Store_Fields, so the helper gets one success or failure for both statements. Pausing
 * only sets Kill_Stat, which the list and a running mailer read.
 */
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
    // Parse_Whole must succeed and the value must lie in 0..highest. For example, Priority "2"
    // with highest 2 gives "2", while "3", "-1" or "x" give an empty string.
    long long value = 0;
    return Parse_Whole(text, value) && value >= 0 && value <= highest ? std::to_string(value) : std::string();
}

// The five text fields are always written, quoted. The four coded fields are appended only when
// Code accepts them, so a rejected code leaves its column as it was.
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
    // The bare name is inserted first so that Store_Fields can find the row by Name. A false from
    // either statement fails the whole callback.
    Name_Change_Outcome added = Add_Named(Messages, name, nullptr, [&] {
        return Db_Query(1, "INSERT INTO KIVO_Mail_Messages (Name) VALUES (" + Sql_Quote(name) + ")") &&
               Store_Fields(name, fields);
    });
    return Name_Change_Text(added, "message", name, "added");
}

std::string Rename_Message(const std::string& from, const std::string& to, const Mail_Fields& fields) {
    Name_Change_Outcome renamed = Rename_Named(Messages, from, to, nullptr, [&](const std::string& stored) {
        // When the stored name already equals the new one, no UPDATE runs. Otherwise the rename
        // counts only when exactly one row changed.
        bool named = stored == to || (Db_Query(1, "UPDATE KIVO_Mail_Messages SET Name=" + Sql_Quote(to) +
                                                      " WHERE Name=" + Sql_Quote(stored)) &&
                                      Db_Affected_Rows(1) == 1);
        return named && Store_Fields(to, fields);
    });
    // On a No_Row refusal the old name was not found, so the text names `from`. Every other
    // outcome names the new name.
    return Name_Change_Text(renamed, "message", renamed.Refusal == Name_Refusal::No_Row ? from : to, "stored");
}

}  // namespace

std::string Store_Mail_Message(const std::string& name, const std::string& mode, const std::string& old_name,
                               const Mail_Fields& fields) {
    // An empty name changes nothing and returns no text.
    if (name.empty()) return {};
    std::string clean = Sanitize_Campaign_Name(name);
    if (std::string cause = Unusable_Name_Cause(Mail_Messages, clean); !cause.empty())
        return "The name \"" + clean + "\" can't be used: " + cause + ".";
    // Any mode other than these two returns empty with no change.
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

// An empty text stands for a renumbering that met no refusal.
std::string Renumber_Mail_Messages() { return Renumber_Refusal(1, "KIVO_Mail_Messages").value_or(""); }

void Pause_Mail_Message(const std::string& name) {
    // The list treats a message as held only while Kill_Stat=0, so it stops showing as running on
    // its next listing.
    Change_Or_Refuse(1, "UPDATE KIVO_Mail_Messages SET Kill_Stat=1 WHERE Name=" + Sql_Quote(name));
}

}  // namespace kivo
