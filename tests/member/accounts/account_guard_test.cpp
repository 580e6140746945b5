// The guard counts on the account as the programs run: each password tried, whichever of the
// account's names was typed, and across all addresses; the browser that logged in to the account
// before shows its device cookie and is counted on its own, held neither by the account's count
// nor by its address's. Over https every login cookie is Secure.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kivo/secret.h"
#include "login_cookie_lines.h"
#include "visit_site.h"

using namespace kivo_test;

namespace {

const std::string Guesser = "203.0.113.9";

struct Guard_Site : Visit_Site {
    Guard_Site() {
        Member("Ann");
        Member("Bob");
        Ptc_Campaign("Ad");
        Database.Execute("UPDATE KIVO_Default_Config SET Val='0' WHERE Opt='Same_IP_Blocking_Interval'");
    }

    // A member's login through the site's own form, with what the browser sends besides.
    Cgi_Response Login(const std::string& fields, const std::string& address, const std::string& cookies = "",
                       const std::string& https = "") const {
        return Post("kivologin.cgi", "op=0&ut=0&" + fields,
                   {{"HTTP_SEC_FETCH_SITE", "same-origin"}, {"REMOTE_ADDR", address}, {"HTTP_COOKIE", cookies}, {"HTTPS", https}});
    }

    // The same failed login from as many addresses, a few at a time.
    void Fail_From_Addresses(const std::string& fields, int count, const std::string& prefix) const {
        for (int first = 0; first < count; first += 20) {
            std::vector<std::thread> threads;
            for (int i = first; i < count && i < first + 20; ++i)
                threads.emplace_back([&, i] { Login(fields, prefix + std::to_string(i / 200) + "." + std::to_string(i % 200 + 1)); });
            for (auto& thread : threads) thread.join();
        }
    }

    std::string Failures_Of(const std::string& account) const {
        return Value("SELECT IFNULL(SUM(Failures),0) FROM KIVO_Login_Failures WHERE Door='member' AND Account='" + account + "'");
    }
};

bool Logged_In(const Cgi_Response& response) { return response.Header("Location") == "http://kivo.test"; }

// The response's "Set-Cookie:" lines.
std::vector<std::string> Cookie_Lines(const Cgi_Response& response) {
    std::vector<std::string> lines;
    std::istringstream headers(response.Headers);
    for (std::string line; std::getline(headers, line);)
        if (line.rfind("Set-Cookie: ", 0) == 0) lines.push_back(line.substr(12));
    return lines;
}

// The cookies the response set, as the browser sends them back.
std::string Cookies_Of(const Cgi_Response& response) {
    std::string header;
    for (const auto& line : Cookie_Lines(response))
        header += (header.empty() ? "" : "; ") + line.substr(0, line.find(';'));
    return header;
}

std::string Device_Cookie_Of(const Cgi_Response& response) {
    for (const auto& line : Cookie_Lines(response))
        if (line.rfind("KIVO_USER_DEVICE=", 0) == 0) return line.substr(0, line.find(';'));
    return "";
}

}  // namespace

