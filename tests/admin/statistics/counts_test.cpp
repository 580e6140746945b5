// The counting procedures against the plain statements that define the figures: one conditional
// sum per day or month over the whole table, run on the same rows with the clock set to the day.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db_fixture.h"
#include "kivo/remembered.h"
#include "statistics_counts.h"

using namespace kivo;

namespace {

class Statistics_Counts : public Library_Database {
protected:
    // The connection's clock on the day, so that CURDATE() of the defining statements is that day.
    void Set_Day(const std::string& day) {
        // Noon of the day is stored as the session timestamp, so CURDATE() and NOW() on this
        // connection return that day until it is set again.
        ASSERT_TRUE(Db_Query(1, "SET timestamp=UNIX_TIMESTAMP('" + day + " 12:00:00')"));
    }
    std::vector<std::string> Row(const std::string& statement) {
        // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
        // returning void; a failed query still yields whatever fields the connection reports.
        EXPECT_TRUE(Db_Query(1, statement)) << statement << ": " << Db_Error(1);
        std::vector<std::string> fields;
        // Only the first result row is read, each field as text, so numbers are compared as the
        // server prints them.
        for (long long i = 0; i < Db_Field_Count(1); ++i) fields.push_back(Db_Field(1, 0, i));
        return fields;
    }
    // Rows inside, on the edges of and outside every window of the day, and one without a date.
    void Fill(const std::string& table, const std::string& column, const std::string& day) {
        std::string values;
        // Negative offsets put rows in the future; 9 and 10 straddle the ten-day window, and the
        // others straddle month lengths and year ends. Each date gets its first and last second.
        for (int days_before : {-40, -1, 0, 1, 2, 8, 9, 10, 11, 27, 28, 29, 30, 31, 32, 59, 60, 61, 62, 89, 92, 300,
                                303, 304, 305, 330, 334, 335, 336, 337, 340, 365, 366, 367, 400, 4000})
            for (const char* at : {"00:00:00", "23:59:59"})
                values += std::string(values.empty() ? "" : ",") + "(TIMESTAMP(DATE '" + day + "' - INTERVAL " +
                          std::to_string(days_before) + " DAY,'" + at + "'))";
        // For each month back, the exact date, a day later and one second earlier, which is the
        // last second of the day before. The leading comma relies on the first loop having filled
        // values.
        for (int months_before = 0; months_before <= 12; ++months_before)
            for (const char* shift : {"", " + INTERVAL 1 DAY", " - INTERVAL 1 SECOND"})
                values += ",(DATE '" + day + "' - INTERVAL " + std::to_string(months_before) + " MONTH" + shift + ")";
        ASSERT_TRUE(Db_Query(1, "INSERT INTO " + table + " (" + column + ") VALUES " + values)) << Db_Error(1);
        // Only Signup_Time columns get a NULL row; IF on a NULL condition takes its else branch,
        // so that row counts 0 in every expected sum.
        if (column == "Signup_Time") {
            ASSERT_TRUE(Db_Query(1, "INSERT INTO " + table + " (" + column + ") VALUES (NULL)"));
        }
    }
};

// Columns run from k=9 down to 0, so field 0 is nine days before CURDATE() and field 9 is
// CURDATE() itself. With ">=" a column counts every row at least k days old, and future rows are
// excluded.
std::string Daily_Statement(const std::string& table, const std::string& column, const std::string& comparison) {
    std::string statement = "SELECT ";
    for (int k = 9; k >= 0; --k)
        statement += "SUM(IF(TO_DAYS(CURDATE())-TO_DAYS(" + column + ")" + comparison + std::to_string(k) + ",1,0))" +
                     (k ? "," : "");
    return statement + " FROM " + table;
}

// With an empty function name each field is the bare date k months back. Field 0 is the current
// month. Server date arithmetic clamps month ends, so 2027-03-31 minus 1 MONTH is 2027-02-28.
std::string Month_Statement(const std::string& function) {
    std::string statement = "SELECT ";
    for (int k = 0; k < 12; ++k)
        statement += function + "(CURDATE() - INTERVAL " + std::to_string(k) + " MONTH)" + (k < 11 ? "," : "");
    return statement;
}

struct Source {
    const char* Table;
    const char* Column;
};
// Tables counted by their column's index, and logs and account tables counted by the rows per day
// kept beside them (whose rows are then moved and deleted, as a repair by hand would).
const Source Sources[] = {{"KIVO_Deleted_Users", "Signup_Time"},
                          {"KIVO_Requested_Payouts", "Date"},
                          {"KIVO_PTC_Stats", "Time"},
                          {"KIVO_Users_Login_Sessions", "Login_Time"},
                          {"KIVO_Members", "Signup_Time"},
                          {"KIVO_Advertisers", "Signup_Time"}};
// Applied in order to the same filled rows, so the delete sees rows already moved by the update.
// The empty first entry checks the rows as filled.
const char* const Changes[] = {
    "", "UPDATE {table} SET {column}={column} + INTERVAL 1 DAY WHERE DAYOFMONTH({column}) MOD 3=0",
    "DELETE FROM {table} WHERE DAYOFMONTH({column}) MOD 4=1"};

// Every occurrence of each placeholder is replaced by searching again from the start, so a table
// or column name must not itself contain a placeholder.
std::string Change_Statement(std::string change, const Source& source) {
    for (auto [name, value] :
         {std::pair{std::string("{table}"), source.Table}, std::pair{std::string("{column}"), source.Column}})
        for (auto at = change.find(name); at != std::string::npos; at = change.find(name))
            change.replace(at, name.size(), value);
    return change;
}
// A year start, a month end after a shorter month, an early day, a leap day and a year end.
const char* const Days[] = {"2027-01-01", "2027-03-31", "2027-03-05", "2028-02-29", "2026-12-31"};

}  // namespace

