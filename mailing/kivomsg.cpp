// kivomsg.cgi: mails one of the site's default messages, filled with the data of the account it
// concerns, then sends the browser on. Each message has one recipient that the site fixes (the
// address being verified, the account's own address or the administrator), so the program
// relays nothing a visitor chooses.
#include <algorithm>
#include <cstdio>
#include <map>

#include "kivo/config_file.h"
#include "kivo/database.h"
#include "kivo/login_guard.h"
#include "kivo/mailing/mail_header.h"
#include "kivo/output.h"
#include "kivo/placeholders.h"
#include "kivo/request.h"
#include "kivo/same_site.h"
#include "kivo/sendmail.h"
#include "kivo/settings.h"
#include "kivo/text.h"
#include "kivo/unreachable.h"

using namespace kivo;

namespace {

struct Message_Request {
    long long Msg = -1;
    std::string To;
    std::string E_Mail;
    std::string User_Type;
    std::string Text_Type;
    std::string Priority;
    std::string Url;
    std::string Referrer;
};

Message_Request Read_Message_Request() {
    Message_Request request;
    if (!Parse_Whole(Cut(Cgi_Var("msg")), request.Msg)) request.Msg = -1;
    request.To = Cgi_Var("to");
    request.E_Mail = Cut(Cgi_Var("e_mail"));
    request.User_Type = Cut(Cgi_Var("user_type"));
    request.Text_Type = Cut(Cgi_Var("text_type"));
    request.Priority = Cut(Cgi_Var("priority"));
    request.Url = Cgi_Var("url");
    request.Referrer = Cgi_Var("Referrer");
    // A message to an account's own address concerns the account of that address: a form with
    // one address field names it once.
    if (request.E_Mail.empty() && request.Msg >= 0 && request.Msg < 5) request.E_Mail = Cut(request.To);
    return request;
}

// The kind of account each message concerns: 0 the address being verified ("2"), 1, 3 and 5
// a member ("0"), 2, 4 and 6 an advertiser ("1").
const char* Message_User_Type(long long msg) {
    switch (msg) {
    case 0: return "2";
    case 1: case 3: case 5: return "0";
    case 2: case 4: case 6: return "1";
    default: return nullptr;
    }
}

// Counts the mail against its address's limit and the requesting address's; refused when one of
// them is used up. A member's limit counts only the mails to his address: the administrator's
// notices count on their own, per account they tell of, so that every new account is still told.
Login_Try Mail_Allowed(const Message_Request& request) {
    Allowance about = request.Msg >= 5 ? Notices_About(request.E_Mail) : Mails_About(request.To);
    return Take_Allowances({about, Mails_Requested_From(Client_Address())});
}

// The login details mails: the recovery form's page says when another can go.
bool Recovery_Message(long long msg) { return msg == 3 || msg == 4; }

// The way on with the whole minutes, rounded up, until a mail can go again ("wait").
std::string With_Wait(std::string address, long long seconds) {
    std::size_t fragment = address.find('#');
    std::string tail = fragment == std::string::npos ? std::string() : address.substr(fragment);
    address.resize(std::min(fragment, address.size()));
    address += address.find('?') == std::string::npos ? "?" : "&";
    return address + "wait=" + std::to_string(std::max(1LL, (seconds + 59) / 60)) + tail;
}

const char* Accounts_Table(const std::string& user_type) {
    return user_type == "0" ? "KIVO_Members" : "KIVO_Advertisers";
}

// The one address the message may go to; empty when there is none.
std::string Fixed_Recipient(const Message_Request& request, const Settings& settings) {
    if (request.Msg == 0) {
        return Read_Or_Refuse(1, "SELECT NULL FROM KIVO_EMail_Verification WHERE E_Mail=" + Sql_Quote(request.E_Mail) +
                                     " AND Verified=0 LIMIT 1") > 0
                   ? request.E_Mail
                   : std::string();
    }
    if (request.Msg >= 5) return Settings_Value(settings, "Administrator_EMail");
    if (request.E_Mail.empty()) return {};
    return Read_Or_Refuse(1, std::string("SELECT E_Mail FROM ") + Accounts_Table(request.User_Type) + " WHERE E_Mail=" +
                                 Sql_Quote(request.E_Mail) + " LIMIT 1") > 0
               ? Db_Field(1, 0, 0)
               : std::string();
}

std::string Personalized_Body(const Message_Request& request, const std::string& body, const Settings& settings) {
    Body_Kind kind = request.Text_Type == "HTML" ? Body_Kind::Html : Body_Kind::Plain;
    if (request.User_Type == "2") {
        Read_Or_Refuse(1, "SELECT Code FROM KIVO_EMail_Verification WHERE E_Mail=" + Sql_Quote(request.E_Mail) +
                              " AND Verified=0 LIMIT 1");
        std::string link = Settings_Value(settings, "Site_URL") + "/cgi-bin/kivosignup.cgi?op=2&ut=0&E_Mail=" +
                           Url_Encode(request.E_Mail) + "&Referrer=" + Url_Encode(request.Referrer) +
                           "&Code=" + Db_Field(1, 0, 0);
        return Fill_Placeholders(body, {{"CODE", link}}, kind, true);
    }
    // The account's columns whose placeholders the body holds, read in one statement.
    const char* table = Accounts_Table(request.User_Type);
    // Columns that could not be read refuse the request: no mail goes out with its placeholders unfilled.
    std::optional<std::vector<std::string>> placeholders = Placeholder_Columns(table, body);
    if (!placeholders) Refuse_Request();
    const std::vector<std::string>& columns = *placeholders;
    if (columns.empty()) return body;
    std::string list;
    for (const auto& column : columns) {
        if (!list.empty()) list += ',';
        list += Sql_Identifier(column);
    }
    Read_Or_Refuse(1, "SELECT " + list + " FROM " + table + " WHERE E_Mail=" + Sql_Quote(request.E_Mail) + " LIMIT 1");
    std::map<std::string, std::string> values;
    for (std::size_t i = 0; i < columns.size(); ++i) values[columns[i]] = Db_Field(1, 0, static_cast<long long>(i));
    return Fill_Placeholders(body, values, kind);
}

// A line in the web server's error log, where the administrator sees that a mail did not go out;
// the mail's recipient stays out of it.
void Log_Unsent(long long msg, const std::string& why, const std::string& sendmail) {
    std::fprintf(stderr, "kivomsg.cgi: default message %lld not sent: %s (Sendmail_Path \"%s\")\n", msg, why.c_str(),
                 Log_Text(sendmail).c_str());
}

// Mails the message when it may go; gives the seconds until it could when a limit held it back
// (0 otherwise).
long long Send_Default_Message(const Message_Request& request, const Settings& settings) {
    const char* user_type = Message_User_Type(request.Msg);
    if (!user_type || request.User_Type != user_type) return 0;
    std::string recipient = Fixed_Recipient(request, settings);
    // An address typed in other letter case is still the account's own; the mail goes to it as stored.
    if (recipient.empty() || Lower_Case(request.To) != Lower_Case(recipient) || !Plain_Mail_Address(recipient)) return 0;
    std::string from = Settings_Value(settings, "Site_EMail"), reply_to = Settings_Value(settings, "Site_Reply_EMail");
    if (from.empty() && reply_to.empty()) return 0;
    // Without a mail program the member's road goes on as after a mail, and no mail is counted
    // against his limits.
    std::string sendmail = Settings_Value(settings, "Sendmail_Path");
    if (!Sendmail_Usable(sendmail)) {
        Log_Unsent(request.Msg, "no mail program at that path", sendmail);
        return 0;
    }
    // The mail is read whole before it counts against a limit.
    Read_Or_Refuse(1, "SELECT Subject,Body FROM KIVO_Default_Messages WHERE ID=" + std::to_string(request.Msg));
    Mail_Header header{.From = from, .To = recipient, .Reply_To = reply_to, .Subject = Db_Field(1, 0, 0),
                       .Priority = request.Priority, .Text_Type = request.Text_Type};
    std::string body = Personalized_Body(request, Db_Field(1, 0, 1), settings);
    Login_Try allowed = Mail_Allowed(request);
    if (!allowed.Allowed) return allowed.Wait_Seconds;
    std::string text;
    for (const auto& line : Mail_Header_Lines(header)) text += line + "\n";
    text += "\n" + body + "\n";
    // Only a mail that sendmail accepted is counted.
    // A count that cannot be written cannot call back the mail, which went.
    if (Send_Mail(sendmail, text))
        (void)Db_Query(1, "INSERT INTO KIVO_Mailing_Stats VALUES (NOW(),1)");
    else
        Log_Unsent(request.Msg, "the mail program did not take it", sendmail);
    return 0;
}

}  // namespace

int main() {
    Cgi_Init();
    Read_Config_File();
    Connect_Or_Unreachable_Page(
        {"Can't connect to database.", "Please, inform the site administrator about any error."});

    Message_Request request = Read_Message_Request();
    Settings settings = Read_Settings(Default_Config, {"Site_EMail", "Site_Reply_EMail", "Sendmail_Path", "Site_URL",
                                                       "Administrator_EMail"});
    // A way on that leaves the site makes the request no step of the site's own chain: no mail.
    // Without one the browser goes to the site's address.
    std::string next = Same_Site_Address(request.Url);
    if (request.Url.empty() || next == request.Url) {
        long long wait = Send_Default_Message(request, settings);
        if (wait > 0 && Recovery_Message(request.Msg)) next = With_Wait(next, wait);
    }
    Redirect(next);
    End_Process(0);
}
