// kivomsg.cgi as the web server runs it, mailing through msmtp to a real SMTP server: each
// default message as it arrives, and every attempt to make it mail someone else refused.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

#include "harness.h"
#include "mail_server.h"

using namespace kivo_test;

namespace {

// Test fixture with a scratch database, a site folder tied to that database's name, and a mail
// server. The constructor seeds one member and one advertiser whose fields hold HTML-special
// characters and a quote, so message bodies can be checked for escaping. It also adds one pending
// verification (code 12345678) and one finished one, and points Sendmail_Path at the mail server's
// sendmail program.
struct Message_Site {
    Test_Database Database;
    // Members are built in declaration order, so Database must stay declared before Folder, which
    // reads its Name; the constructor body can use Mail.Sendmail because every member is built
    // before the body runs.
    Site_Folder Folder{Database.Name};
    Mail_Server Mail;

    Message_Site() {
        Database.Execute(
            "INSERT INTO KIVO_Members (Username,E_Mail,Password,Referrer,Signup_Country,Status) VALUES "
            "('Ann<&>','ann@example.com','p<w>',\"O'Ref\",'Utopia',1);"
            "INSERT INTO KIVO_Advertisers (Business_Name,E_Mail,Password,Status) VALUES ('Acme & Co','acme@example.com','pw2',1);"
            "INSERT INTO KIVO_EMail_Verification VALUES ('new+one@example.com',12345678,0),('done@example.com',7,1);"
            "UPDATE KIVO_Default_Config SET Val='http://site.example:8080' WHERE Opt='Site_URL';"
            "UPDATE KIVO_Default_Config SET Val='http://site.example:8080/cgi-bin/kivo.cgi' WHERE Opt='kivo.cgi_Alias';"
            "UPDATE KIVO_Default_Config SET Val='boss@example.com' WHERE Opt='Administrator_EMail';"
            "UPDATE KIVO_Default_Config SET Val='" + Mail.Sendmail + "' WHERE Opt='Sendmail_Path'");
    }
    // Every request runs kivomsg.cgi in the fixture's folder with REMOTE_ADDR set to client; the
    // per-client limits tested below count by this value, so tests that must not hit them pass a
    // distinct client each time.
    Cgi_Response Send(const std::string& query, const std::string& client = "127.0.0.1") const {
        return Run_Cgi("kivomsg.cgi", Cgi_Request{.Query = query, .Env = {{"REMOTE_ADDR", client}}}, Folder.Path);
    }
    // The row count of KIVO_Mailing_Stats, returned as a string; the tests compare it with the
    // number of mails they expect to have gone out.
    std::string Counted() const { return Database.Value("SELECT COUNT(*) FROM KIVO_Mailing_Stats"); }
};

// The url parameter, percent-encoded, naming /cgi-bin/kivo.cgi?page=Done; on success the CGI
// answers with that decoded path as its Location.
const std::string Next = "&url=%2Fcgi-bin%2Fkivo.cgi%3Fpage%3DDone";

}  // namespace

