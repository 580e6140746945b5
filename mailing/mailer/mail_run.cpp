#include "mail_run.h"

#include <signal.h>

#include <algorithm>
#include <optional>

#include "kivo/database.h"
#include "kivo/mailing/mail_compose.h"
#include "kivo/random.h"
#include "kivo/request.h"
#include "kivo/settings.h"
#include "kivo/text.h"
#include "kivo/transaction.h"

namespace kivo {

namespace {

volatile sig_atomic_t Stop_Asked = 0;

void On_Stop(int) { Stop_Asked = 1; }

const std::string Live_Hold = std::string("Run_Token IS NOT NULL AND Run_Claimed >= NOW() - ") + Stale_Hold;

using Clock = std::chrono::steady_clock;

// Whether one more run may hold a message: fewer runs hold one than Max_Mailer_Childs says, or the
// setting is missing or no number (no limit then). Nothing when a read failed: a limit or a count
// that could not be read lets no run start.
std::optional<bool> Below_Mailer_Limit(int slot, bool lock) {
    if (!Db_Query(slot, std::string("SELECT Val FROM KIVO_Default_Config WHERE Opt='Max_Mailer_Childs'") +
                            (lock ? " FOR UPDATE" : "")))
        return std::nullopt;
    long long limit = 0;
    if (Db_Row_Count(slot) == 0 || !Parse_Whole(Db_Field(slot, 0, 0), limit)) return true;
    if (!Db_Query(slot, "SELECT COUNT(*) FROM KIVO_Mail_Messages WHERE " + Live_Hold)) return std::nullopt;
    long long count = 0;
    Parse_Whole(Db_Field(slot, 0, 0), count);
    return count < limit;
}

}  // namespace

Mailer_Config Read_Mailer_Config() {
    Settings settings = Read_Settings(Default_Config, {"Max_Mailer_Running_Time", "SMTP_Server",
                                                       "SMTP_Need_Authentication", "SMTP_Username", "SMTP_Password"});
    Mailer_Config config;
    config.Running_Time = static_cast<double>(Whole_Part(Settings_Value(settings, "Max_Mailer_Running_Time")).value_or(0));
    config.Server = Settings_Value(settings, "SMTP_Server");
    if (Settings_Value(settings, "SMTP_Need_Authentication") == "1") {
        config.User = Settings_Value(settings, "SMTP_Username");
        config.Password = Settings_Value(settings, "SMTP_Password");
    }
    return config;
}

bool Mailer_Slot_Free() { return Below_Mailer_Limit(1, false).value_or(false); }

bool Claim_Message(Mail_Run& run) {
    unsigned char bytes[16];
    Secure_Random_Bytes(bytes, sizeof bytes);
    run.Token = Lower_Hex({reinterpret_cast<const char*>(bytes), sizeof bytes});
    bool held = Run_Transaction([&] {
        std::optional<bool> below = Below_Mailer_Limit(3, true);
        if (!below) return Transaction_End::Failed;
        if (!*below) return Transaction_End::Rollback;
        if (!Db_Query(3, "UPDATE KIVO_Mail_Messages SET Kill_Stat=0,Run_Token=" + Sql_Quote(run.Token) +
                             ",Run_Claimed=NOW() WHERE Name=" + Sql_Quote(run.Name) +
                             " AND (Run_Token IS NULL OR Run_Claimed IS NULL OR Run_Claimed < NOW() - " + Stale_Hold + ")"))
            return Transaction_End::Failed;
        return Db_Affected_Rows(3) == 1 ? Transaction_End::Commit : Transaction_End::Rollback;
    }) == Transaction_End::Commit;
    run.Held = held;
    run.Renewed = Clock::now();
    return held;
}

void Say_Why_Not_Claimed(Mail_Run& run) {
    const std::string lapse = std::string("Run_Claimed + ") + Stale_Hold;
    const std::string not_sent = "No e-mail was sent: ";
    if (!Db_Query(1, "SELECT " + Live_Hold + ",Run_Claimed," + lapse + ",TIMESTAMPDIFF(SECOND,NOW()," + lapse +
                         "),Kill_Stat=0 FROM KIVO_Mail_Messages WHERE Name=" + Sql_Quote(run.Name))) {
        run.Stopped_Because = not_sent + "the database did not answer when the run would take the message. Try again.";
        return;
    }
    if (Db_Row_Count(1) == 0) {
        run.Stopped_Because = not_sent + "the message was renamed or deleted as the run began.";
        return;
    }
    if (Db_Field(1, 0, 0) == "1") {
        run.Sent_Elsewhere = Db_Field(1, 0, 4) == "1";
        long long left = 0;
        Parse_Whole(Db_Field(1, 0, 3), left);
        run.Stopped_Because = not_sent + "another run holds the message, its last sign of life at " + Db_Field(1, 0, 1) +
                              ". A run lets go of its message when it ends; the hold of a run cut short (killed, or "
                              "stopped with the site) ends at " + Db_Field(1, 0, 2) + ", in " + Wait_Text(left) +
                              ". Start the message again then.";
        return;
    }
    if (!Below_Mailer_Limit(1, false).value_or(true)) {
        run.Stopped_Because = not_sent + "as many runs as Main config, Mailer allows at once (Max mailer childs) are "
                                         "sending other messages. Try again once one has ended.";
        return;
    }
    run.Stopped_Because = not_sent + "the message could not be taken for this run. Try again.";
}

void Ask_Hold(Mail_Run& run) {
    if (run.Hold_Asked) Hold_Answer(run);
    run.Hold_Asked = Db_Send("UPDATE KIVO_Mail_Messages SET Run_Claimed=NOW() WHERE Name=" + Sql_Quote(run.Name) +
                             " AND Run_Token=" + Sql_Quote(run.Token) + " AND Kill_Stat=0");
    if (!run.Hold_Asked) run.Held = false;
}

bool Hold_Answer(Mail_Run& run) {
    if (run.Hold_Asked) {
        run.Hold_Asked = false;
        run.Held = Db_Finish(1) && Db_Matched_Rows(1) == 1;
        run.Renewed = Clock::now();
    }
    return run.Held;
}

void Keep_Hold(Mail_Run& run) {
    if (!run.Hold_Asked && Clock::now() - run.Renewed < Hold_Renewal) return;
    if (!run.Hold_Asked) Ask_Hold(run);
    Hold_Answer(run);
}

void Release_Claim(Mail_Run& run) {
    Hold_Answer(run);
    // By the token alone: a message renamed during the run is let go too, not left running until
    // its hold is stale. A release that fails leaves the hold to go stale, as a run killed midway does.
    (void)Db_Query(1, "UPDATE KIVO_Mail_Messages SET Kill_Stat=1,Run_Token=NULL,Run_Claimed=NULL WHERE Run_Token=" +
                    Sql_Quote(run.Token));
}

bool Can_Continue(const Mail_Run& run) {
    if (Stop_Asked) return false;
    if (run.Op == '1' && run.Sent >= run.Number_Of_Mails) return false;
    double elapsed = std::chrono::duration<double>(Clock::now() - run.Start).count();
    return elapsed < run.Config.Running_Time - 0.5;
}

Clock::time_point Run_End(const Mail_Run& run) {
    // Any longer time is as good as none, and would not fit the clock.
    double seconds = std::clamp(run.Config.Running_Time, 0.0, 1e9);
    return run.Start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

void Catch_Stop_Signal() {
    struct sigaction action {};
    action.sa_handler = On_Stop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
}

void Send_Mail_Now(const Mailer_Config& config) {
    Outgoing_Mail mail{.Header = {.From = Cgi_Var("FROM"), .To = Cgi_Var("TO"), .Cc = Cgi_Var("CC"),
                                  .Reply_To = Cgi_Var("REPLY_TO"), .Subject = Cgi_Var("SUBJECT"),
                                  .Priority = Cgi_Var("PRIORITY"), .Text_Type = Cgi_Var("TEXT_TYPE")},
                       .Bcc = Cgi_Var("BCC"), .Server = config.Server, .Body = Split_Mail_Lines(Cgi_Var("BODY")),
                       .User = config.User, .Password = config.Password};
    if (mail.Header.To.empty() && mail.Header.Cc.empty() && mail.Bcc.empty()) return;
    if (mail.Header.From.empty() && mail.Header.Reply_To.empty()) return;
    // Not bound by the running time, which is the batches': the one mail has the one wait of a
    // dialogue, however slowly the server drips its replies.
    // A count that cannot be written cannot call back the mail, which went.
    if (Send_Mail_Ex(mail, {.Deadline = Clock::now() + std::chrono::seconds(60)}))
        (void)Db_Query(1, "INSERT INTO KIVO_Mailing_Stats VALUES (NOW(),1)");
}

}  // namespace kivo
