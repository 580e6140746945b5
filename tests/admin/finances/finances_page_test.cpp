// The finances page: the cash book, payouts in mass paying files, the download and the report.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "console.h"

using namespace kivo_test;

namespace {

// Each test gets its own session on kivo14.cgi; Page sends Console_Referrer unless a test passes
// another referrer, and the report test passes "" to send none.
struct Finances : Console {
    Admin_Pair Pair = Login();
    Cgi_Response Page(Form fields = {}, const std::string& referrer = Console_Referrer) const {
        return Post("kivo14.cgi", With_Pair(Pair, std::move(fields)), referrer);
    }
    // Op=MANAGE_PAYOUTS is placed first in the caller's copy of the fields, so the other actions
    // are posted from the payouts view.
    Cgi_Response Payouts(Form fields = {}) const {
        fields.insert(fields.begin(), {"Op", "MANAGE_PAYOUTS"});
        return Page(std::move(fields));
    }
    // The defaults give a fee rule of 10 percent plus 1 in USD; a file holding payout 1 (10) then
    // expects 10 × 1.1 + 1 = 12.00, while an empty file's expense stays at 0.00.
    void Create_File(const std::string& name, const std::string& fixed = "1", const std::string& percent = "10") const {
        Payouts({{"CREATE_MASS_PAYING_FILE", "YES"}, {"NAME", name}, {"CURRENCY", "USD"}, {"FIXED_FEE", fixed},
                 {"PERCENT_FEE", percent}});
    }
    // Moves a payout into the file with the given name; refused moves leave State unchanged, which
    // the step table relies on.
    void Move(const std::string& id, const std::string& file) const {
        Payouts({{"MOVE_PAYOUT", "YES"}, {"PAYOUT_ID", id}, {"MASS_FILE", file}});
    }
    // Takes the first row, so the file must already have its expense row, which Create_File makes.
    std::string Expense_Id(const std::string& file) const {
        return Db.Query("SELECT ID FROM KIVO_Cash_Outflow WHERE Mass_File='" + file + "'")[0][0];
    }
    // Every payout's file and status, every file's state and every expense, in one text.
    std::string State() const {
        std::string text;
        for (const auto& row : Db.Query("SELECT ID,IFNULL(Mass_File,'-'),Status FROM KIVO_Requested_Payouts ORDER BY ID"))
            text += row[0] + ":" + row[1] + "/" + row[2] + " ";
        text += "|";
        for (const auto& row : Db.Query("SELECT Name,Processed FROM KIVO_Payout_Mass_Files ORDER BY Name"))
            text += " " + row[0] + "/" + row[1];
        text += " |";
        for (const auto& row : Db.Query("SELECT IFNULL(Mass_File,'-'),Value,Confirmed FROM KIVO_Cash_Outflow ORDER BY ID"))
            text += " " + row[0] + "=" + row[1] + "/" + row[2];
        return text;
    }
};

// Three payout requests: ann's 10 and 5 and bob's 20.004, whose third decimal shows whether
// amounts keep what their column holds.
void Payout_Fixture(const Finances& site) {
    site.Db.Execute("INSERT INTO KIVO_Members (Username, E_Mail, Status) VALUES ('ann', 'ann@example.com', 1),"
                    "('bob', 'bob@example.com', 1)");
    site.Db.Execute("INSERT INTO KIVO_Requested_Payouts (ID, User, Amount, Date, Payout_Type) VALUES "
                    "(1, 'ann', 10, CURDATE(), 'PayPal'), (2, 'bob', 20.004, CURDATE(), 'PayPal'),"
                    "(3, 'ann', 5, CURDATE(), 'PayPal')");
}

}  // namespace