// Sends default messages 0 to 6 in turn, checking the redirect, every header, expected pieces of
// the body, that no placeholder survives, and that the sent count rises by one each time. The
// verification case passes a Referrer holding an encoded "&url=" and a CR LF; the link must carry
// it still encoded, with the address's dot encoded as %2E.
TEST(Message_Sender, EachMessageAsItArrives) {
    Message_Site site;
    struct Case {
        const char* what;
        std::string query;
        const char* to;
        const char* subject;
        std::vector<std::string> body_parts;
    } cases[] = {
        {"verification link", "msg=0&e_mail=new%2Bone%40example.com&to=new%2Bone%40example.com&user_type=2&text_type=HTML"
                              "&Referrer=O%27Ref%26url%3Dx%0D%0AX" + Next,
         "new+one@example.com", "Please confirm your e-mail address",
         {"<a href=\"http://site.example:8080/cgi-bin/kivosignup.cgi?op=2&amp;ut=0&amp;E_Mail=new%2Bone%40example%2Ecom"
          "&amp;Referrer=O%27Ref%26url%3Dx%0D%0AX&amp;Code=12345678\">"}},
        {"member's welcome", "msg=1&e_mail=ann%40example.com&to=ann%40example.com&user_type=0&text_type=HTML" + Next,
         "ann@example.com", "Welcome to Kivoforge",
         {"<p>Hello Ann&lt;&amp;&gt;,</p>", "user name <b>Ann&lt;&amp;&gt;</b>", "We will write to you at ann@example.com."}},
        {"advertiser's welcome", "msg=2&e_mail=acme%40example.com&to=acme%40example.com&user_type=1&text_type=HTML" + Next,
         "acme@example.com", "Welcome to Kivoforge, advertiser", {"<p>Hello Acme &amp; Co,</p>"}},
        {"member's login details", "msg=3&e_mail=ann%40example.com&to=ann%40example.com&user_type=0&text_type=HTML" + Next,
         "ann@example.com", "Your Kivoforge login details", {"Password: <b>p&lt;w&gt;</b>"}},
        {"advertiser's login details", "msg=4&e_mail=acme%40example.com&to=acme%40example.com&user_type=1&text_type=HTML" + Next,
         "acme@example.com", "Your Kivoforge advertiser login details", {"Password: <b>pw2</b>"}},
        {"notice of a member", "msg=5&e_mail=ann%40example.com&to=boss%40example.com&user_type=0&text_type=HTML" + Next,
         "boss@example.com", "New member signed up", {"User name: <b>Ann&lt;&amp;&gt;</b>", "Referrer: O&#39;Ref", "(Utopia)"}},
        {"notice of an advertiser", "msg=6&e_mail=acme%40example.com&to=boss%40example.com&user_type=1&text_type=HTML" + Next,
         "boss@example.com", "New advertiser signed up", {"Business name: <b>Acme &amp; Co</b>"}},
    };
    // The running number of mails sent so far; with the pre-increment below the first case expects
    // "1".
    int sent = 0;
    for (const auto& c : cases) {
        // Emptied per case so that Wait_For(1) can only return the mail of this case.
        site.Mail.Clear();
        auto response = site.Send(c.query);
        // The whole header block must be exactly the shared safety lines plus the Location decoded
        // from Next, with nothing else added.
        EXPECT_EQ(response.Headers, Safety_Lines + "Location: /cgi-bin/kivo.cgi?page=Done\n") << c.what;
        auto mails = site.Mail.Wait_For(1);
        ASSERT_EQ(mails.size(), 1u) << c.what;
        const auto& mail = mails[0];
        EXPECT_EQ(mail.Header("To"), c.to) << c.what;
        EXPECT_EQ(mail.Header("From"), "webmaster@example.com") << c.what;
        EXPECT_EQ(mail.Header("Reply-To"), "support@example.com") << c.what;
        EXPECT_EQ(mail.Header("X-Mailer"), "Kivoforge v1.2.0 Mailer") << c.what;
        EXPECT_EQ(mail.Header("MIME-Version"), "1.0") << c.what;
        EXPECT_EQ(mail.Header("Content-Type"), "text/html;charset=ISO-8859-1") << c.what;
        EXPECT_EQ(mail.Header("Subject"), c.subject) << c.what;
        // No priority parameter is given here, so no X-Priority header is expected.
        EXPECT_EQ(mail.Header("X-Priority"), "") << c.what;
        EXPECT_EQ(mail.Header("X-RcptTo"), c.to) << c.what;
        for (const auto& part : c.body_parts) EXPECT_TRUE(Contains(mail.Body, part)) << c.what << ": " << part << "\n" << mail.Body;
        // "<!--^" opens a placeholder; every field a default message names must have been filled
        // in.
        EXPECT_FALSE(Contains(mail.Body, "<!--^")) << c.what;
        EXPECT_EQ(site.Counted(), std::to_string(++sent)) << c.what;
    }
}

// Replaces message 1's body with Username twice, Business_Name (not a member field) and the
// unknown Nope. In PLAIN text both Username placeholders become the raw name with no HTML
// escaping, the other two stay as written, and a newline is added at the end.
TEST(Message_Sender, PriorityAndPlainText) {
    Message_Site site;
    site.Database.Execute("UPDATE KIVO_Default_Messages SET Body='<!--^Username^--> <!--^Username^--> <!--^Business_Name^--> "
                          "<!--^Nope^-->' WHERE ID=1");
    site.Send("msg=1&e_mail=ann%40example.com&to=ann%40example.com&user_type=0&text_type=PLAIN&priority=HIGH" + Next);
    auto mails = site.Mail.Wait_For(1);
    ASSERT_EQ(mails.size(), 1u);
    // priority=HIGH yields both the numeric X-Priority 1 and the X-MSMail-Priority High header.
    EXPECT_EQ(mails[0].Header("X-Priority"), "1");
    EXPECT_EQ(mails[0].Header("X-MSMail-Priority"), "High");
    EXPECT_EQ(mails[0].Header("Content-Type"), "text/plain;charset=ISO-8859-1");
    EXPECT_EQ(mails[0].Body, "Ann<&> Ann<&> <!--^Business_Name^--> <!--^Nope^-->\n");
}

