// The mass-mail page in headless Chromium through lighttpd: its frameset, a contact message shown
// as text, a message written, started from the list and followed to its end, the two mailer forms
// with their alerts, runs followed on the page as they go, and a run ended by leaving the page and
// started again. Then the mails in the sink and the flags and holds in the database.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "browser.h"
#include "harness.h"
#include "smtp_peers.h"
#include "web_server.h"

using namespace kivo_test;

namespace {

TEST(Mass_Mail_Browser, Frameset_Forms_Refresh_And_Leaving_Mid_Run) {
    Test_Database db;
    Web_Server site(db.Name);
    // Each mail takes a while, so that the long run is still going when the page is left.
    Smtp_Sink sink({.Slow = 0.2});
    db.Execute("UPDATE KIVO_Default_Config SET Val='" + sink.Server() + "' WHERE Opt='SMTP_Server';"
               "INSERT INTO KIVO_Members (Username,E_Mail) VALUES ('ann','ann@kivo.test'),('bob','bob@kivo.test'),"
               "('cid','cid@kivo.test');"
               "INSERT INTO KIVO_Contact (Time,Sender,E_Mail,Subject,Message) VALUES (NOW(),'Eve','eve@kivo.test',"
               "'<script>window.hacked=1</script>Hello','<img src=x onerror=\"window.hacked=2\">Call <b>me</b>')");
    std::string advertisers = "INSERT INTO KIVO_Advertisers (Business_Name,E_Mail) VALUES ";
    for (int i = 1; i <= 60; ++i)
        advertisers += std::string(i > 1 ? "," : "") + "('firm" + std::to_string(i) + "','firm" + std::to_string(i) +
                       "@kivo.test')";
    db.Execute(advertisers);

    auto run = Run_Browser_Script("mass_mail_road.mjs", {site.Url(""), Admin_User, Admin_Password});
    EXPECT_EQ(run.Exit_Status, 0) << run.Output;
    EXPECT_TRUE(Contains(run.Output, "\nPASS\n")) << run.Output;

    // The left run ended on the server's signal, the one started again on its own; their holds are gone.
    EXPECT_EQ(db.Value("SELECT COUNT(*) FROM KIVO_Mail_Messages WHERE Kill_Stat<>1 OR Run_Token IS NOT NULL "
                       "OR Run_Claimed IS NOT NULL"),
              "0");
    std::map<std::string, std::vector<Recorded_Mail>> by_subject;
    for (const Recorded_Mail& mail : sink.Mails()) {
        std::string subject;
        for (const std::string& line : mail.Header_Lines())
            if (line.rfind("Subject: ", 0) == 0) subject = line.substr(9);
        by_subject[subject].push_back(mail);
    }
    auto recipients = [&](const std::string& subject) {
        std::vector<std::string> all;
        for (const Recorded_Mail& mail : by_subject[subject]) all.insert(all.end(), mail.Rcpt.begin(), mail.Rcpt.end());
        std::sort(all.begin(), all.end());
        return all;
    };

    // The started message: every member once, filled in, high priority; one inbox row.
    EXPECT_EQ(recipients("Welcome aboard"),
              (std::vector<std::string>{"ann@kivo.test", "bob@kivo.test", "cid@kivo.test"}));
    for (const Recorded_Mail& mail : by_subject["Welcome aboard"]) {
        std::string user = mail.Rcpt.at(0).substr(0, 3);
        EXPECT_EQ(mail.Body_Lines().at(0), "Hello " + user + ", welcome.");
        EXPECT_TRUE(Contains(mail.Data, "\r\nX-Priority: 1\r\n")) << mail.Data;
    }
    EXPECT_EQ(db.Value("SELECT CONCAT(SUM(welcome_Sent),SUM(welcome_Inbox_Sent)) FROM KIVO_Members"), "33");
    EXPECT_EQ(db.Value("SELECT COUNT(*) FROM KIVO_Mail_Inbox WHERE Name='welcome'"), "1");

    // The fixed number: two mails, to the first two members, flagged.
    EXPECT_EQ(recipients("Weekly digest"), (std::vector<std::string>{"ann@kivo.test", "bob@kivo.test"}));
    EXPECT_EQ(db.Value("SELECT GROUP_CONCAT(Username ORDER BY Number) FROM KIVO_Members WHERE digest_Sent=1"),
              "ann,bob");

    // The mail sent now: to, copy and blind copy in the envelope, the blind copy nowhere in the text.
    ASSERT_EQ(by_subject["Right now"].size(), 1u);
    const Recorded_Mail& now = by_subject["Right now"][0];
    EXPECT_EQ(recipients("Right now"), (std::vector<std::string>{"bcc@kivo.test", "cc@kivo.test", "to@kivo.test"}));
    for (const char* line : {"Content-Type: text/html;charset=ISO-8859-1", "X-Priority: 1", "Reply-To: answers@kivo.test",
                             "From: office@kivo.test", "Cc: cc@kivo.test", "To: to@kivo.test"})
        EXPECT_NE(std::find(now.Header_Lines().begin(), now.Header_Lines().end(), line), now.Header_Lines().end())
            << line << "\n" << now.Data;
    EXPECT_FALSE(Contains(now.Data, "bcc@kivo.test")) << now.Data;
    EXPECT_EQ(now.Body_Lines().at(0), "<p>Sent at once</p>");

    // The left message, started again: each advertiser once, and flagged.
    auto bulk = recipients("Big news");
    EXPECT_EQ(bulk.size(), 60u);
    EXPECT_EQ(std::adjacent_find(bulk.begin(), bulk.end()), bulk.end());
    EXPECT_EQ(db.Value("SELECT COUNT(*) FROM KIVO_Advertisers WHERE bulk_Sent=1"), "60");
    // Every counted mail arrived, and every mail that arrived was counted.
    EXPECT_EQ(db.Value("SELECT SUM(Mails_Sent) FROM KIVO_Mailing_Stats"), std::to_string(sink.Mails().size()));
}

}  // namespace
