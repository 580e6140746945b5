#include <map>
#include <optional>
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

std::string Flag_Statement(const Mail_Run& run, const std::string& flag, const std::string& key) {
    return std::string("UPDATE ") + Recipient_Table(run.Mail.Recipient_Kind) + " SET " + flag + "=1 WHERE Number=" +
           key + " AND " + flag + "=0";
}

// Flags one account right after the server took its mail; true when the statement was sent
// without waiting (Flag_Answer reads it). Without a paid-to-read campaign it is one statement that
// flags the account in any case and, only while this run holds the message, renews the hold's
// time: so its answer, read before the next MAIL FROM, checks the hold for the next mail too.
// A paid-to-read campaign counts the mail only when its statement really flagged the account, in
// the same transaction, waited for.
bool Flag_Sent(const Mail_Run& run, const std::string& flag, const std::string& key) {
    std::string statement = Flag_Statement(run, flag, key);
    if (!run.Mail.Paid_To_Read) {
        if (Db_Send(std::string("UPDATE ") + Recipient_Table(run.Mail.Recipient_Kind) +
                    " AS Account LEFT JOIN KIVO_Mail_Messages AS Message ON Message.Name=" + Sql_Quote(run.Name) +
                    " AND Message.Run_Token=" + Sql_Quote(run.Token) + " AND Message.Kill_Stat=0 SET Account." + flag +
                    "=1,Message.Run_Claimed=NOW() WHERE Account.Number=" + key + " AND Account." + flag + "=0"))
            return true;
        Db_Query(3, statement);
        return false;
    }
    Run_Transaction([&] {
        if (!Db_Query(3, statement)) return Transaction_End::Failed;
        if (Db_Affected_Rows(3) != 1) return Transaction_End::Rollback;
        if (!Db_Query(3, "UPDATE KIVO_PTR_Campaigns SET Mails=Mails+1 WHERE Name=" + Sql_Quote(run.Name)))
            return Transaction_End::Failed;
        return Transaction_End::Commit;
    });
    return false;
}

// The answer of a flag sent without waiting: whether the run still holds the message. It found
// the account and the held message (2 rows), or the account only (1: the hold is lost); when it
// failed the account is flagged on its own, and when it found the account flagged already the
// hold is checked apart.
bool Flag_Answer(const Mail_Run& run, const std::string& flag, const std::string& key) {
    bool done = Db_Finish(3);
    if (done && Db_Matched_Rows(3) == 2) return true;
    if (done && Db_Matched_Rows(3) == 1) return false;
    if (!done) Db_Query(3, Flag_Statement(run, flag, key));
    Ask_Claim(run);
    return Claim_Held(run);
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
    std::string unread_flag;  // the account whose flag was sent without waiting, its answer not read yet
    auto read_flag = [&] {
        bool live = Flag_Answer(run, flag, unread_flag);
        unread_flag.clear();
        return live;
    };
    while (held && Can_Continue(run) && Select_Recipients(run, fields, flag, condition, last_key)) {
        long long pass_sent = 0;
        for (long long row = 0; row < Db_Row_Count(2); ++row) {
            if (!Can_Continue(run)) break;
            std::string key = Db_Field(2, row, 0);
            last_key = key;
            std::map<std::string, std::string> values;
            for (std::size_t i = 0; i < fields.size(); ++i)
                values[fields[i]] = Db_Field(2, row, static_cast<long long>(i) + 2);
            mail.To = Db_Field(2, row, 1);
            mail.Body = Split_Mail_Lines(Fill_Placeholders(run.Mail.Body, values));
            // The hold is checked before MAIL FROM (or after a dialogue that ended earlier) by the
            // answer of the previous mail's flag, else by a check sent now: either is read while
            // the connection opens. The account is flagged as soon as the server took the mail.
            std::optional<bool> live;
            if (unread_flag.empty()) Ask_Claim(run);
            auto check = [&] {
                if (!live) live = unread_flag.empty() ? Claim_Held(run) : read_flag();
                return *live;
            };
            mail.Before_Mail = check;
            mail.On_Accepted = [&] {
                if (Flag_Sent(run, flag, key)) unread_flag = key;
            };
            bool sent = Send_Mail_Ex(mail);
            check();
            if (sent) {
                ++run.Sent;
                ++pass_sent;
            }
            if (!(held = *live)) break;
        }
        // The last flag's answer before any other statement.
        if (!unread_flag.empty() && !read_flag()) held = false;
        if (pass_sent > 0) Db_Query(1, "INSERT INTO KIVO_Mailing_Stats VALUES (NOW()," + std::to_string(pass_sent) + ")");
    }
    Release_Claim(run);
}

}  // namespace kivo
