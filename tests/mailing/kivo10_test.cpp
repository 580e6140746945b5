// kivo10.cgi, the mass-mail page: messages stored whole or not at all with their six flag
// columns, the list's progress and status, contact messages keyed by their own number and shown
// as text, and a message written on the page, started from its list and found in the sink.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "console.h"
#include "smtp_peers.h"

using namespace kivo_test;

namespace {

// A console logged in once, in the constructor, before any Post; every Post to kivo10.cgi carries
// that admin pair, so a test that wants a post without it uses Site.Post directly.
struct Mass_Mail_Site {
    Console Site;
    Admin_Pair Pair;
    Mass_Mail_Site() { Pair = Site.Login(); }
    Cgi_Response Post(Form form) const { return Site.Post("kivo10.cgi", With_Pair(Pair, std::move(form))); }
    // Builds all thirteen fields of a store form; mode ADD_A_MAIL adds a message, and
    // STORE_MAIL_DETAILS edits the message named by old, giving it name. Subject, sender and body
    // carry both quote kinds, a placeholder and a backslash, which the stored rows must keep as
    // sent.
    Cgi_Response Store(const std::string& name, const std::string& mode = "ADD_A_MAIL", const std::string& old = "",
                       Form more = {}) const {
        Form form = {{"STORE_NEW_MAIL_IN_DB", "YES"}, {"STORE_OP", mode}, {"NAME", name}, {"MAIL", old},
                     {"SUBJECT", "Ann's \"news\""}, {"FROM", "O'Site <site@kivo.test>"}, {"REPLY_TO", "back@kivo.test"},
                     {"RECIPIENT_TYPE", "2"}, {"RECIPIENT", ""}, {"TEXT_TYPE", "1"}, {"PRIORITY", "2"},
                     {"DESTINATION", "2"}, {"BODY", "Hi <!--^Username^--> \\ bye"}};
        // Overrides only replace values of fields already in the form: a field in more that is not
        // among the thirteen is never sent, and a field given twice keeps its last value.
        for (auto& [field, value] : more)
            for (auto& pair : form)
                if (pair.first == field) pair.second = value;
        return Post(form);
    }
    // How many of the six flag columns of the name the account tables have.
    int Flag_Columns(const std::string& name) const {
        // Counts name_Sent, name_Inbox_Sent and name_Inbox_Read in both account tables, three per
        // table: 6 means both hold them, 3 means one table does, and 0 means they were dropped.
        return std::stoi(Site.Db.Value("SELECT COUNT(*) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA='" +
                                       Site.Db.Name + "' AND TABLE_NAME IN ('KIVO_Members','KIVO_Advertisers') AND "
                                       "COLUMN_NAME IN ('" + name + "_Sent','" + name + "_Inbox_Sent','" + name +
                                       "_Inbox_Read')"));
    }
    // Gives "Number:Name " per message in number order, trailing blank included; after deleting
    // number 2 of four this reads "1:a1 3:c3 4:d4 ".
    std::string Messages() const {
        std::string names;
        for (const auto& row : Site.Db.Query("SELECT Number,Name FROM KIVO_Mail_Messages ORDER BY Number"))
            names += row[0] + ":" + row[1] + " ";
        return names;
    }
};

// The href of the first link whose text holds `part`.
std::string Link_With(const std::string& page, const std::string& part) {
    // Takes the first place part occurs anywhere on the page, then the last href=" before it; the
    // 6 skips the six characters of href=".
    std::size_t at = page.find(part);
    if (at == std::string::npos) return {};
    std::size_t start = page.rfind("href=\"", at) + 6;
    std::string href = page.substr(start, page.find('"', start) - start);
    std::string plain;
    // Each &amp; becomes &, and i += 4 with the loop's own step skips all five characters:
    // "x?a=1&amp;b=2" gives "x?a=1&b=2". Other entities stay as they are.
    for (std::size_t i = 0; i < href.size(); ++i) {
        if (href.compare(i, 5, "&amp;") == 0) { plain += '&'; i += 4; }
        else plain += href[i];
    }
    return plain;
}

}  // namespace