TEST(Account_Guard, AnAccountGuessedFromManyAddressesLetsInOnlyTheBrowsersThatLoggedInBefore) {
    Guard_Site site;
    const std::string ann_browser = Device_Cookie_Of(site.Login("id=Ann&pass=pw", "198.51.100.7"));
    const std::string bob_browser = Device_Cookie_Of(site.Login("id=Bob&pass=pw", "198.51.100.8"));
    ASSERT_NE(ann_browser, "");
    ASSERT_NE(bob_browser, "");

    site.Fail_From_Addresses("id=Ann&pass=guess", 101, "10.20.");
    EXPECT_EQ(site.Failures_Of("Ann"), "101");

    // "KIVO_USER_DEVICE=Bob.<identifier>.<signature>": what follows the name.
    std::string bob_own = bob_browser.substr(bob_browser.find('.') + 1);
    std::string ann_id = ann_browser.substr(ann_browser.find('.') + 1, 32);
    // The site's secret, where the programs keep it (beside the backups of the site's folder).
    std::string secret = Read_File(site.Folder.Path + "/../backup/.site-secret");
    ASSERT_EQ(secret.size(), 64u);
    std::string altered = ann_browser.substr(0, ann_browser.size() - 1) + (ann_browser.back() == '0' ? "1" : "0");
    struct Case {
        const char* what;
        std::string fields, address, cookies;
        bool let_in;
    } cases[] = {
        {"a new address with the right password", "id=Ann&pass=pw", "10.30.0.1", "", false},
        {"by his e-mail address", "email=Ann%40example.com&pass=pw", "10.30.0.2", "", false},
        {"his browser from yet another address", "id=Ann&pass=pw", "10.30.0.3", ann_browser, true},
        {"another account's device cookie", "id=Ann&pass=pw", "10.30.0.4", bob_browser, false},
        {"an altered device cookie", "id=Ann&pass=pw", "10.30.0.5", altered, false},
        {"a device cookie signed with another key", "id=Ann&pass=pw", "10.30.0.6",
         Signed_Device_Cookie("KIVO_USER_DEVICE", "not the site's secret", "member", "Ann", ann_id, "pw"), false},
        {"the site's signature of an advertiser of that name", "id=Ann&pass=pw", "10.30.0.7",
         Signed_Device_Cookie("KIVO_USER_DEVICE", secret, "advertiser", "Ann", ann_id, "pw"), false},
        {"Bob's signature under Ann's name", "id=Ann&pass=pw", "10.30.0.8", "KIVO_USER_DEVICE=Ann." + bob_own, false},
        {"the site's signature of Ann over another password", "id=Ann&pass=pw", "10.30.0.11",
         Signed_Device_Cookie("KIVO_USER_DEVICE", secret, "member", "Ann", ann_id, "old pw"), false},
        {"the older form, one value for every browser", "id=Ann&pass=pw", "10.30.0.12",
         "KIVO_USER_DEVICE=Ann." + kivo::Hmac_Sha256_Hex(secret, "member:Ann"), false},
        {"the site's signature of Ann, as a browser of hers has it", "id=Ann&pass=pw", "10.30.0.10",
         Signed_Device_Cookie("KIVO_USER_DEVICE", secret, "member", "Ann", "00112233445566778899aabbccddeeff", "pw"), true},
        {"another account from a new address", "id=Bob&pass=pw", "10.30.0.9", "", true},
    };
    for (const auto& c : cases) EXPECT_EQ(Logged_In(site.Login(c.fields, c.address, c.cookies)), c.let_in) << c.what;
    // The wrong password's refusals counted nothing more.
    EXPECT_EQ(site.Failures_Of("Ann"), "101");

    // The paid-visit door holds the same way: the request's values from a new address, then his browser.
    site.Login_Session("Ann");
    auto click = [&](const std::string& cookies) {
        return site.Run("kivoclick.cgi", "id=Ad&type=ptc&username=Ann&password=pw",
                        {{"REMOTE_ADDR", "10.30.1.1"}, {"HTTP_COOKIE", cookies}});
    };
    EXPECT_EQ(Refusal_Page(click("")), "Timer_User_Not_Logged");
    EXPECT_TRUE(Contains(click(ann_browser).Body, "timer_frameset"));

    // A day later the count has fallen below, and anybody with the password is let in again.
    site.Database.Execute("UPDATE KIVO_Login_Failures SET Last_Try=Last_Try-INTERVAL 1 DAY,Held_Until=Held_Until-INTERVAL 1 DAY");
    EXPECT_TRUE(Logged_In(site.Login("id=Ann&pass=pw", "10.30.2.1")));
}

