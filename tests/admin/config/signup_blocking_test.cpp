// The blocking lists as the public site obeys them: entries added and removed on the sign-up
// options page, then pages served by the real front controller.
#include <gtest/gtest.h>

#include "signup_page.h"

using namespace kivo_test;

namespace {

// A page that applies every blocking rule (countries by the address), and refusal pages that
// name themselves, registered in the page's database.
void Register_Guarded_Page(const Signup_Page& page) {
    // Writes a page file in the site folder and returns the location to store for it.
    auto write = [&](const std::string& name, const std::string& content) {
        return Write_Page_File(page.Site.Folder, name + ".html", content);
    };
    // The content of each refusal page names that page, so the served body tells which rule
    // refused the visit.
    for (const char* special : {"Blocked_IP", "Blocked_Domain", "Blocked_Country", "Blocked_Browser"})
        page.Execute("UPDATE KIVO_Pages_Locations SET Location='" + write(special, std::string("special:") + special) +
                     "' WHERE Name='" + special + "'");
    // Guarded turns on all four blocking rules, with no login, turing number or referrer rule.
    // REPLACE overwrites any existing Guarded row, and the doubled quote stores the country name
    // O'Land.
    page.Execute("REPLACE INTO KIVO_Pages_Locations (Name, Location, Required, Login_Requirement, "
                 "Turing_Number_Requirement, Referrer_Page_Requirement, IP_Blocking, Domain_Blocking, "
                 "Country_Blocking, Browser_Blocking) VALUES ('Guarded','" +
                 write("guarded", "<!--^KIVO_HTML^-->the page") + "',0,0,0,NULL,1,1,1,1);"
                 "INSERT INTO KIVO_Countries_Info VALUES (169082880,169148415,'O''Land','ol','olx')");  // 10.20.0.0/16
}

std::string Visit(const Signup_Page& page, const std::map<std::string, std::string>& env) {
    // A visitor whose address, host and browser match no list entry; a case's own entries replace
    // these.
    std::map<std::string, std::string> visitor = {{"REMOTE_ADDR", "192.0.2.1"}, {"REMOTE_HOST", "friend.example"},
                                                  {"HTTP_USER_AGENT", "GoodBrowser"}};
    for (const auto& [name, value] : env) visitor[name] = value;
    // Returns only the body, which the test compares whole with the content of the page it expects
    // to be served.
    return Run_Cgi("kivo.cgi", Cgi_Request{.Query = "page=Guarded", .Env = visitor}, page.Site.Folder).Body;
}

}  // namespace

