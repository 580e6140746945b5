// The inbox markers: the hidden table of the mails addressed to the logged member or advertiser,
// nothing at all for nobody, and the page author's own result in slot 3 left as it was.
#include <gtest/gtest.h>

#include "kivo/public/markers.h"
#include "member_data.h"

using namespace kivo_test;

namespace {

struct Mail_Row {
    std::string time, subject, sender, reply_to, priority, read, number, user_type, text_type;
};

std::string Inbox_Table(const std::vector<Mail_Row>& mails) {
    std::string table = "<table id=\"mail_inbox_data\" style=\"display:none\">\n";
    int position = 0;
    for (const auto& mail : mails) {
        std::string id = std::to_string(++position);
        auto cell = [&](const char* suffix, const std::string& content) {
            return "  <td id=\"" + id + suffix + "\">" + content + "</td>\n";
        };
        table += " <tr>\n" + cell("_TIME", mail.time) + cell("_SUBJECT", mail.subject) + cell("_SENDER", mail.sender) +
                 cell("_REPLY_TO", mail.reply_to) + cell("_PRIORITY", mail.priority) + cell("_READ", mail.read) +
                 cell("_BODY_LINK", "http://kivo.test/cgi-bin/kivomsgbox.cgi?msg=" + mail.number + "&ut=" +
                                        mail.user_type + "&tt=" + mail.text_type) +
                 " </tr>\n";
    }
    return table + "</table>";
}

}  // namespace

TEST(Inbox_Markers, MailsOfTheLoggedMemberOrAdvertiserNewestFirst) {
    Member_Data_Site site;
    Add_Inbox_Mails(site.Database);
    // To him by name, to his groups and to all members; never to another member, a group he is
    // not in, or an empty recipient.
    Expect_Values(site, "Alice", Member_Cookies("Alice", "pw1"),
                  {{"USER_INBOX",
                    Inbox_Table({{"2026-01-04 10:00:00", "For you", "Admin", "admin@kivo.test", "2", "0", "2", "0", "1"},
                                 {"2026-01-03 10:00:00", "Hello all", "Site &lt;site@kivo.test&gt;", "reply@kivo.test", "1",
                                  "1", "1", "0", "0"},
                                 {"2026-01-02 10:00:00", "Gold only", "Admin", "", "0", "0", "3", "0", "0"},
                                 {"2026-01-01 12:00:00", "Club only", "Admin", "", "1", "0", "10", "0", "0"}})},
                   {"ADVERTISER_INBOX", ""},
                   {"user_inbox", Inbox_Table({{"2026-01-04 10:00:00", "For you", "Admin", "admin@kivo.test", "2", "0",
                                                "2", "0", "1"},
                                               {"2026-01-03 10:00:00", "Hello all", "Site &lt;site@kivo.test&gt;",
                                                "reply@kivo.test", "1", "1", "1", "0", "0"},
                                               {"2026-01-02 10:00:00", "Gold only", "Admin", "", "0", "0", "3", "0", "0"},
                                               {"2026-01-01 12:00:00", "Club only", "Admin", "", "1", "0", "10", "0",
                                                "0"}})},
                   {"USER_INBOX(1)", "<!--^USER_INBOX(1)^-->"}});
    Expect_Values(site, "Acme", Advertiser_Cookies("Acme", "pw7"),
                  {{"ADVERTISER_INBOX",
                    Inbox_Table({{"2026-01-08 10:00:00", "All advertisers", "Admin", "", "1", "1", "8", "1", "1"},
                                 {"2026-01-01 10:00:00", "For Acme", "Admin", "", "2", "0", "9", "1", "0"}})},
                   {"USER_INBOX", ""}});
    // Nobody logged in: nothing, not even the mails to everybody.
    Expect_Values(site, "a visitor", "", {{"USER_INBOX", ""}, {"ADVERTISER_INBOX", ""}});
    // No mail for him: no table at all.
    site.Database.Execute("DELETE FROM KIVO_Mail_Inbox WHERE Recipient_Type IN (2,3)");
    Expect_Values(site, "Dave", Member_Cookies("Dave", "pw4"), {{"USER_INBOX", ""}});
    Expect_Values(site, "Beta", Advertiser_Cookies("Beta", "pw8"), {{"ADVERTISER_INBOX", ""}});
}

// The page author's statement in slot 3 is still there for a MYSQL_RESULT after the inbox.
TEST(Inbox_Markers, LeaveThePageAuthorsResultInSlotThree) {
    In_Process_Markers markers;
    Member_Data_Site site;
    Add_Inbox_Mails(site.Database);
    ASSERT_TRUE(markers.Connect(site.Database.Name));
    struct Case {
        const char* marker;
        bool member;
    } cases[] = {{"USER_INBOX", true}, {"ADVERTISER_INBOX", false}};
    for (const auto& c : cases) {
        markers.Log_In(c.member ? "Alice" : "", c.member ? "" : "Acme");
        ASSERT_TRUE(kivo::Db_Query(3, "SELECT 'kept', 'the author''s row' UNION SELECT 'second', 'row'"));
        long written = std::ftell(markers.Output);
        EXPECT_TRUE(kivo::Expand_Marker(c.marker)) << c.marker;
        EXPECT_GT(std::ftell(markers.Output), written + 100) << c.marker << " lists mails";
        EXPECT_EQ(kivo::Db_Row_Count(3), 2) << c.marker;
        EXPECT_EQ(kivo::Db_Field(3, 0, 0), "kept") << c.marker;
        EXPECT_EQ(kivo::Db_Field(3, 1, 1), "row") << c.marker;
    }
}
