// The inbox mail viewer: a mail reaches only a reader it is addressed to, with his own values in
// its placeholders, and the read flag moves for him alone.
#include <gtest/gtest.h>

#include "actions_site.h"

using namespace kivo_test;

namespace {

// Alice holds the groups Gold and Q'Club, Bob the group Silver. Every mail message has its read
// flag column on both sides.
void Add_Mails(const Test_Database& database) {
    // Each name here equals the Name of one mail inserted below, and each gets a column named
    // after it plus "_Inbox_Read" on both account tables. Flags_Set and the test loops build
    // column names from a message name, so any name they use must come from this list.
    const char* messages[] = {"ToAlice", "ToBob", "GoldNote", "SilverNote", "QNote", "AllMembers",
                              "AllAdvertisers", "ToAcme", "Blank"};
    // The comma-separated ADD clauses are built once and spliced into both ALTER statements. The
    // first clause has no leading comma: in the members statement it follows "AFTER Points,", and
    // in the advertisers statement it follows the bare table name.
    std::string flags;
    for (const char* message : messages)
        flags += std::string(flags.empty() ? "" : ",") + " ADD " + message + "_Inbox_Read TINYINT(1) NOT NULL DEFAULT 0";
    // Several statements run in one call, separated by semicolons. The Q'Club column is backquoted
    // because of its apostrophe, while its recipient value doubles the quote as 'Q''Club'. The
    // test cases pair the Recipient_Type numbers this way: 0 is a member by name, 1 an advertiser
    // by name, 2 all members, 3 all advertisers and 4 a group. Mail 9 names nobody.
    database.Execute(
        "ALTER TABLE KIVO_Members ADD Group_Gold_Belonging TINYINT(1) UNSIGNED NOT NULL DEFAULT 0 AFTER Points,"
        " ADD Group_Silver_Belonging TINYINT(1) UNSIGNED NOT NULL DEFAULT 0 AFTER Points,"
        " ADD `Group_Q'Club_Belonging` TINYINT(1) UNSIGNED NOT NULL DEFAULT 0 AFTER Points," + flags + ";" +
        "ALTER TABLE KIVO_Advertisers" + flags + ";" +
        "UPDATE KIVO_Members SET Group_Gold_Belonging=1, `Group_Q'Club_Belonging`=1 WHERE Username='Alice';"
        "UPDATE KIVO_Members SET Group_Silver_Belonging=1 WHERE Username='Bob';"
        "INSERT INTO KIVO_Mail_Inbox (Number,Name,Time,Recipient_Type,Recipient,Subject,Text_Type,Body) VALUES "
        "(1,'ToAlice',NOW(),0,'Alice','s',0,'Dear <!--^Username^-->'),"
        "(2,'ToBob',NOW(),0,'Bob','s',0,'Dear <!--^Username^-->'),"
        "(3,'GoldNote',NOW(),4,'Gold','s',1,'<p>Gold <!--^Username^--></p>'),"
        "(4,'SilverNote',NOW(),4,'Silver','s',0,'Silver'),"
        "(5,'QNote',NOW(),4,'Q''Club','s',0,'Club'),"
        "(6,'AllMembers',NOW(),2,'','s',0,'All <!--^Username^--> <!--^Business_Name^-->'),"
        "(7,'AllAdvertisers',NOW(),3,'','s',0,'All <!--^Business_Name^-->'),"
        "(8,'ToAcme',NOW(),1,'Acme','s',0,'Acme only'),"
        "(9,'Blank',NOW(),0,'','s',0,'Nobody')");
}

// The names whose read flag of the message holds 1, members then advertisers.
std::string Flags_Set(const Action_Site& site, const std::string& message) {
    // Gives "members/advertisers", for example "Alice/" when only Alice's flag is 1 and "/" when
    // no flag is set. The IFNULL wrappers are needed because GROUP_CONCAT over no rows yields
    // NULL, and CONCAT with a NULL would turn the whole result into NULL.
    return site.Value("SELECT CONCAT(IFNULL((SELECT GROUP_CONCAT(Username ORDER BY Username) FROM KIVO_Members "
                      "WHERE " + message + "_Inbox_Read=1),''),'/',IFNULL((SELECT GROUP_CONCAT(Business_Name ORDER BY "
                      "Business_Name) FROM KIVO_Advertisers WHERE " + message + "_Inbox_Read=1),''))");
}

// Runs the viewer with only a query string and a cookie header, in the site's folder.
Cgi_Response View(const Action_Site& site, const std::string& query, const std::string& cookies) {
    return Run_Cgi("kivomsgbox.cgi", Cgi_Request{.Query = query, .Env = {{"HTTP_COOKIE", cookies}}}, site.Folder.Path);
}

}  // namespace

