// Where an action sends the browser: back to a page of the site or on to an address of the site,
// never elsewhere and never with a header of its own; and a request sent from another site
// changes nothing.
#include <gtest/gtest.h>

#include "actions_site.h"

using namespace kivo_test;

namespace {

// One address as given to a program, with the redirect the tests expect from it.
struct Address_Case {
    const char* what;
    std::string address;
    std::string location;  // where the browser is sent
    // A bare path is skipped by the referrer test and used only as a form field.
    bool sent_as_referrer = true;  // browsers send whole addresses only
};

// Every address that is not of the site falls back to the site's root, including the ones carrying
// line breaks.
const Address_Case Addresses[] = {
    {"a page of the site", "http://kivo.test/cgi-bin/kivo.cgi?page=Home", "http://kivo.test/cgi-bin/kivo.cgi?page=Home"},
    {"a path of the site", "/cgi-bin/kivo.cgi?page=Home", "/cgi-bin/kivo.cgi?page=Home", false},
    {"another host", "http://evil.test/cgi-bin/kivo.cgi", "http://kivo.test"},
    {"another host without a scheme", "//evil.test/x", "http://kivo.test"},
    {"a script", "javascript:alert(1)", "http://kivo.test"},
    {"a header after a line end", "http://kivo.test/x\r\nSet-Cookie: KIVO_USERNAME=Bob", "http://kivo.test"},
    {"a header after a line feed", "/x\nSet-Cookie: KIVO_USERNAME=Bob", "http://kivo.test"},
    {"empty", "", "http://kivo.test"},
};

// Besides the Location value, the whole header block must equal the fixed lines plus one Location
// line. A line break that slipped through would add a header and fail this comparison.
void Expect_Location(const Cgi_Response& response, const std::string& location, const std::string& what) {
    EXPECT_EQ(response.Header("Location"), location) << what;
    EXPECT_FALSE(Contains(response.Headers, "Set-Cookie")) << what;
    // The header block is the redirect alone, after the lines every answer carries.
    EXPECT_EQ(response.Headers, Safety_Lines + "Location: " + location + "\n") << what;
}

}  // namespace

// Each program gets fields the test expects to be refused or sent back, so its redirect shows
// which referrer it took.
TEST(Return_Address, GoingBackTakesOnlyAReferrerOfTheSite) {
    Action_Site site;
    const std::string alice = Member_Login("Alice", "", "pw1"), acme = Advertiser_Login("Acme", "", "pw7");
    struct Program {
        const char* name;
        Fields fields;
        std::string cookies;
    } programs[] = {
        {"kivopayout.cgi", {{"payout", "abc"}}, alice},
        {"kivoupgrade.cgi", {{"type", "Ghost"}}, alice},
        {"kivoconvert.cgi", {{"points", "1"}}, alice},
        {"kivobuy.cgi", {{"product", "Ghost"}, {"quantity", "1"}}, acme},
        {"kivovacation.cgi", {{"op", "0"}, {"time", "999"}}, alice},
    };
    for (const auto& program : programs)
        for (const auto& c : Addresses) {
            if (!c.sent_as_referrer) continue;
            // The browser's own word says the site's page sent it; the referrer is what it says.
            auto response = site.Post(program.name, program.fields, program.cookies,
                                      {{"HTTP_SEC_FETCH_SITE", "same-origin"}, {"HTTP_REFERER", c.address.empty() ? "" : c.address}});
            Expect_Location(response, c.location, std::string(program.name) + ", " + c.what);
        }
}