TEST(FinancesPage, PayoutsArePaidOnceThroughTheirFiles) {
    Finances site;
    Payout_Fixture(site);
    site.Create_File("A");
    site.Create_File("B", "2", "0");
    // ASSERT, because every step's expected state below builds on this one.
    ASSERT_EQ(site.State(), "1:-/0 2:-/0 3:-/0 | A/0 B/0 | A=0.00/0 B=0.00/0");
    // The requests show their amounts without the zeros past the second decimal.
    std::string view = site.Payouts().Body;
    for (const char* amount : {"<nobr><b>$ 10.00</b></nobr>", "<nobr><b>$ 20.004</b></nobr>", "<nobr>$ 2.00</nobr>"})
        EXPECT_TRUE(Contains(view, amount)) << amount;
    // A step whose answer refuses in red: the payouts' page or the cash book's, with the message.
    auto refused_in_red = [&](bool payouts, const Form& fields, const std::string& message) {
        return [&site, payouts, fields, message] {
            auto page = payouts ? site.Payouts(fields) : site.Page(fields);
            EXPECT_TRUE(Contains(page.Body, "<p class=\"redtext\"> " + message + " </p>")) << message;
        };
    };
    struct Step {
        const char* what;
        // Runs the action; the expected state is compared after it.
        std::function<void()> act;
        const char* state;
    } steps[] = {
        {"move 1 into A", [&] { site.Move("1", "A"); }, "1:A/0 2:-/0 3:-/0 | A/0 B/0 | A=12.00/0 B=0.00/0"},
        {"move 2 into A", [&] { site.Move("2", "A"); }, "1:A/0 2:A/0 3:-/0 | A/0 B/0 | A=34.00/0 B=0.00/0"},
        {"move 1 from A to B: both revalued", [&] { site.Move("1", "B"); },
         "1:B/0 2:A/0 3:-/0 | A/0 B/0 | A=23.00/0 B=12.00/0"},
        {"move into a missing file", [&] { site.Move("3", "C"); }, "1:B/0 2:A/0 3:-/0 | A/0 B/0 | A=23.00/0 B=12.00/0"},
        {"move into an empty name", [&] { site.Move("3", ""); }, "1:B/0 2:A/0 3:-/0 | A/0 B/0 | A=23.00/0 B=12.00/0"},
        {"confirm A's expense", [&] { site.Page({{"CONFIRM_OUTFLOW_OPERATION", "YES"}, {"ID", site.Expense_Id("A")}}); },
         "1:B/0 2:A/1 3:-/0 | A/1 B/0 | A=23.00/1 B=12.00/0"},
        {"confirm again", [&] { site.Page({{"CONFIRM_OUTFLOW_OPERATION", "YES"}, {"ID", site.Expense_Id("A")}}); },
         "1:B/0 2:A/1 3:-/0 | A/1 B/0 | A=23.00/1 B=12.00/0"},
        {"move into a processed file", [&] { site.Move("3", "A"); }, "1:B/0 2:A/1 3:-/0 | A/1 B/0 | A=23.00/1 B=12.00/0"},
        {"move a processed payout", [&] { site.Move("2", "B"); }, "1:B/0 2:A/1 3:-/0 | A/1 B/0 | A=23.00/1 B=12.00/0"},
        {"delete the processed file", refused_in_red(true, {{"DEL_MASS_FILE", "YES"}, {"MASS_FILE_NAME", "A"}},
                                                     "Can't delete the processed mass paying file A."),
         "1:B/0 2:A/1 3:-/0 | A/1 B/0 | A=23.00/1 B=12.00/0"},
        {"delete a file that is not there", refused_in_red(true, {{"DEL_MASS_FILE", "YES"}, {"MASS_FILE_NAME", "<C>"}},
                                                           "There is no mass paying file &lt;C&gt;."),
         "1:B/0 2:A/1 3:-/0 | A/1 B/0 | A=23.00/1 B=12.00/0"},
        {"delete a file's expense alone",
         refused_in_red(false, {{"DEL_OUTFLOW_OPERATION", "YES"}, {"ID", site.Expense_Id("B")}},
                        "The expense of the mass paying file B stays: it goes only with its file, deleted under "
                        "Manage payouts."),
         "1:B/0 2:A/1 3:-/0 | A/1 B/0 | A=23.00/1 B=12.00/0"},
        {"delete the processed file's expense",
         refused_in_red(false, {{"DEL_OUTFLOW_OPERATION", "YES"}, {"ID", site.Expense_Id("A")}},
                        "The expense of the processed mass paying file A stays: the file was paid."),
         "1:B/0 2:A/1 3:-/0 | A/1 B/0 | A=23.00/1 B=12.00/0"},
        {"delete the unprocessed file",
         [&] {
             // B is unprocessed, so it goes without a red message, payout 1 returns to no file,
             // and B's expense goes with it.
             auto page = site.Payouts({{"DEL_MASS_FILE", "YES"}, {"MASS_FILE_NAME", "B"}});
             EXPECT_FALSE(Contains(page.Body, "redtext"));
         },
         "1:-/0 2:A/1 3:-/0 | A/1 | A=23.00/1"},
    };
    // The refused_in_red entries looked up expense IDs when the table was built, before any step
    // ran; this works because both expenses exist from Create_File on and keep their IDs. Worked
    // values: A with payouts 10 and 20.004 gives 30.004 × 1.1 + 1 = 34.00, and after payout 1
    // leaves, 20.004 × 1.1 + 1 = 23.00.
    for (const auto& step : steps) {
        step.act();
        EXPECT_EQ(site.State(), step.state) << step.what;
    }
    // Only A's expense is left, and it was confirmed today by the first confirmation.
    auto first_day = site.Db.Query("SELECT Confirmation_Time FROM KIVO_Cash_Outflow")[0][0];
    EXPECT_EQ(first_day, site.Db.Query("SELECT CURDATE()")[0][0]);
}