TEST(Mass_Mail_Page, FramesetOnlyWithTheSessionPair) {
    Mass_Mail_Site site;
    // Made-up CP and VC values without the session pair must not pass: the page redirects to the
    // login step instead of drawing frames.
    auto refused = site.Site.Post("kivo10.cgi", {{"Op", "DRAW_FRAMESET"}, {"CP", "x"}, {"VC", "y"}});
    EXPECT_TRUE(Is_Redirect(refused, "kivo00.cgi?STEP=1"));
    // With the pair, the frameset has a hidden 0% mailer frame and a full frame pointing back at
    // kivo10.cgi with its CP.
    auto page = site.Post({{"Op", "DRAW_FRAMESET"}});
    EXPECT_TRUE(Contains(page.Body, "<frameset rows=\"0%,100%\" frameborder=0>"));
    EXPECT_TRUE(Contains(page.Body, "name=\"MAILER_FRAME\" src=\"http://127.0.0.1/pages/blank.html\""));
    EXPECT_TRUE(Contains(page.Body, "name=\"KIVO10_FRAME\" src=\"kivo10.cgi?CP="));
    EXPECT_FALSE(Contains(page.Body, "kivogearl.jpg"));
}

TEST(Mass_Mail_Page, MessagesAreStoredWholeOrNotAtAll) {
    struct Case {
        const char* what;
        std::string name;
        Form more;
        // The expected name shows how a name is stored: "my news!" keeps its blank and turns the
        // mark into an underscore, giving "my news_".
        std::string stored;   // the stored name, empty when nothing is stored
        Rows fields;          // Subject,Sender,Recipient_Type,Text_Type,Priority,Destination,Body
    } cases[] = {
        {"plain name", "news", {}, "news",
         {{"Ann's \"news\"", "O'Site <site@kivo.test>", "2", "1", "2", "2", "Hi <!--^Username^--> \\ bye"}}},
        {"blank and mark", "my news!", {}, "my news_",
         {{"Ann's \"news\"", "O'Site <site@kivo.test>", "2", "1", "2", "2", "Hi <!--^Username^--> \\ bye"}}},
        {"codes out of range keep their defaults", "odd", {{"RECIPIENT_TYPE", "7"}, {"PRIORITY", "1;DROP"}}, "odd",
         {{"Ann's \"news\"", "O'Site <site@kivo.test>", "0", "1", "1", "2", "Hi <!--^Username^--> \\ bye"}}},
        {"empty name stores nothing", "", {}, "", {}},
        {"a name too long for its columns", std::string(60, 'x'), {}, "", {}},
    };
    for (const Case& c : cases) {
        // Each case gets a site of its own, so the count of messages checked below holds that
        // case's store alone.
        Mass_Mail_Site site;
        site.Store(c.name, "ADD_A_MAIL", "", c.more);
        EXPECT_EQ(site.Site.Db.Query("SELECT Subject,Sender,Recipient_Type,Text_Type,Priority,Destination,Body FROM "
                                     "KIVO_Mail_Messages"),
                  c.fields)
            << c.what;
        // Only a stored name is looked up, since an empty one would count columns named "_Sent"
        // and the like.
        if (!c.stored.empty()) {
            EXPECT_EQ(site.Flag_Columns(c.stored), 6) << c.what;
        }
        EXPECT_EQ(site.Site.Db.Value("SELECT COUNT(*) FROM KIVO_Mail_Messages"), c.stored.empty() ? "0" : "1")
            << c.what;
    }
}

