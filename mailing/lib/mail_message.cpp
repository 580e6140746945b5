/*
 * Reads a stored mail message row into a Mail_Rec and maps its codes to the words and SQL
 * conditions the mailer uses. Load_Mail_Message reads the columns by position, in the order its
 * SELECT names them. It touches the record only after the query returned a row, so a failure
 * leaves the caller's record as it was.
 */
#include "kivo/mailing/mail_message.h"

#include "kivo/database.h"
#include "kivo/text.h"

namespace kivo {

namespace {

// A field that is not a whole number, or lies outside 0..255, reads as 0, the first value of each
// code. For example, "7" stays 7, while "-1" or "x" give 0.
int Code(const std::string& text) {
    long long value = 0;
    return Parse_Whole(text, value) && value >= 0 && value < 256 ? static_cast<int>(value) : 0;
}

}  // namespace

bool Load_Mail_Message(std::string_view name, Mail_Rec& mail, int slot) {
    if (!Db_Query(slot, "SELECT Subject,Sender,Reply_To,Recipient_Type,Recipient,Text_Type,Priority,Destination,Body,"
                        "Is_PTR FROM KIVO_Mail_Messages WHERE Name=" + Sql_Quote(name)) ||
        Db_Row_Count(slot) < 1)
        return false;
    mail.Subject = Db_Field(slot, 0, 0);
    mail.Sender = Db_Field(slot, 0, 1);
    mail.Reply_To = Db_Field(slot, 0, 2);
    mail.Recipient_Kind = Code(Db_Field(slot, 0, 3));
    mail.Recipient = Db_Field(slot, 0, 4);
    mail.Text_Kind = Code(Db_Field(slot, 0, 5));
    mail.Priority = Code(Db_Field(slot, 0, 6));
    mail.Destination = Code(Db_Field(slot, 0, 7));
    mail.Body = Db_Field(slot, 0, 8);
    // Only the exact text "1" marks the message as paid to read; anything else, including an empty
    // field, reads as false.
    mail.Paid_To_Read = Db_Field(slot, 0, 9) == "1";
    return true;
}

// Only kinds 1 and 3 map to advertisers; every other code, unknown ones included, maps to members.
const char* Recipient_Table(int kind) { return kind == 1 || kind == 3 ? "KIVO_Advertisers" : "KIVO_Members"; }

std::string Recipient_Condition(const Mail_Rec& mail) {
    switch (mail.Recipient_Kind) {
        case 0: return "Username=" + Sql_Quote(mail.Recipient);
        case 1: return "Business_Name=" + Sql_Quote(mail.Recipient);
        case 2:
        // The condition "1" is true for every row, so all accounts of the table are addressed.
        case 3: return "1";
        case 4: {
            // The group name becomes part of a column name. When Sql_Identifier rejects it and
            // returns empty, the condition is empty too.
            std::string column = Sql_Identifier("Group_" + mail.Recipient + "_Belonging");
            return column.empty() ? std::string() : column + "=1";
        }
        default: return {};
    }
}

std::string Priority_Word(int code) {
    static const char* const words[] = {"LOW", "NORMAL", "HIGH"};
    // A code outside the table gives an empty word.
    return code >= 0 && code < 3 ? words[code] : "";
}

std::string Text_Word(int code) {
    static const char* const words[] = {"PLAIN", "HTML"};
    return code >= 0 && code < 2 ? words[code] : "";
}

}  // namespace kivo
