#include <map>
#include <vector>

#include "kivo/database.h"
#include "kivo/flag_columns.h"
#include "kivo/mailing/mail_compose.h"
#include "kivo/number_jobs.h"
#include "kivo/placeholders.h"
#include "kivo/transaction.h"
#include "mail_run.h"

namespace kivo {

namespace {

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

std::string Flag_Statement(const Mail_Run& run, const std::string& flag, const std::string& key, bool on) {
    return std::string("UPDATE ") + Recipient_Table(run.Mail.Recipient_Kind) + " SET " + flag + "=" + (on ? "1" : "0") +
           " WHERE Number=" + key + " AND " + flag + "=" + (on ? "0" : "1");
}

// Flags the account before the server is told to take its mail, so that a run dying after the
// server's answer never sends it again; true only when this statement flagged it (an account
// flagged meanwhile by another run is not mailed twice). Without a paid-to-read campaign one
// statement flags the account and, while this run holds the message, writes the hold's time:
// its answer tells whether the run still holds it. A paid-to-read campaign counts the mail in
// the same transaction.
bool Flag_Before_Data_End(Mail_Run& run, const std::string& flag, const std::string& key) {
    Hold_Answer(run);
    std::string held_message = "Name=" + Sql_Quote(run.Name) + " AND Run_Token=" + Sql_Quote(run.Token) +
                               " AND Kill_Stat=0";
    auto hold_seen = [&run](bool held) {
        run.Held = held;
        run.Renewed = std::chrono::steady_clock::now();
    };
    if (!run.Mail.Paid_To_Read) {
        // A run that cannot write its flags any more stops.
        if (!Db_Query(3, std::string("UPDATE ") + Recipient_Table(run.Mail.Recipient_Kind) +
                             " AS Account LEFT JOIN KIVO_Mail_Messages AS Message ON Message." + held_message +
                             " SET Account." + flag + "=1,Message.Run_Claimed=NOW() WHERE Account.Number=" + key +
                             " AND Account." + flag + "=0")) {
            run.Held = false;
            return false;
        }
        // The account and the held message (2), the account only (1: the hold is lost), or
        // nothing: the account was flagged meanwhile.
        long long matched = Db_Matched_Rows(3);
        if (matched >= 1) hold_seen(matched == 2);
        return matched >= 1;
    }
    Transaction_End end = Run_Transaction([&] {
        if (!Db_Query(3, Flag_Statement(run, flag, key, true))) return Transaction_End::Failed;
        if (Db_Affected_Rows(3) != 1) return Transaction_End::Rollback;
        if (!Db_Query(3, "UPDATE KIVO_PTR_Campaigns SET Mails=Mails+1 WHERE Name=" + Sql_Quote(run.Name)) ||
            !Db_Query(3, "UPDATE KIVO_Mail_Messages SET Run_Claimed=NOW() WHERE " + held_message))
            return Transaction_End::Failed;
        hold_seen(Db_Matched_Rows(3) == 1);
        return Transaction_End::Commit;
    });
    if (end == Transaction_End::Failed) run.Held = false;
    return end == Transaction_End::Commit;
}

// The flag of a mail the server did not take, taken back where the database still answers.
void Take_Flag_Back(const Mail_Run& run, const std::string& flag, const std::string& key) {
    if (!run.Mail.Paid_To_Read) {
        // Where the database does not answer, the mail counts as sent.
        (void)Db_Query(3, Flag_Statement(run, flag, key, false));
        return;
    }
    Run_Transaction([&] {
        if (!Db_Query(3, Flag_Statement(run, flag, key, false))) return Transaction_End::Failed;
        if (Db_Affected_Rows(3) != 1) return Transaction_End::Rollback;
        if (!Db_Query(3, "UPDATE KIVO_PTR_Campaigns SET Mails=Mails-1 WHERE Name=" + Sql_Quote(run.Name) +
                             " AND Mails>0"))
            return Transaction_End::Failed;
        return Transaction_End::Commit;
    });
}

}  // namespace

void Send_EMails(Mail_Run& run) {
    std::string flag = Flag_Column(run.Name, "_Sent");
    std::string condition = Recipient_Condition(run.Mail);
    if (flag.empty() || condition.empty()) return;
    const char* table = Recipient_Table(run.Mail.Recipient_Kind);
    // The run reads and flags its accounts by their numbers: a reset of their counter waits for
    // its end, and one in progress stops it before it claims the message.
    Numbers_Hold numbers = Walk_Numbers(3, table, Number_Job::Mailer_Run);
    if (!numbers.Held()) {
        run.Stopped_Because = "No e-mail was sent: " + numbers.Cause();
        return;
    }
    // Caught before the claim: a stop that comes as the claim commits ends the run at its first
    // check, which lets the message go, rather than killing it with the message held.
    Catch_Stop_Signal();
    if (!Claim_Message(run)) {
        Say_Why_Not_Claimed(run);
        return;
    }
    std::optional<std::vector<std::string>> placeholders = Placeholder_Columns(table, run.Mail.Body);
    // Columns that could not be read send nothing: no mail goes out with its placeholders unfilled.
    if (!placeholders) {
        Release_Claim(run);
        return;
    }
    const std::vector<std::string>& fields = *placeholders;
    Body_Kind kind = run.Mail.Text_Kind == 1 ? Body_Kind::Html : Body_Kind::Plain;
    Outgoing_Mail mail{.Header = {.From = run.Mail.Sender, .Reply_To = run.Mail.Reply_To, .Subject = run.Mail.Subject,
                                  .Priority = Priority_Word(run.Mail.Priority),
                                  .Text_Type = Text_Word(run.Mail.Text_Kind)},
                       .Server = run.Config.Server, .User = run.Config.User, .Password = run.Config.Password};
    std::string key, last_key = "0";
    bool flagged = false;
    // The hold is checked before MAIL FROM: by the answer of the previous mail's flag, else by a
    // check sent before the connection opens and read when the server greeted the run.
    bool hold_fresh = true;
    // A server out of reach takes no mail of this run: the run stops at the first try, and says so.
    bool unreached = false;
    Smtp_Control control{.Deadline = Run_End(run),
                         .Before_Mail = [&] { return Hold_Answer(run); },
                         .Before_Data_End = [&] { return flagged = Flag_Before_Data_End(run, flag, key); },
                         .While_Waiting = [&] { Keep_Hold(run); },
                         .Keep_Alive = Hold_Renewal,
                         .Not_Reached = [&] { unreached = true; }};
    while (run.Held && !unreached && Can_Continue(run) && Select_Recipients(run, fields, flag, condition, last_key)) {
        long long pass_sent = 0;
        for (long long row = 0; row < Db_Row_Count(2) && !unreached && Can_Continue(run); ++row) {
            key = last_key = Db_Field(2, row, 0);
            std::map<std::string, std::string> values;
            for (std::size_t i = 0; i < fields.size(); ++i)
                values[fields[i]] = Db_Field(2, row, static_cast<long long>(i) + 2);
            mail.Header.To = Db_Field(2, row, 1);
            mail.Body = Split_Mail_Lines(Fill_Placeholders(run.Mail.Body, values, kind));
            if (!hold_fresh) Ask_Hold(run);
            flagged = false;
            bool sent = Send_Mail_Ex(mail, control);
            if (flagged && !sent) Take_Flag_Back(run, flag, key);
            hold_fresh = flagged;
            if (sent) {
                ++run.Sent;
                ++pass_sent;
                if (run.Progress) run.Progress(run.Sent);
            }
            if (!Hold_Answer(run)) break;
        }
        // A count that cannot be written cannot call back the mails, which went.
        if (pass_sent > 0)
            (void)Db_Query(1, "INSERT INTO KIVO_Mailing_Stats VALUES (NOW()," + std::to_string(pass_sent) + ")");
    }
    if (unreached)
        run.Stopped_Because = "The run stopped: the mail server \"" + run.Config.Server +
                              "\" could not be reached. Check the SMTP server in Main config, Mailer.";
    Release_Claim(run);
}

}  // namespace kivo