TEST(Inbox_Viewer, AMailReachesOnlyItsRecipients) {
    Action_Site site;
    Add_Mails(site.Database);
    // The cookie strings are built once and shared; the wrong-password case builds its own.
    const std::string alice = Member_Login("Alice", "", "pw1"), acme = Advertiser_Login("Acme", "", "pw7");
    struct Case {
        const char* what;
        std::string cookies, query, message;
        const char* type;  // the answer's content type
        const char* body;  // "" for the empty answer
        // Uses the Flags_Set form: members before the slash, advertisers after.
        const char* flagged;
    } cases[] = {
        {"to him by name", alice, "msg=1&ut=0&tt=0", "ToAlice", "text/plain", "Dear Alice\n", "Alice/"},
        {"to another member", alice, "msg=2&ut=0&tt=0", "ToBob", "text/plain", "\n", "/"},
        {"to his group, as HTML", alice, "msg=3&ut=0&tt=1", "GoldNote", "text/html", "<p>Gold Alice</p>\n", "Alice/"},
        {"to a group not his", alice, "msg=4&ut=0&tt=0", "SilverNote", "text/plain", "\n", "/"},
        {"to his group with a quote", alice, "msg=5&ut=0&tt=0", "QNote", "text/plain", "Club\n", "Alice/"},
        {"to all members", alice, "msg=6&ut=0&tt=0", "AllMembers", "text/plain", "All Alice <!--^Business_Name^-->\n",
         "Alice/"},
        {"to all advertisers, read as a member", alice, "msg=7&ut=0&tt=0", "AllAdvertisers", "text/plain", "\n", "/"},
        {"member cookies on the advertisers' side", alice, "msg=7&ut=1&tt=0", "AllAdvertisers", "text/plain", "\n", "/"},
        {"to all advertisers", acme, "msg=7&ut=1&tt=0", "AllAdvertisers", "text/plain", "All Acme\n", "/Acme"},
        {"to the advertiser by name", acme, "msg=8&ut=1&tt=0", "ToAcme", "text/plain", "Acme only\n", "/Acme"},
        {"to all members, read by an advertiser", acme, "msg=6&ut=1&tt=0", "AllMembers", "text/plain", "\n", "/"},
        {"to an empty name", alice, "msg=9&ut=0&tt=0", "Blank", "text/plain", "\n", "/"},
        {"a wrong password", Member_Login("Alice", "", "pw2"), "msg=1&ut=0&tt=0", "ToAlice", "text/plain", "\n", "/"},
        {"no cookies", "", "msg=6&ut=0&tt=0", "AllMembers", "text/plain", "\n", "/"},
        {"another side number", alice, "msg=6&ut=2&tt=0", "AllMembers", "text/plain", "\n", "/"},
        {"a number that is a statement", alice, "msg=2%20OR%201=1&ut=0&tt=0", "ToBob", "text/plain", "\n", "/"},
        {"no such mail", alice, "msg=99&ut=0&tt=0", "ToAlice", "text/plain", "\n", "/"},
    };
    // A refused view still answers, with a body of one line feed and no flag moved. Only tt=1
    // gives text/html. Placeholders the reader has no value for, such as Business_Name for a
    // member, stay as written.
    for (const auto& c : cases) {
        auto response = View(site, c.query, c.cookies);
        EXPECT_EQ(response.Header("Content-Type"), c.type) << c.what;
        EXPECT_EQ(response.Body, c.body) << c.what;
        // Checked after the view, this shows which readers' flags the single request moved: only
        // the reader's own flag, and only when the mail reached him.
        EXPECT_EQ(Flags_Set(site, c.message), c.flagged) << c.what;
        // Clears this message's flags on both sides so that a later case reusing the same mail
        // starts from zero. AllAdvertisers, for example, is viewed three times; without the reset,
        // Acme's flag would already be set.
        site.Database.Execute("UPDATE KIVO_Members SET " + c.message + "_Inbox_Read=0; UPDATE KIVO_Advertisers SET " +
                              c.message + "_Inbox_Read=0");
    }
}

