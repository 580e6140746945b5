// The SMTP client and the mail composition against an SMTP server in the test's own process:
// with and without SIZE, EHLO and authentication, scripted to misbehave, drip or fall silent.
#include <gtest/gtest.h>
#include <chrono>
#include <thread>
#include <stdlib.h>
#include <time.h>

#include "kivo/mailing/mail_compose.h"
#include "kivo/mailing/smtp_client.h"
#include "smtp_peers.h"

using namespace kivo;
using namespace kivo_test;
using namespace std::chrono_literals;

namespace {

using R = Smtp_Peer::Replies;

// Builds the smallest mail the tests start from: a From with a display name, one To, the subject
// Hello and two body lines. Tests change single fields of it, and the envelope sender is expected
// as the bare address inside the angle brackets.
Outgoing_Mail Plain_Mail(const std::string& server) {
    return Outgoing_Mail{.Header = {.From = "Site <site@kivo.test>", .To = "ann@kivo.test", .Subject = "Hello"},
                         .Server = server, .Body = {"line one", "line two"}};
}

// Only the per-step wait is set; every other control field keeps its default, so there is no
// deadline and there are no caller callbacks.
Smtp_Control Waits(std::chrono::milliseconds wait) { return Smtp_Control{.Wait = wait}; }

// The header lines with the Date line's value cut off (checked on its own).
std::vector<std::string> Headers_Without_Date(const Recorded_Mail& mail) {
    // Every Date line is replaced by "Date: *", so the whole header sequence can be compared
    // exactly while the clock keeps moving; DateLineInLocalTimeWithItsOffset checks the value
    // itself.
    std::vector<std::string> lines = mail.Header_Lines();
    for (auto& line : lines)
        if (line.rfind("Date: ", 0) == 0) line = "Date: *";
    return lines;
}

}  // namespace

// The cases fix the header order (Subject first, Date last) and show that priority and text-type
// words are recognised only in capitals. Lower-case or empty words add neither a Content-Type line
// nor priority lines. Cc is shown and delivered, while Bcc is only added to the envelope.
TEST(Mail_Composition, HeaderLinesInOrderForEachChoice) {
    Smtp_Peer peer;
    struct Case {
        const char* what;
        std::string priority, text_type, reply_to, cc, bcc;
        std::vector<std::string> headers;
        std::vector<std::string> envelope;
    } cases[] = {
        {"normal html with reply", "NORMAL", "HTML", "back@kivo.test", "", "",
         {"Subject: Hello", "Content-Type: text/html;charset=ISO-8859-1", "MIME-Version: 1.0",
          "X-MSMail-Priority: Normal", "X-Priority: 3", "X-mailer: Kivoforge v1.2.0 Mailer", "Reply-To: back@kivo.test",
          "From: Site <site@kivo.test>", "To: ann@kivo.test", "Date: *"},
         {"ann@kivo.test"}},
        {"low plain", "LOW", "PLAIN", "", "", "",
         {"Subject: Hello", "Content-Type: text/plain;charset=ISO-8859-1", "MIME-Version: 1.0",
          "X-MSMail-Priority: Low", "X-Priority: 5", "X-mailer: Kivoforge v1.2.0 Mailer",
          "From: Site <site@kivo.test>", "To: ann@kivo.test", "Date: *"},
         {"ann@kivo.test"}},
        {"high, no text word", "HIGH", "", "", "", "",
         {"Subject: Hello", "MIME-Version: 1.0", "X-MSMail-Priority: High", "X-Priority: 1",
          "X-mailer: Kivoforge v1.2.0 Mailer", "From: Site <site@kivo.test>", "To: ann@kivo.test", "Date: *"},
         {"ann@kivo.test"}},
        {"words in small letters give no lines", "normal", "html", "", "", "",
         {"Subject: Hello", "MIME-Version: 1.0", "X-mailer: Kivoforge v1.2.0 Mailer", "From: Site <site@kivo.test>",
          "To: ann@kivo.test", "Date: *"},
         {"ann@kivo.test"}},
        {"cc shown and delivered, bcc delivered unseen", "", "", "", "Bob <bob@kivo.test>, cy@kivo.test",
         "hidden@kivo.test",
         {"Subject: Hello", "MIME-Version: 1.0", "X-mailer: Kivoforge v1.2.0 Mailer", "From: Site <site@kivo.test>",
          "Cc: Bob <bob@kivo.test>, cy@kivo.test", "To: ann@kivo.test", "Date: *"},
         {"ann@kivo.test", "bob@kivo.test", "cy@kivo.test", "hidden@kivo.test"}},
    };
    // One peer serves all cases, so its mail count grows across them; recording it first lets each
    // case check that it added exactly one mail and then read that mail from the back.
    for (const Case& c : cases) {
        std::size_t before = peer.Mails().size();
        Outgoing_Mail mail = Plain_Mail(peer.Server());
        mail.Header.Priority = c.priority;
        mail.Header.Text_Type = c.text_type;
        mail.Header.Reply_To = c.reply_to;
        mail.Header.Cc = c.cc;
        mail.Bcc = c.bcc;
        // An ASSERT here ends the whole test at the first case that fails to send, because the
        // checks below would only read a stale mail.
        ASSERT_TRUE(Send_Mail_Ex(mail, Waits(5s))) << c.what;
        auto mails = peer.Mails();
        ASSERT_EQ(mails.size(), before + 1) << c.what;
        const Recorded_Mail& got = mails.back();
        EXPECT_EQ(Headers_Without_Date(got), c.headers) << c.what;
        EXPECT_EQ(got.Rcpt, c.envelope) << c.what;
        EXPECT_EQ(got.From, "site@kivo.test") << c.what;
        EXPECT_EQ(got.Body_Lines(), (std::vector<std::string>{"line one", "line two"})) << c.what;
    }
}