// Each case is a request that must mail nobody: wrong message kind for the user type, unknown or
// non-numeric msg, a recipient other than the account, address lists, named addresses, CR LF
// injection, verifications without a pending code. The browser still goes on to Next. The one
// exception is a foreign url, which falls back to the site URL.
TEST(Message_Sender, NoMailForAnyoneElse) {
    Message_Site site;
    const std::string Home = "http://site.example:8080";
    struct Case {
        const char* what;
        std::string query;
        std::string location;
    } cases[] = {
        {"verification kind for a member", "msg=0&e_mail=ann%40example.com&to=ann%40example.com&user_type=0" + Next, ""},
        {"member message as an advertiser", "msg=1&e_mail=acme%40example.com&to=acme%40example.com&user_type=1" + Next, ""},
        {"unknown message", "msg=7&e_mail=ann%40example.com&to=ann%40example.com&user_type=0" + Next, ""},
        {"message that is no number", "msg=1%20OR%201&e_mail=ann%40example.com&to=ann%40example.com&user_type=0" + Next, ""},
        {"stranger as recipient", "msg=1&e_mail=ann%40example.com&to=victim%40example.org&user_type=0" + Next, ""},
        {"stranger without an account", "msg=1&e_mail=victim%40example.org&to=victim%40example.org&user_type=0" + Next, ""},
        {"address list", "msg=1&e_mail=ann%40example.com&to=ann%40example.com%2Cvictim%40example.org&user_type=0" + Next, ""},
        {"named address", "msg=5&e_mail=ann%40example.com&to=Boss%20%3Cboss%40example.com%3E&user_type=0" + Next, ""},
        {"header injection", "msg=1&e_mail=ann%40example.com&to=ann%40example.com%0D%0ABcc%3A%20victim%40example.org"
                             "&user_type=0" + Next, ""},
        {"notice to someone else", "msg=5&e_mail=ann%40example.com&to=ann%40example.com&user_type=0" + Next, ""},
        {"verification without a code", "msg=0&e_mail=victim%40example.org&to=victim%40example.org&user_type=2" + Next, ""},
        {"verification already done", "msg=0&e_mail=done%40example.com&to=done%40example.com&user_type=2" + Next, ""},
        {"verification to another address", "msg=0&e_mail=new%2Bone%40example.com&to=victim%40example.org&user_type=2" + Next, ""},
        {"foreign way on", "msg=1&e_mail=ann%40example.com&to=ann%40example.com&user_type=0&url=http%3A%2F%2Fevil.example%2F", Home},
    };
    for (const auto& c : cases) {
        auto response = site.Send(c.query);
        // An empty location in a case stands for the normal Next target.
        EXPECT_EQ(response.Header("Location"), c.location.empty() ? "/cgi-bin/kivo.cgi?page=Done" : c.location) << c.what;
    }
    // The mail server is never cleared in the loop above, so a single mail from any case fails
    // this check, and none may be counted either.
    EXPECT_EQ(site.Mail.Mails().size(), 0u);
    EXPECT_EQ(site.Counted(), "0");
    // Without a way on the mail goes and the browser goes to the site.
    EXPECT_EQ(site.Send("msg=3&e_mail=ann%40example.com&to=ann%40example.com&user_type=0").Header("Location"), Home);
    // This mail does arrive, so the zero above comes from the refusals and not from a sender that
    // cannot mail at all.
    EXPECT_EQ(site.Mail.Wait_For(1).size(), 1u);
}