TEST(FinancesPage, SimultaneousMovesLeaveTheFeeRulesValue) {
    Finances site;
    site.Db.Execute("INSERT INTO KIVO_Members (Username, E_Mail, Status) VALUES ('ann', 'ann@example.com', 1)");
    // The seq_1_to_20 sequence table gives twenty payouts with the amounts 1 to 20, which sum to
    // 210.
    site.Db.Execute("INSERT INTO KIVO_Requested_Payouts (User, Amount, Date, Payout_Type) SELECT 'ann', seq, CURDATE(), "
                    "'PayPal' FROM seq_1_to_20");
    site.Create_File("A", "1", "10");
    site.Create_File("B", "0", "0");
    std::vector<std::thread> moves;
    // Each thread captures its own id by value and moves that payout, so all twenty moves on A's
    // expense run at once.
    for (int id = 1; id <= 20; ++id) moves.emplace_back([&, id] { site.Move(std::to_string(id), "A"); });
    for (auto& move : moves) move.join();
    EXPECT_EQ(site.Db.Query("SELECT COUNT(*) FROM KIVO_Requested_Payouts WHERE Mass_File='A'")[0][0], "20");
    EXPECT_EQ(site.Db.Query("SELECT Value FROM KIVO_Cash_Outflow WHERE Mass_File='A'")[0][0], "232.00");  // 1.1*210+1

    // A move out of A racing A's confirmation: processed in A, or unprocessed in B, never both.
    std::thread confirm([&] { site.Page({{"CONFIRM_OUTFLOW_OPERATION", "YES"}, {"ID", site.Expense_Id("A")}}); });
    // Starts right after the confirmation thread, so either may reach the database first.
    std::thread move([&] { site.Move("20", "B"); });
    confirm.join();
    move.join();
    // Payout 20's file and status show which of the two ran first.
    auto payout = site.Db.Query("SELECT Mass_File, Status FROM KIVO_Requested_Payouts WHERE ID=20")[0];
    EXPECT_TRUE((payout[0] == "A" && payout[1] == "1") || (payout[0] == "B" && payout[1] == "0"))
        << payout[0] << "/" << payout[1];
    auto a = site.Db.Query("SELECT Value FROM KIVO_Cash_Outflow WHERE Mass_File='A'")[0][0];
    // If payout 20 left A before the confirmation, A holds 1 to 19: 190 × 1.1 + 1 = 210.00.
    EXPECT_EQ(a, payout[0] == "A" ? "232.00" : "210.00");
}

