// The paid-to-read page: a campaign is also its mail message and six flag columns, made,
// renamed and removed together, whole or not at all; other mail messages are never touched.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <thread>

#include "campaigns.h"

using namespace kivo_test;

namespace {

// Each campaign name gets its flag columns in both of these tables. Two tables times three
// suffixes gives the six columns the tests count.
const char* const Account_Tables[] = {"KIVO_Members", "KIVO_Advertisers"};
// Appended to the campaign name: "news" gives news_Sent, news_Inbox_Sent and news_Inbox_Read.
const char* const Flag_Suffixes[] = {"_Sent", "_Inbox_Sent", "_Inbox_Read"};

// How many of the six flag columns of the name the account tables have.
int Flag_Columns(const Campaign_Site& site, const std::string& name) {
    // Has_Column's answer is added as 0 or 1, so the result runs from 0 to 6. A value in between
    // shows columns only partly made or dropped.
    int count = 0;
    for (const char* table : Account_Tables)
        for (const char* suffix : Flag_Suffixes) count += site.Has_Column(table, name + suffix);
    return count;
}

// Text type, priority and destination are fixed at 1, 2 and 1, and the commission at 0.02, which
// the campaign row reads back as "0.020000".
Form Mail_Form(const std::string& subject, const std::string& body) {
    return {{"PTR_MAIL_SUBJECT", subject}, {"PTR_MAIL_BODY", body}, {"PTR_MAIL_TEXT_TYPE", "1"},
            {"PTR_MAIL_PRIORITY", "2"}, {"PTR_MAIL_DESTINATION", "1"}, {"PTR_COMISSION", "0.02"}};
}

// Returns the page's red paragraph from its opening tag up to, but not including, "</p>". A match
// therefore starts with the tag, and the tests read an empty string as success.
std::string Red_Line(const Cgi_Response& page) {
    std::size_t start = page.Body.find("<p class=\"redtext\">");
    return start == std::string::npos ? std::string() : page.Body.substr(start, page.Body.find("</p>", start) - start);
}

}  // namespace

