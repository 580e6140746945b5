// The procedures shared with later programs: cookies, the client's address as a number and the
// country lookup by address.
#include <gtest/gtest.h>

#include <cstdlib>

#include "harness.h"
#include "kivo/login_cookies.h"
#include "kivo/member/common.h"
#include "kivo/public/engine.h"

using namespace kivo;

TEST(Member_Common, CookieValues) {
    // The name starts after the first 255 characters, so it lies beyond what is searched.
    const std::string long_header = std::string(250, 'x') + "; KIVO_USERNAME=late";
    struct Case {
        const char* what;
        std::string header;
        const char* name;
        std::string value;
    } cases[] = {
        {"one of several", "a=1; KIVO_USERNAME=Alice; b=2", "KIVO_USERNAME", "Alice"},
        {"the last one", "a=1; KIVO_USERNAME=Alice", "KIVO_USERNAME", "Alice"},
        {"absent", "a=1", "KIVO_USERNAME", ""},
        {"no header", "", "KIVO_USERNAME", ""},
        {"set empty", "KIVO_USERNAME=; b=2", "KIVO_USERNAME", ""},
        {"nothing after the name", "a=1; KIVO_USERNAME", "KIVO_USERNAME", ""},
        {"nothing after the equal sign", "a=1; KIVO_USERNAME=", "KIVO_USERNAME", ""},
        {"a longer name first wins", "XKIVO_USERNAME=evil; KIVO_USERNAME=bob", "KIVO_USERNAME", "evil"},
        {"beyond the first 255 characters", long_header, "KIVO_USERNAME", ""},
        {"value cut to 255", "KIVO_USERNAME=" + std::string(300, 'v'), "KIVO_USERNAME", std::string(255, 'v')},
    };
    for (const auto& c : cases) {
        // The overwrite flag 1 lets each case replace the header that the previous case set.
        setenv("HTTP_COOKIE", c.header.c_str(), 1);
        EXPECT_EQ(Get_Cookie_Value(c.name), c.value) << c.what;
    }
    // Removed so that later tests in the same process see no cookie header.
    unsetenv("HTTP_COOKIE");
}

TEST(Public_Engine, ClientAddressAsOneNumber) {
    struct Case {
        const char* address;
        const char* number;
    } cases[] = {
        {"10.0.0.1", "167772161"},  {"255.255.255.255", "4294967295"}, {"128.0.0.0", "2147483648"},
        {"0.0.0.0", "0"},           {"1.2.3", "16909056"},             {"300.1.1.1", "738263297"},
        {"::1", "0"},               {"a.b.c.d", "0"},                  {"", "0"},
        {"1.2.3.4.5", "16909060"},  {"12x.0.0.1", "1"},
    };
    for (const auto& c : cases) {
        setenv("REMOTE_ADDR", c.address, 1);
        EXPECT_EQ(Client_Ip_Number(), c.number) << c.address;
    }
    unsetenv("REMOTE_ADDR");
}

TEST(Public_Engine, CountryOfAnAddressWithoutScanningTheTable) {
    kivo_test::Test_Database database(true);
    // Picks the 1001st range by IP_To to test its start, middle and end.
    auto first = database.Query("SELECT IP_From, IP_To, Country_Name FROM KIVO_Countries_Info ORDER BY IP_To LIMIT 1 OFFSET 1000");
    ASSERT_EQ(first.size(), 1u);
    long long from = std::stoll(first[0][0]), to = std::stoll(first[0][1]);
    // The number just past a range that no range holds, if there is such a gap after it.
    auto gap = database.Query("SELECT IP_To+1 FROM (SELECT IP_To, LEAD(IP_From) OVER (ORDER BY IP_To) AS Next "
                              "FROM KIVO_Countries_Info) AS t WHERE Next>IP_To+1 LIMIT 1");
    ASSERT_EQ(gap.size(), 1u);
    struct Case {
        std::string number;
        std::string country;
    } cases[] = {
        {std::to_string(from), first[0][2]},
        {std::to_string((from + to) / 2), first[0][2]},
        {std::to_string(to), first[0][2]},
        {gap[0][0], ""},
        {"4294967295", database.Value("SELECT Country_Name FROM KIVO_Countries_Info WHERE IP_To=4294967295")},
    };
    for (const auto& c : cases) {
        std::string statement = Country_Of_Ip_Statement("Country_Name", c.number);
        // FLUSH STATUS zeroes the session's handler counters, so the summed reads belong to this
        // statement alone.
        auto rows = database.Query("FLUSH STATUS; " + statement +
                                   "; SHOW SESSION STATUS WHERE Variable_name IN ('Handler_read_next',"
                                   "'Handler_read_rnd_next','Handler_read_prev')");
        std::string country;
        long long reads = 0;
        for (const auto& row : rows) {
            // The statement's row has one column and the status rows have two, so a single-column
            // row is the country. The country stays empty when no range holds the number.
            if (row.size() == 1) country = row[0];
            else reads += std::stoll(row[1]);
        }
        EXPECT_EQ(country, c.country) << c.number;
        // Fewer than 10 row reads means the row was found through an index rather than by scanning
        // the table.
        EXPECT_LT(reads, 10) << c.number;
    }
}
