// Names that own columns, across the pages that change them (the mass-mail page, the paid-to-read
// and paid-to-click campaign pages, the groups of users): names that overlap ("news" and
// "news_Inbox" share the column news_Inbox_Sent) never take, clear or drop another row's columns;
// two changes sent together end as one whole change and one refusal; a delete that meets its row
// held, or is stopped midway, leaves no row without its columns and clears no flag.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <tuple>

#include "console.h"

using namespace kivo_test;

namespace {

// A page's change: the program and its posted form.
struct Change {
    std::string Program;
    Form Fields;
};

Change Mail_Add(const std::string& name) {
    return {"kivo10.cgi", {{"STORE_NEW_MAIL_IN_DB", "YES"}, {"STORE_OP", "ADD_A_MAIL"}, {"NAME", name}, {"MAIL", ""},
                           {"SUBJECT", "Hi"}, {"RECIPIENT_TYPE", "2"}, {"DESTINATION", "2"}, {"BODY", "Hello"}}};
}
Change Mail_Rename(const std::string& old_name, const std::string& name) {
    return {"kivo10.cgi", {{"STORE_NEW_MAIL_IN_DB", "YES"}, {"STORE_OP", "STORE_MAIL_DETAILS"}, {"NAME", name},
                           {"MAIL", old_name}, {"SUBJECT", "Hi"}, {"RECIPIENT_TYPE", "2"}, {"DESTINATION", "2"}}};
}
Change Mail_Delete(const std::string& name) {
    return {"kivo10.cgi", {{"DELETE_MAIL_FROM_DB", "YES"}, {"MAIL", name}}};
}
// The page of a paid-to-read ("PTR"), paid-to-click ("PTC") or paid-to-surf ("PTS") campaign.
std::string Campaign_Page(const std::string& code) {
    return code == "PTR" ? "kivo05.cgi" : code == "PTS" ? "kivo06.cgi" : "kivo04.cgi";
}
Change Campaign_Add(const std::string& code, const std::string& name) {
    return {Campaign_Page(code),
            {{"STORE_NEW_" + code + "_IN_DB", "YES"}, {"STORE_OP", "ADD_A_" + code + "_CAMPAIGN"}, {code + "_NAME", name},
             {code + "_URL", "http://ads.example/" + name}}};
}
Change Campaign_Rename(const std::string& code, const std::string& old_name, const std::string& name) {
    return {Campaign_Page(code),
            {{"STORE_NEW_" + code + "_IN_DB", "YES"}, {"STORE_OP", "STORE_" + code + "_DETAILS"}, {code, old_name},
             {code + "_NAME", name}, {code + "_URL", "http://ads.example/" + name}}};
}
Change Campaign_Delete(const std::string& code, const std::string& name) {
    return {Campaign_Page(code), {{"DELETE_" + code + "_FROM_DB", "YES"}, {code, name}}};
}
Change Group_Add(const std::string& name) {
    return {"kivo08.cgi",
            {{"STORE_NEW_GROUP_IN_DB", "YES"}, {"STORE_OP", "ADD_A_GROUP"}, {"GROUP_NAME", name}, {"GROUP_CRITERIA", "1"}}};
}
Change Group_Rename(const std::string& old_name, const std::string& name) {
    return {"kivo08.cgi", {{"STORE_NEW_GROUP_IN_DB", "YES"}, {"STORE_OP", "STORE_GROUP_DETAILS"}, {"GROUP", old_name},
                           {"GROUP_NAME", name}, {"GROUP_CRITERIA", "1"}}};
}
Change Group_Delete(const std::string& name) { return {"kivo08.cgi", {{"DEL_GROUP", "YES"}, {"GROUP", name}}}; }

// The refusal a page shows (the campaign and mail pages' red line, the members page's red
// paragraphs), as its text; empty when none.
std::string Red_Line(const Cgi_Response& page) {
    std::string said;
    for (const char* start : {"<p class=\"redtext\">", "<p style=\"color:red\">"})
        for (std::size_t at = page.Body.find(start); at != std::string::npos; at = page.Body.find(start, at)) {
            at += std::string(start).size();
            said += page.Body.substr(at, page.Body.find("</p>", at) - at);
        }
    return Replace_All(Replace_All(said, "&quot;", "\""), "&#39;", "'");
}

struct Site {
    Console Admin;
    Admin_Pair Pair = Admin.Login();
    const Test_Database& Db = Admin.Db;