// Without a mail program that takes the mail, the member's road goes on as after a mail, and the
// web server's error log says that the mail did not go out.
TEST(Message_Sender, SendmailThatFailsOrIsMissing) {
    // One site serves every case; each case rewrites Sendmail_Path before sending the same message
    // 1 request.
    Message_Site site;
    const std::string Query = "msg=1&e_mail=ann%40example.com&to=ann%40example.com&user_type=0&text_type=HTML" + Next;
    struct Case {
        const char* what;
        std::string path;
        const char* logged;
    } cases[] = {
        {"exits with 1", "/usr/bin/false", "the mail program did not take it"},
        {"a path with arguments", site.Mail.Sendmail + " -oi", "no mail program at that path"},
        {"a relative path", "sendmail", "no mail program at that path"},
        {"a folder", "/usr/bin", "no mail program at that path"},
        {"nothing there", "/nonexistent/sendmail", "no mail program at that path"},
        {"none set", "", "no mail program at that path"},
    };
    for (const auto& c : cases) {
        site.Database.Execute("UPDATE KIVO_Default_Config SET Val='" + c.path + "' WHERE Opt='Sendmail_Path'");
        auto response = site.Send(Query);
        // The CGI must still exit 0 and print only the headers and the blank line ending them. The
        // failure shows only on stderr, which quotes the configured path. A path followed by an
        // argument counts as no program at that path, just as a relative path, a folder or an
        // empty value do.
        EXPECT_EQ(response.Exit_Status, 0) << c.what;
        EXPECT_EQ(response.Raw, Safety_Lines + "Location: /cgi-bin/kivo.cgi?page=Done\n\n") << c.what;
        EXPECT_EQ(response.Errors, "kivomsg.cgi: default message 1 not sent: " + std::string(c.logged) +
                                       " (Sendmail_Path \"" + c.path + "\")\n")
            << c.what;
    }
    // The login recovery's page goes on too, and the member's mails are not counted as sent.
    auto recovery = site.Send("msg=3&to=ann%40example.com&user_type=0&text_type=HTML" + Next);
    EXPECT_EQ(recovery.Header("Location"), "/cgi-bin/kivo.cgi?page=Done");
    EXPECT_TRUE(Contains(recovery.Errors, "default message 3 not sent")) << recovery.Errors;
    // With every path broken no mail reached the server, and nothing was counted.
    EXPECT_EQ(site.Mail.Mails().size(), 0u);
    EXPECT_EQ(site.Counted(), "0");
    // Without both site addresses nothing is mailed either.
    site.Database.Execute("UPDATE KIVO_Default_Config SET Val='" + site.Mail.Sendmail + "' WHERE Opt='Sendmail_Path';"
                          "UPDATE KIVO_Default_Config SET Val='' WHERE Opt IN ('Site_EMail','Site_Reply_EMail')");
    EXPECT_EQ(site.Send(Query).Header("Location"), "/cgi-bin/kivo.cgi?page=Done");
    EXPECT_EQ(site.Mail.Mails().size(), 0u);
}

TEST(Message_Sender, ALongAddressGetsItsLink) {
    Message_Site site;
    // 180 letters plus "@example.com", 192 characters in all; the verification link must carry the
    // whole address, encoded, followed by an empty Referrer and the code 4242.
    const std::string Address = std::string(180, 'a') + "@example.com";
    site.Database.Execute("INSERT INTO KIVO_EMail_Verification VALUES ('" + Address + "',4242,0)");
    site.Send("msg=0&e_mail=" + Address + "&to=" + Address + "&user_type=2&text_type=HTML" + Next);
    auto mails = site.Mail.Wait_For(1);
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_TRUE(Contains(mails[0].Body, "E_Mail=" + std::string(180, 'a') + "%40example%2Ecom&amp;Referrer=&amp;Code=4242\""))
        << mails[0].Body;
}

// The login recovery forms give one address field, `to`: the account is the one of that address,
// as stored, and an address of no account mails nothing but goes on all the same.
TEST(Message_Sender, LoginDetailsToTheAddressOfTheForm) {
    Message_Site site;
    struct Case {
        const char* what;
        std::string query;
        const char* to;  // empty: no mail
        const char* body_part;
    } cases[] = {
        {"a member's address", "msg=3&to=ann%40example.com&user_type=0&text_type=HTML", "ann@example.com",
         "Password: <b>p&lt;w&gt;</b>"},
        {"an advertiser's, in other letter case", "msg=4&to=ACME%40Example.com&user_type=1&text_type=HTML",
         "acme@example.com", "Business name: <b>Acme &amp; Co</b>"},
        {"an address of no account", "msg=3&to=nobody%40example.com&user_type=0&text_type=HTML", "", ""},
        {"a member's address on the advertisers' form", "msg=4&to=ann%40example.com&user_type=1&text_type=HTML", "", ""},
    };
    for (const auto& c : cases) {
        site.Mail.Clear();
        EXPECT_EQ(site.Send(c.query + Next).Header("Location"), "/cgi-bin/kivo.cgi?page=Done") << c.what;
        // When no mail is expected the wait is cut to 500 ms, since the full time would pass
        // anyway.
        auto mails = site.Mail.Wait_For(1, std::chrono::milliseconds(*c.to ? 5000 : 500));
        ASSERT_EQ(mails.size(), *c.to ? 1u : 0u) << c.what;
        // Nothing arrived, so there is no header or body to check.
        if (!*c.to) continue;
        EXPECT_EQ(mails[0].Header("To"), c.to) << c.what;
        EXPECT_TRUE(Contains(mails[0].Body, c.body_part)) << c.what << "\n" << mails[0].Body;
    }
}

