// The login cookies' password is counted at the login door without slowing a member down: from an
// address with no failure the account's lookup alone asks the guard (one folded count, no
// transaction); once the address has failed, each request goes through the guard first, and the
// right password clears the name's count.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "visit_site.h"

using namespace kivo_test;

namespace {

long long Naming_The_Guard(const std::vector<std::string>& statements) {
    return std::count_if(statements.begin(), statements.end(),
                         [](const std::string& statement) { return Contains(statement, "KIVO_Login_Failures"); });
}

}  // namespace

TEST(Cookie_Guard, AMembersCookiesCostOneFoldedCountUntilHisAddressFails) {
    struct Case {
        const char* what;
        const char* program;
        const char* query;
        bool posted;  // the site's form posts it
    } cases[] = {
        {"a member page", "kivo.cgi", "page=Member_Area", false},
        {"a paid click", "kivoclick.cgi", "id=Ad&type=ptc", false},
        {"an account action", "kivovacation.cgi", "op=1", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Visit_Site site;
        Statement_Log log(site.Folder, site.Database.Name);
        site.Member("Ann");
        site.Login_Session("Ann");
        site.Ptc_Campaign("Ad");
        auto run = [&](const std::string& password) {
            return log.Of([&] {
                const std::map<std::string, std::string> env = {{"HTTP_SEC_FETCH_SITE", "same-origin"},
                                                                {"REMOTE_ADDR", "192.0.2.4"},
                                                                {"HTTP_COOKIE", Member_Cookies("Ann", password)}};
                if (c.posted) site.Post(c.program, c.query, env);
                else site.Run(c.program, c.query, env);
            });
        };
        auto clean = run("pw");
        EXPECT_EQ(Naming_The_Guard(clean), 1);
        EXPECT_EQ(std::count(clean.begin(), clean.end(), "START TRANSACTION"), 0);

        EXPECT_GT(Naming_The_Guard(run("guess")), 1);
        EXPECT_EQ(site.Database.Value("SELECT SUM(Failures) FROM KIVO_Login_Failures WHERE Account='Ann'"), "1")
            << "a failure is counted";
        EXPECT_GT(Naming_The_Guard(run("pw")), 1) << "after a failure the guard admits the try first";
        EXPECT_EQ(site.Database.Value("SELECT COUNT(*) FROM KIVO_Login_Failures WHERE Account='Ann'"), "0")
            << "the right password clears the name's count";
    }
}
