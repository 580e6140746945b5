#include "kivo/database.h"
#include "kivo/flag_columns.h"
#include "kivo/transaction.h"
#include "mail_run.h"

namespace kivo {

// One inbox row per message, whatever the number of runs: the row is stored only by the run
// whose conditional update marks the message delivered, and the accounts are flagged in the same
// transaction, only when the row was stored.
void Send_To_Inbox(const Mail_Run& run) {
    const Mail_Rec& mail = run.Mail;
    std::string flag = Flag_Column(run.Name, "_Inbox_Sent");
    std::string condition = Recipient_Condition(mail);
    Run_Transaction([&] {
        if (!Db_Query(3, "UPDATE KIVO_Mail_Messages SET Inbox_Delivered=1 WHERE Name=" + Sql_Quote(run.Name) +
                             " AND Inbox_Delivered=0"))
            return Transaction_End::Failed;
        if (Db_Affected_Rows(3) != 1) return Transaction_End::Rollback;
        if (!Db_Query(3, "INSERT INTO KIVO_Mail_Inbox (Name,Time,Recipient_Type,Recipient,Subject,Sender,Reply_To,"
                         "Text_Type,Body,Priority) VALUES (" + Sql_Quote(run.Name) + ",NOW()," +
                             std::to_string(mail.Recipient_Kind) + "," + Sql_Quote(mail.Recipient) + "," +
                             Sql_Quote(mail.Subject) + "," + Sql_Quote(mail.Sender) + "," + Sql_Quote(mail.Reply_To) +
                             "," + std::to_string(mail.Text_Kind) + "," + Sql_Quote(mail.Body) + "," +
                             std::to_string(mail.Priority) + ")"))
            return Transaction_End::Failed;
        // An unknown kind stores the row and flags nobody, as before.
        if (!flag.empty() && !condition.empty() &&
            !Db_Query(3, std::string("UPDATE ") + Recipient_Table(mail.Recipient_Kind) + " SET " + flag +
                             "=1 WHERE " + condition))
            return Transaction_End::Failed;
        return Transaction_End::Commit;
    });
}

}  // namespace kivo