    Cgi_Response Send(const Change& change) const { return Admin.Post(change.Program, With_Pair(Pair, change.Fields)); }
    // Sends a change that the test expects to be done: a refusal fails the caller's assertion.
    [[nodiscard]] testing::AssertionResult Make(const Change& change) const {
        std::string refusal = Red_Line(Send(change));
        if (refusal.empty()) return testing::AssertionSuccess();
        return testing::AssertionFailure() << change.Program << " refused: " << refusal;
    }
    std::string Value(const std::string& statement) const { return Db.Value(statement); }
    // The names of a table's rows, in name order, joined by ",".
    std::string Names(const std::string& table) const {
        return Value("SELECT IFNULL(GROUP_CONCAT(Name ORDER BY Name),'') FROM " + table);
    }
    // The columns of a table whose names end so, with their sum over the rows ("name=sum"), in name order.
    std::string Flags(const std::string& table, const std::string& ending) const {
        std::string flags;
        for (const auto& row : Db.Query("SELECT COLUMN_NAME FROM information_schema.COLUMNS WHERE TABLE_SCHEMA=DATABASE() "
                                        "AND TABLE_NAME='" + table + "' AND COLUMN_NAME LIKE '%" + ending +
                                        "' ORDER BY COLUMN_NAME"))
            flags += (flags.empty() ? "" : " ") + row[0] + "=" + Value("SELECT SUM(`" + row[0] + "`) FROM " + table);
        return flags;
    }
    // Every flag column of the account tables that a message, a campaign or a group could own, with its sum.
    std::string All_Flags() const {
        return Flags("KIVO_Members", "_Sent") + " | " + Flags("KIVO_Members", "_Inbox_Read") + " | " +
               Flags("KIVO_Advertisers", "_Sent") + " | " + Flags("KIVO_Members", "_Belonging") + " | " +
               Flags("KIVO_Rotating_Content", "_Associated");
    }
    // Sets every flag of the account tables and the rotators to 1.
    void Set_All_Flags() const {
        for (const char* table : {"KIVO_Members", "KIVO_Advertisers", "KIVO_Rotating_Content"})
            for (const auto& row : Db.Query("SELECT COLUMN_NAME FROM information_schema.COLUMNS WHERE "
                                            "TABLE_SCHEMA=DATABASE() AND TABLE_NAME='" + std::string(table) +
                                            "' AND COLUMN_TYPE='tinyint(1) unsigned' AND COLUMN_DEFAULT='0' AND "
                                            "(COLUMN_NAME LIKE '%\\_Sent' OR COLUMN_NAME LIKE '%\\_Read' OR COLUMN_NAME "
                                            "LIKE '%\\_Belonging' OR COLUMN_NAME LIKE '%\\_Associated')"))
                Db.Execute("UPDATE " + std::string(table) + " SET `" + row[0] + "`=1");
    }
    // Gives a name's mail flags a pattern of their own, column by column: in each account table the
    // first account has the e-mailed flag, the second the inbox flag, both the read flag.
    void Mark_Mail_Flags(const std::string& name) const {
        for (const auto& [table, key, first] : {std::tuple{"KIVO_Members", "Username", "ann"},
                                                std::tuple{"KIVO_Advertisers", "Business_Name", "shop"}})
            Db.Execute(std::string("UPDATE ") + table + " SET `" + name + "_Sent`=(" + key + "='" + first + "'),`" +
                       name + "_Inbox_Sent`=(" + key + "<>'" + first + "'),`" + name + "_Inbox_Read`=1");
    }
    // Which accounts have each of a name's mail flags, table by table and column by column
    // ("ann|bob|ann,bob shop|mart|mart,shop"); "-" for a column that does not stand.
    std::string Mail_Flags(const std::string& name) const {
        std::string flags;
        for (const auto& [table, key] :
             {std::pair{"KIVO_Members", "Username"}, std::pair{"KIVO_Advertisers", "Business_Name"}}) {
            flags += flags.empty() ? "" : " ";
            for (const char* suffix : {"_Sent", "_Inbox_Sent", "_Inbox_Read"}) {
                std::string column = name + suffix;
                bool stands = Value("SELECT COUNT(*) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA=DATABASE() AND "
                                    "TABLE_NAME='" + std::string(table) + "' AND COLUMN_NAME='" + column + "'") == "1";
                flags += std::string(suffix == std::string("_Sent") ? "" : "|") +
                         (stands ? Value(std::string("SELECT IFNULL(GROUP_CONCAT(") + key + " ORDER BY " + key +
                                         "),'') FROM " + table + " WHERE `" + column + "`=1")
                                 : "-");
            }
        }
        return flags;
    }
    // How many columns the account tables have.
    std::string Account_Columns() const {
        return Value("SELECT COUNT(*) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA=DATABASE() AND TABLE_NAME IN "
                     "('KIVO_Members','KIVO_Advertisers')");
    }
    // What is wrong with the rows and their columns: each message and paid-to-read campaign needs
    // its six flag columns, each paid-to-click campaign its rotator column, each group its column.
    std::vector<std::string> Rows_Without_Columns() const {
        std::vector<std::string> missing;
        auto need = [&](const std::string& owner, const std::string& table, const std::string& column) {
            if (Value("SELECT COUNT(*) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA=DATABASE() AND TABLE_NAME='" +
                      table + "' AND COLUMN_NAME='" + column + "'") != "1")
                missing.push_back(owner + " without " + table + "." + column);
        };
        for (const char* rows : {"KIVO_Mail_Messages", "KIVO_PTR_Campaigns"})
            for (const auto& row : Db.Query(std::string("SELECT Name FROM ") + rows))
                for (const char* table : {"KIVO_Members", "KIVO_Advertisers"})
                    for (const char* suffix : {"_Sent", "_Inbox_Sent", "_Inbox_Read"})
                        need(rows + std::string(":") + row[0], table, row[0] + suffix);
        for (const auto& row : Db.Query("SELECT Name FROM KIVO_PTC_Campaigns"))
            need("PTC:" + row[0], "KIVO_Rotating_Content", row[0] + "_Associated");
        for (const auto& row : Db.Query("SELECT Name FROM KIVO_Groups_of_Users"))
            need("group:" + row[0], "KIVO_Members", "Group_" + row[0] + "_Belonging");
        return missing;
    }
};

void Add_Accounts(const Site& site) {
    site.Db.Execute("INSERT INTO KIVO_Members (Username) VALUES ('ann');"
                    "INSERT INTO KIVO_Advertisers (Business_Name) VALUES ('shop');"
                    "INSERT INTO KIVO_Rotating_Content (Name) VALUES ('r1')");
}

// The accounts, the changes made before a case's change, and every flag set; a refused change
// fails the caller's assertion.
[[nodiscard]] testing::AssertionResult Prepare(const Site& site, const std::vector<Change>& before) {
    Add_Accounts(site);
    for (const Change& change : before)
        if (testing::AssertionResult made = site.Make(change); !made) return made;
    site.Set_All_Flags();
    return testing::AssertionSuccess();
}

// A second account in each account table, so that each flag column can hold a pattern of its own.
void Add_Second_Accounts(const Site& site) {
    site.Db.Execute("INSERT INTO KIVO_Members (Username) VALUES ('bob');"
                    "INSERT INTO KIVO_Advertisers (Business_Name) VALUES ('mart')");
}

// The process of the program that this test process started, once it runs; 0 when it has ended.
pid_t Running_Program(const std::string& program) {
    namespace fs = std::filesystem;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::string pid = entry.path().filename();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string status = Read_File(entry.path().string() + "/status");
        std::size_t at = status.find("\nPPid:");
        if (at == std::string::npos || std::stoi(status.substr(at + 6)) != getpid()) continue;
        if (Contains(Read_File(entry.path().string() + "/cmdline"), program)) return std::stoi(pid);
    }
    return 0;
}