TEST(Return_Address, TheAddressOfTheFormStaysOnTheSite) {
    Action_Site site;
    struct Program {
        const char* name;
        Fields fields;
        std::string cookies;
    } programs[] = {
        {"kivobuy.cgi", {{"product", "Banner pack"}, {"quantity", "1"}}, Advertiser_Login("Acme", "", "pw7")},
        {"kivovacation.cgi", {{"op", "1"}}, Member_Login("Alice", "", "pw1")},
        {"kivocontact.cgi", {{"subject", "Hi"}}, ""},
    };
    for (const auto& program : programs)
        for (const auto& c : Addresses) {
            // Copied for each address so that the url field is appended once per request and
            // program.fields is left unchanged.
            Fields fields = program.fields;
            fields.push_back({"url", c.address});
            // The contact form is posted without cookies, so no login is involved.
            Expect_Location(site.Post(program.name, fields, program.cookies), c.location,
                            std::string(program.name) + ", " + c.what);
        }
}

// Cookies travel on a cross-site request too: the action must see where it came from.
TEST(Return_Address, ARequestFromAnotherSiteChangesNothing) {
    Action_Site site;
    // Bob is put on vacation so that the later own-site op=1 request can be seen ending it, moving
    // him to Status 1.
    site.Database.Execute("UPDATE KIVO_Members SET Status=3,Vacation_End=NOW() WHERE Username='Bob'");
    const std::string alice = Member_Login("Alice", "", "pw1");
    struct Program {
        const char* name;
        Fields fields;
        std::string cookies;
    } programs[] = {
        {"kivopayout.cgi", {{"payout", "10"}, {"type", "Check"}}, alice},
        {"kivoupgrade.cgi", {{"type", "Free"}}, alice},
        {"kivoconvert.cgi", {{"points", "100"}}, alice},
        {"kivovacation.cgi", {{"op", "0"}, {"time", "5"}}, alice},
        {"kivovacation.cgi", {{"op", "1"}}, Member_Login("Bob", "", "pw2")},
        {"kivobuy.cgi", {{"product", "Banner pack"}, {"quantity", "1"}}, Advertiser_Login("Acme", "", "pw7")},
        {"kivocontact.cgi", {{"subject", "Spam"}}, ""},
    };
    struct Origin_Case {
        const char* what;
        std::map<std::string, std::string> env;
    } origins[] = {
        {"another origin", {{"HTTP_ORIGIN", "http://evil.test"}}},
        {"another origin, the site's referrer", {{"HTTP_ORIGIN", "http://evil.test"},
                                                  {"HTTP_REFERER", "http://kivo.test/cgi-bin/kivo.cgi?page=Home"}}},
        {"no origin, another referrer", {{"HTTP_REFERER", "http://evil.test/form.html"}}},
    };
    // Every member's type, cash, points and status, together with the row counts of the four
    // tables the programs write to.
    const std::string state =
        "SELECT CONCAT_WS('|',(SELECT GROUP_CONCAT(CONCAT_WS(',',User_Type,Cash,Points,Status)) FROM KIVO_Members),"
        "(SELECT COUNT(*) FROM KIVO_Requested_Payouts),(SELECT COUNT(*) FROM KIVO_Shopping_Box),"
        "(SELECT COUNT(*) FROM KIVO_Cash_Inflow),(SELECT COUNT(*) FROM KIVO_Contact))";
    // Taken once: since no cross-site request may change anything, the same snapshot must hold
    // after each one.
    const std::string before = site.Value(state);
    for (const auto& program : programs)
        for (const auto& origin : origins) {
            site.Post(program.name, program.fields, program.cookies, origin.env);
            EXPECT_EQ(site.Value(state), before) << program.name << ", " << origin.what;
        }
    // The same requests from the site's own page do change things.
    for (const auto& program : programs)
        site.Post(program.name, program.fields, program.cookies, {{"HTTP_ORIGIN", "http://kivo.test"}});
    // Each program's own-origin request leaves its mark: one payout, one purchase, one contact
    // message, and Bob back at Status 1.
    EXPECT_EQ(site.Value("SELECT CONCAT_WS('|',(SELECT COUNT(*) FROM KIVO_Requested_Payouts),(SELECT COUNT(*) FROM "
                         "KIVO_Shopping_Box),(SELECT COUNT(*) FROM KIVO_Contact),(SELECT Status FROM KIVO_Members WHERE "
                         "Username='Bob'))"),
              "1|1|1|1");
}
