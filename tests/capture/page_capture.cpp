// A capture of the site's pages with awkward names, run by hand to show that a change of how the
// pages are written leaves every page the same bytes. It fills a test database with rows whose
// names hold ' " < & % _ \ and a byte above 127, then walks the admin console from its menu (every
// link, and every form that only shows something, once as it stands and once with its text boxes
// filled with the awkward name), and saves every response through the harness's capture
// (KIVO_CAPTURE_DIR). The public and member pages are captured from their own tests, run with the
// same capture folder (below). Take one capture before a change and one after,
// then compare them with compare.py, which masks what changes per request:
//
//   tests/db-server.sh start build/test-db build/cgi-bin/kivo.sql
//   KIVO_BUILD_DIR=$PWD/build KIVO_CAPTURE_DIR=/tmp/before build/tests/page_capture
//   ... change, rebuild ...
//   KIVO_BUILD_DIR=$PWD/build KIVO_CAPTURE_DIR=/tmp/after build/tests/page_capture
//   tests/capture/compare.py /tmp/before /tmp/after
//
// The same capture folder taken while the page tests run (KIVO_CAPTURE_DIR=... ctest ...) holds
// every request of those tests as well.
#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "console.h"
#include "kivo/request.h"

namespace kivo_test {
namespace {

// The awkward name: quotes, markup, an ampersand, SQL's pattern characters, a backslash and a byte
// above 127 (not UTF-8 on its own).
const std::string Awkward = "Aw'k\"<b>&%_\\\xE9";

std::string Sql(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + "'";
}

// Rows with the awkward name in every table whose names a page shows.
void Fill(const Test_Database& db) {
    const std::string w = Sql(Awkward), w2 = Sql(Awkward + "2"), mail = Sql("aw'k%@example.com");
    const std::string when = "'2026-01-15 10:00:00'";
    std::vector<std::string> rows = {
        "INSERT INTO KIVO_Members (Username, E_Mail, Password, Referrer, Signup_Time, Signup_IP, Signup_Domain, "
        "Signup_Country, Signup_Browser, Status, Cash, Points, Notes) VALUES (" + w + "," + mail + ",'pw'," + w2 +
            "," + when + ",'10.0.0.1'," + w + "," + w + "," + w + ",0,12.5,7," + w + ")",
        "INSERT INTO KIVO_Members (Username, E_Mail, Password, Signup_Time, Status) VALUES (" + w2 + "," +
            Sql("b@example.com") + ",'pw'," + when + ",1)",
        "INSERT INTO KIVO_Uplines (Username) VALUES (" + w + ")",
        "INSERT INTO KIVO_Uplines (Username) VALUES (" + w2 + ")",
        "INSERT INTO KIVO_Advertisers (Business_Name, E_Mail, Password, Referrer, Signup_Time, Signup_IP, Status, "
        "Cash, Notes) VALUES (" + w + "," + mail + ",'pw'," + w + "," + when + ",'10.0.0.2',0,3.25," + w + ")",
        "INSERT INTO KIVO_Deleted_Users (Username, E_Mail, Signup_Time, Unsubscribe_Time) VALUES (" + w + "," + mail +
            "," + when + "," + when + ")",
        "INSERT INTO KIVO_PTC_Campaigns (Name, Advertiser, URL, Banner_Alt_Text, HTML_Ad) VALUES (" + w + "," + w +
            "," + Sql("http://ads.example/a?b='c'&d=\"e\"") + "," + w + "," + Sql("<b>" + Awkward + "</b>") + ")",
        "INSERT INTO KIVO_PTR_Campaigns (Name, Advertiser, URL, Mail_Subject, Mail_Body) VALUES (" + w + "," + w +
            ",'http://ads.example/r'," + w + "," + w + ")",
        "INSERT INTO KIVO_PTS_Campaigns (Name, Advertiser, URL) VALUES (" + w + "," + w + ",'http://ads.example/s')",
        "INSERT INTO KIVO_Rotating_Content (Name) VALUES (" + w + ")",
        "INSERT INTO KIVO_PTC_Stats (Time, PTC, User, IP, Domain) VALUES (" + when + "," + w + "," + w +
            ",'10.0.0.1'," + w + ")",
        "INSERT INTO KIVO_PTR_Stats (Time, PTR, User, IP, Domain) VALUES (" + when + "," + w + "," + w +
            ",'10.0.0.1'," + w + ")",
        "INSERT INTO KIVO_PTS_Stats (Time, PTS, User, IP, Domain) VALUES (" + when + "," + w + "," + w +
            ",'10.0.0.1'," + w + ")",
        "INSERT INTO KIVO_RC_Stats (Time, RC, Target_User, PTC_Name, Ad_Type) VALUES (" + when + "," + w + "," + w +
            "," + w + ",0)",
        "INSERT INTO KIVO_Creditings (Credit_Time, Credit_Type, Amount, Amount_Type, Credited_User, Source, Level) "
        "VALUES (" + when + ",0,1.5,0," + w + ",3,0)",
        "INSERT INTO KIVO_Groups_of_Users (Name, Criteria) VALUES (" + w + ",'')",
        "INSERT INTO KIVO_Membership_Types (Name) VALUES (" + w + ")",
        "INSERT INTO KIVO_Advertising_Types (Name) VALUES (" + w + ")",
        "INSERT INTO KIVO_Blocked_IPs (IP) VALUES ('10.9.9.9')",
        "INSERT INTO KIVO_Blocked_Domains (Domain) VALUES (" + w + ")",
        "INSERT INTO KIVO_Blocked_Browsers (Browser) VALUES (" + w + ")",
        "INSERT INTO KIVO_Contact (Time, Sender, E_Mail, Subject, Message) VALUES (" + when + "," + w + "," + mail +
            "," + w + "," + w + ")",
        "INSERT INTO KIVO_Products_Info (Name, Price, Description) VALUES (" + w + ",9.99," + w + ")",
        "INSERT INTO KIVO_Shopping_Box (Time, Advertiser, Name, Price, Quantity, Info) VALUES (" + when + "," + w +
            "," + w + ",9.99,2," + w + ")",
        "INSERT INTO KIVO_Requested_Payouts (User, Amount, Date, Payout_Type) VALUES (" + w + ",5," + when + "," +
            w + ")",
        "INSERT INTO KIVO_Cash_Inflow (Value, Description, Date) VALUES (4.5," + w + "," + when + ")",
        "INSERT INTO KIVO_Cash_Outflow (Value, Description, Date) VALUES (1.5," + w + "," + when + ")",
        "INSERT INTO KIVO_Payout_Mass_Files (Name, Currency, Date) VALUES (" + w + ",'USD'," + when + ")",
        "INSERT INTO KIVO_Mail_Messages (Name, Subject, Sender, Reply_To, Recipient_Type, Recipient, Body) VALUES (" +
            w + "," + w + "," + mail + "," + mail + ",0," + w + "," + w + ")",
        "INSERT INTO KIVO_Mail_Inbox (Name, Time, Recipient_Type, Recipient, Subject, Sender, Body) VALUES (" + w +
            "," + when + ",0," + w + "," + w + "," + mail + "," + w + ")",
        "INSERT INTO KIVO_Users_Login_Sessions (User, Login_Time, IP, Browser) VALUES (" + w + "," + when +
            ",'10.0.0.1'," + w + ")",
    };
    // A row that cannot be filled would leave its pages walked without it: the capture fails.
    for (const auto& row : rows) {
        try {
            db.Execute(row);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "not filled: " << e.what() << "\n  " << row.substr(0, 120);
        }
    }
}

std::string Unescape(std::string text) {
    static const std::vector<std::pair<std::string, std::string>> entities = {
        {"&quot;", "\""}, {"&#39;", "'"}, {"&#x27;", "'"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}};
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        bool done = false;
        for (const auto& [entity, c] : entities)
            if (text.compare(i, entity.size(), entity) == 0) {
                out += c;
                i += entity.size();
                done = true;
                break;
            }
        if (!done) out += text[i++];
    }
    return out;
}

// A value of an attribute in a tag: quoted either way or bare.
std::string Attribute(const std::string& tag, const std::string& name) {
    std::regex pattern("\\s" + name + "\\s*=\\s*(\"([^\"]*)\"|'([^']*)'|([^\\s>]*))", std::regex::icase);
    std::smatch match;
    if (!std::regex_search(tag, match, pattern)) return {};
    return Unescape(match[2].matched ? match[2].str() : match[3].matched ? match[3].str() : match[4].str());
}

// A request the walk makes: a program and its query or its form.
struct Step {
    std::string Program;
    bool Post = false;
    Form Fields;
    std::string Query;
};

std::string Key(const Step& step) {
    std::string key = step.Program + (step.Post ? " POST " : " GET ");
    std::multiset<std::string> parts;
    if (step.Post)
        for (const auto& [name, value] : step.Fields)
            if (name != "CP" && name != "VC") parts.insert(name + "=" + value);
    if (!step.Post) {
        std::size_t start = 0;
        while (start <= step.Query.size()) {
            std::size_t end = step.Query.find('&', start);
            if (end == std::string::npos) end = step.Query.size();
            std::string part = step.Query.substr(start, end - start);
            if (part.rfind("CP=", 0) != 0 && part.rfind("VC=", 0) != 0) parts.insert(part);
            start = end + 1;
        }
    }
    for (const auto& part : parts) key += part + "&";
    return key;
}

// Words that mark a form or a link that changes something (or ends the session): left alone.
bool Changes_Something(const std::string& text) {
    static const std::regex words(
        "STORE|DELETE|DEL_|REMOVE|RESET|CONFIRM|CREDIT|MOVE|BACKUP|RESTORE|MYSQL_TASK|QUERY|ACTIVATE|CREATE|SEND|"
        "LOGOUT|LOG_OUT|UNINST|REPAIR|CUT_UP|SWEEP|INCLUDE|PROCESS|SAVE|UPDATE|ADD_|kivomailer|kivouninst|kivosetup|"
        "kivo16|kivo17|SUSPENDED_USERS|DOWNLOAD|MASS_FILE",
        std::regex::icase);
    return std::regex_search(text, words);
}

// The links and the forms of a page that lead to the site's programs.
std::vector<Step> Next_Steps(const std::string& page) {
    std::vector<Step> steps;
    static const std::regex link("<(a|frame|iframe)\\s[^>]*>", std::regex::icase);
    for (auto it = std::sregex_iterator(page.begin(), page.end(), link); it != std::sregex_iterator(); ++it) {
        std::string href = Attribute(it->str(), (*it)[1].length() == 1 ? "href" : "src");
        std::smatch match;
        if (!std::regex_match(href, match, std::regex("(?:https?://127\\.0\\.0\\.1(?::\\d+)?/cgi-bin/)?(kivo[\\w-]*\\.cgi)(?:\\?([^#]*))?(?:#.*)?")))
            continue;
        // A link changes nothing but the programs that end the session, run the mailer, set up or
        // take down the site, or answer with a file.
        static const std::regex ends("kivo18|kivomailer|kivouninst|kivosetup|kivo16|kivo17|DOWNLOAD");
        if (std::regex_search(href, ends)) continue;
        steps.push_back({match[1].str(), false, {}, match[2].str()});
    }
    static const std::regex form("<form\\b[^>]*>([\\s\\S]*?)</form>", std::regex::icase);
    static const std::regex control("<(input|select|textarea)\\b[^>]*>([\\s\\S]*?</select>|[\\s\\S]*?</textarea>)?",
                                    std::regex::icase);
    for (auto it = std::sregex_iterator(page.begin(), page.end(), form); it != std::sregex_iterator(); ++it) {
        std::string whole = it->str();
        std::string open = whole.substr(0, whole.find('>') + 1);
        std::string action = Attribute(open, "action");
        std::smatch match;
        if (!std::regex_match(action, match, std::regex("(?:https?://127\\.0\\.0\\.1(?::\\d+)?/cgi-bin/)?(kivo[\\w-]*\\.cgi)(?:#.*)?")))
            continue;
        Form fields, filled;
        std::string hidden;  // what the form is for: its hidden fields
        std::vector<std::pair<std::string, std::string>> buttons;
        std::string body = (*it)[1].str();
        for (auto c = std::sregex_iterator(body.begin(), body.end(), control); c != std::sregex_iterator(); ++c) {
            std::string tag = c->str(), kind = (*c)[1].str();
            std::string name = Attribute(tag.substr(0, tag.find('>') + 1), "name");
            if (name.empty()) continue;
            for (auto& ch : kind) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            std::string type = Attribute(tag.substr(0, tag.find('>') + 1), "type");
            for (auto& ch : type) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            if (kind == "input" && (type == "submit" || type == "button")) {
                buttons.emplace_back(name, Attribute(tag, "value"));
                continue;
            }
            if (kind == "input" && (type == "checkbox" || type == "radio")) {
                bool checked = std::regex_search(tag, std::regex("\\schecked", std::regex::icase));
                if (checked) fields.emplace_back(name, Attribute(tag, "value"));
                // The filled form ticks every box, so that a search takes every criterion.
                if (checked || type == "checkbox") filled.emplace_back(name, Attribute(tag, "value"));
                continue;
            }
            if (kind == "input" && type == "hidden") hidden += " " + name + "=" + Attribute(tag, "value");
            std::string value;
            if (kind == "input") value = Attribute(tag, "value");
            if (kind == "textarea") {
                std::size_t start = tag.find('>') + 1;
                value = Unescape(tag.substr(start, tag.rfind("</") - start));
            }
            if (kind == "select") {
                static const std::regex option("<option\\b[^>]*>", std::regex::icase);
                std::string first, chosen;
                bool has_chosen = false;
                for (auto o = std::sregex_iterator(tag.begin(), tag.end(), option); o != std::sregex_iterator(); ++o) {
                    std::string value_of = Attribute(o->str(), "value");
                    if (o == std::sregex_iterator(tag.begin(), tag.end(), option)) first = value_of;
                    if (!has_chosen && std::regex_search(o->str(), std::regex("\\sselected", std::regex::icase))) {
                        chosen = value_of;
                        has_chosen = true;
                    }
                }
                value = has_chosen ? chosen : first;
            }
            fields.emplace_back(name, value);
            bool text_box = kind == "textarea" || (kind == "input" && (type.empty() || type == "text"));
            filled.emplace_back(name, text_box ? Awkward : value);
        }
        // The console's own login forms would count wrong passwords on the administrator.
        if (Changes_Something(match[1].str() + hidden) || body.find("name=\"KIVO_PASSWORD\"") != std::string::npos ||
            body.find("name=\"MYSQL_PASSWORD\"") != std::string::npos)
            continue;
        if (buttons.empty()) buttons.emplace_back("", "");
        for (const auto& [name, value] : buttons) {
            if (Changes_Something(name + "=" + value)) continue;
            for (const Form* form : {&fields, &filled}) {
                Step step{match[1].str(), true, *form, {}};
                if (!name.empty()) step.Fields.emplace_back(name, value);
                steps.push_back(step);
            }
        }
    }
    return steps;
}

// Walks from the first page: each step once, breadth first, at most `limit` steps.
void Walk(const Console& site, const Admin_Pair& pair, Step first, std::size_t limit) {
    std::deque<Step> queue{std::move(first)};
    std::set<std::string> seen{Key(queue.front())};
    std::size_t made = 0;
    while (!queue.empty() && made < limit) {
        Step step = queue.front();
        queue.pop_front();
        ++made;
        std::string query = step.Query;
        if (!pair.CP.empty()) {
            query = std::regex_replace(query, std::regex("(^|&)CP=[^&]*"), "$1CP=" + pair.CP);
            query = std::regex_replace(query, std::regex("(^|&)VC=[^&]*"), "$1VC=" + pair.VC);
            for (auto& [name, value] : step.Fields) {
                if (name == "CP") value = pair.CP;
                if (name == "VC") value = pair.VC;
            }
        }
        Cgi_Response response =
            step.Post ? site.Post(step.Program, step.Fields) : site.Get(step.Program, query);
        for (auto& next : Next_Steps(response.Body))
            if (seen.insert(Key(next)).second) queue.push_back(std::move(next));
    }
    std::printf("walked %zu steps, %zu left\n", made, queue.size());
}

TEST(Page_Capture, Every_Page_With_Awkward_Names) {
    Console site;
    Fill(site.Db);
    Admin_Pair pair = site.Login();
    ASSERT_FALSE(pair.CP.empty());
    // From the menu, as the way back to it posts.
    Walk(site, pair, {"kivo00.cgi", true, With_Pair(pair, {{"STEP", "2"}}), {}}, 3000);
    // The way out, last.
    site.Get("kivo18.cgi", "CP=" + pair.CP + "&VC=" + pair.VC);
}

}  // namespace
}  // namespace kivo_test
