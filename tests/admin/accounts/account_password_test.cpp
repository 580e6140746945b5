// A password that the console's account edit sets ends the device cookies that the account's
// browsers were given before it: with the account held, such a browser counts as any other,
// while one that logged in with the new password passes.
#include <gtest/gtest.h>

#include <string>

#include "accounts_fixture.h"
#include "kivo/text.h"

using namespace kivo_test;

namespace {

struct Side {
    const char* What;
    const char* Program;  // the console's page of the side's accounts
    const char* Side_Number;
    const char* Door;
    const char* Device_Cookie;
    Form Edit;
};

}  // namespace

TEST(AccountPassword, TheConsolesEditEndsTheDeviceCookiesGivenBefore) {
    const Side sides[] = {
        {"a member", "kivo08.cgi", "0", "member", "KIVO_USER_DEVICE",
         {{"STORE_NEW_USER_IN_DB", "YES"}, {"STORE_OP", "STORE_USER_DETAILS"}, {"USER", "Ann"}, {"USERNAME", "Ann"},
          {"EMAIL", "Ann@example.com"}, {"PASSWORD", "new pw"}, {"USER_TYPE", "default"}, {"STATUS", "1"},
          {"VACATION_END", ""}, {"NOTES", ""}}},
        {"an advertiser", "kivo09.cgi", "1", "advertiser", "KIVO_ADVERTISER_DEVICE",
         {{"STORE_NEW_ADVERTISER_IN_DB", "YES"}, {"STORE_OP", "STORE_ADVERTISER_DETAILS"}, {"ADVERTISER", "Ann"},
          {"BUSINESS_NAME", "Ann"}, {"EMAIL", "Ann@example.com"}, {"PASSWORD", "new pw"}, {"ADVERTISER_TYPE", "default"},
          {"STATUS", "1"}, {"NOTES", ""}}},
    };
    for (const auto& side : sides) {
        SCOPED_TRACE(side.What);
        Accounts_Console page;
        if (std::string(side.Door) == "member") Add_Member(page.Db(), "Ann", "", {}, "Password='pw'");
        else page.Execute("INSERT INTO KIVO_Advertisers (Business_Name,E_Mail,Password,Status) VALUES ('Ann','Ann@example.com','pw',1)");
        // A login by the site's own form from an address with the browser's cookies; its device cookie
        // as the browser sends it back, empty when nobody was let in.
        auto login = [&](const std::string& password, const std::string& address, const std::string& cookies) {
            auto response = Run_Cgi("kivologin.cgi",
                                    {.Method = "POST",
                                     .Body = std::string("op=0&ut=") + side.Side_Number + "&id=Ann&pass=" + kivo::Url_Encode(password),
                                     .Env = {{"HTTP_SEC_FETCH_SITE", "same-origin"}, {"REMOTE_ADDR", address}, {"HTTP_COOKIE", cookies}}},
                                    page.Site.Folder);
            std::string headers = response.Headers, start = std::string("Set-Cookie: ") + side.Device_Cookie + "=";
            std::size_t line = headers.find(start);
            if (line == std::string::npos) return std::string();
            return headers.substr(line + 12, headers.find(';', line) - line - 12);
        };
        const std::string before = login("pw", "198.51.100.7", "");
        ASSERT_NE(before, "");
        auto edited = page.Post(side.Program, side.Edit);
        ASSERT_EQ(page.Value(std::string("SELECT Password FROM ") + (side.Side_Number[0] == '0' ? "KIVO_Members" : "KIVO_Advertisers")),
                  "new pw") << edited.Body.substr(0, 2000);
        const std::string after = login("new pw", "198.51.100.7", before);
        ASSERT_NE(after, "");

        // The account held: 105 failures from 21 addresses.
        std::string values;
        for (int i = 1; i <= 21; ++i)
            values += std::string(i > 1 ? "," : "") + "('" + side.Door + "','10.40.0." + std::to_string(i) +
                      "','Ann',5,NOW()-INTERVAL 1 MINUTE,NOW()-INTERVAL 1 MINUTE)";
        page.Execute("INSERT INTO KIVO_Login_Failures (Door,IP,Account,Failures,Last_Try,Held_Until) VALUES " + values);
        EXPECT_EQ(login("new pw", "10.41.0.1", before), "") << "the cookie given before the new password";
        EXPECT_NE(login("new pw", "10.41.0.2", after), "") << "the cookie given since";
    }
}
