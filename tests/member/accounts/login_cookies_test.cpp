// The login cookies: written, read back, refused, cleared; the account they name; and the
// same-site checks of addresses and requests.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <sstream>

#include "harness.h"
#include "kivo/database.h"
#include "kivo/login_cookies.h"
#include "kivo/login_guard.h"
#include "login_cookie_lines.h"
#include "kivo/same_site.h"
#include "kivo/request.h"
#include "kivo/scramble.h"

using namespace kivo;

namespace {

// The Cookie header a browser sends back for the Set-Cookie lines.
std::string Header_For(const std::string& lines) {
    std::istringstream in(lines);
    std::string line, header;
    while (std::getline(in, line)) {
        std::string pair = line.substr(std::string("Set-Cookie: ").size());
        pair = pair.substr(0, pair.find(';'));
        header += (header.empty() ? "" : "; ") + pair;
    }
    return header;
}

class Login_Cookies_Site : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("MYSQL_UNIX_PORT", kivo_test::Server_Socket().c_str(), 1);
        database = std::make_unique<kivo_test::Test_Database>();
        Library_Init();
        Db_Connect("localhost", kivo_test::Db_User, kivo_test::Db_Password, database->Name);
        ASSERT_TRUE(Db_Connected);
        for (const char* name : {"HTTP_COOKIE", "HTTP_ORIGIN", "HTTP_REFERER", "HTTP_HOST", "HTTPS", "HTTP_SEC_FETCH_SITE"})
            unsetenv(name);
    }
    void TearDown() override { Db_Close(); }
    std::unique_ptr<kivo_test::Test_Database> database;
};

const std::string Odd_Password = "a;b%c=d e+f\xE9\xFFg";

}  // namespace

TEST(Login_Cookies, ValuesSurviveTheTripThroughTheBrowser) {
    struct Case {
        const char* what;
        Login_Cookies values;
    } cases[] = {
        {"plain", {"Alice", "alice@example.com", "pw1"}},
        {"separators, percent, blanks and high bytes", {"O'Neil; x=1", "a+b@example.com", Odd_Password}},
        {"empty values", {"", "", ""}},
        {"the longest stored password", {"Bob", "bob@example.com", std::string(255, '\xFE')}},
    };
    for (auto side : {Account_Side::Member, Account_Side::Advertiser}) {
        for (const auto& c : cases) {
            std::string lines = kivo_test::Login_Cookie_Lines(side, c.values, "");
            ASSERT_FALSE(lines.empty()) << c.what;
            // Other cookies of the site before and after, and names that merely end in ours.
            std::string header = "XKIVO_USERNAME=evil; XKIVO_BUSINESS_NAME=evil; " + std::string(300, 'z') +
                                 "=1; " + Header_For(lines) + "; KIVO_USERNAME=later; KIVO_BUSINESS_NAME=later";
            setenv("HTTP_COOKIE", header.c_str(), 1);
            Login_Cookies read = Read_Login_Cookies(side);
            EXPECT_EQ(read.Name, c.values.Name) << c.what;
            EXPECT_EQ(read.Email, c.values.Email) << c.what;
            EXPECT_EQ(read.Password, c.values.Password) << c.what;
        }
    }
    unsetenv("HTTP_COOKIE");
}