TEST(FinancesPage, TheMassPayingFileHasFixedColumnsOrIsRefused) {
    Finances site;
    // bob's 68-character address fills the account column exactly, while dan's 70 does not fit,
    // cid's holds a line feed, and eve's holds a raw byte between its words.
    site.Db.Execute("INSERT INTO KIVO_Members (Username, E_Mail, Status) VALUES ('ann', 'ann@', 1),"
                    "('bob', '" + std::string(68, 'b') + "', 1), ('cid', 'line\\nfeed', 1), ('dan', '" +
                    std::string(70, 'd') + "', 1), ('eve', 'next\x85line', 1)");
    // Payout 5 belongs to "gone", who is not a member, so the Bad file collects four different
    // reasons for refusal.
    site.Db.Execute("INSERT INTO KIVO_Requested_Payouts (ID, User, Amount, Date, Payout_Type) VALUES "
                    "(1, 'ann', 12.5, CURDATE(), 'x'), (2, 'bob', 3, CURDATE(), 'x'), (3, 'cid', 1, CURDATE(), 'x'),"
                    "(4, 'dan', 1, CURDATE(), 'x'), (5, 'gone', 1, CURDATE(), 'x'), (6, 'eve', 1, CURDATE(), 'x')");
    site.Create_File("A b&c");
    site.Create_File("Bad");
    site.Create_File("Empty");
    // A's payouts are the two whose lines fit; Bad gets the four that do not, and Empty gets none.
    for (const char* id : {"1", "2"}) site.Move(id, "A b&c");
    for (const char* id : {"3", "4", "5", "6"}) site.Move(id, "Bad");
    auto download = [&](const std::string& name) {
        return site.Page({{"Op", "DOWNLOAD_MASS_PAYING_FILE"}, {"MASS_PAYING_FILE", name}});
    };
    auto file = download("A b&c");
    // The space and the ampersand in the file's name both become underscores in the download name.
    EXPECT_EQ(file.Header("Content-Disposition"), "attachment;filename=A_b_c.txt");
    EXPECT_EQ(file.Header("Content-Type"), "application/x-download");
    // Each line is the account padded to 68 characters, the amount padded to 11, then the currency
    // and a newline: 68 + 11 + 3 + 1 = 83.
    std::string first = "ann@" + std::string(64, ' ') + "12.50" + std::string(6, ' ') + "USD\n";
    std::string second = std::string(68, 'b') + "3.00" + std::string(7, ' ') + "USD\n";
    EXPECT_EQ(first.size(), 83u);
    EXPECT_EQ(file.Body, first + second);

    auto refused = download("Bad");
    // rfind from position 0 is a starts-with test, so the refusal is an HTML page rather than a
    // download.
    EXPECT_EQ(refused.Header("Content-Type").rfind("text/html", 0), 0u);
    EXPECT_TRUE(Contains(refused.Body, "<p class=\"redtext\"> Can't download the mass paying file: the payouts 3, 4, 5, 6 "
                                       "have no member or no account that fits a line. </p>"));
    EXPECT_TRUE(Contains(download("Empty").Body, "holds no payouts."));
    // A file name that does not exist falls back to the Manage payouts view.
    EXPECT_TRUE(Contains(download("Nothing").Body, "<h3>Manage payouts</h3>"));
    // Payout_ID_Info now holds text that names no members column, so the download reports that
    // instead of building lines.
    site.Db.Execute("UPDATE KIVO_Default_Config SET Val='Password`,1 FROM KIVO_Members -- ' WHERE Opt='Payout_ID_Info'");
    EXPECT_TRUE(Contains(download("A b&c").Body, "names no column of the members"));
}