TEST(Mass_Mail_Page, RenameKeepsFlagsAndEditingAGoneMessageChangesNothing) {
    Mass_Mail_Site site;
    site.Site.Db.Execute("INSERT INTO KIVO_Members (Username,E_Mail) VALUES ('ann','ann@kivo.test')");
    site.Store("news");
    site.Store("other");
    // Ann's flag is set before the rename so that 1 in fresh_Sent shows the flags moved with the
    // name.
    site.Site.Db.Execute("UPDATE KIVO_Members SET news_Sent=1");
    // Editing news under the name fresh drops news's columns and adds fresh's six, keeping the
    // message's number 1.
    site.Store("fresh", "STORE_MAIL_DETAILS", "news", {{"SUBJECT", "New subject"}});
    EXPECT_EQ(site.Flag_Columns("news"), 0);
    EXPECT_EQ(site.Flag_Columns("fresh"), 6);
    EXPECT_EQ(site.Site.Db.Value("SELECT fresh_Sent FROM KIVO_Members"), "1");
    EXPECT_EQ(site.Site.Db.Value("SELECT Subject FROM KIVO_Mail_Messages WHERE Name='fresh'"), "New subject");
    // Same name again: stored, flags kept.
    site.Store("fresh", "STORE_MAIL_DETAILS", "fresh", {{"SUBJECT", "Again"}});
    // With one member, the join gives one row, so "Again1" is the new subject followed by the kept
    // flag.
    EXPECT_EQ(site.Site.Db.Value("SELECT CONCAT(Subject,fresh_Sent) FROM KIVO_Mail_Messages,KIVO_Members "
                                 "WHERE Name='fresh'"),
              "Again1");
    // The edited message was deleted meanwhile: the message bearing the new name stays as it was.
    site.Store("other", "STORE_MAIL_DETAILS", "gone", {{"SUBJECT", "Overwritten"}});
    EXPECT_EQ(site.Site.Db.Value("SELECT Subject FROM KIVO_Mail_Messages WHERE Name='other'"), "Ann's \"news\"");
    // Renaming onto an existing name is refused whole.
    site.Store("other", "STORE_MAIL_DETAILS", "fresh");
    EXPECT_EQ(site.Flag_Columns("fresh"), 6);
    EXPECT_EQ(site.Messages(), "1:fresh 2:other ");
}

TEST(Mass_Mail_Page, DeleteRenumberAndActionOrder) {
    Mass_Mail_Site site;
    for (const char* name : {"a1", "b2", "c3", "d4"}) site.Store(name);
    // Deleting b2 drops its columns and leaves a gap in the numbers, which the reset below closes.
    site.Post({{"DELETE_MAIL_FROM_DB", "YES"}, {"MAIL", "b2"}});
    EXPECT_EQ(site.Flag_Columns("b2"), 0);
    // A name without a row drops nobody's columns.
    site.Post({{"DELETE_MAIL_FROM_DB", "YES"}, {"MAIL", "gone"}});
    EXPECT_EQ(site.Messages(), "1:a1 3:c3 4:d4 ");
    // The reset keeps the messages' order and numbers them from 1 again: 1,3,4 become 1,2,3.
    site.Post({{"RESET_MAILS_COUNTER", "YES"}});
    EXPECT_EQ(site.Messages(), "1:a1 2:c3 3:d4 ");
    // An Op page carries out no action; each "Are you sure" page answers " Yes " or " Cancel ".
    site.Post({{"Op", "DELETE_MAIL"}, {"DELETE_MAIL_FROM_DB", "YES"}, {"MAIL", "a1"}});
    EXPECT_EQ(site.Flag_Columns("a1"), 6);
    struct Question {
        const char* Op;
        const char* Yes;
    } questions[] = {{"RESET_MAILS_COUNTER", "RESET"}, {"DELETE_MAIL", "DELETE"}, {"DELETE_CONTACT", "DELETE"}};
    for (const Question& q : questions) {
        auto page = site.Post({{"Op", q.Op}, {"MAIL", "a1"}, {"ID", "1"}});
        EXPECT_TRUE(Contains(page.Body, "Are you sure")) << q.Op;
        EXPECT_TRUE(Contains(page.Body, "name=\"" + std::string(q.Yes) + "\" value=\" Yes \"")) << q.Op;
        EXPECT_TRUE(Contains(page.Body, "name=\"BACK\" value=\" Cancel \"")) << q.Op;
    }
    // Store then delete of one name in one request.
    site.Store("e5", "ADD_A_MAIL", "", {});
    // Store and delete of f6 in one post leave neither row nor columns, so the store runs first;
    // e5 takes number 4 after the reset.
    site.Post({{"STORE_NEW_MAIL_IN_DB", "YES"}, {"STORE_OP", "ADD_A_MAIL"}, {"NAME", "f6"},
               {"DELETE_MAIL_FROM_DB", "YES"}, {"MAIL", "f6"}});
    EXPECT_EQ(site.Flag_Columns("f6"), 0);
    EXPECT_EQ(site.Messages(), "1:a1 2:c3 3:d4 4:e5 ");
}