// A few mails about one address, and a bounded number for one requesting address, in each
// quarter of an hour; past that the browser goes on and nothing is mailed.
TEST(Message_Sender, AFewMailsPerAddressAndABoundedNumberPerClient) {
    // The login details request for Ann is sent five times. The first three go, even from two
    // different clients. The fourth and fifth are held with wait=15 whatever client asks, so the
    // limit of three is kept per address.
    Message_Site site;
    const std::string Details = "msg=3&to=ann%40example.com&user_type=0&text_type=HTML" + Next;
    // A login details mail held back goes on with the minutes until one can go.
    struct Step {
        const char* what;
        std::string client;
        std::size_t mails;  // received so far
        const char* location;
    } steps[] = {
        {"first", "10.0.0.1", 1, "/cgi-bin/kivo.cgi?page=Done"},
        {"second", "10.0.0.1", 2, "/cgi-bin/kivo.cgi?page=Done"},
        {"third, from another address", "10.0.0.2", 3, "/cgi-bin/kivo.cgi?page=Done"},
        {"a fourth", "10.0.0.1", 3, "/cgi-bin/kivo.cgi?page=Done&wait=15"},
        {"a fourth from a fresh address", "10.0.0.3", 3, "/cgi-bin/kivo.cgi?page=Done&wait=15"},
    };
    for (const auto& s : steps) {
        EXPECT_EQ(site.Send(Details, s.client).Header("Location"), s.location) << s.what;
        // The server is not cleared inside this loop, so s.mails is the running total expected so
        // far.
        EXPECT_EQ(site.Mail.Wait_For(s.mails, std::chrono::milliseconds(1000)).size(), s.mails) << s.what;
    }
    // Sign-ups of one shared address: twenty verification mails, then none.
    site.Mail.Clear();
    for (int i = 0; i < 21; ++i) {
        std::string address = "user" + std::to_string(i) + "%40example.com";
        site.Database.Execute("INSERT INTO KIVO_EMail_Verification VALUES ('user" + std::to_string(i) + "@example.com',1,0)");
        site.Send("msg=0&e_mail=" + address + "&to=" + address + "&user_type=2&text_type=HTML" + Next, "10.0.0.9");
    }
    EXPECT_EQ(site.Mail.Wait_For(21, std::chrono::milliseconds(5000)).size(), 20u);
    EXPECT_EQ(site.Counted(), "23");
    // A quarter of an hour later the member may ask again.
    site.Database.Execute("UPDATE KIVO_Login_Failures SET Last_Try=Last_Try-INTERVAL 15 MINUTE,"
                          "Held_Until=Held_Until-INTERVAL 15 MINUTE WHERE Door LIKE 'mail-%'");
    site.Mail.Clear();
    site.Send(Details, "10.0.0.1");
    EXPECT_EQ(site.Mail.Wait_For(1).size(), 1u);

    // The administrator's notices about her keep a count of their own: three, whatever she had,
    // and none of hers is taken by them. A held notice goes on without minutes.
    site.Mail.Clear();
    const std::string Notice = "msg=5&e_mail=ann%40example.com&to=boss%40example.com&user_type=0&text_type=HTML" + Next;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(site.Send(Notice, "10.0.0.7").Header("Location"), "/cgi-bin/kivo.cgi?page=Done");
    auto notices = site.Mail.Wait_For(4, std::chrono::milliseconds(2000));
    ASSERT_EQ(notices.size(), 3u);
    for (const auto& notice : notices) EXPECT_EQ(notice.Header("To"), "boss@example.com");
    site.Mail.Clear();
    site.Send(Details, "10.0.0.8");
    EXPECT_EQ(site.Mail.Wait_For(1).size(), 1u) << "her second mail of the quarter of an hour";
}

