// The frame every account action shares: which account the login cookies name, and that the
// action changes that account alone, or nothing.
#include <gtest/gtest.h>

#include <set>

#include "actions_site.h"

using namespace kivo_test;

namespace {

// Each account's state that an action may change, by name; purchases count for advertisers.
std::map<std::string, std::string> Account_States(const Action_Site& site) {
    std::map<std::string, std::string> states;
    for (const auto& row : site.Database.Query(
             "SELECT Username,CONCAT_WS('|',User_Type,Cash,Points,Status,IFNULL(Vacation_End,'-')) FROM KIVO_Members"))
        states[row[0]] = row[1];
    for (const auto& row : site.Database.Query(
             "SELECT Business_Name,(SELECT COUNT(*) FROM KIVO_Shopping_Box WHERE Advertiser=Business_Name) FROM "
             "KIVO_Advertisers"))
        states[row[0]] = row[1];
    states["payout rows"] = site.Value("SELECT GROUP_CONCAT(User) FROM KIVO_Requested_Payouts");
    return states;
}

// The accounts whose state differs, named as stored; the payout rows by the name they record.
std::string Changed(const std::map<std::string, std::string>& before, const std::map<std::string, std::string>& after) {
    std::string names;
    for (const auto& [name, state] : after)
        if (name != "payout rows" && before.at(name) != state) names += (names.empty() ? "" : ",") + name;
    if (after.at("payout rows") != before.at("payout rows")) names += " rows:" + after.at("payout rows");
    return names;
}

struct Program_Case {
    const char* program;
    bool advertiser;
    Fields fields;
    bool returns_to_url;  // after a change
};

struct Cookie_Case {
    const char* what;
    std::string name, email, password;
    std::string member_changed, advertiser_changed;  // the account that acts, or empty
};

}  // namespace

TEST(Action_Frame, TheCookiesNameOneAccountAndOnlyItChanges) {
    const std::string url = "http://kivo.test/cgi-bin/kivo.cgi?page=Affiliate_Account_Info";
    const Program_Case programs[] = {
        {"kivopayout.cgi", false, {{"payout", "10"}, {"type", "PayPal"}}, false},
        {"kivoupgrade.cgi", false, {{"type", "Free"}}, false},
        {"kivoconvert.cgi", false, {{"points", "10"}}, false},
        {"kivovacation.cgi", false, {{"op", "0"}, {"time", "5"}, {"url", url}}, true},
        {"kivobuy.cgi", true, {{"product", "Banner pack"}, {"quantity", "1"}, {"url", url}}, true},
    };
    // Member cookies (Alice pw1, Bob pw2) for the member programs; the advertiser cases put
    // Acme (pw7) and Beta (pw8) in their place.
    const Cookie_Case cookies[] = {
        {"name and password", "Alice", "", "pw1", "Alice", "Acme"},
        {"e-mail and password", "", "alice@example.com", "pw1", "Alice", "Acme"},
        {"name, e-mail and password", "Alice", "alice@example.com", "pw1", "Alice", "Acme"},
        {"wrong password", "Alice", "alice@example.com", "pw2x", "", ""},
        {"no password", "Alice", "", "", "", ""},
        {"empty cookies", "", "", "", "", ""},
        {"one's name, the other's e-mail, the first's password", "Alice", "bob@example.com", "pw1", "Alice", "Acme"},
        {"one's name, the other's e-mail, the other's password", "Alice", "bob@example.com", "pw2", "Bob", "Beta"},
        {"a quote and a blank in name and password", "O'Hara Jr", "", "p\"w'3", "O'Hara Jr", ""},
        {"a name that is a statement", "Alice' OR '1'='1", "", "pw1", "", ""},
    };
    for (const auto& program : programs) {
        // One site per program, its accounts put back before each case.
        Action_Site site;
        site.Database.Execute("CREATE TABLE Saved_Members AS SELECT * FROM KIVO_Members");
        for (const auto& c : cookies) {
            site.Database.Execute("DELETE FROM KIVO_Members; INSERT INTO KIVO_Members SELECT * FROM Saved_Members;"
                                  "DELETE FROM KIVO_Requested_Payouts; DELETE FROM KIVO_Shopping_Box;"
                                  "DELETE FROM KIVO_Cash_Inflow");
            std::string name = c.name, email = c.email, password = c.password;
            if (program.advertiser) {
                // The same case on the advertisers' side.
                auto swap = [](std::string& value, const char* from, const char* to) {
                    if (value == from) value = to;
                };
                swap(name, "Alice", "Acme");
                swap(email, "alice@example.com", "acme@example.com");
                swap(email, "bob@example.com", "beta@example.com");
                swap(password, "pw1", "pw7");
                swap(password, "pw2", "pw8");
            }
            std::string header = program.advertiser ? Advertiser_Login(name, email, password)
                                                    : Member_Login(name, email, password);
            auto before = Account_States(site);
            auto response = site.Post(program.program, program.fields, header);
            std::string acting = program.advertiser ? c.advertiser_changed : c.member_changed;
            std::string expected = acting;
            if (!acting.empty() && std::string(program.program) == "kivopayout.cgi") expected += " rows:" + acting;
            std::string where = std::string(program.program) + ", " + c.what;
            EXPECT_EQ(Changed(before, Account_States(site)), expected) << where;
            bool to_url = program.returns_to_url && (!acting.empty() || std::string(program.program) == "kivovacation.cgi");
            EXPECT_EQ(Location_Of(response), to_url ? url : Member_Page) << where;
        }
    }
}