TEST_F(Statistics_Counts, EveryFigureEqualsTheDefiningStatementsOnEdgeDays) {
    for (const Source& source : Sources) {
        for (const char* day : Days) {
            SCOPED_TRACE(std::string(source.Table) + " " + day);
            // Each day starts from an emptied table, so rows from the previous day's fill and
            // changes never carry over.
            ASSERT_TRUE(Db_Query(1, std::string("DELETE FROM ") + source.Table));
            Fill(source.Table, source.Column, day);
            Set_Day(day);
            // Confirms the clock setting reached the code under test before any figure is
            // compared.
            ASSERT_EQ(Statistics_Today(), day);
            for (const char* change : Changes) {
                SCOPED_TRACE(change);
                if (*change) {
                    ASSERT_TRUE(Db_Query(1, Change_Statement(change, source))) << Db_Error(1);
                }
                // A page reads each window once; here the rows changed since.
                Forget_Remembered();

                // Each kind of daily figure is paired with the comparison that defines it.
                for (auto [kind, comparison] :
                     {std::pair{Day_Count::On_Day, "="}, std::pair{Day_Count::Up_To_Day, ">="}}) {
                    auto expected = Row(Daily_Statement(source.Table, source.Column, comparison));
                    auto counts = Daily_Counts(source.Table, source.Column, kind, day);
                    // Only the ten days are compared; the failure message numbers them 1 to 10,
                    // oldest first.
                    for (std::size_t j = 0; j < 10; ++j)
                        EXPECT_EQ(std::to_string(counts[j]), expected[j]) << comparison << " day " << j + 1;
                }

                // Names and years come from the server, so the expected figures use its own month
                // naming.
                auto names = Row(Month_Statement("MONTHNAME")), years = Row(Month_Statement("YEAR"));
                auto months = Month_List(day);
                std::string monthly = "SELECT ";
                for (std::size_t i = 0; i < 12; ++i) {
                    EXPECT_EQ(months[i].Name, names[i]);
                    EXPECT_EQ(months[i].Year, years[i]);
                    // IFNULL turns the NULL that SUM gives on an empty table into 0.
                    monthly += std::string("IFNULL(SUM(IF(MONTHNAME(") + source.Column + ")='" + names[i] +
                               "' AND YEAR(" + source.Column + ")='" + years[i] + "',1,0)),0)" + (i < 11 ? "," : "");
                }
                auto expected_monthly = Row(monthly + " FROM " + source.Table);
                auto dates = Row(Month_Statement(""));
                std::string cumulative = "SELECT ";
                for (std::size_t i = 0; i < 12; ++i)
                    cumulative += std::string("IFNULL(SUM(IF(DATE_FORMAT(") + source.Column + ",'%Y-%m-%d')<='" +
                                  dates[i] + "',1,0)),0)" + (i < 11 ? "," : "");
                auto expected_cumulative = Row(cumulative + " FROM " + source.Table);
                auto monthly_cells = Monthly_Counts(source.Table, source.Column, day);
                auto cumulative_cells = Cumulative_Counts(source.Table, source.Column, day);
                for (std::size_t i = 0; i < 12; ++i) {
                    // Monthly and running cells are text and compare directly with the server's
                    // printed sums.
                    EXPECT_EQ(monthly_cells[i], expected_monthly[i]) << "month " << i + 1;
                    EXPECT_EQ(cumulative_cells[i], expected_cumulative[i]) << "month " << i + 1;
                }
            }
        }
    }
}