TEST(FinancesPage, CashBookRowsAndTheSaleOfAnIncome) {
    Finances site;
    // Three amounts on each side, all with zero fees, on the same date and with a description
    // holding a quote and markup.
    for (const char* amount : {"5", "5.5", "5.25"})
        for (const char* flag : {"INCLUDE_INFLOW_OPERATION", "INCLUDE_OUTFLOW_OPERATION"})
            site.Page({{flag, "YES"}, {"AMOUNT", amount}, {"FIXED_FEE", "0"}, {"PERCENT_FEE", "0"},
                       {"DATE", "2027-01-05"}, {"DESCRIPTION", "O'Hara <b>"}});
    auto page = site.Page();
    for (const char* value : {"$ 5.00", "$ 5.50", "$ 5.25"}) EXPECT_TRUE(Contains(page.Body, value)) << value;
    EXPECT_TRUE(Contains(page.Body, "O&#39;Hara &lt;b&gt;"));
    // The description is stored as typed, with the escaping applied only on the page.
    EXPECT_EQ(site.Db.Query("SELECT COUNT(*) FROM KIVO_Cash_Inflow WHERE Description='O''Hara <b>'")[0][0], "3");
    struct Refused {
        const char* amount;
        const char* fee;
        const char* date;
    } refusals[] = {{"5", "", "2027-01-05"}, {"", "0", "2027-01-05"}, {"5", "0", "2027-02-30"}, {"5", "1;", "2027-01-05"}};
    for (const auto& r : refusals) {
        auto refused = site.Page({{"INCLUDE_INFLOW_OPERATION", "YES"}, {"AMOUNT", r.amount}, {"FIXED_FEE", r.fee},
                                  {"PERCENT_FEE", "0"}, {"DATE", r.date}});
        EXPECT_TRUE(Contains(refused.Body, "<p class=\"redtext\"> Can't include inflow activity. </p>")) << r.amount << r.date;
    }
    // None of the refusals added a row, so the count is still the three from above.
    EXPECT_EQ(site.Db.Query("SELECT COUNT(*) FROM KIVO_Cash_Inflow")[0][0], "3");
    site.Page({{"INCLUDE_OUTFLOW_OPERATION", "YES"}, {"AMOUNT", "100"}, {"FIXED_FEE", "2"}, {"PERCENT_FEE", "10"},
               {"DATE", "2027-01-05"}});
    // 100 plus 10 percent plus a fixed 2: 100 × 1.1 + 2 = 112.00.
    EXPECT_EQ(site.Db.Query("SELECT Value FROM KIVO_Cash_Outflow ORDER BY ID DESC LIMIT 1")[0][0], "112.00");

    // An income of a sale confirmed here makes the sale paid and counts it, once, whichever page.
    site.Db.Execute("INSERT INTO KIVO_Products_Info (Name, Price) VALUES ('Banner', 2)");
    site.Db.Execute("INSERT INTO KIVO_Shopping_Box (ID, Time, Advertiser, Name, Price, Quantity) VALUES "
                    "(9, NOW(), 'acme', 'Banner', 2, 4)");
    site.Db.Execute("INSERT INTO KIVO_Cash_Inflow (Value, Description, Date, Ad_Selling) VALUES (8, 'Ad_Selling', "
                    "CURDATE(), 9)");
    // The income for sale 9: quantity 4 at 2 each gives 8.
    std::string income = site.Db.Query("SELECT ID FROM KIVO_Cash_Inflow WHERE Ad_Selling=9")[0][0];
    site.Page({{"CONFIRM_INFLOW_OPERATION", "YES"}, {"ID", income}});
    site.Page({{"CONFIRM_INFLOW_OPERATION", "YES"}, {"ID", income}});
    // Posted to the ad-selling program with the same pair, since Page always goes to kivo14.cgi.
    site.Post("kivo13.cgi", With_Pair(site.Pair, {{"CONFIRM_PAYMENT", "YES"}, {"SHOPPING_ID", "9"}}));
    EXPECT_EQ(site.Db.Query("SELECT Payment_Status FROM KIVO_Shopping_Box")[0][0], "1");
    // After two confirmations on this page and one on the ad-selling page, the sale counts 4, not
    // 8 or 12.
    EXPECT_EQ(site.Db.Query("SELECT Sales FROM KIVO_Products_Info")[0][0], "4");

    // A movement by hand goes, confirmed or not, and nothing is said.
    for (const char* side : {"INFLOW", "OUTFLOW"}) {
        SCOPED_TRACE(side);
        // Compared as std::string, so the table is chosen by the text of side rather than by
        // pointer.
        std::string table = std::string("KIVO_Cash_") + (side == std::string("INFLOW") ? "Inflow" : "Outflow");
        // The newest inflow is the sale's confirmed income and the newest outflow is the
        // unconfirmed 112.00, so both cases are deleted.
        std::string id = site.Db.Query("SELECT MAX(ID) FROM " + table)[0][0];
        auto deleted = site.Page({{std::string("DEL_") + side + "_OPERATION", "YES"}, {"ID", id}});
        EXPECT_FALSE(Contains(deleted.Body, "redtext"));
        EXPECT_EQ(site.Db.Query("SELECT COUNT(*) FROM " + table + " WHERE ID=" + id)[0][0], "0");
    }
}