// At most three mails to one address in any 15 minutes, however the quarters of an hour fall: a
// mail goes only while fewer than three went to the address in the 15 minutes before it, and a
// refused one goes on with the minutes until the oldest of those three is 15 minutes old.
TEST(Message_Sender, ThreeMailsToAnAddressInAnyQuarterOfAnHour) {
    // Steps trace a sliding window. Mails go at minutes 0, 14, 14 and 16; at 16, 0 has left the
    // window, leaving 14, 14 and 16. A fourth at 16 waits 13, since 14 + 15 − 16 = 13. At 29 both
    // 14s are 15 old, so two more go. One more then waits until 16 + 15 = 31, which is wait=2.
    Message_Site site;
    const std::string Details = "msg=3&to=ann%40example.com&user_type=0&text_type=HTML" + Next;
    const std::string Sent = "/cgi-bin/kivo.cgi?page=Done";
    struct Step {
        const char* what;
        int minutes_pass;      // before the mail is asked for
        const char* location;  // where the browser goes on to
    } steps[] = {
        {"a first mail", 0, ""},
        {"a second, 14 minutes later", 14, ""},
        {"a third at once", 0, ""},
        {"two minutes on, the first is 16 minutes old: one more", 2, ""},
        {"a fourth within two minutes", 0, "&wait=13"},
        {"13 minutes on, the second and third are 15 minutes old: two more", 13, ""},
        {"and another", 0, ""},
        {"then none until the one before them is 15 minutes old", 0, "&wait=2"},
    };
    std::size_t sent = 0;
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        if (s.minutes_pass > 0) {
            // Time passes by moving the stored times of the mail-to door back, so only the
            // per-address limit sees the minutes.
            std::string passed = "INTERVAL " + std::to_string(s.minutes_pass) + " MINUTE";
            site.Database.Execute("UPDATE KIVO_Login_Failures SET Last_Try=Last_Try-" + passed + ",Held_Until=Held_Until-" +
                                  passed + " WHERE Door='mail-to'");
        }
        site.Mail.Clear();
        // sent counts steps, and each step asks from a fresh client so that no per-client bound
        // interferes with the per-address window.
        EXPECT_EQ(site.Send(Details, "10.0.0." + std::to_string(++sent)).Header("Location"), Sent + s.location);
        EXPECT_EQ(site.Mail.Wait_For(1, std::chrono::milliseconds(*s.location ? 500 : 5000)).size(), *s.location ? 0u : 1u);
    }
}

// Mails to one address asked for at the same moment are counted one after the other: three go.
TEST(Message_Sender, MailsAskedTogetherAreEachCounted) {
    Message_Site site;
    std::vector<std::function<Cgi_Response()>> requests;
    for (int i = 0; i < 10; ++i)
        requests.push_back([&site, i] {
            // Ten message 4 requests for the same advertiser, each from its own client address, so
            // only the per-address limit can refuse them.
            return site.Send("msg=4&to=acme%40example.com&user_type=1&text_type=HTML" + Next, "10.1.0." + std::to_string(i));
        });
    std::vector<std::unique_ptr<Held_Rows>> nothing_held;
    int went = 0, held = 0;
    // Send_While_Held runs all ten with an empty list of held rows and a 60-second limit. Each
    // answer's Location is tallied, a bool adding 0 or 1.
    for (const auto& answer : Send_While_Held(requests, nothing_held, std::chrono::seconds(60))) {
        const std::string location = answer.Response.Header("Location");
        went += location == "/cgi-bin/kivo.cgi?page=Done";
        held += location == "/cgi-bin/kivo.cgi?page=Done&wait=15";
    }
    // Exactly three may go and the other seven are held, so concurrent requests were not all
    // counted against the same old total.
    EXPECT_EQ(went, 3);
    EXPECT_EQ(held, 7);
    EXPECT_EQ(site.Mail.Wait_For(10, std::chrono::milliseconds(3000)).size(), 3u);
    // The mail-to row ends at 3 Failures, one for each mail that actually went.
    EXPECT_EQ(site.Database.Value("SELECT Failures FROM KIVO_Login_Failures WHERE Door='mail-to'"), "3");
}