// A table without rows counts 0 everywhere, its running totals too.
TEST_F(Statistics_Counts, AnEmptyTableGivesZeros) {
    auto counts = Daily_Counts("KIVO_Deleted_Users", "Signup_Time", Day_Count::Up_To_Day, "2027-03-31");
    for (auto count : counts) EXPECT_EQ(count, 0u);
    for (const auto& cell : Monthly_Counts("KIVO_Deleted_Users", "Signup_Time", "2027-03-31")) EXPECT_EQ(cell, "0");
    for (const auto& cell : Cumulative_Counts("KIVO_Deleted_Users", "Signup_Time", "2027-03-31")) EXPECT_EQ(cell, "0");
    // Adding two lists of zero cells must still give "0" in every cell.
    auto sums = Sum_Month_Cells(Cumulative_Counts("KIVO_Deleted_Users", "Signup_Time", "2027-03-31"),
                                Monthly_Counts("KIVO_Deleted_Users", "Signup_Time", "2027-03-31"));
    for (const auto& cell : sums) EXPECT_EQ(cell, "0");
}

TEST_F(Statistics_Counts, LabelsNameTheDaysAndMonthsAcrossAMonthEnd) {
    // 2027-03-08 minus nine days is 2027-02-27, so the oldest label falls in February and the
    // newest is the day itself.
    auto days = Day_Labels("2027-03-08");
    EXPECT_EQ(days[0].Month, "February");
    EXPECT_EQ(days[0].Day, "27");
    EXPECT_EQ(days[9].Month, "March");
    EXPECT_EQ(days[9].Day, "8");
    auto months = Month_List("2027-01-01");
    EXPECT_EQ(months[0].Name + months[0].Year, "January2027");
    EXPECT_EQ(months[1].Name + months[1].Year, "December2026");
    EXPECT_EQ(months[11].Name + months[11].Year, "February2026");
}

// The windows are read from the column's index: however many rows lie outside them, no statement
// reads the table row by row.
TEST_F(Statistics_Counts, NoFigureReadsTheWholeTable) {
    // 20000 hourly rows from 2020-01-01 span about 833 days and all lie years before every window
    // of 2027-03-31.
    ASSERT_TRUE(Db_Query(1, "INSERT INTO KIVO_Deleted_Users (Signup_Time) SELECT DATE '2020-01-01' + INTERVAL seq "
                            "HOUR FROM seq_1_to_20000"));
    // Refreshes the table's statistics so the optimizer weighs the index against the new row
    // count.
    ASSERT_TRUE(Db_Query(1, "ANALYZE TABLE KIVO_Deleted_Users"));
    auto full_scan_reads = [&] {
        // Handler_read_rnd_next grows with each row read by a sequential scan; field 1 of the row
        // is its value.
        EXPECT_TRUE(Db_Query(1, "SHOW SESSION STATUS LIKE 'Handler_read_rnd_next'"));
        return std::stoll(Db_Field(1, 0, 1));
    };
    long long before = full_scan_reads();
    Daily_Counts("KIVO_Deleted_Users", "Signup_Time", Day_Count::Up_To_Day, "2027-03-31");
    Monthly_Counts("KIVO_Deleted_Users", "Signup_Time", "2027-03-31");
    Cumulative_Counts("KIVO_Deleted_Users", "Signup_Time", "2027-03-31");
    // SHOW STATUS itself reads a few rows of its own table.
    EXPECT_LT(full_scan_reads() - before, 1000);
}
