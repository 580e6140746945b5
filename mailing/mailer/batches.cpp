#include <map>
#include <vector>

#include "kivo/database.h"
#include "kivo/flag_columns.h"
#include "kivo/mailing/mail_compose.h"
#include "kivo/mailing/placeholders.h"
#include "kivo/transaction.h"
#include "mail_run.h"

namespace kivo {

namespace {

// The columns of the recipient table whose placeholder the body holds.
std::vector<std::string> Find_Mail_Fields(const Mail_Run& run) {
    Db_Query(1, std::string("DESCRIBE ") + Recipient_Table(run.Mail.Recipient_Kind));
    std::vector<std::string> columns;
    for (long long row = 0; row < Db_Row_Count(1); ++row) {
        std::string column = Db_Field(1, row, 0);
        if (Is_Valid_Identifier(column) && run.Mail.Body.find("<!--^" + column + "^-->") != std::string::npos)
            columns.push_back(column);
    }
    return columns;
}

// The next batch on slot 2: unflagged accounts after the last key tried, in key order.
bool Select_Recipients(const Mail_Run& run, const std::vector<std::string>& fields, const std::string& flag,
                       const std::string& condition, const std::string& last_key) {
    std::string statement = "SELECT Number,E_Mail";
    for (const auto& field : fields) statement += "," + Sql_Identifier(field);
    long long size = 100;
    if (run.Op == '1' && run.Number_Of_Mails - run.Sent < size) size = run.Number_Of_Mails - run.Sent;
    statement += std::string(" FROM ") + Recipient_Table(run.Mail.Recipient_Kind) + " WHERE " + condition + " AND " +
                 flag + "=0 AND Number>" + last_key + " ORDER BY Number LIMIT " + std::to_string(size);
    return Db_Query(2, statement) && Db_Row_Count(2) > 0;
}

// Flags one account right after the server took its mail; a paid-to-read campaign counts the
// mail only when this statement really flagged the account, in the same transaction. Without a
// campaign the flag is one statement of its own.
void Flag_Sent(const Mail_Run& run, const std::string& flag, const std::string& key) {
    std::string statement = std::string("UPDATE ") + Recipient_Table(run.Mail.Recipient_Kind) + " SET " + flag +
                            "=1 WHERE Number=" + key + " AND " + flag + "=0";
    if (!run.Mail.Paid_To_Read) {
        Db_Query(3, statement);
        return;
    }
    Run_Transaction([&] {
        if (!Db_Query(3, statement)) return Transaction_End::Failed;
        if (Db_Affected_Rows(3) != 1) return Transaction_End::Rollback;
        if (!Db_Query(3, "UPDATE KIVO_PTR_Campaigns SET Mails=Mails+1 WHERE Name=" + Sql_Quote(run.Name)))
            return Transaction_End::Failed;
        return Transaction_End::Commit;
    });
}

}  // namespace

void Send_EMails(Mail_Run& run) {
    std::string flag = Flag_Column(run.Name, "_Sent");
    std::string condition = Recipient_Condition(run.Mail);
    if (flag.empty() || condition.empty()) return;
    if (!Claim_Message(run)) return;
    Catch_Stop_Signal();
    std::vector<std::string> fields = Find_Mail_Fields(run);
    Outgoing_Mail mail{.From = run.Mail.Sender, .Subject = run.Mail.Subject, .Server = run.Config.Server,
                       .User = run.Config.User, .Password = run.Config.Password, .Reply_To = run.Mail.Reply_To,
                       .Mailer = Mailer_Name, .Priority = Priority_Word(run.Mail.Priority),
                       .Text_Type = Text_Word(run.Mail.Text_Kind)};
    std::string last_key = "0";
    bool held = true;
    while (held && Can_Continue(run) && Select_Recipients(run, fields, flag, condition, last_key)) {
        long long pass_sent = 0;
        for (long long row = 0; row < Db_Row_Count(2); ++row) {
            if (!Can_Continue(run)) break;
            if (!(held = Renew_Claim(run))) break;
            std::string key = Db_Field(2, row, 0);
            last_key = key;
            std::map<std::string, std::string> values;
            for (std::size_t i = 0; i < fields.size(); ++i)
                values[fields[i]] = Db_Field(2, row, static_cast<long long>(i) + 2);
            mail.To = Db_Field(2, row, 1);
            mail.Body = Split_Mail_Lines(Fill_Placeholders(run.Mail.Body, values));
            if (!Send_Mail_Ex(mail)) continue;
            Flag_Sent(run, flag, key);
            ++run.Sent;
            ++pass_sent;
        }
        if (pass_sent > 0) Db_Query(1, "INSERT INTO KIVO_Mailing_Stats VALUES (NOW()," + std::to_string(pass_sent) + ")");
    }
    Release_Claim(run);
}

}  // namespace kivo
