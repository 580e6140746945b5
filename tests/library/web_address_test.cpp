// The one rule of a web address, in the programs and in the statements that select campaigns:
// both take the same addresses.
#include <gtest/gtest.h>

#include "db_fixture.h"
#include "kivo/database.h"
#include "kivo/web_address.h"

using namespace kivo;
using Web_Address = Library_Database;

TEST_F(Web_Address, ProgramsAndStatementsTakeTheSameAddresses) {
    struct Case {
        std::string address;
        bool taken;
    } cases[] = {
        {"http://ads.test/page?a=1&b=2", true},
        {"https://ads.test", true},
        {"HTTP://ADS.TEST", true},
        {"hTtPs://x", true},
        {"http://caf\xE9.test/\x85", true},  // bytes above 127 are no control bytes
        {"http://ads.test/a b", true},
        {"http://", false},
        {"https://", false},
        {"http:/ads.test", false},
        {"ftp://ads.test", false},
        {"javascript:alert(1)", false},
        {" http://ads.test", false},
        {"ads.test", false},
        {"", false},
        {"http://ads.test/\tpage", false},
        {"http://ads.test/\n", false},
        {"http://\r\nads.test", false},
        {"http://ads.test\x7F", false},
        {std::string("http://ads.test\0x", 17), false},
        {"\xDEttp://ads.test", false},  // a letter that the column's collation takes for "T" or "Th"
        // Other schemes as a browser reads them through case, blanks, control bytes and references.
        {"jAvAsCrIpT&#58;alert(1)", false},
        {"&#106;avascript:alert(1)", false},
        {"&#x68;ttp://ads.test", false},
        {"http&#58;//ads.test", false},
        {"java\tscript:alert(1)", false},
        {"\x01javascript:alert(1)", false},
        {" \njavascript:alert(1)", false},
        {"data:text/html,<script>alert(1)</script>", false},
        {"DATA:image/png;base64,AAAA", false},
        {"vbscript:msgbox(1)", false},
        {"//ads.test/a.png", false},
        {"/pics/a.png", false},
    };
    ASSERT_TRUE(Db_Query(1, "CREATE TABLE Addresses (Number INT, URL VARCHAR(255)) DEFAULT CHARSET=latin1"));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(Is_Web_Address(cases[i].address), cases[i].taken) << i;
        ASSERT_TRUE(Db_Query(1, "INSERT INTO Addresses VALUES (" + std::to_string(i) + "," + Sql_Quote(cases[i].address) +
                                    ")"));
    }
    ASSERT_TRUE(Db_Query(1, "SELECT Number," + Web_Address_Term("Site.URL") + " FROM Addresses AS Site ORDER BY Number"));
    ASSERT_EQ(Db_Row_Count(1), static_cast<long long>(std::size(cases)));
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(Db_Field(1, static_cast<long long>(i), 1), cases[i].taken ? "1" : "0") << i;
}
