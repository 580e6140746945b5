#include "mail_run.h"

#include <signal.h>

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

// Max_Mailer_Childs as a number; false when the setting is missing or no number (no limit then).
bool Mailer_Limit(int slot, bool lock, long long& limit) {
    Db_Query(slot, std::string("SELECT Val FROM KIVO_Default_Config WHERE Opt='Max_Mailer_Childs'") +
                       (lock ? " FOR UPDATE" : ""));
    return Db_Row_Count(slot) > 0 && Parse_Whole(Db_Field(slot, 0, 0), limit);
}

long long Live_Holds(int slot) {
    Db_Query(slot, "SELECT COUNT(*) FROM KIVO_Mail_Messages WHERE " + Live_Hold);
    long long count = 0;
    Parse_Whole(Db_Field(slot, 0, 0), count);
    return count;
}

}  // namespace

Mailer_Config Read_Mailer_Config() {
    Settings settings = Read_Settings(Default_Config, {"Max_Mailer_Running_Time", "SMTP_Server",
                                                       "SMTP_Need_Authentication", "SMTP_Username", "SMTP_Password"});
    Mailer_Config config;
    try {
        std::string seconds;
        if (Parse_Decimal(Settings_Value(settings, "Max_Mailer_Running_Time"), seconds)) config.Running_Time = std::stod(seconds);
    } catch (...) {
        config.Running_Time = 0;
    }
    config.Server = Settings_Value(settings, "SMTP_Server");
    if (Settings_Value(settings, "SMTP_Need_Authentication") == "1") {
        config.User = Settings_Value(settings, "SMTP_Username");
        config.Password = Settings_Value(settings, "SMTP_Password");
    }
    return config;
}

bool Mailer_Slot_Free() {
    long long limit = 0;
    return !Mailer_Limit(1, false, limit) || Live_Holds(1) < limit;
}

bool Claim_Message(Mail_Run& run) {
    unsigned char bytes[16];
    Secure_Random_Bytes(bytes, sizeof bytes);
    static const char hex[] = "0123456789abcdef";
    run.Token.clear();
    for (unsigned char byte : bytes) {
        run.Token += hex[byte >> 4];
        run.Token += hex[byte & 15];
    }
    return Run_Transaction([&] {
        long long limit = 0;
        if (Mailer_Limit(3, true, limit) && Live_Holds(3) >= limit) return Transaction_End::Rollback;
        if (!Db_Query(3, "UPDATE KIVO_Mail_Messages SET Kill_Stat=0,Run_Token=" + Sql_Quote(run.Token) +
                             ",Run_Claimed=NOW() WHERE Name=" + Sql_Quote(run.Name) +
                             " AND (Run_Token IS NULL OR Run_Claimed IS NULL OR Run_Claimed < NOW() - " + Stale_Hold + ")"))
            return Transaction_End::Failed;
        return Db_Affected_Rows(3) == 1 ? Transaction_End::Commit : Transaction_End::Rollback;
    }) == Transaction_End::Commit;
}

void Ask_Claim(const Mail_Run& run) {
    Db_Send("SELECT Run_Token,Kill_Stat FROM KIVO_Mail_Messages WHERE Name=" + Sql_Quote(run.Name));
}

bool Claim_Held(const Mail_Run& run) {
    Db_Finish(1);
    if (Db_Row_Count(1) != 1 || Db_Field(1, 0, 0) != run.Token || Db_Field(1, 0, 1) != "0") return false;
    // The hold's time is written once a minute, far within the 15 minutes that make it stale.
    static auto renewed = std::chrono::steady_clock::now();
    if (std::chrono::steady_clock::now() - renewed >= std::chrono::minutes(1)) {
        Db_Query(1, "UPDATE KIVO_Mail_Messages SET Run_Claimed=NOW() WHERE Name=" + Sql_Quote(run.Name) +
                        " AND Run_Token=" + Sql_Quote(run.Token));
        renewed = std::chrono::steady_clock::now();
    }
    return true;
}

void Release_Claim(const Mail_Run& run) {
    // By the token alone: a message renamed during the run is let go too, not left running until
    // its hold is stale.
    Db_Query(1, "UPDATE KIVO_Mail_Messages SET Kill_Stat=1,Run_Token=NULL,Run_Claimed=NULL WHERE Run_Token=" +
                    Sql_Quote(run.Token));
}

bool Can_Continue(const Mail_Run& run) {
    if (Stop_Asked) return false;
    if (run.Op == '1' && run.Sent >= run.Number_Of_Mails) return false;
    double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - run.Start).count();
    return elapsed < run.Config.Running_Time - 0.5;
}

void Catch_Stop_Signal() {
    struct sigaction action {};
    action.sa_handler = On_Stop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
}

void Send_Mail_Now(const Mailer_Config& config) {
    Outgoing_Mail mail{.From = Cgi_Var("FROM"), .To = Cgi_Var("TO"), .Subject = Cgi_Var("SUBJECT"),
                       .Server = config.Server, .Body = Split_Mail_Lines(Cgi_Var("BODY")), .User = config.User,
                       .Password = config.Password, .Cc = Cgi_Var("CC"), .Bcc = Cgi_Var("BCC"),
                       .Reply_To = Cgi_Var("REPLY_TO"), .Mailer = Mailer_Name, .Priority = Cgi_Var("PRIORITY"),
                       .Text_Type = Cgi_Var("TEXT_TYPE")};
    if (mail.To.empty() && mail.Cc.empty() && mail.Bcc.empty()) return;
    if (mail.From.empty() && mail.Reply_To.empty()) return;
    if (Send_Mail_Ex(mail)) Db_Query(1, "INSERT INTO KIVO_Mailing_Stats VALUES (NOW(),1)");
}

}  // namespace kivo