TEST(Mail_Composition, HeaderValuesStayOnTheirLineAndListsSplitOutsideQuotes) {
    Smtp_Peer peer;
    Outgoing_Mail mail = Plain_Mail(peer.Server());
    // The NUL is appended as a char because a string literal would stop at it. Each CR, LF, tab,
    // control byte, DEL and NUL becomes one space, so "\r\n" turns into two spaces and "\x7f"
    // followed by the NUL gives "y  z".
    mail.Header.Subject = std::string("Hi\r\nBcc: victim@kivo.test\tx\x01y\x7f") + '\0' + "z";
    // The comma inside the quotes must not split the list: the header line stays verbatim, and the
    // envelope gets two addresses.
    mail.Header.To = "ann@kivo.test, \"Doe, John\" <john@kivo.test>";
    // A lone LF is also flattened to a space, so no X-Evil header line can appear.
    mail.Header.Reply_To = "back@kivo.test\nX-Evil: 1";
    ASSERT_TRUE(Send_Mail_Ex(mail, Waits(5s)));
    auto got = peer.Mails().at(0);
    auto headers = Headers_Without_Date(got);
    EXPECT_EQ(headers.at(0), "Subject: Hi  Bcc: victim@kivo.test x y  z");
    EXPECT_NE(std::find(headers.begin(), headers.end(), "Reply-To: back@kivo.test X-Evil: 1"), headers.end());
    EXPECT_NE(std::find(headers.begin(), headers.end(), "To: ann@kivo.test, \"Doe, John\" <john@kivo.test>"),
              headers.end());
    EXPECT_EQ(got.Rcpt, (std::vector<std::string>{"ann@kivo.test", "john@kivo.test"}));
}

TEST(Mail_Composition, DotsAndLineBreaksArriveUnchanged) {
    Smtp_Peer peer;
    Outgoing_Mail mail = Plain_Mail(peer.Server());
    // CRLF, a bare LF and a bare CR all end a line, and the blank line between "\n\n" is kept.
    // Lines that begin with a dot must be dot-stuffed on the wire and unstuffed by the peer, so
    // equal bodies show both steps.
    mail.Body = Split_Mail_Lines("first\r\n.\n..x\r.end\n\nlast");
    EXPECT_EQ(mail.Body, (std::vector<std::string>{"first", ".", "..x", ".end", "", "last"}));
    ASSERT_TRUE(Send_Mail_Ex(mail, Waits(5s)));
    EXPECT_EQ(peer.Mails().at(0).Body_Lines(), mail.Body);
}