TEST(Login_Cookies, ExactHeaderLines) {
    EXPECT_EQ(kivo_test::Login_Cookie_Lines(Account_Side::Member, {"Al ice", "a@b.c", "pw1"}, ""),
              "Set-Cookie: KIVO_USERNAME=Al%20ice; path=/; HttpOnly; SameSite=Lax\n"
              "Set-Cookie: KIVO_USER_EMAIL=a%40b%2Ec; path=/; HttpOnly; SameSite=Lax\n"
              "Set-Cookie: KIVO_USER_PASSWORD=" +
                  Password_Cookie_Value("pw1") + "; path=/; HttpOnly; SameSite=Lax\n");
    EXPECT_EQ(kivo_test::Login_Cookie_Lines(Account_Side::Advertiser, {"Acme", "x@y.z", "pw2"}, "Sat, 06-Jan-2024 00:30:00 GMT"),
              "Set-Cookie: KIVO_BUSINESS_NAME=Acme; expires=Sat, 06-Jan-2024 00:30:00 GMT; path=/; HttpOnly; SameSite=Lax\n"
              "Set-Cookie: KIVO_ADVERTISER_EMAIL=x%40y%2Ez; expires=Sat, 06-Jan-2024 00:30:00 GMT; path=/; HttpOnly; SameSite=Lax\n"
              "Set-Cookie: KIVO_ADVERTISER_PASSWORD=" +
                  Password_Cookie_Value("pw2") +
                  "; expires=Sat, 06-Jan-2024 00:30:00 GMT; path=/; HttpOnly; SameSite=Lax\n");
    EXPECT_EQ(kivo_test::Clear_Login_Cookie_Lines(Account_Side::Member),
              "Set-Cookie: KIVO_USERNAME=; expires=Thu, 01-Jan-1970 00:00:00 GMT; path=/; HttpOnly; SameSite=Lax\n"
              "Set-Cookie: KIVO_USER_EMAIL=; expires=Thu, 01-Jan-1970 00:00:00 GMT; path=/; HttpOnly; SameSite=Lax\n"
              "Set-Cookie: KIVO_USER_PASSWORD=; expires=Thu, 01-Jan-1970 00:00:00 GMT; path=/; HttpOnly; SameSite=Lax\n");
    EXPECT_EQ(kivo_test::Clear_Login_Cookie_Lines(Account_Side::Advertiser),
              "Set-Cookie: KIVO_BUSINESS_NAME=; expires=Thu, 01-Jan-1970 00:00:00 GMT; path=/; HttpOnly; SameSite=Lax\n"
              "Set-Cookie: KIVO_ADVERTISER_EMAIL=; expires=Thu, 01-Jan-1970 00:00:00 GMT; path=/; HttpOnly; SameSite=Lax\n"
              "Set-Cookie: KIVO_ADVERTISER_PASSWORD=; expires=Thu, 01-Jan-1970 00:00:00 GMT; path=/; HttpOnly; SameSite=Lax\n");
}

TEST(Login_Cookies, ControlBytesSetNoCookie) {
    struct Case {
        const char* what;
        Login_Cookies values;
        std::string expiry;
    } cases[] = {
        {"line end in the name", {"Al\r\nSet-Cookie: x=1", "a@b.c", "pw"}, ""},
        {"line feed in the address", {"Al", "a@b.c\nX: 1", "pw"}, ""},
        {"zero byte in the password", {"Al", "a@b.c", std::string("p\0w", 3)}, ""},
        {"tab in the password", {"Al", "a@b.c", "p\tw"}, ""},
        {"delete byte", {"Al\x7F", "a@b.c", "pw"}, ""},
        {"line end in the expiry", {"Al", "a@b.c", "pw"}, "Sat, 06-Jan-2024 00:30:00 GMT\r\nX: 1"},
        {"attribute in the expiry", {"Al", "a@b.c", "pw"}, "never; Domain=evil.example"},
    };
    for (const auto& c : cases) EXPECT_EQ(kivo_test::Login_Cookie_Lines(Account_Side::Member, c.values, c.expiry), "") << c.what;
}