TEST(PaidToRead, MessageAndSixColumnsAreMadeRenamedAndDroppedWithTheCampaign) {
    Campaign_Site site;
    site.Db.Execute("INSERT INTO KIVO_Members (Username) VALUES ('ann'),('bob');"
                    "INSERT INTO KIVO_Groups_of_Users (Name) VALUES ('Gold')");
    // Apostrophes, double quotes, backslashes, markup and a CRLF check that the texts reach both
    // tables and the edit form unaltered.
    std::string subject = "Ann's \"deal\" \\ today", body = "<p>It's <b>here</b> \\n</p>\r\nClick 'now'";
    auto page = site.Add(Ptr, "news", Mail_Form(subject, body));
    EXPECT_EQ(Red_Line(page), "");
    // The form sends no timer, yet the campaign row holds 20.
    EXPECT_EQ(site.Db.Query("SELECT Mail_Subject,Mail_Body,Mail_Text_Type,Mail_Priority,Mail_Destination,Comission,"
                            "Timer FROM KIVO_PTR_Campaigns"),
              (Rows{{subject, body, "1", "2", "1", "0.020000", "20"}}));
    // The message mirrors the campaign's texts with Is_PTR=1. Sender and reply-to are set though
    // the form sends neither, and Recipient_Type is 2 while no group is chosen.
    EXPECT_EQ(site.Db.Query("SELECT Name,Subject,Body,Text_Type,Priority,Destination,Is_PTR,Sender,Reply_To,"
                            "Recipient_Type,Kill_Stat FROM KIVO_Mail_Messages"),
              (Rows{{"news", subject, body, "1", "2", "1", "1", "webmaster@example.com", "support@example.com", "2",
                     "1"}}));
    EXPECT_EQ(Flag_Columns(site, "news"), 6);
    // The body round-trips through its text area.
    auto form = site.Get(Ptr, "Op=EDIT_PTR_DETAILS&PTR=news");
    // The body shows HTML-escaped inside the text area. Either numeric spelling of the apostrophe
    // is accepted. The line end after the opening tag keeps a body that starts with a line end
    // intact, since HTML drops the first one.
    EXPECT_TRUE(Contains(form.Body, "<textarea name=\"PTR_MAIL_BODY\" rows=4 cols=64>\n&lt;p&gt;It&#39;s &lt;b&gt;here&lt;/b&gt; \\n&lt;/p&gt;\r\nClick &#39;now&#39;</textarea>") ||
                Contains(form.Body, "<textarea name=\"PTR_MAIL_BODY\" rows=4 cols=64>\n&lt;p&gt;It&#039;s &lt;b&gt;here&lt;/b&gt; \\n&lt;/p&gt;\r\nClick &#039;now&#039;</textarea>"));
    EXPECT_TRUE(Contains(form.Body, "kivoclick.cgi?id=news&amp;type=ptr"));

    // Accounts' flags, then a rename with a group: flags kept, message renamed, sender kept.
    site.Db.Execute("UPDATE KIVO_Members SET news_Sent=1, news_Inbox_Read=1 WHERE Username='bob'");
    site.Db.Execute("UPDATE KIVO_Mail_Messages SET Sender='boss@example.com'");
    Form restricted = Mail_Form("New subject", body);
    restricted.insert(restricted.end(), {{"RESTRICT_THIS_CAMPAIGN_TO_ONE_GROUP", "YES"}, {"TARGET_GROUP", "Gold"}});
    // Store renames news to fresh_news with a new subject and the Gold group in one post.
    page = site.Store(Ptr, "news", "fresh_news", restricted);
    EXPECT_EQ(Red_Line(page), "");
    EXPECT_EQ(Flag_Columns(site, "news"), 0);
    EXPECT_EQ(Flag_Columns(site, "fresh_news"), 6);
    EXPECT_EQ(site.Db.Query("SELECT Username,fresh_news_Sent,fresh_news_Inbox_Sent,fresh_news_Inbox_Read FROM "
                            "KIVO_Members ORDER BY Username"),
              (Rows{{"ann", "0", "0", "0"}, {"bob", "1", "0", "1"}}));
    // Restricting to a group sets Recipient_Type to 4 and Recipient to the group's name.
    EXPECT_EQ(site.Db.Query("SELECT Name,Subject,Sender,Recipient_Type,Recipient FROM KIVO_Mail_Messages"),
              (Rows{{"fresh_news", "New subject", "boss@example.com", "4", "Gold"}}));
    EXPECT_EQ(site.Field(Ptr, "fresh_news", "Target_Group"), "Gold");

    // Without the group: all members again, the recipient text left as it was.
    site.Store(Ptr, "fresh_news", "fresh_news", Mail_Form("New subject", body));
    // Without the group the type goes back to 2, but the Recipient column still reads Gold.
    EXPECT_EQ(site.Db.Query("SELECT Recipient_Type,Recipient FROM KIVO_Mail_Messages"), (Rows{{"2", "Gold"}}));

    // A delete takes the campaign row, its message and all six columns.
    site.Delete(Ptr, "fresh_news");
    EXPECT_TRUE(site.Names(Ptr).empty());
    EXPECT_EQ(site.Db.Value("SELECT COUNT(*) FROM KIVO_Mail_Messages"), "0");
    EXPECT_EQ(Flag_Columns(site, "fresh_news"), 0);
}