// Mail_Date formats the time in the process's local zone with a numeric offset, including
// half-hour offsets on both sides of UTC: 09:05 UTC is 14:35 at +0530 and 05:35 at -0330.
TEST(Mail_Composition, DateLineInLocalTimeWithItsOffset) {
    struct Case {
        const char* zone;
        std::time_t when;
        const char* date;
    } cases[] = {
        {"UTC", 1204621500, "Tue, 4 Mar 2008 09:05:00 +0000"},
        {"Asia/Kolkata", 1204621500, "Tue, 4 Mar 2008 14:35:00 +0530"},
        {"America/St_Johns", 1204621500, "Tue, 4 Mar 2008 05:35:00 -0330"},
        {"UTC", 1767225599, "Wed, 31 Dec 2025 23:59:59 +0000"},
    };
    // getenv can return null, and building a std::string from null is undefined, so an unset TZ is
    // saved as empty and later restored by unsetting it.
    std::string saved = getenv("TZ") ? getenv("TZ") : "";
    for (const Case& c : cases) {
        setenv("TZ", c.zone, 1);
        // tzset makes the C time functions read the TZ value that was just set; without it the
        // earlier zone could still apply.
        tzset();
        EXPECT_EQ(Mail_Date(c.when), c.date) << c.zone;
    }
    if (saved.empty()) unsetenv("TZ");
    else setenv("TZ", saved.c_str(), 1);
    // Restoring the zone and calling tzset again keeps later tests in the process on the original
    // local time.
    tzset();
}

TEST(Smtp_Client, SizeOnlyWhenAnnounced) {
    for (bool announce : {true, false}) {
        Smtp_Peer peer({}, {.Size = announce});
        Outgoing_Mail mail = Plain_Mail(peer.Server());
        ASSERT_TRUE(Send_Mail_Ex(mail, Waits(5s))) << announce;
        auto got = peer.Mails().at(0);
        if (announce) {
            // The whole message text with its line ends, before dot-stuffing.
            std::size_t size = 0;
            // The expected SIZE is every composed line plus 2 bytes for its CRLF, counted before
            // dot-stuffing. For example, the two body lines "line one" and "line two" add 10 bytes
            // each.
            for (const auto& line : Compose_Mail(mail, std::time(nullptr))) size += line.size() + 2;
            EXPECT_EQ(got.Size, std::to_string(size));
        } else {
            // An empty Size means the MAIL FROM carried no SIZE parameter, because the peer did
            // not announce SIZE.
            EXPECT_EQ(got.Size, "");
        }
    }
}

// The setting is split at the colon and both parts are trimmed; a missing or empty port becomes
// the service name "smtp".
TEST(Smtp_Client, ServerSettingForms) {
    struct Case {
        const char* setting;
        const char* host;
        const char* port;
    } cases[] = {
        {"mail.kivo.test", "mail.kivo.test", "smtp"},
        {"mail.kivo.test:", "mail.kivo.test", "smtp"},
        {"mail.kivo.test:2525", "mail.kivo.test", "2525"},
        {" mail.kivo.test : 2525 ", "mail.kivo.test", "2525"},
    };
    for (const Case& c : cases) {
        Smtp_Endpoint endpoint = Parse_Smtp_Server(c.setting);
        EXPECT_EQ(endpoint.Host, c.host) << c.setting;
        EXPECT_EQ(endpoint.Port, c.port) << c.setting;
    }
    Smtp_Peer peer;
    // The padded form must also reach a real listener, proving the trimmed host and port are the
    // ones actually dialled.
    EXPECT_TRUE(Send_Mail_Ex(Plain_Mail(" 127.0.0.1 : " + std::to_string(peer.Port)), Waits(5s)));
    EXPECT_EQ(peer.Mails().size(), 1u);
}

// When EHLO is refused the client falls back to HELO. HELO announces no extensions, so no SIZE
// parameter follows.
TEST(Smtp_Client, HeloWhenEhloIsRefused) {
    Smtp_Peer peer({}, {.No_Ehlo = true});
    ASSERT_TRUE(Send_Mail_Ex(Plain_Mail(peer.Server()), Waits(5s)));
    auto got = peer.Mails().at(0);
    EXPECT_EQ(got.Greeting.substr(0, 5), "HELO ");
    EXPECT_EQ(got.Size, "");
}

// The answer is the user name, one space and a hex digest. The Base64 helpers carry that answer to
// the server and turn the server's encoded challenge back into text.
TEST(Smtp_Client, CramMd5AnswerOfTheStandardExample) {
    EXPECT_EQ(Cram_Md5_Answer("tim", "tanstaaftanstaaf", "<1896.697170952@postoffice.reston.mci.net>"),
              "tim b913a602c7eda7a495b4e6e7334d3890");
    EXPECT_EQ(Base64_Encode("tim b913a602c7eda7a495b4e6e7334d3890"),
              "dGltIGI5MTNhNjAyYzdlZGE3YTQ5NWI0ZTZlNzMzNGQzODkw");
    EXPECT_EQ(Base64_Decode("PDE4OTYuNjk3MTcwOTUyQHBvc3RvZmZpY2UucmVzdG9uLm1jaS5uZXQ+"),
              "<1896.697170952@postoffice.reston.mci.net>");
}