// A message deleted while an account table is in use: its row goes first, then the columns that
// can, and the page names the columns a table in use kept, with their flags (no flag is cleared
// while a row stays; a message added again under the name replaces them). Its row held by another
// connection refuses the delete within seconds, naming the cause, with the message and its flags
// as they were. A table let go within the wait lets the delete through whole; a counter renumbered
// names a table in use.
TEST(Mass_Mail_Page, ADeleteMeetingATableInUseIsWholeOrSaysWhatItLeft) {
    Mass_Mail_Site site;
    site.Site.Db.Execute("INSERT INTO KIVO_Members (Username,E_Mail) VALUES ('ann','ann@kivo.test')");
    // The row-held case below expects the refusal within 8 seconds.
    site.Site.Use_Short_Table_Wait();
    const std::string& cause = Table_In_Use_Text;
    // The text between the first red paragraph's opening tag and the next </p>; empty when the
    // page has no red paragraph.
    auto red_line = [](const Cgi_Response& page) {
        std::size_t start = page.Body.find("<p class=\"redtext\">");
        if (start == std::string::npos) return std::string();
        start += std::string("<p class=\"redtext\">").size();
        return page.Body.substr(start, page.Body.find("</p>", start) - start);
    };
    // Cases run in order on one site: Letter7 is stored again, flags at 0 and then set to 1, only
    // when no message row remains, so the let-go case deletes the message the row-held case kept.
    const struct {
        const char* what;
        const char* table;  // held in use; none: the message's row is held
        bool lets_go;
        std::string red_line, messages;
        int columns;
    } cases[] = {
        {"the members' table in use", "KIVO_Members", false,
         "The message &quot;Letter7&quot; was deleted. The flag columns of &quot;Letter7&quot; were left in "
         "KIVO_Members and KIVO_Advertisers: the name can be used again, which replaces them.",
         "0", 6},
        {"the advertisers' table in use", "KIVO_Advertisers", false,
         "The message &quot;Letter7&quot; was deleted. The flag columns of &quot;Letter7&quot; were left in "
         "KIVO_Advertisers: the name can be used again, which replaces them.",
         "0", 3},
        {"its row held", nullptr, false, "The message &quot;Letter7&quot; could not be deleted: " + cause, "1", 6},
        {"the members' table let go", "KIVO_Members", true, "", "0", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (site.Site.Db.Value("SELECT COUNT(*) FROM KIVO_Mail_Messages") == "0") {
            EXPECT_EQ(red_line(site.Store("Letter7")), "");
            EXPECT_EQ(site.Flag_Columns("Letter7"), 6);
            EXPECT_EQ(site.Site.Db.Value("SELECT Letter7_Sent FROM KIVO_Members"), "0");
            site.Site.Db.Execute("UPDATE KIVO_Members SET Letter7_Sent=1");
        }
        Cgi_Response page;
        auto start = std::chrono::steady_clock::now();
        // The table is held only inside this block, and only the let-go case is given 3000 ms, so
        // the checks below meet it free.
        if (c.table) {
            Table_In_Use reader(site.Site.Db.Name, c.table,
                                c.lets_go ? std::optional(std::chrono::milliseconds(3000)) : std::nullopt);
            page = site.Post({{"DELETE_MAIL_FROM_DB", "YES"}, {"MAIL", "Letter7"}});
        } else {
            Held_Rows row(site.Site.Db.Name, "SELECT * FROM KIVO_Mail_Messages WHERE Name='Letter7' FOR UPDATE");
            page = site.Post({{"DELETE_MAIL_FROM_DB", "YES"}, {"MAIL", "Letter7"}});
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
        }
        EXPECT_EQ(red_line(page), c.red_line);
        EXPECT_EQ(site.Site.Db.Value("SELECT COUNT(*) FROM KIVO_Mail_Messages WHERE Name='Letter7'"), c.messages);
        EXPECT_EQ(site.Flag_Columns("Letter7"), c.columns);
        // Flags are read only where all six columns remain; the set 1 shows nothing cleared them.
        if (c.columns == 6) {
            EXPECT_EQ(site.Site.Db.Value("SELECT Letter7_Sent FROM KIVO_Members"), "1");
        }
    }
    {
        // The messages' table in use, the reset is refused with text naming KIVO_Mail_Messages.
        Table_In_Use reader(site.Site.Db.Name, "KIVO_Mail_Messages");
        // The reset waits for the table's lock before its first step.
        EXPECT_EQ(red_line(site.Post({{"RESET_MAILS_COUNTER", "YES"}})), "The counter could not be reset: " + Table_In_Use_Text_Naming("KIVO_Mail_Messages"));
    }
}

TEST(Mass_Mail_Page, ListShowsProgressAndStatus) {
    Mass_Mail_Site site;
    site.Site.Db.Execute("INSERT INTO KIVO_Members (Username,E_Mail) VALUES ('ann','a@kivo.test'),('bob','b@kivo.test')");
    site.Store("idle_all", "ADD_A_MAIL", "", {{"DESTINATION", "0"}});
    site.Store("part", "ADD_A_MAIL", "", {{"DESTINATION", "2"}});
    site.Store("one", "ADD_A_MAIL", "", {{"RECIPIENT_TYPE", "0"}, {"RECIPIENT", "ann"}, {"DESTINATION", "2"}});
    site.Store("held", "ADD_A_MAIL", "", {{"DESTINATION", "0"}});
    site.Store("pausing", "ADD_A_MAIL", "", {{"DESTINATION", "0"}});
    site.Store("grp", "ADD_A_MAIL", "", {{"RECIPIENT_TYPE", "4"}, {"RECIPIENT", "Gold"}, {"DESTINATION", "1"}});
    site.Store("nobody", "ADD_A_MAIL", "", {{"RECIPIENT_TYPE", "0"}, {"RECIPIENT", "zed"}, {"DESTINATION", "0"}});
    site.Store("advs", "ADD_A_MAIL", "", {{"RECIPIENT_TYPE", "3"}, {"DESTINATION", "0"}});
    // Bob alone belongs to Gold and has grp's inbox flag; ann has the e-mail flags of part, one
    // and pausing. held is claimed by a run with Kill_Stat 0, pausing with Kill_Stat 1.
    site.Site.Db.Execute("ALTER TABLE KIVO_Members ADD Group_Gold_Belonging TINYINT(1) UNSIGNED NOT NULL DEFAULT 0;"
                         "UPDATE KIVO_Members SET Group_Gold_Belonging=1,grp_Inbox_Sent=1 WHERE Username='bob';"
                         "UPDATE KIVO_Members SET part_Sent=1,one_Sent=1,pausing_Sent=1 WHERE Username='ann';"
                         "UPDATE KIVO_Mail_Messages SET Run_Token='t',Run_Claimed=NOW(),Kill_Stat=0 WHERE Name='held';"
                         // Asked to pause while its run still holds it, ending the mail it is sending.
                         "UPDATE KIVO_Mail_Messages SET Run_Token='u',Run_Claimed=NOW(),Kill_Stat=1 WHERE Name='pausing'");
    struct Case {
        const char* name;
        const char* progress;
        const char* status;
    } cases[] = {
        {"idle_all", "0/2", "idle"},
        {"part", "1/2 (e-mail)<br>0/2 (inbox)", "paused"},
        {"one", "1/1 (e-mail)<br>0/1 (inbox)", "paused"},
        {"held", "0/2", "running"},
        {"pausing", "1/2", "paused"},
        {"grp", "1/1", "idle"},
        {"nogrp", "/", "idle"},
        {"nobody", "/1", "idle"},
        {"advs", "/0", "paused"},
    };
    // Each account table read once for all messages, and message by message when a group column is
    // missing.
    for (bool missing_group : {false, true}) {
        // nogrp names a group with no column, and is stored only in the second pass, so the first
        // pass skips it.
        if (missing_group)
            site.Store("nogrp", "ADD_A_MAIL", "", {{"RECIPIENT_TYPE", "4"}, {"RECIPIENT", "Iron"}, {"DESTINATION", "0"}});
        auto page = site.Post({{"MAILS_TO_SHOW", "10"}});
        for (const Case& c : cases) {
            if (std::string(c.name) == "nogrp" && !missing_group) continue;
            std::size_t row = page.Body.find("<td>" + std::string(c.name) + "</td>");
            ASSERT_NE(row, std::string::npos) << c.name;
            // A row's checks look only from its name cell to the end of that line, so each list
            // row must sit on one line.
            std::string line = page.Body.substr(row, page.Body.find('\n', row) - row);
            EXPECT_TRUE(Contains(line, "<td>" + std::string(c.progress) + "</td>")) << line;
            EXPECT_TRUE(Contains(line, std::string(">") + c.status + "</font>")) << line;
            // Only a running message has the pause image, and only the others have a link that
            // starts the mailer.
            EXPECT_EQ(Contains(line, "pause.jpg"), std::string(c.status) == "running") << line;
            EXPECT_EQ(Contains(line, "kivomailer.cgi?"), std::string(c.status) != "running") << line;
        }
    }
}

TEST(Mass_Mail_Page, ContactMessagesKeyedByTheirNumberAndShownAsText) {
    Mass_Mail_Site site;
    // Both rows share one second, so only their numbers tell them apart.
    site.Site.Db.Execute("INSERT INTO KIVO_Contact (Time,Sender,E_Mail,Subject,Message) VALUES "
                         "('2026-01-02 03:04:05','<b>Eve</b>','e@kivo.test','<script>alert(1)</script>','Hi <i>x</i>'),"
                         "('2026-01-02 03:04:05','Twin','t@kivo.test','Same second','Other')");
    auto view = site.Post({});
    EXPECT_FALSE(Contains(view.Body, "<script>alert(1)"));
    EXPECT_TRUE(Contains(view.Body, "&lt;script&gt;alert(1)&lt;/script&gt;"));
    // first holds Twin's number, the second row inserted.
    std::string first = site.Site.Db.Value("SELECT ID FROM KIVO_Contact WHERE Sender='Twin'");
    auto shown = site.Post({{"Op", "VIEW_CONTACT"}, {"ID", first}});
    EXPECT_TRUE(Contains(shown.Body, "Other"));
    // Viewing Twin marks it alone read: ordered by ID this reads "0,1".
    EXPECT_EQ(site.Site.Db.Value("SELECT GROUP_CONCAT(Msg_Read ORDER BY ID) FROM KIVO_Contact"), "0,1");
    // Delete by number removes Twin only, though Eve's time is the same.
    site.Post({{"DELETE_CONTACT_FROM_DB", "YES"}, {"ID", first}});
    EXPECT_EQ(site.Site.Db.Value("SELECT Sender FROM KIVO_Contact"), "<b>Eve</b>");
    auto eve = site.Post({{"Op", "VIEW_CONTACT"}, {"ID", site.Site.Db.Value("SELECT ID FROM KIVO_Contact")}});
    EXPECT_TRUE(Contains(eve.Body, "Hi &lt;i&gt;x&lt;/i&gt;"));
}

TEST(Mass_Mail_Page, MessageWrittenOnThePageIsStartedFromItsListAndArrives) {
    Mass_Mail_Site site;
    Smtp_Sink sink;
    // The mailer's server is pointed at the sink, and two members give two mails.
    site.Site.Db.Execute("UPDATE KIVO_Default_Config SET Val='" + sink.Server() + "' WHERE Opt='SMTP_Server';"
                         "INSERT INTO KIVO_Members (Username,E_Mail) VALUES ('ann','ann@kivo.test'),('bob','bob@kivo.test')");
    site.Store("welcome");
    auto list = site.Post({});
    std::string start = Link_With(list.Body, "start.jpg");
    ASSERT_EQ(start.rfind("kivomailer.cgi?", 0), 0u) << start;
    // substr(15) drops the 15 characters of "kivomailer.cgi?", leaving the link's query.
    auto answer = site.Site.Get("kivomailer.cgi", start.substr(15), "http://127.0.0.1/cgi-bin/kivo10.cgi");
    // The run's page of lines, for the hidden frame.
    EXPECT_TRUE(Contains(answer.Body, "The run ended: 2 e-mails sent.<br>")) << answer.Raw;
    auto mails = sink.Wait_For(2);
    ASSERT_EQ(mails.size(), 2u);
    // The placeholder becomes the member's name and the backslash arrives as stored.
    EXPECT_EQ(mails[0].Body_Lines().at(0), "Hi ann \\ bye");
    EXPECT_EQ(site.Site.Db.Value("SELECT Subject FROM KIVO_Mail_Inbox WHERE Name='welcome'"), "Ann's \"news\"");
    auto after = site.Post({});
    // After the run the list counts both members in both columns.
    EXPECT_TRUE(Contains(after.Body, "<td>2/2 (e-mail)<br>2/2 (inbox)</td>"));
}