TEST(Inbox_Viewer, FillsEveryPlaceholderOfTheReaderOnce) {
    Action_Site site;
    Add_Mails(site.Database);
    // Alice's Notes value holds markup and a placeholder, so the cases can show that an inserted
    // value is not scanned for placeholders again.
    site.Database.Execute("UPDATE KIVO_Members SET Notes='<b>&amp; <!--^Username^-->' WHERE Username='Alice'");
    // A 300-character run places the first placeholder after 300 characters and the second after
    // more than 600, past any short scan window.
    const std::string far(300, 'x');
    struct Case {
        const char* what;
        std::string body;
        const char* text_type;
        std::string shown;
    } cases[] = {
        {"twice", "<!--^Username^--> and <!--^Username^-->", "0", "Alice and Alice"},
        {"far into the body", far + "<!--^E_Mail^-->" + far + "<!--^Cash^-->", "0",
         far + "alice@example.com" + far + "25.00000000"},
        {"other letter case", "<!--^username^--> <!--^USERNAME^-->", "0", "<!--^username^--> <!--^USERNAME^-->"},
        {"no such column", "<!--^Nobody^--> <!--^Username", "0", "<!--^Nobody^--> <!--^Username"},
        {"an opening before", "<!--^<!--^Username^-->", "0", "<!--^Alice"},
        {"a value is not filled again", "<!--^Notes^-->", "0", "<b>&amp; <!--^Username^-->"},
        {"a value is text in an HTML mail", "<i><!--^Notes^--></i>", "1", "<i>&lt;b&gt;&amp;amp; &lt;!--^Username^--&gt;</i>"},
    };
    for (const auto& c : cases) {
        // The body is spliced into a quoted SQL literal, so no case body may contain an
        // apostrophe.
        site.Database.Execute("UPDATE KIVO_Mail_Inbox SET Body='" + c.body + "' WHERE Number=1");
        auto response = View(site, std::string("msg=1&ut=0&tt=") + c.text_type, Member_Login("Alice", "", "pw1"));
        // The viewer adds one line feed after the body. The cases expect placeholder names to
        // match letter case exactly, unclosed or unknown placeholders to stay as written, and only
        // the last complete placeholder in "<!--^<!--^Username^-->" to be filled. In an HTML mail
        // the value is escaped, for example & becomes &amp;amp;.
        EXPECT_EQ(response.Body, c.shown + "\n") << c.what;
    }
}

// In e-mail mode the reader is the account of the e-mail cookie, whatever the name cookie says:
// his own values fill the mail and his flag alone moves.
TEST(Inbox_Viewer, EMailModeReadsTheAccountOfTheEMailCookie) {
    Action_Site site;
    Add_Mails(site.Database);
    // Turns on e-mail login for both members and advertisers.
    site.Database.Execute("UPDATE KIVO_Default_Config SET Val='1' WHERE Opt IN ('User_Login_With_EMail',"
                          "'Advertiser_Login_With_EMail')");
    struct Case {
        const char* what;
        std::string cookies, query, message, body, flagged;
    } cases[] = {
        {"e-mail only", Member_Login("", "alice@example.com", "pw1"), "msg=6&ut=0&tt=0", "AllMembers",
         "All Alice <!--^Business_Name^-->\n", "Alice/"},
        {"another's name beside", Member_Login("Bob", "alice@example.com", "pw1"), "msg=1&ut=0&tt=0", "ToAlice",
         "Dear Alice\n", "Alice/"},
        {"a name without e-mail", Member_Login("Alice", "", "pw1"), "msg=1&ut=0&tt=0", "ToAlice", "\n", "/"},
        {"an advertiser by e-mail", Advertiser_Login("", "acme@example.com", "pw7"), "msg=7&ut=1&tt=0",
         "AllAdvertisers", "All Acme\n", "/Acme"},
    };
    // The cases expect the e-mail cookie alone to pick the reader. With Bob's name beside Alice's
    // e-mail, Alice still reads mail 1, and a name without an e-mail is refused.
    for (const auto& c : cases) {
        auto response = View(site, c.query, c.cookies);
        EXPECT_EQ(response.Body, c.body) << c.what;
        EXPECT_EQ(Flags_Set(site, c.message), c.flagged) << c.what;
        // Clears the flags again so that the next case's Flags_Set sees only its own view.
        site.Database.Execute("UPDATE KIVO_Members SET " + c.message + "_Inbox_Read=0; UPDATE KIVO_Advertisers SET " +
                              c.message + "_Inbox_Read=0");
    }
}