// CRAM-MD5 is preferred over LOGIN, "cram-fails" offers CRAM-MD5 and then rejects it, and PLAIN is
// never used. A failed or skipped authentication does not fail the send: the mail goes out
// unauthenticated.
TEST(Smtp_Client, AuthenticationByOfferedMechanism) {
    struct Case {
        const char* what;
        std::vector<std::string> offered;
        std::string user, password;
        const char* authenticated;  // the user the server saw, "" for none
        std::vector<std::string> auth_commands;
    } cases[] = {
        {"CRAM-MD5 preferred", {"CRAM-MD5", "LOGIN"}, "tim", "s3cr'et", "tim", {"AUTH CRAM-MD5"}},
        {"LOGIN alone", {"LOGIN"}, "tim", "s3cr'et", "tim", {"AUTH LOGIN"}},
        {"CRAM-MD5 fails, then LOGIN", {"cram-fails", "LOGIN"}, "tim", "s3cr'et", "tim",
         {"AUTH CRAM-MD5", "AUTH LOGIN"}},
        {"PLAIN only: no authentication, the mail goes on", {"PLAIN"}, "tim", "s3cr'et", "", {}},
        {"no credentials: no authentication", {"CRAM-MD5", "LOGIN"}, "", "", "", {}},
        {"wrong password: refused, the mail goes on", {"LOGIN"}, "tim", "wrong", "", {"AUTH LOGIN"}},
    };
    for (const Case& c : cases) {
        // The peer always expects tim with a password containing an apostrophe; only the client's
        // credentials change between cases.
        Smtp_Peer peer({}, {.User = "tim", .Password = "s3cr'et", .Mechanisms = c.offered});
        Outgoing_Mail mail = Plain_Mail(peer.Server());
        mail.User = c.user;
        mail.Password = c.password;
        EXPECT_TRUE(Send_Mail_Ex(mail, Waits(5s))) << c.what;
        auto mails = peer.Mails();
        ASSERT_EQ(mails.size(), 1u) << c.what;
        EXPECT_EQ(mails[0].Auth, c.authenticated) << c.what;
        std::vector<std::string> auth;
        // Only commands starting with AUTH are kept, so their order shows which mechanisms were
        // tried and in what sequence.
        for (const auto& command : peer.Commands())
            if (command.rfind("AUTH", 0) == 0) auth.push_back(command);
        EXPECT_EQ(auth, c.auth_commands) << c.what;
    }
}

TEST(Smtp_Client, WireFaultsFailTheMailAndCloseTheConnection) {
    struct Case {
        const char* what;
        R replies;
        // QUIT is expected only after the server has refused a command within an established
        // session. Refused greetings or HELO, drops, stalls, stopped reading and garbled replies
        // close the connection without it.
        bool quits;          // whether the client still says QUIT
        bool big = false;    // a body big enough to fill every socket buffer when the peer stops reading
    } cases[] = {
        {"greeting 421", R{{"GREETING", {"421 busy\r\n"}}}, false},
        {"greeting 554", R{{"GREETING", {"554 go away\r\n"}}}, false},
        {"EHLO and HELO refused", R{{"EHLO", {"500 no\r\n"}}, {"HELO", {"501 no\r\n"}}}, false},
        {"MAIL 451", R{{"MAIL", {"451 later\r\n"}}}, true},
        {"MAIL 550", R{{"MAIL", {"550 no\r\n"}}}, true},
        {"RCPT 452", R{{"RCPT", {"452 full\r\n"}}}, true},
        {"RCPT 550", R{{"RCPT", {"550 unknown\r\n"}}}, true},
        {"DATA 451", R{{"DATA", {"451 later\r\n"}}}, true},
        {"DATA 554", R{{"DATA", {"554 no\r\n"}}}, true},
        {"end of data 452", R{{"END", {"452 full\r\n"}}}, true},
        {"end of data 554", R{{"END", {"554 spam\r\n"}}}, true},
        {"dropped mid-DATA", R{{"DATA", {"DROP_IN_DATA"}}}, false},
        {"stalls before greeting", R{{"GREETING", {"STALL"}}}, false},
        {"stalls after MAIL", R{{"MAIL", {"STALL"}}}, false},
        {"stops reading during DATA", R{{"DATA", {"STOP_READING"}}}, false, true},
        {"garbled reply", R{{"MAIL", {"hello there\r\n"}}}, false},
    };
    for (const Case& c : cases) {
        Smtp_Peer peer(c.replies);
        // Only where the peer stops reading: elsewhere a peer slowed by a busy machine would take
        // longer than a wait to read it.
        Outgoing_Mail mail = Plain_Mail(peer.Server());
        // 40000 lines of 100 bytes is about 4 MB, enough to block the client's writes once the
        // peer stops reading, so the wait must also end a blocked send.
        if (c.big) mail.Body.assign(40000, std::string(100, 'x'));
        auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(Send_Mail_Ex(mail, Waits(700ms))) << c.what;
        // Each case must end well within 5 s even though several steps wait, which shows that no
        // step waits much longer than its 700 ms.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 5s) << c.what;
        EXPECT_TRUE(peer.Client_Closed()) << c.what;
        auto commands = peer.Commands();
        // An empty command list, such as after a refused greeting, counts as no QUIT.
        bool quit = !commands.empty() && commands.back() == "QUIT";
        EXPECT_EQ(quit, c.quits) << c.what;
        EXPECT_TRUE(peer.Mails().empty()) << c.what;
    }
}