// Each login gives its browser a cookie of its own, counted on itself wherever it is shown from:
// with her account held, one copied cookie from 30 new addresses has its free tries and the first
// wait's one compared, then every try refused. A new password set in one of her browsers ends
// every cookie given before it, and that browser gets a new one; so does the same password set
// again, and a cookie the site signed over her password without that setting's stamp counts as none.
TEST(Account_Guard, EachBrowserHasACookieOfItsOwnUntilTheNextPassword) {
    Guard_Site site;
    auto first_login = site.Login("id=Ann&pass=pw", "198.51.100.7"), second_login = site.Login("id=Ann&pass=pw", "198.51.100.8");
    const std::string first = Device_Cookie_Of(first_login), second = Device_Cookie_Of(second_login);
    ASSERT_NE(first, "");
    ASSERT_NE(second, "");
    EXPECT_NE(first, second);
    const std::string third = Device_Cookie_Of(site.Login("id=Ann&pass=pw", "198.51.100.9"));
    // Her account held: 105 failures from 21 addresses.
    site.Database.Execute(Hold_Account("member", "Ann"));

    for (int i = 1; i <= 30; ++i)
        EXPECT_FALSE(Logged_In(site.Login("id=Ann&pass=guess" + std::to_string(i), "10.41.0." + std::to_string(i), first)));
    const std::string first_id = first.substr(first.find('.') + 1, 32);
    EXPECT_EQ(site.Value("SELECT Failures FROM KIVO_Login_Failures WHERE Door='member-dev' AND IP='" + first_id + "'"), "6");
    EXPECT_EQ(site.Failures_Of("Ann"), "105");
    EXPECT_FALSE(Logged_In(site.Login("id=Ann&pass=pw", "10.41.1.1", first)));
    EXPECT_TRUE(Logged_In(site.Login("id=Ann&pass=pw", "10.41.1.2", second)));

    // Her new password, set in her second browser.
    auto changed = site.Post("kivosignup.cgi", "op=5&ut=0&Password=pw2",
                             {{"HTTP_SEC_FETCH_SITE", "same-origin"}, {"REMOTE_ADDR", "10.41.1.2"}, {"HTTP_COOKIE", Cookies_Of(second_login)}});
    EXPECT_EQ(site.Value("SELECT Password FROM KIVO_Members WHERE Username='Ann'"), "pw2") << changed.Raw;
    const std::string renewed = Device_Cookie_Of(changed);
    ASSERT_NE(renewed, "");
    EXPECT_NE(renewed, second);
    struct Case {
        const char* what;
        std::string cookies;
        bool let_in;
    } cases[] = {
        {"the browser's cookie of before", second, false},
        {"another browser's cookie of before", third, false},
        {"the cookie the new password gave", renewed, true},
    };
    for (const auto& c : cases) EXPECT_EQ(Logged_In(site.Login("id=Ann&pass=pw2", "10.41.2.1", c.cookies)), c.let_in) << c.what;

    // The same password set again, in the browser the first setting renewed.
    auto again = site.Post("kivosignup.cgi", "op=5&ut=0&Password=pw2",
                           {{"HTTP_SEC_FETCH_SITE", "same-origin"}, {"REMOTE_ADDR", "10.41.1.2"}, {"HTTP_COOKIE", Cookies_Of(changed)}});
    const std::string renewed_again = Device_Cookie_Of(again);
    ASSERT_NE(renewed_again, "") << again.Raw;
    EXPECT_NE(renewed_again, renewed);
    std::string secret = Read_File(site.Folder.Path + "/../backup/.site-secret");
    ASSERT_EQ(secret.size(), 64u);
    const std::string unstamped =
        Signed_Device_Cookie("KIVO_USER_DEVICE", secret, "member", "Ann", "00112233445566778899aabbccddeeff", "pw2");
    struct Case again_cases[] = {
        {"the cookie the first setting gave", renewed, false},
        {"the site's signature over her password without the setting's stamp", unstamped, false},
        {"the cookie the same password set again gave", renewed_again, true},
    };
    for (const auto& c : again_cases)
        EXPECT_EQ(Logged_In(site.Login("id=Ann&pass=pw2", "10.41.3.1", c.cookies)), c.let_in) << c.what;
}

TEST(Account_Guard, MadeUpNamesFromASharedAddressHoldNoBrowserThatLoggedInThere) {
    Guard_Site site;
    const std::string shared = "192.0.2.44";
    auto login = site.Login("id=Ann&pass=pw", shared);
    ASSERT_TRUE(Logged_In(login));
    const std::string ann_browser = Cookies_Of(login);
    ASSERT_TRUE(Contains(ann_browser, "KIVO_USER_DEVICE="));

    for (int i = 0; i < 55; ++i) site.Login("id=Nobody" + std::to_string(i) + "&pass=guess", shared);
    EXPECT_EQ(site.Value("SELECT Failures FROM KIVO_Login_Failures WHERE Door='member*' AND IP='" + shared + "'"), "50");

    const std::string ann_cookies = Member_Cookies("Ann");
    struct Case {
        const char* what;
        std::string cookies;
        bool let_in;
    } cases[] = {
        {"another browser behind the address", "", false},
        {"another browser with Ann's login cookies but no device cookie", ann_cookies, false},
        {"Ann's browser", ann_browser, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Logged_In(site.Login("id=Ann&pass=pw", shared, c.cookies)), c.let_in);
        auto page = site.Run("kivo.cgi", "page=Member_Area", {{"REMOTE_ADDR", shared}, {"HTTP_COOKIE", c.cookies}});
        if (!c.cookies.empty()) {
            EXPECT_EQ(!Contains(page.Body, "User_Not_Logged"), c.let_in);
        }
    }
}