// Typed amounts and fees as their columns keep them: refused when they do not fit, never capped or
// rounded; the fee rule's result kept to the cent, and refused whole when the book cannot hold it.
TEST(FinancesPage, AmountsAndFeesAreKeptAsTheirColumnsHoldThem) {
    // Each case starts from empty books, so only this case's row is seen.
    Finances site;
    struct Include {
        const char* side;  // the book's side: INFLOW (an income) or OUTFLOW (an expense)
        // 10 at 9999.999 percent gives 10 + 999.9999 = 1009.9999, kept as 1010.00; 10.01 at 2.5
        // percent gives 10.26025, kept as 10.26.
        const char* amount;
        const char* fixed;
        const char* percent;
        const char* value;  // nullptr: refused, nothing stored
    } includes[] = {
        {"OUTFLOW", "999999999999.99", "0", "0", "999999999999.99"},
        {"OUTFLOW", "1000000000000.00", "0", "0", nullptr},
        {"OUTFLOW", "0.001", "0", "0", nullptr},
        {"OUTFLOW", "1", "999999999999.99", "0", nullptr},
        {"OUTFLOW", "10", "0", "9999.999", "1010.00"},
        {"OUTFLOW", "10", "0", "10000", nullptr},
        {"OUTFLOW", "10", "0", "2.5001", nullptr},
        {"OUTFLOW", "10.01", "0", "2.5", "10.26"},
        // An income as the book keeps it: the largest, also as an amount and its fee, a cent more, a
        // decimal more in the amount or the fee.
        {"INFLOW", "999999999999.99", "0", "0", "999999999999.99"},
        {"INFLOW", "999999999999.98", "0.01", "0", "999999999999.99"},
        {"INFLOW", "1000000000000.00", "0", "0", nullptr},
        {"INFLOW", "12.345", "0", "0", nullptr},
        {"INFLOW", "12", "0.005", "0", nullptr},
    };
    for (const auto& c : includes) {
        SCOPED_TRACE(std::string(c.side) + " " + c.amount + " " + c.fixed + " " + c.percent);
        std::string side = c.side;
        bool income = side == "INFLOW";
        // Both books are emptied so that each case's query sees this case's row or none.
        site.Db.Execute("DELETE FROM KIVO_Cash_Inflow; DELETE FROM KIVO_Cash_Outflow");
        auto page = site.Page({{"INCLUDE_" + side + "_OPERATION", "YES"}, {"AMOUNT", c.amount}, {"FIXED_FEE", c.fixed},
                               {"PERCENT_FEE", c.percent}, {"DATE", "2027-01-05"}, {"DESCRIPTION", "x"}});
        // The refusal message appears exactly when the case expects nothing stored.
        EXPECT_EQ(Contains(page.Body, income ? "Can't include inflow activity." : "Can't include outflow activity."),
                  c.value == nullptr);
        // The value on its own side of the book, and nothing on the other.
        EXPECT_EQ(site.Db.Query(income ? "SELECT Value FROM KIVO_Cash_Inflow" : "SELECT Value FROM KIVO_Cash_Outflow"),
                  c.value ? Rows{{c.value}} : Rows{});
        EXPECT_EQ(site.Db.Query(income ? "SELECT Value FROM KIVO_Cash_Outflow" : "SELECT Value FROM KIVO_Cash_Inflow"),
                  Rows{});
    }
    struct File_Fees {
        const char* fixed;
        const char* percent;
        // When created, the file keeps both fees as typed and gets an expense row; when refused,
        // neither exists.
        bool created;
    } files[] = {
        {"9999999999.99", "9999.999", true}, {"10000000000", "0", false}, {"0.001", "0", false},
        {"0", "0.0001", false},               {"0", "10000", false},
    };
    for (const auto& c : files) {
        // Clearing files and expenses frees the name F and resets the expense count for each case.
        site.Db.Execute("DELETE FROM KIVO_Payout_Mass_Files; DELETE FROM KIVO_Cash_Outflow");
        site.Create_File("F", c.fixed, c.percent);
        EXPECT_EQ(site.Db.Query("SELECT CONCAT(Fixed_Fee,'/',Percent_Fee) FROM KIVO_Payout_Mass_Files"),
                  c.created ? Rows{{std::string(c.fixed) + "/" + c.percent}} : Rows{})
            << c.fixed << " " << c.percent;
        EXPECT_EQ(site.Db.Query("SELECT COUNT(*) FROM KIVO_Cash_Outflow")[0][0], c.created ? "1" : "0");
    }
    // A payout moved into a file whose fee rule the book cannot hold stays out of it.
    site.Db.Execute("DELETE FROM KIVO_Payout_Mass_Files; DELETE FROM KIVO_Cash_Outflow");
    // The largest fee rule the file columns accept, with the same file name F as the cases above.
    site.Create_File("F", "9999999999.99", "9999.999");
    site.Db.Execute("INSERT INTO KIVO_Members (Username, E_Mail, Status) VALUES ('ann', 'ann@example.com', 1);"
                    "INSERT INTO KIVO_Requested_Payouts (ID, User, Amount, Date, Payout_Type) VALUES "
                    "(1, 'ann', 99999999999, CURDATE(), 'x')");
    // 99999999999 × (1 + 9999.999 / 100) + 9999999999.99 is about 1.01e13, above the book's
    // largest value 999999999999.99, so the move is refused and the expense stays at 0.00.
    site.Move("1", "F");
    EXPECT_EQ(site.State(), "1:-/0 | F/0 | F=0.00/0");
}