// A server that keeps the client waiting, silent or answering line by line without ever ending
// its reply, holds it only until the dialogue's deadline, however long each wait may be; the
// caller's work runs meanwhile, never more often than its Keep_Alive, also when it fell due in a
// step outside the waits (a slow Before_Mail) and the server's lines keep coming. How many times
// it runs within the second is the machine's pace: a busy one runs it less often.
TEST(Smtp_Client, TheDeadlineEndsADialogueThatKeepsGoing) {
    struct Case {
        const char* what;
        R replies;
        std::chrono::milliseconds before_mail{0};
    } cases[] = {
        {"drips its greeting", R{{"GREETING", {"DRIP"}}}},
        {"drips its EHLO reply", R{{"EHLO", {"DRIP"}}}},
        {"never answers EHLO", R{{"EHLO", {"STALL"}}}},
        {"drips its answer to the data", R{{"END", {"DRIP"}}}},
        {"drips its MAIL reply after a slow step", R{{"MAIL", {"DRIP"}}}, 300ms},
    };
    const auto keep_alive = 200ms;
    for (const Case& c : cases) {
        Smtp_Peer peer(c.replies);
        int kept = 0;
        auto start = std::chrono::steady_clock::now();
        // The deadline bounds the whole dialogue no matter how often the server's dripped lines
        // restart each wait. While_Waiting only counts its calls.
        Smtp_Control control{.Deadline = start + 1s,
                             .Before_Mail =
                                 [&] {
                                     // In the last case this sleep spans more than one Keep_Alive
                                     // period, so the caller's work falls due outside any wait.
                                     std::this_thread::sleep_for(c.before_mail);
                                     return true;
                                 },
                             .While_Waiting = [&] { ++kept; },
                             .Keep_Alive = keep_alive};
        EXPECT_FALSE(Send_Mail_Ex(Plain_Mail(peer.Server()), control)) << c.what;
        auto took = std::chrono::steady_clock::now() - start;
        EXPECT_GE(took, 900ms) << c.what;
        EXPECT_LT(took, 3s) << c.what;
        EXPECT_GE(kept, 1) << c.what;
        // Dividing two durations gives a count, so a run of 1.1 s allows at most 5 calls at 200
        // ms; more would mean Keep_Alive was not respected.
        EXPECT_LE(kept, took / keep_alive) << c.what;
        EXPECT_TRUE(peer.Client_Closed()) << c.what;
    }
}