// With its database out of reach every account action, the inbox viewer and the sign-up say so,
// whatever the request: none answers an empty page.
TEST(Action_Frame, ADatabaseOutOfReachIsToldByEveryAction) {
    Site_Folder unreachable("kivo_no_such_database");
    const char* const programs[] = {"kivopayout.cgi",   "kivobuy.cgi",     "kivoupgrade.cgi", "kivoconvert.cgi",
                                    "kivovacation.cgi", "kivocontact.cgi", "kivomsgbox.cgi",  "kivosignup.cgi"};
    const Cgi_Request requests[] = {{}, {.Query = "ut=0&tt=1&msg=1"},
                                    {.Method = "POST", .Body = "op=0&ut=0&E_Mail=max%40example.com&Subject=Hi"}};
    for (const char* program : programs)
        for (const auto& request : requests) {
            SCOPED_TRACE(std::string(program) + " " + request.Method + " " + request.Query + request.Body);
            auto response = Run_Cgi(program, request, unreachable.Path);
            EXPECT_EQ(response.Header("Content-Type"), "text/html");
            EXPECT_EQ(response.Header("Location"), "");
            EXPECT_TRUE(Contains(response.Body, "<h3>Can't connect to database</h3>")) << response.Raw.substr(0, 2000);
        }
}

// Accounts that cannot be read (their table gone midway) are no refusal of the account, and the
// database still answers: the action is refused, changes nothing and counts no failed password.
TEST(Action_Frame, AccountsThatCannotBeReadRefuseTheAction) {
    const Program_Case programs[] = {
        {"kivopayout.cgi", false, {{"payout", "10"}, {"type", "PayPal"}}, false},
        {"kivoupgrade.cgi", false, {{"type", "Free"}}, false},
        {"kivoconvert.cgi", false, {{"points", "10"}}, false},
        {"kivovacation.cgi", false, {{"op", "0"}, {"time", "5"}}, true},
        {"kivobuy.cgi", true, {{"product", "Banner pack"}, {"quantity", "1"}}, true},
    };
    for (const auto& program : programs) {
        SCOPED_TRACE(program.program);
        Action_Site site;
        std::string table = program.advertiser ? "KIVO_Advertisers" : "KIVO_Members";
        site.Database.Execute("RENAME TABLE " + table + " TO Unreadable");
        auto response = site.Post(program.program, program.fields,
                                  program.advertiser ? Advertiser_Login("Acme", "", "pw7") : Member_Login("Alice", "", "pw1"));
        EXPECT_EQ(Location_Of(response), "");
        EXPECT_TRUE(Contains(response.Body, "Nothing was changed: please try again in a moment."))
            << response.Raw.substr(0, 2000);
        EXPECT_FALSE(Contains(response.Body, "Can't connect"));
        EXPECT_EQ(site.Value("SELECT COUNT(*) FROM KIVO_Login_Failures WHERE Failures>0"), "0");
        EXPECT_EQ(site.Value("SELECT COUNT(*) FROM KIVO_Requested_Payouts"), "0");
        EXPECT_EQ(site.Value("SELECT COUNT(*) FROM KIVO_Shopping_Box"), "0");
    }
}