TEST(FinancesPage, CashReportFiguresAndPeriods) {
    Finances site;
    // The 999 income dated after the first report's period must appear in none of its figures.
    site.Db.Execute("INSERT INTO KIVO_Cash_Inflow (Value, Description, Date, Confirmed, Confirmation_Time) VALUES "
                    "(100, 'in', '2027-01-01', 1, '2027-01-10'), (40, 'expected', '2027-01-10', 0, NULL),"
                    "(999, 'later', '2027-01-11', 0, NULL)");
    site.Db.Execute("INSERT INTO KIVO_Cash_Outflow (Value, Description, Date, Confirmed, Confirmation_Time) VALUES "
                    "(30, 'out', '2026-12-01', 1, '2027-01-05'), (20, 'due', '2027-01-06', 0, NULL)");
    site.Db.Execute("UPDATE KIVO_Default_Config SET Val='0.01' WHERE Opt='Point_Value'");
    site.Db.Execute("UPDATE KIVO_Default_Config SET Val='5' WHERE Opt='Minimum_Payout'");
    site.Db.Execute("INSERT INTO KIVO_Membership_Types (Name, Minimum_Payout) VALUES ('Gold', 5.01)");
    site.Db.Execute("INSERT INTO KIVO_Members (Username, E_Mail, Cash, Points, User_Type) VALUES "
                    "('ann', 'a', 3, 200, 'default'), ('bob', 'b', 3, 200, 'Gold'), ('cid', 'c', 1, 0, 'Gone')");
    // The report is opened in its own window: no referrer needed.
    auto report = [&](const std::string& from, const std::string& to) {
        // The empty referrer sends none at all.
        return site.Page({{"Op", "SHOW_CASH_REPORT"}, {"REPORT_FROM", from}, {"REPORT_TO", to}}, "").Body;
    };
    std::string body = report("2027-01-01", "2027-01-10");
    // 70.00 is 100 received less 30 paid in the period; the bounds 50.00 and 110.00 are 70 less
    // the 20 due and 70 plus the 40 expected.
    for (const char* figure : {"<b>$ 70.00</b>", "<b>$ 20.00</b>", "<b>$ 85.00</b> (min: $ 50.00 ; max: $ 110.00)"})
        EXPECT_TRUE(Contains(body, figure)) << figure;
    EXPECT_TRUE(Contains(body, "<td style=\"text-align:left;width:50%\">Default membership</td>\n"));
    // The text is split at "Total affiliates cash", so the payable figures are checked only in
    // their own section.
    std::size_t payable = body.find("Payable affiliates"), all = body.find("Total affiliates cash");
    ASSERT_NE(payable, std::string::npos);
    std::string payable_part = body.substr(payable, all - payable), all_part = body.substr(all);
    // Balance 3 + 0.01 x 200 = 5: payable at the minimum 5, not at Gold's 5.01; the member of a
    // type that does not exist is in no row. Amounts show no zeros past their second decimal.
    EXPECT_TRUE(Contains(payable_part, "Default membership</td>\n        <td style=\"text-align:right;width:50%\">$ "
                                       "5.00</td>")) << payable_part;
    EXPECT_TRUE(Contains(payable_part, "Gold membership</td>\n        <td style=\"text-align:right;width:50%\">$ "
                                       "0.00</td>"));
    EXPECT_TRUE(Contains(payable_part, "<b>$ 5.00</b>"));
    // The total is ann's and bob's 3 + 0.01 × 200 each, 5 + 5 = 10.00; cid's 1 is left out.
    EXPECT_TRUE(Contains(all_part, "<b>$ 10.00</b>")) << all_part;

    std::string one_day = report("2027-01-10", "2027-01-10");
    // That day: 100 received and 40 expected.
    EXPECT_TRUE(Contains(one_day, "<b>$ 130.00</b> (min: $ 100.00 ; max: $ 140.00)")) << one_day;
    // Refused periods: a one-digit month and day, a date that does not exist, a start after the
    // end, and a date with a quoted tail.
    for (auto [from, to] : {std::pair{"2006-1-5", "2006-01-09"}, std::pair{"2027-02-30", "2027-03-01"},
                            std::pair{"2027-01-10", "2027-01-09"}, std::pair{"2027-01-01' OR '1", "2027-01-10"}})
        EXPECT_TRUE(Contains(report(from, to), "<b>You have entered a invalid date</b>")) << from;
    // Every other view needs the console's referrer.
    auto outside = site.Page({{"Op", "MANAGE_PAYOUTS"}}, "");
    EXPECT_TRUE(Is_Redirect(outside, "kivo00.cgi?STEP=1"));
}