TEST(Account_Guard, EachPasswordTriedCountsOnTheAccountWhicheverNameWasTyped) {
    Guard_Site site;
    site.Login_Session("Ann");
    // The paid-visit door tries the cookie's password and the request's: two guesses each time.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Refusal_Page(site.Run("kivoclick.cgi", "id=Ad&type=ptc&password=guess" + std::to_string(i),
                                        {{"REMOTE_ADDR", Guesser}, {"HTTP_COOKIE", Member_Cookies("Ann", "other" + std::to_string(i))}})),
                  "Timer_User_Not_Logged");
    EXPECT_EQ(site.Failures_Of("Ann"), "6");
    EXPECT_EQ(Refusal_Page(site.Run("kivoclick.cgi", "id=Ad&type=ptc&username=Ann&password=pw", {{"REMOTE_ADDR", Guesser}})),
              "Timer_User_Not_Logged")
        << "six guesses hold the address for the account";

    // His name and his e-mail address are one account: held by name, held by address.
    const std::string other = "203.0.113.10";
    for (int i = 0; i < 6; ++i) EXPECT_FALSE(Logged_In(site.Login("id=Bob&pass=guess", other)));
    EXPECT_FALSE(Logged_In(site.Login("email=Bob%40example.com&pass=pw", other)));
    EXPECT_FALSE(Logged_In(site.Login("email=BOB%40EXAMPLE.COM&pass=pw", other)));
    EXPECT_TRUE(Logged_In(site.Login("email=Bob%40example.com&pass=pw", "203.0.113.11")));
    EXPECT_EQ(site.Value("SELECT GROUP_CONCAT(DISTINCT Account) FROM KIVO_Login_Failures WHERE Door='member' AND IP='" + other + "'"),
              "Bob");
    // A name that names no account is counted as typed.
    site.Login("email=nobody%40example.com&pass=guess", other);
    EXPECT_EQ(site.Failures_Of("nobody@example.com"), "1");
}

TEST(Account_Guard, LoginCookiesAreSecureOverHttpsAndTheDeviceCookieOutlivesTheLogout) {
    Guard_Site site;
    for (const std::string https : {"", "on"}) {
        SCOPED_TRACE("HTTPS=" + https);
        auto login = site.Login("id=Ann&pass=pw", "198.51.100.7", "", https);
        ASSERT_TRUE(Logged_In(login));
        std::vector<std::string> lines = Cookie_Lines(login);
        EXPECT_EQ(lines.size(), 4u);
        for (const auto& line : lines) {
            EXPECT_TRUE(Contains(line, "; path=/; HttpOnly; SameSite=Lax")) << line;
            EXPECT_EQ(Contains(line, "; Secure"), https == "on") << line;
        }
        // Kept a year.
        std::string device;
        for (const auto& line : lines)
            if (line.rfind("KIVO_USER_DEVICE=", 0) == 0) device = line;
        std::string year_on = kivo::Cookie_Expiry_Text(365LL * 86400);
        EXPECT_TRUE(Contains(device, "expires=" + year_on.substr(0, 16))) << device << " / " << year_on;

        auto logout = site.Post("kivologin.cgi", "op=1&ut=0",
                               {{"HTTP_SEC_FETCH_SITE", "same-origin"}, {"HTTP_COOKIE", Cookies_Of(login)}, {"HTTPS", https}});
        std::vector<std::string> cleared = Cookie_Lines(logout);
        EXPECT_EQ(cleared.size(), 3u);
        for (const auto& line : cleared) {
            EXPECT_FALSE(Contains(line, "DEVICE")) << line;
            EXPECT_EQ(Contains(line, "; Secure"), https == "on") << line;
        }
    }
}