TEST(Smtp_Client, MultiLineRepliesInPiecesAndRcpt251) {
    // Replies arrive split inside a line and even inside the code ("22" then "0"), so the client
    // must join pieces before it parses. A 251 answer to RCPT counts as accepted.
    Smtp_Peer peer(R{{"GREETING", {"220-raw.test first\r\n22", "0 raw.test ready\r\n"}},
                     {"EHLO", {"250-raw.test\r\n250-SI", "ZE 1000\r\n250 8BITMIME\r\n"}},
                     {"RCPT", {"251 will forward\r\n"}}});
    Outgoing_Mail mail = Plain_Mail(peer.Server());
    EXPECT_TRUE(Send_Mail_Ex(mail, Waits(2s)));
    EXPECT_TRUE(peer.Client_Closed());
    auto commands = peer.Commands();
    ASSERT_GE(commands.size(), 4u);
    // commands[0] is EHLO; the SIZE announced in the split EHLO reply must still be seen, so MAIL
    // FROM carries a SIZE parameter.
    EXPECT_EQ(commands[1].substr(0, 30), "MAIL FROM:<site@kivo.test> SIZ");
    EXPECT_EQ(commands.back(), "QUIT");
}

TEST(Smtp_Client, NoEnvelopeAddressFailsAfterMailFrom) {
    Smtp_Peer peer;
    Outgoing_Mail mail = Plain_Mail(peer.Server());
    // A To made only of a separator and spaces yields no address. The lack of recipients is found
    // only after MAIL FROM, so exactly EHLO, MAIL and QUIT reach the server.
    mail.Header.To = " , ";
    EXPECT_FALSE(Send_Mail_Ex(mail, Waits(2s)));
    EXPECT_TRUE(peer.Client_Closed());
    auto commands = peer.Commands();
    ASSERT_EQ(commands.size(), 3u);
    EXPECT_EQ(commands[1].substr(0, 11), "MAIL FROM:<");
    EXPECT_EQ(commands[2], "QUIT");
}

// The caller's work inside the dialogue: the check before MAIL FROM can give the mail up, and so
// can the step before the final dot, which runs only once the server has all of the data and
// before it may take the mail.
TEST(Smtp_Client, CallerStepsBeforeMailFromAndBeforeTheFinalDot) {
    struct Case {
        const char* what;
        R replies;
        bool go_on, end_go_on;  // the answers of Before_Mail and Before_Data_End
        int checks, ends;       // their calls
        bool sent;
        const char* last;       // the last command the server read, "" for none
    } cases[] = {
        {"accepted", R{}, true, true, 1, 1, true, "QUIT"},
        {"given up by the check", R{}, false, true, 1, 0, false, "QUIT"},
        {"RCPT refused", R{{"RCPT", {"550 unknown\r\n"}}}, true, true, 1, 0, false, "QUIT"},
        {"end of data refused", R{{"END", {"554 spam\r\n"}}}, true, true, 1, 1, false, "QUIT"},
        {"given up before the final dot", R{}, true, false, 1, 1, false, "DATA"},
        {"no greeting", R{{"GREETING", {"421 busy\r\n"}}}, true, true, 0, 0, false, ""},
    };
    for (const Case& c : cases) {
        Smtp_Peer peer(c.replies);
        int checks = 0, ends = 0;
        std::vector<std::string> seen_at_check;
        // Starting at 99 shows whether Before_Data_End ever overwrote the value. A result of 0
        // means the server had all of the data but had not yet taken the mail.
        std::size_t mails_at_end = 99;
        // Before_Mail records the commands read so far; only EHLO should be there, which places
        // the check after the greeting dialogue and before MAIL FROM.
        Smtp_Control control{.Wait = 2s,
                             .Before_Mail = [&] {
                                 ++checks;
                                 seen_at_check = peer.Commands();
                                 return c.go_on;
                             },
                             .Before_Data_End = [&] {
                                 ++ends;
                                 mails_at_end = peer.Mails().size();
                                 return c.end_go_on;
                             }};
        EXPECT_EQ(Send_Mail_Ex(Plain_Mail(peer.Server()), control), c.sent) << c.what;
        EXPECT_TRUE(peer.Client_Closed()) << c.what;
        EXPECT_EQ(checks, c.checks) << c.what;
        EXPECT_EQ(ends, c.ends) << c.what;
        if (ends) {
            EXPECT_EQ(mails_at_end, 0u) << c.what;
        }
        EXPECT_EQ(peer.Mails().size(), c.sent ? 1u : 0u) << c.what;
        if (checks) {
            ASSERT_EQ(seen_at_check.size(), 1u) << c.what;
            EXPECT_EQ(seen_at_check[0].substr(0, 5), "EHLO ") << c.what;
        }
        auto commands = peer.Commands();
        // Giving up before the final dot leaves DATA as the last command, so the connection closes
        // with neither the dot nor QUIT. Without a greeting no command is read at all.
        EXPECT_EQ(commands.empty() ? "" : commands.back(), c.last) << c.what;
    }
}