TEST(BlockingLists, TheFrontControllerRefusesWhatTheListsHoldAndNothingElse) {
    Signup_Page page;
    Register_Guarded_Page(page);
    // Lengths the add must refuse: 256 bytes for a pattern and 65 for a country.
    const std::string long_entry(256, 'a'), long_country(65, 'c');
    struct Case {
        const char* op;
        const char* list;  // BLOCKED_<list>_TO_ADD or _TO_REMOVE
        std::string value;
        std::string message;  // empty: accepted
        std::map<std::string, std::string> visitor;
        const char* served;
    } cases[] = {
        {"ADD_BLOCKED_IP", "IP", "^10\\.9\\.", "", {{"REMOTE_ADDR", "10.9.1.1"}}, "special:Blocked_IP"},
        {"ADD_BLOCKED_IP", "IP", "^10\\.9\\.", "Can't add the I.P. ^10\\.9\\.", {{"REMOTE_ADDR", "110.9.1.1"}},
         "the page"},
        // Patterns that would shut out every visitor, or that the database cannot compile.
        {"ADD_BLOCKED_IP", "IP", "", "Can't add the I.P. ", {}, "the page"},
        {"ADD_BLOCKED_IP", "IP", ".*", "Can't add the I.P. .*", {}, "the page"},
        {"ADD_BLOCKED_IP", "IP", "^", "Can't add the I.P. ^", {}, "the page"},
        {"ADD_BLOCKED_IP", "IP", "x*", "Can't add the I.P. x*", {}, "the page"},
        {"ADD_BLOCKED_IP", "IP", "(", "Can't add the I.P. (", {}, "the page"},
        {"ADD_BLOCKED_IP", "IP", long_entry, "Can't add the I.P. " + long_entry, {}, "the page"},
        {"ADD_BLOCKED_DOMAIN", "DOMAIN", "evil\\.example$", "", {{"REMOTE_HOST", "www.evil.example"}},
         "special:Blocked_Domain"},
        {"ADD_BLOCKED_DOMAIN", "DOMAIN", "[a-", "Can't add the domain [a-", {}, "the page"},
        {"ADD_BLOCKED_BROWSER", "BROWSER", "Bad'Bot", "", {{"HTTP_USER_AGENT", "Mozilla Bad'Bot/2"}},
         "special:Blocked_Browser"},
        {"ADD_BLOCKED_BROWSER", "BROWSER", "a|", "Can't add the browser a|", {}, "the page"},
        {"ADD_BLOCKED_COUNTRY", "COUNTRY", "O'Land", "", {{"REMOTE_ADDR", "10.20.3.4"}}, "special:Blocked_Country"},
        {"ADD_BLOCKED_COUNTRY", "COUNTRY", "", "Can't add the country ", {{"REMOTE_ADDR", "192.0.2.9"}}, "the page"},
        {"ADD_BLOCKED_COUNTRY", "COUNTRY", long_country, "Can't add the country " + long_country, {}, "the page"},
        // Removed entries let their visitors in again.
        {"REMOVE_BLOCKED_IP", "IP", "^10\\.9\\.", "", {{"REMOTE_ADDR", "10.9.1.1"}}, "the page"},
        {"REMOVE_BLOCKED_COUNTRY", "COUNTRY", "O'Land", "", {{"REMOTE_ADDR", "10.20.3.4"}}, "the page"},
        {"REMOVE_BLOCKED_BROWSER", "BROWSER", "nothing", "", {{"HTTP_USER_AGENT", "Bad'Bot"}},
         "special:Blocked_Browser"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.op) + " [" + c.value + "]");
        bool adding = std::string(c.op).starts_with("ADD_");
        // The field name is built from the list, e.g. BLOCKED_IP_TO_ADD for ADD_BLOCKED_IP and
        // BLOCKED_COUNTRY_TO_REMOVE for REMOVE_BLOCKED_COUNTRY.
        auto response = page.Post(c.op, {{std::string("BLOCKED_") + c.list + (adding ? "_TO_ADD" : "_TO_REMOVE"), c.value}});
        Shown_Message shown = Message_Of(response.Body);
        EXPECT_EQ(shown.Text, c.message);
        // A message, when one is shown, must sit in the anti_cheat section.
        EXPECT_EQ(shown.Section, c.message.empty() ? "" : "anti_cheat");
        EXPECT_EQ(Visit(page, c.visitor), c.served);
    }
    // Entries are stored exactly as typed, backslashes and quotes included.
    EXPECT_EQ(page.Value("SELECT GROUP_CONCAT(Domain) FROM KIVO_Blocked_Domains"), "evil\\.example$");
    EXPECT_EQ(page.Value("SELECT GROUP_CONCAT(Browser) FROM KIVO_Blocked_Browsers"), "Bad'Bot");
    // The only IP entry was removed again by the cases above.
    EXPECT_EQ(page.Value("SELECT COUNT(*) FROM KIVO_Blocked_IPs"), "0");
}

TEST(BlockingLists, ListsShowTheirEntriesInOrderEscaped) {
    Signup_Page page;
    // Added in an order that differs from the order the list must show.
    for (const char* entry : {"zeta", "<script>alert(1)</script>", "alpha & co"})
        page.Post("ADD_BLOCKED_BROWSER", {{"BLOCKED_BROWSER_TO_ADD", entry}});
    // The unbalanced parenthesis is refused, and the message shows the entry escaped.
    auto response = page.Post("ADD_BLOCKED_BROWSER", {{"BLOCKED_BROWSER_TO_ADD", "<b>("}});
    EXPECT_EQ(Message_Of(response.Body).Text, "Can't add the browser &lt;b&gt;(");
    std::string list = Section(response.Body, "anti_cheat");
    // Searches only from the browser list's anchor on, so matches in other lists or in the message
    // do not count.
    list = list.substr(list.find("<a name=\"blocked_browsers\"></a>"));
    std::size_t script = list.find("&lt;script&gt;alert(1)&lt;/script&gt;"), alpha = list.find("alpha &amp; co"),
                zeta = list.find("zeta");
    ASSERT_NE(script, std::string::npos);
    // The list shows entries in ascending byte order, where < sorts before letters.
    EXPECT_LT(script, alpha);
    EXPECT_LT(alpha, zeta);
    // No entry reaches the page as live markup.
    EXPECT_FALSE(Contains(response.Body, "<script>"));
    EXPECT_TRUE(Contains(list, "<form action=\"kivo07.cgi#blocked_browsers\" method=post>"));
    // The IP list has no entries, so it shows its empty-list text.
    EXPECT_TRUE(Contains(Section(response.Body, "anti_cheat"), "There is no I.P. added yet."));
}
