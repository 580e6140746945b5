// Every password that the console sets ends the device cookies that the account's browsers were
// given before it, whether or not it differs: a new one, the old one set back, the same one stored
// again, and the account deleted and added again under its name and password. With the account
// held, such a browser counts as any other, while one that logged in since passes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "accounts_fixture.h"
#include "login_cookie_lines.h"

using namespace kivo_test;

namespace {

struct Side {
    const char* What;
    const char* Program;  // the console's page of the side's accounts
    const char* Side_Number;
    const char* Door;
    const char* Table;
    Form Edit;  // with the password to set in place of its own
    Form Add;
    const char* Delete;  // the account's rows gone, as a delete leaves them
};

}  // namespace

TEST(AccountPassword, TheConsolesEditEndsTheDeviceCookiesGivenBefore) {
    const Side sides[] = {
        {"a member", "kivo08.cgi", "0", "member", "KIVO_Members",
         {{"STORE_NEW_USER_IN_DB", "YES"}, {"STORE_OP", "STORE_USER_DETAILS"}, {"USER", "Ann"}, {"USERNAME", "Ann"},
          {"EMAIL", "Ann@example.com"}, {"PASSWORD", ""}, {"USER_TYPE", "default"}, {"STATUS", "1"},
          {"VACATION_END", ""}, {"NOTES", ""}},
         {{"STORE_NEW_USER_IN_DB", "YES"}, {"STORE_OP", "ADD_AN_USER"}, {"USERNAME", "Ann"}, {"EMAIL", "Ann@example.com"},
          {"PASSWORD", ""}, {"USER_TYPE", "default"}, {"REFERRER", ""}, {"STATUS", "1"}, {"VACATION_END", ""},
          {"NOTES", ""}},
         "DELETE FROM KIVO_Members WHERE Username='Ann'; DELETE FROM KIVO_Uplines WHERE Username='Ann'"},
        {"an advertiser", "kivo09.cgi", "1", "advertiser", "KIVO_Advertisers",
         {{"STORE_NEW_ADVERTISER_IN_DB", "YES"}, {"STORE_OP", "STORE_ADVERTISER_DETAILS"}, {"ADVERTISER", "Ann"},
          {"BUSINESS_NAME", "Ann"}, {"EMAIL", "Ann@example.com"}, {"PASSWORD", ""}, {"ADVERTISER_TYPE", "default"},
          {"STATUS", "1"}, {"NOTES", ""}},
         {{"STORE_NEW_ADVERTISER_IN_DB", "YES"}, {"STORE_OP", "ADD_AN_ADVERTISER"}, {"BUSINESS_NAME", "Ann"},
          {"EMAIL", "Ann@example.com"}, {"PASSWORD", ""}, {"ADVERTISER_TYPE", "default"}, {"REFERRER", ""},
          {"REFERRER_TYPE", "0"}, {"STATUS", "1"}, {"NOTES", ""}},
         "DELETE FROM KIVO_Advertisers WHERE Business_Name='Ann'"},
    };
    struct Setting {
        const char* What;
        const char* Password;
        bool Added_Again;  // deleted and added again, else edited
    } settings[] = {
        {"a new password", "new pw", false},
        {"the old password set back", "pw", false},
        {"the same password stored again", "pw", false},
        {"the account deleted and added again with its name and password", "pw", true},
    };
    for (const auto& side : sides) {
        SCOPED_TRACE(side.What);
        Accounts_Console page;
        if (std::string(side.Door) == "member") Add_Member(page.Db(), "Ann", "", {}, "Password='pw'");
        else page.Execute("INSERT INTO KIVO_Advertisers (Business_Name,E_Mail,Password,Status) VALUES ('Ann','Ann@example.com','pw',1)");
        auto login = [&](const std::string& password, const std::string& address, const std::string& cookies) {
            return Login_Device_Cookie(page.Site.Folder, side.Side_Number, "Ann", password, address, cookies);
        };

        std::vector<std::string> given = {login("pw", "198.51.100.7", "")};
        ASSERT_NE(given[0], "");
        int address = 0;
        for (const auto& setting : settings) {
            SCOPED_TRACE(setting.What);
            if (setting.Added_Again) {
                page.Execute(side.Delete);
                auto added = page.Post(side.Program, Override(side.Add, {{"PASSWORD", setting.Password}}));
                ASSERT_EQ(page.Value(std::string("SELECT COUNT(*) FROM ") + side.Table), "1") << added.Body.substr(0, 2000);
            } else {
                page.Post(side.Program, Override(side.Edit, {{"PASSWORD", setting.Password}}));
            }
            ASSERT_EQ(page.Value(std::string("SELECT Password FROM ") + side.Table), setting.Password);
            const std::string since = login(setting.Password, "198.51.100.7", given.back());
            ASSERT_NE(since, "");

            page.Execute(Hold_Account(side.Door, "Ann"));
            for (const auto& before : given)
                EXPECT_EQ(login(setting.Password, "10.41.0." + std::to_string(++address), before), "")
                    << "a cookie given before the setting: " << before;
            EXPECT_NE(login(setting.Password, "10.41.0." + std::to_string(++address), since), "") << "the cookie given since";
            page.Execute("DELETE FROM KIVO_Login_Failures");
            given.push_back(since);
        }
    }
}