// Polls the condition every 10 ms for up to 20 s; whether it came true.
bool Comes_True(const std::function<bool()>& condition) {
    for (int i = 0; i < 2000; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Stops the program that `sending` runs, as a web server stops one it gave up on, once the
// statement `waiting` counts it waiting; then waits until the server has ended the stopped
// program's statement, once its wait is over, while what it waited for is still held.
void Stop_Once_Waiting(const Site& site, const std::string& waiting, const std::string& program,
                       std::thread& sending) {
    EXPECT_TRUE(Comes_True([&] { return site.Value(waiting) != "0"; }));
    pid_t running = Running_Program(program);
    EXPECT_NE(running, 0);
    if (running) kill(running, SIGKILL);
    sending.join();
    EXPECT_TRUE(Comes_True([&] {
        return site.Value("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE DB=DATABASE() AND "
                          "USER<>'root'") == "0";
    }));
}

}  // namespace

// A name whose columns another row owns under another of its suffixes is refused before anything
// changes, whichever page adds it and in whichever order; the owner's flags stay as they were. A
// rename in letter case only keeps its own columns; a mass-mail message that is a paid-to-read
// campaign's keeps the campaign's columns: it cannot be renamed away from them, and its delete
// leaves them to the campaign.
TEST(OwnedNames, OverlappingNamesNeverTakeClearOrDropAnotherRowsColumns) {
    struct Case {
        const char* what;
        std::vector<Change> before;  // done first, then every flag set
        Change change;
        std::string red_line;  // empty: done
        std::string mails, campaigns;
        std::string flags;  // All_Flags() after
    } cases[] = {
        {"a mail, then a mail named as its inbox columns", {Mail_Add("newsx")}, Mail_Add("newsx_Inbox"),
         "The name \"newsx_Inbox\" can't be used: the column `newsx_Inbox_Sent` belongs to the message \"newsx\".",
         "newsx", "",
         "newsx_Inbox_Sent=1 newsx_Sent=1 | newsx_Inbox_Read=1 | newsx_Inbox_Sent=1 newsx_Sent=1 |  | "},
        {"a mail, then a mail named by the first's prefix", {Mail_Add("X_Inbox")}, Mail_Add("X"),
         "The name \"X\" can't be used: the column `X_Inbox_Sent` belongs to the message \"X_Inbox\".", "X_Inbox", "",
         "X_Inbox_Inbox_Sent=1 X_Inbox_Sent=1 | X_Inbox_Inbox_Read=1 | X_Inbox_Inbox_Sent=1 X_Inbox_Sent=1 |  | "},
        {"a campaign, then a mail", {Campaign_Add("PTR", "promo")}, Mail_Add("promo_Inbox"),
         "The name \"promo_Inbox\" can't be used: the column `promo_Inbox_Sent` belongs to the paid-to-read campaign "
         "\"promo\".",
         "promo", "promo",
         "promo_Inbox_Sent=1 promo_Sent=1 | promo_Inbox_Read=1 | promo_Inbox_Sent=1 promo_Sent=1 |  | "},
        {"a mail, then a campaign", {Mail_Add("deal_Inbox")}, Campaign_Add("PTR", "deal"),
         "The name \"deal\" can't be used: the column `deal_Inbox_Sent` belongs to the message \"deal_Inbox\".",
         "deal_Inbox", "",
         "deal_Inbox_Inbox_Sent=1 deal_Inbox_Sent=1 | deal_Inbox_Inbox_Read=1 | "
         "deal_Inbox_Inbox_Sent=1 deal_Inbox_Sent=1 |  | "},
        {"a mail, then a campaign of its name", {Mail_Add("same")}, Campaign_Add("PTR", "same"),
         "The name \"same\" is taken already.", "same", "",
         "same_Inbox_Sent=1 same_Sent=1 | same_Inbox_Read=1 | same_Inbox_Sent=1 same_Sent=1 |  | "},
        {"a campaign, then a mail of its name in other letters", {Campaign_Add("PTR", "case")}, Mail_Add("CASE"),
         "The name \"CASE\" is taken already.", "case", "case",
         "case_Inbox_Sent=1 case_Sent=1 | case_Inbox_Read=1 | case_Inbox_Sent=1 case_Sent=1 |  | "},
        {"a rename onto overlapping columns", {Mail_Add("newsx"), Mail_Add("other")}, Mail_Rename("other", "newsx_Inbox"),
         "The name \"newsx_Inbox\" can't be used: the column `newsx_Inbox_Sent` belongs to the message \"newsx\".",
         "newsx,other", "",
         "newsx_Inbox_Sent=1 newsx_Sent=1 other_Inbox_Sent=1 other_Sent=1 | newsx_Inbox_Read=1 other_Inbox_Read=1 | "
         "newsx_Inbox_Sent=1 newsx_Sent=1 other_Inbox_Sent=1 other_Sent=1 |  | "},
        {"a campaign renamed in letter case only", {Campaign_Add("PTR", "news")}, Campaign_Rename("PTR", "news", "NEWS"),
         "", "NEWS", "NEWS", "NEWS_Inbox_Sent=1 NEWS_Sent=1 | NEWS_Inbox_Read=1 | NEWS_Inbox_Sent=1 NEWS_Sent=1 |  | "},
        {"a campaign's message renamed on the mass-mail page", {Campaign_Add("PTR", "paid")}, Mail_Rename("paid", "free"),
         "The message \"paid\" can't be renamed: the column `paid_Sent` belongs to the paid-to-read campaign \"paid\".",
         "paid", "paid", "paid_Inbox_Sent=1 paid_Sent=1 | paid_Inbox_Read=1 | paid_Inbox_Sent=1 paid_Sent=1 |  | "},
        {"a campaign's message deleted on the mass-mail page", {Campaign_Add("PTR", "paid")}, Mail_Delete("paid"), "",
         "", "paid", "paid_Inbox_Sent=1 paid_Sent=1 | paid_Inbox_Read=1 | paid_Inbox_Sent=1 paid_Sent=1 |  | "},
        {"a group and a paid-to-click campaign beside mails", {Mail_Add("gold"), Group_Add("gold")},
         Campaign_Add("PTC", "gold"), "", "gold", "",
         "gold_Inbox_Sent=1 gold_Sent=1 | gold_Inbox_Read=1 | gold_Inbox_Sent=1 gold_Sent=1 | Group_gold_Belonging=1 | "
         "gold_Associated=0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Site site;
        ASSERT_TRUE(Prepare(site, c.before));
        EXPECT_EQ(Red_Line(site.Send(c.change)), c.red_line);
        EXPECT_EQ(site.Names("KIVO_Mail_Messages"), c.mails);
        EXPECT_EQ(site.Names("KIVO_PTR_Campaigns"), c.campaigns);
        EXPECT_EQ(site.All_Flags(), c.flags);
    }
}

// A mass-mail message and one named as its inbox columns, as an older change left them side by
// side: the second's delete keeps the column that is the first's, with its flags.
TEST(OwnedNames, ADeleteKeepsTheColumnsAnotherRowOwnsUnderAnotherSuffix) {
    Site site;
    Add_Accounts(site);
    ASSERT_TRUE(site.Make(Mail_Add("newsx")));
    site.Db.Execute("INSERT INTO KIVO_Mail_Messages (Name) VALUES ('newsx_Inbox');"
                    "ALTER TABLE KIVO_Members ADD newsx_Inbox_Inbox_Sent TINYINT(1) UNSIGNED NOT NULL DEFAULT 0, "
                    "ADD newsx_Inbox_Inbox_Read TINYINT(1) UNSIGNED NOT NULL DEFAULT 0;"
                    "ALTER TABLE KIVO_Advertisers ADD newsx_Inbox_Inbox_Sent TINYINT(1) UNSIGNED NOT NULL DEFAULT 0, "
                    "ADD newsx_Inbox_Inbox_Read TINYINT(1) UNSIGNED NOT NULL DEFAULT 0");
    site.Set_All_Flags();
    EXPECT_EQ(Red_Line(site.Send(Mail_Delete("newsx_Inbox"))), "");
    EXPECT_EQ(site.Names("KIVO_Mail_Messages"), "newsx");
    EXPECT_EQ(site.All_Flags(), "newsx_Inbox_Sent=1 newsx_Sent=1 | newsx_Inbox_Read=1 | newsx_Inbox_Sent=1 newsx_Sent=1 |  | ");
}

// Two changes of one name sent together, lined up behind another connection's short read lock on
// the table their rows go to: one is made whole, the other refused, and every row keeps its columns.
TEST(OwnedNames, TwoChangesOfOneNameSentTogetherEndAsOneChangeAndOneRefusal) {
    struct Case {
        const char* what;
        std::vector<Change> before;
        Change first, second;
        const char* locked;  // the table read-locked for a moment
        std::string table;   // where the rows of the name stand
        std::vector<std::string> names;  // one of these is the outcome
    } cases[] = {
        {"two adds of a group", {}, Group_Add("gold"), Group_Add("gold"), "KIVO_Groups_of_Users", "KIVO_Groups_of_Users",
         {"gold"}},
        {"two renames onto one group's name", {Group_Add("g1"), Group_Add("g2")}, Group_Rename("g1", "x"),
         Group_Rename("g2", "x"), "KIVO_Groups_of_Users", "KIVO_Groups_of_Users", {"g1,x", "g2,x"}},
        {"two adds of a message", {}, Mail_Add("news"), Mail_Add("news"), "KIVO_Mail_Messages", "KIVO_Mail_Messages",
         {"news"}},
        {"a message and one named as its inbox columns", {}, Mail_Add("news"), Mail_Add("news_Inbox"),
         "KIVO_Mail_Messages", "KIVO_Mail_Messages", {"news", "news_Inbox"}},
        {"a message and a paid-to-read campaign of one name", {}, Mail_Add("deal"), Campaign_Add("PTR", "deal"),
         "KIVO_Mail_Messages", "KIVO_Mail_Messages", {"deal"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Site site;
        Add_Accounts(site);
        for (const Change& change : c.before) ASSERT_TRUE(site.Make(change));
        Cgi_Response first, second;
        {
            Held_Rows lock(site.Db.Name, std::string("LOCK TABLES ") + c.locked + " READ");
            std::thread one([&] { first = site.Send(c.first); });
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            std::thread two([&] { second = site.Send(c.second); });
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            lock.Release();
            one.join();
            two.join();
        }
        EXPECT_NE(Red_Line(first).empty(), Red_Line(second).empty()) << Red_Line(first) << "|" << Red_Line(second);
        EXPECT_NE(std::find(c.names.begin(), c.names.end(), site.Names(c.table)), c.names.end()) << site.Names(c.table);
        EXPECT_EQ(site.Rows_Without_Columns(), std::vector<std::string>{});
    }
}

// A change that meets another change of a name under way (its named lock held) is refused within
// seconds, naming the cause, and changes nothing.
TEST(OwnedNames, AChangeMeetingAnotherUnderWayIsRefusedAndChangesNothing) {
    const std::string cause =
        "another change of a campaign's, a message's or a group's name is under way. Try again once it has ended.";
    struct Case {
        const char* what;
        std::vector<Change> before;
        Change change;
        std::string red_line;
    } cases[] = {
        {"a group's add", {}, Group_Add("gold"), "The group gold could not be added: " + cause},
        {"a campaign's rename", {Campaign_Add("PTR", "old")}, Campaign_Rename("PTR", "old", "new"),
         "The campaign \"old\" could not be stored: " + cause},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Site site;
        Add_Accounts(site);
        for (const Change& change : c.before) ASSERT_TRUE(site.Make(change));
        std::string flags = site.All_Flags(), names = site.Names("KIVO_PTR_Campaigns");
        Held_Rows other(site.Db.Name, "SELECT GET_LOCK(MD5(CONCAT(DATABASE(),'/','names owning columns')),0)");
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(Red_Line(site.Send(c.change)), c.red_line);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(9));
        EXPECT_EQ(site.All_Flags(), flags);
        EXPECT_EQ(site.Names("KIVO_PTR_Campaigns"), names);
        EXPECT_EQ(site.Names("KIVO_Groups_of_Users"), "");
    }
}

// A delete that meets a row it removes held by another connection answers within seconds, names
// the cause and changes nothing.
TEST(OwnedNames, ADeleteMeetingItsRowHeldIsRefusedWithinSecondsAndChangesNothing) {
    struct Case {
        const char* what;
        Change add, remove;
        std::string table, name;  // the row, held by a locking read
        std::string red_line;
    } cases[] = {
        {"a group", Group_Add("gold"), Group_Delete("gold"), "KIVO_Groups_of_Users", "gold",
         "The group gold could not be deleted: " + Table_In_Use_Text},
        {"a paid-to-click campaign", Campaign_Add("PTC", "banner"), Campaign_Delete("PTC", "banner"),
         "KIVO_PTC_Campaigns", "banner", "The campaign \"banner\" could not be deleted: " + Table_In_Use_Text},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Site site;
        Add_Accounts(site);
        ASSERT_TRUE(site.Make(c.add));
        site.Set_All_Flags();
        std::string flags = site.All_Flags();
        Held_Rows row(site.Db.Name, "SELECT * FROM " + c.table + " WHERE Name='" + c.name + "' FOR UPDATE");
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(Red_Line(site.Send(c.remove)), c.red_line);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
        row.Release();
        EXPECT_EQ(site.All_Flags(), flags);
        EXPECT_EQ(site.Rows_Without_Columns(), std::vector<std::string>{});
        EXPECT_EQ(site.Names(c.table), c.name);
    }
}

// A delete stopped midway, as a web server stops a program it gave up on: while it waits for its
// row, or for an account table to drop the columns. No row is left without its columns, no flag of
// a row that stays is cleared, and the name used again takes over what the delete left.
TEST(OwnedNames, ADeleteStoppedMidwayLeavesNoRowWithoutItsColumns) {
    struct Case {
        const char* what;
        Change add, remove;
        std::string held;      // a locking read of the row, or a table kept in use
        bool row;              // `held` is a row
        std::string program;
        std::string table;     // where the row stands
    } cases[] = {
        {"a message waiting for its row", Mail_Add("news"), Mail_Delete("news"),
         "SELECT * FROM KIVO_Mail_Messages WHERE Name='news' FOR UPDATE", true, "kivo10.cgi", "KIVO_Mail_Messages"},
        {"a message waiting for the advertisers' table", Mail_Add("news"), Mail_Delete("news"), "KIVO_Advertisers", false,
         "kivo10.cgi", "KIVO_Mail_Messages"},
        {"a paid-to-read campaign waiting for the advertisers' table", Campaign_Add("PTR", "deal"),
         Campaign_Delete("PTR", "deal"), "KIVO_Advertisers", false, "kivo05.cgi", "KIVO_PTR_Campaigns"},
        {"a group waiting for the members' table", Group_Add("gold"), Group_Delete("gold"), "KIVO_Members", false,
         "kivo08.cgi", "KIVO_Groups_of_Users"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Site site;
        Add_Accounts(site);
        site.Admin.Use_Short_Table_Wait();
        ASSERT_TRUE(site.Make(c.add));
        site.Set_All_Flags();
        std::string flags = site.All_Flags();
        std::string name = site.Names(c.table);
        {
            std::unique_ptr<Held_Rows> row = c.row ? std::make_unique<Held_Rows>(site.Db.Name, c.held) : nullptr;
            std::unique_ptr<Table_In_Use> table = c.row ? nullptr : std::make_unique<Table_In_Use>(site.Db.Name, c.held);
            std::thread remove([&] { site.Send(c.remove); });
            // Stopped once it waits for what is held: a statement on the row's table that has run for a
            // while, or a column change waiting for the table.
            std::string waiting = "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE DB=DATABASE() AND " +
                                  (c.row ? "USER<>'root' AND COMMAND='Query' AND TIME_MS>300 AND INFO LIKE '%" +
                                               c.table + "%'"
                                         : std::string("INFO LIKE '%ALTER TABLE%' AND STATE='Waiting for table "
                                                       "metadata lock'"));
            Stop_Once_Waiting(site, waiting, c.program, remove);
        }
        EXPECT_EQ(site.Rows_Without_Columns(), std::vector<std::string>{});
        if (site.Names(c.table) == name) {
            EXPECT_EQ(site.All_Flags(), flags);
        } else {
            EXPECT_EQ(Red_Line(site.Send(c.add)), "");
            EXPECT_EQ(site.Rows_Without_Columns(), std::vector<std::string>{});
        }
    }
}

// A rename onto a name whose columns share some of its own (a message or a paid-to-read
// campaign, towards the longer name and back, in other letters too) moves every column whole:
// each flag is found under the new name, no column of the account tables goes, and another
// message's flags stay as they were.
TEST(OwnedNames, ARenameOntoNamesItsOwnColumnsShareMovesEveryColumnWhole) {
    struct Case {
        const char* what;
        Change add, rename;
        std::string old_name, name;
        std::string campaigns, mails;  // after
    } cases[] = {
        {"a message, to its own prefix", Mail_Add("alpha_Inbox"), Mail_Rename("alpha_Inbox", "alpha"), "alpha_Inbox",
         "alpha", "", "alpha,other"},
        {"a message, to the name of its inbox columns", Mail_Add("news"), Mail_Rename("news", "news_Inbox"), "news",
         "news_Inbox", "", "news_Inbox,other"},
        {"a paid-to-read campaign, to its own prefix", Campaign_Add("PTR", "zeta_Inbox"),
         Campaign_Rename("PTR", "zeta_Inbox", "zeta"), "zeta_Inbox", "zeta", "zeta", "other,zeta"},
        {"a paid-to-read campaign, to the name of its inbox columns", Campaign_Add("PTR", "deal"),
         Campaign_Rename("PTR", "deal", "deal_Inbox"), "deal", "deal_Inbox", "deal_Inbox", "deal_Inbox,other"},
        {"a message, to its prefix in other letters", Mail_Add("Mix_inbox"), Mail_Rename("Mix_inbox", "MIX"),
         "Mix_inbox", "MIX", "", "MIX,other"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Site site;
        Add_Accounts(site);
        Add_Second_Accounts(site);
        ASSERT_TRUE(site.Make(Mail_Add("other")));
        ASSERT_TRUE(site.Make(c.add));
        site.Set_All_Flags();
        site.Mark_Mail_Flags(c.old_name);
        std::string flags = site.Mail_Flags(c.old_name), others = site.Mail_Flags("other");
        std::string columns = site.Account_Columns();
        ASSERT_EQ(flags, "ann|bob|ann,bob shop|mart|mart,shop");
        EXPECT_EQ(Red_Line(site.Send(c.rename)), "");
        EXPECT_EQ(site.Names("KIVO_PTR_Campaigns"), c.campaigns);
        EXPECT_EQ(site.Names("KIVO_Mail_Messages"), c.mails);
        EXPECT_EQ(site.Mail_Flags(c.name), flags);
        EXPECT_EQ(site.Mail_Flags("other"), others);
        EXPECT_EQ(site.Account_Columns(), columns);
        EXPECT_EQ(site.Rows_Without_Columns(), std::vector<std::string>{});
    }
}

// A rename stopped while it waits for the second account table, as a web server stops a program
// it gave up on, leaves its row under the old name and its columns in one table under the new:
// the same rename sent again, or a view of the page, settles it first, every flag kept.
TEST(OwnedNames, ARenameCutShortIsSettledByTheNextChangeOrViewWithEveryFlagKept) {
    struct Case {
        const char* what;
        Change add, rename;
        Change next;  // sent once the stopped program has gone
        std::string program, table, old_name, name;
        std::string after;  // the name the row and its columns bear in the end
    } cases[] = {
        {"a message, the rename sent again", Mail_Add("news"), Mail_Rename("news", "news_Inbox"),
         Mail_Rename("news", "news_Inbox"), "kivo10.cgi", "KIVO_Mail_Messages", "news", "news_Inbox", "news_Inbox"},
        {"a paid-to-read campaign, its page viewed", Campaign_Add("PTR", "zeta_Inbox"),
         Campaign_Rename("PTR", "zeta_Inbox", "zeta"), {"kivo05.cgi", {}}, "kivo05.cgi", "KIVO_PTR_Campaigns",
         "zeta_Inbox", "zeta", "zeta_Inbox"},
        {"a message, the mass-mail page viewed", Mail_Add("plain"), Mail_Rename("plain", "renamed"),
         {"kivo10.cgi", {}}, "kivo10.cgi", "KIVO_Mail_Messages", "plain", "renamed", "plain"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Site site;
        Add_Accounts(site);
        Add_Second_Accounts(site);
        site.Admin.Use_Short_Table_Wait();
        ASSERT_TRUE(site.Make(c.add));
        site.Set_All_Flags();
        site.Mark_Mail_Flags(c.old_name);
        std::string flags = site.Mail_Flags(c.old_name), columns = site.Account_Columns();
        {
            Table_In_Use advertisers(site.Db.Name, "KIVO_Advertisers");
            std::thread rename([&] { site.Send(c.rename); });
            Stop_Once_Waiting(site,
                              "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE DB=DATABASE() AND INFO LIKE "
                              "'%ALTER TABLE `KIVO_Advertisers`%' AND STATE='Waiting for table metadata lock'",
                              c.program, rename);
        }
        // What the stopped rename left: the row under its old name, the members' columns under the new.
        EXPECT_EQ(site.Names(c.table), c.old_name);
        EXPECT_EQ(site.Mail_Flags(c.name).substr(0, 15), "ann|bob|ann,bob");
        EXPECT_EQ(Red_Line(site.Send(c.next)), "");
        EXPECT_EQ(site.Names(c.table), c.after);
        EXPECT_EQ(site.Mail_Flags(c.after), flags);
        EXPECT_EQ(site.Account_Columns(), columns);
        EXPECT_EQ(site.Rows_Without_Columns(), std::vector<std::string>{});
        EXPECT_EQ(site.Value("SELECT COUNT(*) FROM KIVO_Name_Changes"), "0");
    }
}

// A rename refused for a row held by another connection (its own, or the message of a paid-to-read
// campaign) is refused before any column moves: watched from another connection while it runs,
// the columns never bear the new name.
TEST(OwnedNames, ARenameRefusedForAHeldRowNeverMovesAColumn) {
    struct Case {
        const char* what;
        Change add, rename;
        std::string held;  // a locking read
        std::string table, old_name, name, red_line;
    } cases[] = {
        {"a message", Mail_Add("old"), Mail_Rename("old", "new"),
         "SELECT * FROM KIVO_Mail_Messages WHERE Name='old' FOR UPDATE", "KIVO_Mail_Messages", "old", "new",
         "The message \"old\" could not be stored: " + Table_In_Use_Text},
        {"a paid-to-read campaign whose message is held", Campaign_Add("PTR", "deal"),
         Campaign_Rename("PTR", "deal", "deal_Inbox"), "SELECT * FROM KIVO_Mail_Messages WHERE Name='deal' FOR UPDATE",
         "KIVO_PTR_Campaigns", "deal", "deal_Inbox", "The campaign \"deal\" could not be stored: " + Table_In_Use_Text},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Site site;
        Add_Accounts(site);
        Add_Second_Accounts(site);
        ASSERT_TRUE(site.Make(c.add));
        site.Mark_Mail_Flags(c.old_name);
        std::string flags = site.Mail_Flags(c.old_name);
        const std::string moved = "SELECT COUNT(*) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA=DATABASE() AND "
                                  "COLUMN_NAME='" + c.name + "_Inbox_Read'";
        Held_Rows row(site.Db.Name, c.held);
        std::atomic<bool> done = false;
        std::string said;
        std::thread rename([&] {
            said = Red_Line(site.Send(c.rename));
            done = true;
        });
        int looks = 0, seen_moved = 0;
        for (; !done; ++looks) {
            if (site.Value(moved) != "0") ++seen_moved;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        rename.join();
        row.Release();
        EXPECT_GT(looks, 10);
        EXPECT_EQ(seen_moved, 0);
        EXPECT_EQ(said, c.red_line);
        EXPECT_EQ(site.Names(c.table), c.old_name);
        EXPECT_EQ(site.Mail_Flags(c.old_name), flags);
        EXPECT_EQ(site.Rows_Without_Columns(), std::vector<std::string>{});
    }
}

// A refusal names its cause: the server's error where the rows could not be stored (the columns
// back under their old name, their flags kept), the column of another shape that bears a suffix of
// the name (a sign-up field's), a name too long for its columns.
TEST(OwnedNames, ARefusalNamesItsCause) {
    const std::string long_name(54, 'n');
    struct Case {
        const char* what;
        std::vector<Change> before;
        std::string statement;  // run before the change
        Change change;
        std::string red_line;
        std::string mails;
    } cases[] = {
        {"the server refuses the rows", {Mail_Add("old")},
         "CREATE TRIGGER No_Stores BEFORE UPDATE ON KIVO_Mail_Messages FOR EACH ROW SIGNAL SQLSTATE '45000' SET "
         "MESSAGE_TEXT='Stores are closed'",
         Mail_Rename("old", "new"), "The message \"old\" could not be stored: Stores are closed", "old"},
        {"a sign-up field's column bears the name", {},
         "ALTER TABLE KIVO_Members ADD COLUMN promo_Sent VARCHAR(20) NOT NULL DEFAULT ''", Mail_Add("promo"),
         "The name \"promo\" can't be used: the column `promo_Sent` stands already.", ""},
        {"a name too long", {}, "DO 0", Mail_Add(long_name),
         "The name \"" + long_name + "\" can't be used: it is longer than the 53 characters its flag columns leave "
         "room for.",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Site site;
        ASSERT_TRUE(Prepare(site, c.before));
        site.Db.Execute(c.statement);
        std::string flags = site.All_Flags(), columns = site.Account_Columns();
        EXPECT_EQ(Red_Line(site.Send(c.change)), c.red_line);
        EXPECT_EQ(site.Names("KIVO_Mail_Messages"), c.mails);
        EXPECT_EQ(site.All_Flags(), flags);
        EXPECT_EQ(site.Account_Columns(), columns);
    }
}

// A campaign whose rows own no column (paid to surf) is added, renamed and deleted while another
// change of a name holds the lock of such changes: it never waits for it.
TEST(OwnedNames, ACampaignWithoutColumnsNeverWaitsForTheLockOfNames) {
    Site site;
    Held_Rows other(site.Db.Name, "SELECT GET_LOCK(MD5(CONCAT(DATABASE(),'/','names owning columns')),0)");
    const struct {
        Change change;
        std::string names;
    } steps[] = {
        {Campaign_Add("PTS", "surf"), "surf"},
        {Campaign_Rename("PTS", "surf", "wave"), "wave"},
        {Campaign_Delete("PTS", "wave"), ""},
    };
    for (const auto& step : steps) {
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(Red_Line(site.Send(step.change)), "");
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
        EXPECT_EQ(site.Names("KIVO_PTS_Campaigns"), step.names);
    }
}

// A rename onto a name whose columns stand without an owner (a delete cut short left them, their
// flags clear) replaces them in the statement that moves its own: the new name's columns hold the
// renamed row's flags, a group's index bears its column's name, and the old name can be used again.
TEST(OwnedNames, ARenameOntoColumnsLeftWithoutAnOwnerReplacesThem) {
    struct Case {
        const char* what;
        Change add;
        std::string leftovers;  // the columns a delete cut short left
        Change rename, add_again;
        std::string flags;  // All_Flags() in the end
    } cases[] = {
        {"a group", Group_Add("g1"),
         "ALTER TABLE KIVO_Members ADD Group_g2_Belonging TINYINT(1) UNSIGNED NOT NULL DEFAULT 0, "
         "ADD INDEX Group_g2_Belonging (Group_g2_Belonging)",
         Group_Rename("g1", "g2"), Group_Add("g1"), " |  |  | Group_g1_Belonging=1 Group_g2_Belonging=1 | "},
        {"a message", Mail_Add("old"),
         "ALTER TABLE KIVO_Members ADD new_Sent TINYINT(1) UNSIGNED NOT NULL DEFAULT 0, ADD new_Inbox_Sent TINYINT(1) "
         "UNSIGNED NOT NULL DEFAULT 0, ADD new_Inbox_Read TINYINT(1) UNSIGNED NOT NULL DEFAULT 0",
         Mail_Rename("old", "new"), Mail_Add("old"),
         "new_Inbox_Sent=1 new_Sent=1 old_Inbox_Sent=0 old_Sent=0 | new_Inbox_Read=1 old_Inbox_Read=0 | "
         "new_Inbox_Sent=1 new_Sent=1 old_Inbox_Sent=0 old_Sent=0 |  | "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Site site;
        ASSERT_TRUE(Prepare(site, {c.add}));
        site.Db.Execute(c.leftovers);
        EXPECT_EQ(Red_Line(site.Send(c.rename)), "");
        EXPECT_EQ(Red_Line(site.Send(c.add_again)), "");
        EXPECT_EQ(site.All_Flags(), c.flags);
        EXPECT_EQ(site.Value("SELECT COUNT(*) FROM information_schema.STATISTICS WHERE TABLE_SCHEMA=DATABASE() AND "
                             "TABLE_NAME='KIVO_Members' AND INDEX_NAME LIKE 'Group%' AND INDEX_NAME<>COLUMN_NAME"),
                  "0");
        EXPECT_EQ(site.Rows_Without_Columns(), std::vector<std::string>{});
    }
}