TEST(PaidToRead, AMassMailsNameIsRefusedAndTheMailStaysUntouched) {
    Campaign_Site site;
    // A mail message that is not a paid-to-read campaign, named promo, with its own flag columns
    // added next.
    site.Db.Execute("INSERT INTO KIVO_Mail_Messages (Name,Subject,Sender,Recipient_Type,Recipient,Body) VALUES "
                    "('promo','Promo','me@example.com',3,'','Hello')");
    for (const char* table : Account_Tables)
        site.Db.Execute(std::string("ALTER TABLE ") + table + " ADD promo_Sent TINYINT(1) UNSIGNED NOT NULL DEFAULT 0, "
                        "ADD promo_Inbox_Sent TINYINT(1) UNSIGNED NOT NULL DEFAULT 0, "
                        "ADD promo_Inbox_Read TINYINT(1) UNSIGNED NOT NULL DEFAULT 0");
    // Snapshot of the mail table, compared after each refused post.
    auto mail_before = site.Db.Query("SELECT * FROM KIVO_Mail_Messages");
    site.Add(Ptr, "other");

    // Raw posts, so each way of naming promo is tried as the page receives it, without the
    // helpers. All cases run on one site, so each also checks that the earlier ones left nothing
    // behind.
    struct Case {
        std::string What;
        Form Fields;
    } cases[] = {
        {"add", {{"STORE_NEW_PTR_IN_DB", "YES"}, {"STORE_OP", "ADD_A_PTR_CAMPAIGN"}, {"PTR_NAME", "promo"},
                 {"PTR_URL", "u"}, {"PTR_MAIL_SUBJECT", "taken over"}}},
        {"rename onto it", {{"STORE_NEW_PTR_IN_DB", "YES"}, {"STORE_OP", "STORE_PTR_DETAILS"}, {"PTR", "other"},
                            {"PTR_NAME", "promo"}, {"PTR_URL", "u"}, {"PTR_MAIL_SUBJECT", "taken over"}}},
        {"edit form naming it", {{"STORE_NEW_PTR_IN_DB", "YES"}, {"STORE_OP", "STORE_PTR_DETAILS"}, {"PTR", "promo"},
                                 {"PTR_NAME", "promo"}, {"PTR_URL", "u"}, {"PTR_MAIL_SUBJECT", "taken over"}}},
        {"delete naming it", {{"DELETE_PTR_FROM_DB", "YES"}, {"PTR", "promo"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // Every case must show a red line, keep "other" as the only campaign, leave promo's row as
        // it was, and keep six columns for both names.
        auto page = site.Post(Ptr, c.Fields);
        EXPECT_FALSE(Red_Line(page).empty());
        EXPECT_EQ(site.Names(Ptr), (std::vector<std::string>{"other"}));
        EXPECT_EQ(site.Db.Query("SELECT * FROM KIVO_Mail_Messages WHERE Name='promo'"), mail_before);
        EXPECT_EQ(Flag_Columns(site, "promo"), 6);
        EXPECT_EQ(Flag_Columns(site, "other"), 6);
    }
}

TEST(PaidToRead, AnUnchangedStoreRunsNoColumnStatement) {
    Campaign_Site site;
    site.Add(Ptr, "news", Mail_Form("Hi", "Body"));
    // A definition the page would overwrite if it redefined the columns.
    site.Db.Execute("ALTER TABLE KIVO_Members MODIFY news_Sent TINYINT(1) UNSIGNED NOT NULL DEFAULT 1");
    auto page = site.Store(Ptr, "news", "news", Mail_Form("Changed", "Body"));
    EXPECT_EQ(Red_Line(page), "");
    EXPECT_EQ(site.Field(Ptr, "news", "Mail_Subject"), "Changed");
    EXPECT_EQ(site.Db.Value("SELECT Subject FROM KIVO_Mail_Messages"), "Changed");
    EXPECT_EQ(site.Db.Value("SELECT COLUMN_DEFAULT FROM information_schema.COLUMNS WHERE TABLE_SCHEMA=DATABASE() AND "
                            "TABLE_NAME='KIVO_Members' AND COLUMN_NAME='news_Sent'"),
              "1");
}

TEST(PaidToRead, AFailedAddLeavesNoCampaignMessageOrColumnBehind) {
    struct Case {
        std::string Table, Column;
    } cases[] = {{"KIVO_Members", "x_Sent"}, {"KIVO_Advertisers", "x_Inbox_Read"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Table + "." + c.Column);
        Campaign_Site site;
        // A column of the new name already exists with another type, so making the six columns
        // fails partway.
        site.Db.Execute("ALTER TABLE " + c.Table + " ADD " + c.Column + " INT");
        auto page = site.Add(Ptr, "x", Mail_Form("Hi", "Body"));
        EXPECT_FALSE(Red_Line(page).empty());
        EXPECT_TRUE(site.Names(Ptr).empty());
        EXPECT_EQ(site.Db.Value("SELECT COUNT(*) FROM KIVO_Mail_Messages"), "0");
        // Only one of the six names stands afterwards, so the page removed what its own failed add
        // had made.
        EXPECT_EQ(Flag_Columns(site, "x"), 1);
    }
}

// A name the database could not check is refused as such, never called taken, and changes nothing.
TEST(PaidToRead, ANameThatCouldNotBeCheckedIsNotCalledTaken) {
    Campaign_Site site;
    site.Add(Ptr, "y", Mail_Form("Hi", "Body"));
    struct Case {
        const char* What;
        std::function<Cgi_Response()> Change;
    } cases[] = {{"an add", [&] { return site.Add(Ptr, "x", Mail_Form("Hi", "Body")); }},
                 {"a rename", [&] { return site.Store(Ptr, "y", "x", Mail_Form("Hi", "Body")); }}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // The mail table, where a paid-to-read name is looked up too, cannot be read.
        site.Db.Execute("RENAME TABLE KIVO_Mail_Messages TO Away");
        Cgi_Response page = c.Change();
        site.Db.Execute("RENAME TABLE Away TO KIVO_Mail_Messages");
        // The database's error text follows this prefix, hence Contains rather than an exact
        // match.
        EXPECT_TRUE(Contains(Red_Line(page), "The name &quot;x&quot; could not be checked: ")) << Red_Line(page);
        EXPECT_FALSE(Contains(Red_Line(page), "taken"));
        EXPECT_EQ(site.Names(Ptr), std::vector<std::string>{"y"});
        EXPECT_EQ(Flag_Columns(site, "x"), 0);
        EXPECT_EQ(Flag_Columns(site, "y"), 6);
    }
    // Once the mail table is back, the same rename goes through, so the refusals left nothing
    // blocking the name.
    EXPECT_EQ(Red_Line(site.Store(Ptr, "y", "x", Mail_Form("Hi", "Body"))), "");
    EXPECT_EQ(site.Names(Ptr), std::vector<std::string>{"x"});
}

TEST(PaidToRead, AFailureAfterTheColumnsUndoesThemWithTheRows) {
    Campaign_Site site;
    // The mail table refuses the campaign's message once its columns stand.
    site.Db.Execute("CREATE TRIGGER Refuse_Mail BEFORE INSERT ON KIVO_Mail_Messages FOR EACH ROW "
                    "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT='refused'");
    auto page = site.Add(Ptr, "x", Mail_Form("Hi", "Body"));
    EXPECT_FALSE(Red_Line(page).empty());
    EXPECT_TRUE(site.Names(Ptr).empty());
    // The insert is refused after the columns were made, and the six columns are gone again with
    // the campaign row.
    EXPECT_EQ(Flag_Columns(site, "x"), 0);
    site.Db.Execute("DROP TRIGGER Refuse_Mail");

    // A rename whose message can't follow: the campaign, its message and columns keep the old name.
    site.Add(Ptr, "y", Mail_Form("Hi", "Body"));
    // With this trigger every update of the message fails, so the message cannot follow a rename.
    site.Db.Execute("CREATE TRIGGER Refuse_Rename BEFORE UPDATE ON KIVO_Mail_Messages FOR EACH ROW "
                    "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT='refused'");
    page = site.Store(Ptr, "y", "z", Mail_Form("Changed", "Body"));
    EXPECT_FALSE(Red_Line(page).empty());
    EXPECT_EQ(site.Names(Ptr), (std::vector<std::string>{"y"}));
    // The subject is still Hi, so the whole store was undone, not only the rename.
    EXPECT_EQ(site.Field(Ptr, "y", "Mail_Subject"), "Hi");
    EXPECT_EQ(site.Db.Value("SELECT Name FROM KIVO_Mail_Messages"), "y");
    EXPECT_EQ(Flag_Columns(site, "y"), 6);
    EXPECT_EQ(Flag_Columns(site, "z"), 0);
}

TEST(PaidToRead, TwentyParallelAddsOfOneNameMakeOneCampaign) {
    Campaign_Site site;
    std::vector<std::thread> adds;
    for (int i = 0; i < 20; ++i)
        adds.emplace_back([&site, i] { site.Add(Ptr, "rush", Mail_Form("Subject " + std::to_string(i), "Body")); });
    for (std::thread& add : adds) add.join();
    // Twenty racing adds must still leave one campaign, one message flagged Is_PTR and six
    // columns.
    EXPECT_EQ(site.Names(Ptr), (std::vector<std::string>{"rush"}));
    EXPECT_EQ(site.Db.Value("SELECT COUNT(*) FROM KIVO_Mail_Messages WHERE Name='rush' AND Is_PTR=1"), "1");
    EXPECT_EQ(Flag_Columns(site, "rush"), 6);
    // The one message carries the texts of the one add that was stored.
    EXPECT_EQ(site.Db.Value("SELECT Subject FROM KIVO_Mail_Messages"), site.Field(Ptr, "rush", "Mail_Subject"));
}

// A delete meets an account table in use: the campaign and its message go first, then the
// columns that can, and the page names those a table in use kept, with their flags (no flag is
// cleared while a row stays; the name used again replaces them). The campaign's message held by
// another connection refuses the delete within seconds, naming the cause, with the campaign, its
// message and their flags as they were. A table let go within the wait lets the delete through
// whole, and a counter renumbered names the table in use too.
TEST(PaidToRead, ADeleteMeetingATableInUseIsWholeOrSaysWhatItLeft) {
    Campaign_Site site;
    // One member row and one advertiser row, so the flag values can be read back.
    site.Db.Execute("INSERT INTO KIVO_Members (Username) VALUES ('ann');INSERT INTO KIVO_Advertisers (Business_Name) "
                    "VALUES ('shop')");
    // Set before the first delete, since each case below meets a table held by another connection.
    site.Admin.Use_Short_Table_Wait();
    const std::string& cause = Table_In_Use_Text;
    const struct {
        const char* what;
        const char* table;  // held in use; none: the campaign's message row is held
        // With lets_go the holder releases the table after 3000 ms. Without it the table is held
        // until the holder goes out of scope.
        bool lets_go;
        std::string red_line;
        std::vector<std::string> names;
        // The flag columns of Letter7 expected afterwards: 6 when nothing was dropped, 3 when only
        // the members' columns went, and 0 for a whole delete.
        int columns;
    } cases[] = {
        {"the members' table in use", "KIVO_Members", false,
         "The campaign &quot;Letter7&quot; was deleted. The flag columns of &quot;Letter7&quot; were left in "
         "KIVO_Members and KIVO_Advertisers: the name can be used again, which replaces them.",
         {}, 6},
        {"the advertisers' table in use", "KIVO_Advertisers", false,
         "The campaign &quot;Letter7&quot; was deleted. The flag columns of &quot;Letter7&quot; were left in "
         "KIVO_Advertisers: the name can be used again, which replaces them.",
         {}, 3},
        {"its message held", nullptr, false, "The campaign &quot;Letter7&quot; could not be deleted: " + cause,
         {"Letter7"}, 6},
        {"the members' table let go", "KIVO_Members", true, "", {}, 0},
    };
    // The cases run in order on one site. Letter7 is added again only when the previous case
    // deleted it, so the last case deletes the campaign the held-message case kept.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (site.Names(Ptr).empty()) {
            EXPECT_EQ(Red_Line(site.Add(Ptr, "Letter7", Mail_Form("Hi", "Body"))), "");
            EXPECT_EQ(Flag_Columns(site, "Letter7"), 6);
            // After a case that left columns behind, the new add must still read 00 here. Using
            // the name again replaces the old flags, including the Inbox_Read of 1 set last time.
            EXPECT_EQ(site.Db.Value("SELECT CONCAT(Letter7_Sent,Letter7_Inbox_Read) FROM KIVO_Advertisers"), "00");
            site.Db.Execute("UPDATE KIVO_Members SET Letter7_Sent=1;UPDATE KIVO_Advertisers SET Letter7_Inbox_Read=1");
        }
        Cgi_Response page;
        if (c.table) {
            // The holder lives until the end of this block, so the delete runs while it holds the
            // table.
            Table_In_Use reader(site.Db.Name, c.table,
                                c.lets_go ? std::optional(std::chrono::milliseconds(3000)) : std::nullopt);
            page = site.Delete(Ptr, "Letter7");
        } else {
            // Another connection locks the message row with FOR UPDATE, so the delete meets that
            // row held.
            Held_Rows message(site.Db.Name, "SELECT * FROM KIVO_Mail_Messages WHERE Name='Letter7' FOR UPDATE");
            auto start = std::chrono::steady_clock::now();
            page = site.Delete(Ptr, "Letter7");
            // The refusal must come within 8 seconds instead of waiting on the row for as long as
            // it is held.
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
        }
        // Red_Line includes the opening tag, so a non-empty expectation gets it prefixed.
        EXPECT_EQ(Red_Line(page), c.red_line.empty() ? "" : "<p class=\"redtext\">" + c.red_line);
        EXPECT_EQ(site.Names(Ptr), c.names);
        // A message row remains exactly when the campaign does.
        EXPECT_EQ(site.Db.Value("SELECT COUNT(*) FROM KIVO_Mail_Messages"), c.names.empty() ? "0" : "1");
        EXPECT_EQ(Flag_Columns(site, "Letter7"), c.columns);
        if (c.columns == 6) {
            EXPECT_EQ(site.Db.Value("SELECT Letter7_Sent FROM KIVO_Members"), "1");
        }
    }
    {
        // With the campaigns table held, a counter reset must fail and name that table.
        Table_In_Use reader(site.Db.Name, "KIVO_PTR_Campaigns");
        EXPECT_EQ(Red_Line(site.Post(Ptr, {{"RESET_" + Ptr.Code + "_COUNTER", "YES"}})),
                  "<p class=\"redtext\">The counter could not be reset: " + Table_In_Use_Text_Naming("KIVO_PTR_Campaigns"));
    }
}