TEST(Login_Cookies, PercentDecodingKeepsPlusAndBrokenEscapes) {
    struct Case {
        const char* encoded;
        std::string decoded;
    } cases[] = {
        {"a+b", "a+b"},     {"a%20b", "a b"}, {"%3b%3D%25", ";=%"}, {"%E9%ff", "\xE9\xFF"},
        {"100%", "100%"},   {"%4", "%4"},     {"%zz1", "%zz1"},     {"%%41", "%A"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Percent_Decode(c.encoded), c.decoded) << c.encoded;
}

TEST(Login_Cookies, ExpiryTextInEnglishGmt) {
    const std::time_t Jan_5_2024_23_30 = 1704497400;
    struct Case {
        long long seconds;
        const char* text;
    } cases[] = {
        {3600, "Sat, 06-Jan-2024 00:30:00 GMT"},
        {0, "Fri, 05-Jan-2024 23:30:00 GMT"},
        {-86400, "Thu, 04-Jan-2024 23:30:00 GMT"},
        {55 * 86400 + 1, "Thu, 29-Feb-2024 23:30:01 GMT"},
    };
    for (const auto& c : cases) EXPECT_EQ(Cookie_Expiry_Text_At(Jan_5_2024_23_30, c.seconds), c.text) << c.seconds;
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    EXPECT_EQ(Cookie_Expiry_Text(0), Cookie_Expiry_Text_At(std::time(nullptr), 0));
}

TEST_F(Login_Cookies_Site, RecognisedAccountByName) {
    database->Execute(
        "INSERT INTO KIVO_Members (Username,E_Mail,Password,Status) VALUES ('Alice','alice@example.com','" +
        std::string("a;b%c=d e+f\xE9\xFFg") + "',1),('Bob','bob@example.com','pw2',1);"
        "INSERT INTO KIVO_Advertisers (Business_Name,E_Mail,Password,Status) VALUES ('Acme','acme@example.com','pw3',1);"
        "UPDATE KIVO_Default_Config SET Val='0' WHERE Opt='User_Login_With_EMail';"
        "UPDATE KIVO_Default_Config SET Val='1' WHERE Opt='Advertiser_Login_With_EMail'");
    auto member = [](const std::string& name, const std::string& email, const std::string& password) {
        return Header_For(kivo_test::Login_Cookie_Lines(Account_Side::Member, {name, email, password}, ""));
    };
    auto advertiser = [](const std::string& name, const std::string& email, const std::string& password) {
        return Header_For(kivo_test::Login_Cookie_Lines(Account_Side::Advertiser, {name, email, password}, ""));
    };
    struct Case {
        const char* what;
        std::string header;
        const char* member;
        const char* advertiser;
    } cases[] = {
        {"member by name, odd password", member("Alice", "", Odd_Password), "Alice", ""},
        {"any letter case gives the stored name", member("ALICE", "", Odd_Password), "Alice", ""},
        {"wrong password", member("Alice", "", "a;b%c=d e+f"), "", ""},
        {"another member's password", member("Alice", "", "pw2"), "", ""},
        {"name mode ignores the address", member("", "alice@example.com", Odd_Password), "", ""},
        {"empty name", member("", "", ""), "", ""},
        {"a quote in the name", member("x' OR '1'='1", "", "pw2"), "", ""},
        {"advertiser by address in e-mail mode", advertiser("", "acme@example.com", "pw3"), "", "Acme"},
        {"advertiser mode ignores the name", advertiser("Acme", "", "pw3"), "", ""},
        {"the unencoded form of older logins", "KIVO_USERNAME=Bob; KIVO_USER_PASSWORD=" + Scramble("pw2", 0, 1), "Bob", ""},
        {"no cookies", "", "", ""},
    };
    for (const auto& c : cases) {
        setenv("HTTP_COOKIE", c.header.c_str(), 1);
        EXPECT_EQ(Recognised_Account(Account_Side::Member).Name, c.member) << c.what;
        EXPECT_EQ(Recognised_Account(Account_Side::Advertiser).Name, c.advertiser) << c.what;
    }
}

TEST_F(Login_Cookies_Site, AddressesThatStayOnTheSite) {
    database->Execute(
        "UPDATE KIVO_Default_Config SET Val='http://site.example:8080' WHERE Opt='Site_URL';"
        "UPDATE KIVO_Default_Config SET Val='https://Alias.Example/cgi-bin/kivo.cgi' WHERE Opt='kivo.cgi_Alias'");
    const std::string Home = "http://site.example:8080";
    struct Case {
        const char* url;
        std::string result;
    } cases[] = {
        {"/cgi-bin/kivo.cgi?page=Members", "/cgi-bin/kivo.cgi?page=Members"},
        {"kivo.cgi?page=a:b", "kivo.cgi?page=a:b"},
        {"http://site.example:8080/x", "http://site.example:8080/x"},
        {"HTTP://SITE.example:8080", "HTTP://SITE.example:8080"},
        {"https://alias.example/", "https://alias.example/"},
        {"https://alias.example:443/y", "https://alias.example:443/y"},
        {"", Home},
        {"//evil.example/x", Home},
        {"/\\evil.example/x", Home},
        {"http://evil.example/", Home},
        {"http://site.example/", Home},
        {"http://site.example:8081/", Home},
        {"http://alias.example/", Home},
        {"http://site.example:8080@evil.example/", Home},
        {"http://site.example:8080.evil.example/", Home},
        {"javascript:alert(1)", Home},
        {"ftp://site.example:8080/", Home},
        {"http:site.example:8080", Home},
        {"/x\r\nSet-Cookie: a=1", Home},
        {"/x y", Home},
    };
    for (const auto& c : cases) EXPECT_EQ(Same_Site_Address(c.url), c.result) << c.url;
}

TEST_F(Login_Cookies_Site, RequestsFromOtherSites) {
    database->Execute(
        "UPDATE KIVO_Default_Config SET Val='http://site.example:8080' WHERE Opt='Site_URL';"
        "UPDATE KIVO_Default_Config SET Val='https://alias.example/cgi-bin/kivo.cgi' WHERE Opt='kivo.cgi_Alias'");
    struct Case {
        const char* what;
        const char* fetch_site;
        const char* origin;
        const char* referer;
        const char* host;
        bool same;
    } cases[] = {
        {"no sign at all", "", "", "", "", false},
        {"origin of the site", "", "http://site.example:8080", "", "", true},
        {"origin of the alias", "", "https://alias.example", "", "", true},
        {"origin of the host asked", "", "http://127.0.0.1:9000", "", "127.0.0.1:9000", true},
        {"foreign origin", "", "http://evil.example", "", "", false},
        {"foreign origin, own referer", "", "http://evil.example", "http://site.example:8080/a", "", false},
        {"opaque origin", "", "null", "", "", false},
        {"opaque origin, own referer", "", "null", "http://site.example:8080/a", "", false},
        {"own referer", "", "", "http://site.example:8080/cgi-bin/kivo.cgi?page=x", "", true},
        {"foreign referer", "", "", "http://evil.example/?http://site.example:8080", "", false},
        {"another port of the host asked", "", "http://127.0.0.1:9001", "", "127.0.0.1:9000", false},
        {"the site's host and port over https", "", "https://site.example:8080", "", "", false},
        {"the alias over http", "", "http://alias.example", "", "", false},
        {"the host asked over https", "", "https://127.0.0.1:9000", "", "127.0.0.1:9000", false},
        {"own referer over https", "", "", "https://site.example:8080/cgi-bin/kivo.cgi?page=x", "", false},
        {"the browser says same-origin", "same-origin", "", "", "", true},
        {"a link from a mail, a chat or the address bar", "none", "", "", "", false},
        {"a link from outside, own origin", "none", "http://site.example:8080", "", "", false},
        {"in capitals", "Same-Origin", "", "", "", true},
        {"a sibling site, own referer", "same-site", "", "http://site.example:8080/a", "", false},
        {"another site, own origin", "cross-site", "http://site.example:8080", "", "", false},
        {"an unknown word", "nearby", "http://site.example:8080", "", "", false},
    };
    for (const auto& c : cases) {
        for (auto [name, value] : {std::pair{"HTTP_SEC_FETCH_SITE", c.fetch_site}, {"HTTP_ORIGIN", c.origin},
                                   {"HTTP_REFERER", c.referer}, {"HTTP_HOST", c.host}}) {
            if (*value) setenv(name, value, 1);
            else unsetenv(name);
        }
        EXPECT_EQ(Same_Site_Request(), c.same) << c.what;
    }
}
