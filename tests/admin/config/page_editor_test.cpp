/*
 * Drives the page editor program through a logged-in console and checks what it does to the page
 * registry table and to the page files on disk. Editor bundles a console session with a page
 * folder beside the programs, posts forms carrying the login pair, and reads registry rows by
 * name. Red_Message pulls the error line from a reply, and Posted_Back turns an edit form into the
 * text a browser would post. Each test builds its own Editor, so site, database and folder start
 * fresh. The tests cover adds, stores, saves and deletes against hostile names and locations,
 * required pages, rule codes, byte-exact round trips, a site's own data folder, a page folder that
 * is a file, flag order and concurrent readers.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "console.h"
#include "kivo/database.h"
#include "kivo/text.h"

using namespace kivo_test;
namespace fs = std::filesystem;

namespace {

// A console whose site has a page folder beside the programs' folder, as a server has.
struct Editor {
    Console Site;
    // Logs in only after Site is built, since members start in declaration order. Every Post and
    // Get below sends this pair.
    Admin_Pair Pair = Site.Login();
    // The page folder that the default locations reach as ../templates. Tests below remove it,
    // replace it with a file or put links out of it inside it.
    std::string Pages = Site.Site.Path + "/templates";
    // Made here so every test starts with an empty page folder; create_directory does nothing if
    // the folder already exists.
    Editor() { fs::create_directory(Pages); }
    void Write_Page(const std::string& file, const std::string& text) const {
        // Binary mode writes the bytes exactly, so CR LF, lone LF and bytes above 127 reach the
        // file untranslated for the byte-for-byte checks.
        std::ofstream(Pages + "/" + file, std::ios::binary) << text;
    }
    std::string Page(const std::string& file) const { return Read_File(Pages + "/" + file); }
    Cgi_Response Post(Form fields) const { return Site.Post("kivo11.cgi", With_Pair(Pair, std::move(fields))); }
    Cgi_Response Get(const std::string& query) const {
        // A GET carries the pair in the query string itself, with CP and VC ahead of the test's
        // own parameters.
        return Site.Get("kivo11.cgi", "CP=" + Pair.CP + "&VC=" + Pair.VC + "&" + query);
    }
    // Columns come back in this order and tests index them: 0 name, 1 location, 2 required, 3
    // login, 4 turing number, 5 referrer, then 6 to 9 the IP, domain, country and browser blocking
    // flags. An empty result means no row has that name.
    Rows Row(const std::string& name) const {
        return Site.Db.Query("SELECT Name,Location,Required,Login_Requirement,Turing_Number_Requirement,"
                             "Referrer_Page_Requirement,IP_Blocking,Domain_Blocking,Country_Blocking,Browser_Blocking "
                             "FROM KIVO_Pages_Locations WHERE Name='" + kivo::Sql_Escape(name) + "'");
    }
    // Inserts straight into the table, past the editor's checks, so tests can register rows the
    // editor would refuse, such as locations outside the page folder. The other rule columns take
    // the table's defaults.
    void Add_Row(const std::string& name, const std::string& location, int required = 0) const {
        Site.Db.Execute("INSERT INTO KIVO_Pages_Locations (Name,Location,Required) VALUES ('" + kivo::Sql_Escape(name) +
                        "','" + kivo::Sql_Escape(location) + "'," + std::to_string(required) + ")");
    }
};

// Returns the text of the first red error paragraph, or an empty string when the reply has none;
// the tests read an empty string as success.
std::string Red_Message(const std::string& page) {
    std::size_t start = page.find("<p class=\"redtext\"> ");
    if (start == std::string::npos) return "";
    // Skips the 20 characters of the opening tag and its trailing space, so for <p
    // class="redtext"> Oops </p> the result is Oops.
    start += 20;
    return page.substr(start, page.find(" </p>", start) - start);
}

// What a browser shows in a text area and posts back: the entities undone, the line end after
// the start tag dropped, every line end sent as CR LF.
std::string Posted_Back(const std::string& page) {
    std::size_t tag = page.find("<textarea name=\"PAGE_SOURCE\"");
    // Moves past the end of the start tag, whatever attributes follow its name.
    std::size_t start = page.find('>', tag) + 1;
    std::string html = page.substr(start, page.find("</textarea>", start) - start);
    // Browsers drop one line end right after the start tag, which is why the editor writes one
    // there. A page that itself starts with a line end keeps it.
    if (!html.empty() && html[0] == '\n') html.erase(0, 1);
    std::string text;
    // Undoes the five entities in one left-to-right pass, so &amp;lt; becomes the text &lt; and is
    // not decoded a second time.
    for (std::size_t i = 0; i < html.size(); ++i) {
        bool matched = false;
        for (const auto& [entity, c] : std::initializer_list<std::pair<std::string, char>>{
                 {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}})
            if (html.compare(i, entity.size(), entity) == 0) {
                text += c;
                // Moves i to the entity's last character; the loop's ++i then steps past it.
                i += entity.size() - 1;
                matched = true;
                break;
            }
        if (!matched) text += html[i];
    }
    std::string crlf;
    // Rewrites line ends as a form post does. A CR LF pair stays one pair, and a lone CR or lone
    // LF each become CR LF, so "a, LF, b" and "a, CR LF, b" both post as "a, CR LF, b".
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Drops the CR of a pair here; the LF that follows it emits the pair.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        if (text[i] == '\n' || text[i] == '\r') {
            crlf += "\r\n";
            continue;
        }
        crlf += text[i];
    }
    return crlf;
}

// LOGIN_REQUIREMENT sits at index 3. RulesTakeOnlyTheirCodes relies on that index when it removes
// this default to post its own login code.
Form Add_Form(const std::string& name, const std::string& location, Form rules = {}) {
    Form fields = {{"ADD_PAGE", "YES"}, {"PAGE_NAME", name}, {"PAGE_LOCATION", location}, {"LOGIN_REQUIREMENT", "0"}};
    // Extra rule fields go after the defaults, so a rule named twice is posted twice.
    fields.insert(fields.end(), rules.begin(), rules.end());
    return fields;
}

// Each case posts one add. It then expects either a row with the exact location, Required 0, and a
// list entry and delete link for the escaped name, or the escaped refusal with the row as before.
TEST(PageEditor, AddAcceptsOnlyFilesInsideThePageFolder) {
    Editor editor;
    fs::create_directory(editor.Pages + "/sub");
    // This folder exists so that the Folder_Line_Feed case fails on the control byte, not on a
    // missing folder.
    fs::create_directory(editor.Pages + "/line\nfolder");
    // These links inside the page folder lead outside it. A location through them must be refused
    // even though its path text starts with ../templates.
    fs::create_directory_symlink("/tmp", editor.Pages + "/out");
    fs::create_symlink("/etc/passwd", editor.Pages + "/passwd.html");
    editor.Write_Page("plain.html", "plain");
    struct Case {
        std::string Name, Location;
        bool Added;
    };
    const Case cases[] = {
        {"Quote's <page>", "../templates/quote.html", true},
        {"In_Sub", "../templates/sub/page.html", true},
        {"Absolute", editor.Pages + "/absolute.html", true},
        {"Not_Yet", "../templates/missing-now.html", true},
        {std::string(32, 'n'), "../templates/long-name.html", true},
        {std::string(33, 'n'), "../templates/longer-name.html", false},
        {"", "../templates/nameless.html", false},
        {"Config", "kivoaux.cgi", false},
        {"Program", "../cgi-bin/x", false},
        {"Passwd", "/etc/passwd", false},
        {"Back_Out", "../templates/../cgi-bin/x", false},
        {"Link_File", "../templates/passwd.html", false},
        {"Link_Folder", "../templates/out/x.html", false},
        {"Folder", "../templates/sub", false},
        {"No_Folder", "../templates/no-such-folder/x.html", false},  // no file can be made there
        {"Under_File", "../templates/plain.html/x.html", false},
        {"Empty", "", false},
        {"Too_Long", "../templates/" + std::string(243, 'l'), false},
        {"Home", "../templates/home-again.html", false},  // the name is taken
        // A control byte in a file's name, at any place; bytes above 127 are the page's own letters.
        {"Line_Feed", "../templates/line\nfeed.html", false},
        {"Return", "../templates/return.html\r", false},
        {"Tab", "../templates/\ttab.html", false},
        {"Escape", "../templates/escape\x1b[2J.html", false},
        {"Unit_Separator", "../templates/unit\x1f.html", false},
        {"Delete", "../templates/delete\x7f.html", false},
        {"Folder_Line_Feed", "../templates/line\nfolder/x.html", false},
        {"High_Bytes", "../templates/caf\xe9 \x85\xa0.html", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name + " at " + c.Location);
        // "../templates/" is 13 bytes, so Too_Long is 13 + 243 = 256 bytes. This assertion keeps
        // every case within 256 bytes.
        ASSERT_LE(c.Location.size(), 256u);
        // Read before the post so that a refused add can be shown to leave the row unchanged,
        // including the existing Home row.
        auto before = editor.Row(c.Name);
        auto page = editor.Post(Add_Form(c.Name, c.Location));
        // The refusal is escaped as the page shows it, so the apostrophe in Can't and any markup
        // in the name appear as entities.
        EXPECT_EQ(Red_Message(page.Body), c.Added ? "" : kivo::Html_Escape("Can't add the page " + c.Name + "."));
        if (c.Added) {
            ASSERT_EQ(editor.Row(c.Name).size(), 1u);
            EXPECT_EQ(editor.Row(c.Name)[0][1], c.Location);
            EXPECT_EQ(editor.Row(c.Name)[0][2], "0");
            EXPECT_TRUE(Contains(page.Body, "<td class=\"data\">" + kivo::Html_Escape(c.Name) + "</td>"));
            // The delete link carries the URL-encoded name inside an attribute, where & is written
            // &amp;.
            EXPECT_TRUE(Contains(page.Body, "&amp;Op=DEL_PAGE&amp;PAGE=" + kivo::Url_Encode(c.Name) + "\""));
        } else {
            EXPECT_EQ(editor.Row(c.Name), before);
        }
    }
    // After the loop, the plain list still shows Quote's <page> only in escaped form.
    EXPECT_FALSE(Contains(editor.Post({}).Body, "<page>"));
    // Whatever the messages said, no refused location may have reached the table.
    EXPECT_EQ(editor.Site.Db.Value("SELECT COUNT(*) FROM KIVO_Pages_Locations WHERE Location LIKE '%cgi-bin%' OR "
                                   "Location LIKE '%passwd%' OR Location LIKE '%out/%'"),
              "0");
}

TEST(PageEditor, StoreAndDeleteKeepHostileRequestsAway) {
    Editor editor;
    // Registered directly so the test starts from a known row. Each case stores to it under
    // PAGE=Mine.
    editor.Add_Row("Mine", "../templates/mine.html");
    editor.Write_Page("plain.html", "plain");
    struct Case {
        std::string Name, Location;
        bool Stored;
    };
    const Case cases[] = {
        {"Mine", "kivoaux.cgi", false},
        {"Mine", "../cgi-bin/x", false},
        {"Mine", "/etc/passwd", false},
        {"Mine", "../templates/../cgi-bin/x", false},
        {"Mine", "", false},
        {"Mine", "../templates/" + std::string(243, 'l'), false},
        {"Mine", "../templates/no-such-folder/mine.html", false},
        {"Mine", "../templates/plain.html/mine.html", false},
        {"Mine", "../templates/mine\n.html", false},
        {"Mine", "../templates/mine\x7f.html", false},
        {std::string(33, 'm'), "../templates/mine.html", false},
        {"", "../templates/mine.html", false},
        {"Home", "../templates/mine.html", false},  // another page's name
        {"Mine", "../templates/mine2.html", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name + " at " + c.Location);
        // Kept so every refused store can be shown to change nothing. The one accepted case also
        // sets login rule 1.
        auto before = editor.Row("Mine");
        auto page = editor.Post({{"EDIT_PAGE", "YES"}, {"PAGE", "Mine"}, {"PAGE_NAME", c.Name},
                                 {"PAGE_LOCATION", c.Location}, {"LOGIN_REQUIREMENT", "1"}});
        EXPECT_EQ(Red_Message(page.Body), c.Stored ? "" : kivo::Html_Escape("Can't store the page Mine."));
        if (c.Stored) {
            EXPECT_EQ(editor.Row("Mine")[0][1], c.Location);
            EXPECT_EQ(editor.Row("Mine")[0][3], "1");
        } else {
            EXPECT_EQ(editor.Row("Mine"), before);
        }
    }

    std::string count = "SELECT COUNT(*) FROM KIVO_Pages_Locations";
    std::string pages = editor.Site.Db.Value(count);
    // None of these may remove a row: a quoted injection attempt, two names that must not be
    // removable, and an empty name. The row count must stay the same.
    for (const char* crafted : {"x' OR '1'='1", "Page_Not_Found", "Timer_Pos_Confirm", ""}) {
        SCOPED_TRACE(crafted);
        editor.Post({{"DEL_PAGE", "YES"}, {"PAGE", crafted}});
        EXPECT_EQ(editor.Site.Db.Value(count), pages);
    }
    // Deleting an ordinary page does remove it, so the refusals above are not just a delete that
    // never works.
    editor.Post({{"DEL_PAGE", "YES"}, {"PAGE", "Mine"}});
    EXPECT_TRUE(editor.Row("Mine").empty());
}

TEST(PageEditor, RequiredPagesKeepTheirNameAndLoginRule) {
    Editor editor;
    Form crafted = {{"EDIT_PAGE", "YES"},
                    {"PAGE", "Affiliate_Account_Info"},
                    {"PAGE_NAME", "Renamed"},
                    {"PAGE_LOCATION", "../templates/account.html"},
                    {"LOGIN_REQUIREMENT", "0"},
                    {"TURING_NUMBER_REQUIREMENT", "YES"},
                    {"REFERRER_PAGE_REQUIREMENT", "YES"},
                    {"PAGE_REFERRER", "x"},
                    {"IP_BLOCKING_ACTIVATION", "YES"},
                    {"COUNTRY_BLOCKING_ACTIVATION", "YES"},
                    {"COUNTRY_BLOCKING_TYPE", "2"}};
    // The store is accepted with no red message. Even so, the required page keeps its name, stays
    // Required 1 with login rule 1, and takes only the posted location. None of the posted rule
    // fields shows in the expected row.
    auto page = editor.Post(crafted);
    EXPECT_EQ(Red_Message(page.Body), "");
    EXPECT_TRUE(editor.Row("Renamed").empty());
    EXPECT_EQ(editor.Row("Affiliate_Account_Info"),
              (Rows{{"Affiliate_Account_Info", "../templates/account.html", "1", "1", "0", "NULL", "0", "0", "0", "0"}}));

    // A store that finds no row changes no other page, even one named as the posted new name.
    auto home = editor.Row("Home");
    // No_Such_Page has no row, so this store must not touch Home even though it posts Home as the
    // new name.
    editor.Post({{"EDIT_PAGE", "YES"}, {"PAGE", "No_Such_Page"}, {"PAGE_NAME", "Home"},
                 {"PAGE_LOCATION", "../templates/x.html"}, {"LOGIN_REQUIREMENT", "2"}, {"IP_BLOCKING_ACTIVATION", "YES"}});
    EXPECT_EQ(editor.Row("Home"), home);

    // The edit form shows a required page read-only, with no way to remove it from the list.
    page = editor.Get("Op=EDIT_PAGE&PAGE=Page_Not_Found");
    // Browsers do not post disabled fields, so the hidden PAGE_NAME carries the name back while
    // the visible input stays read-only.
    EXPECT_TRUE(Contains(page.Body, "value=\"Page_Not_Found\" size=24 maxlength=32 disabled>"
                                    "<input type=hidden name=\"PAGE_NAME\" value=\"Page_Not_Found\">"));
    EXPECT_TRUE(Contains(page.Body, "<select name=\"LOGIN_REQUIREMENT\" style=\"margin-top:4px\" disabled>"));
    // The page list holds no delete link for the required page.
    EXPECT_FALSE(Contains(editor.Post({}).Body, "&Op=DEL_PAGE&PAGE=Page_Not_Found\""));
}

// Each case adds a page with the given rule fields and compares the seven stored rule columns.
// Only exact codes count: lowercase yes, a login code with extra text and a country type with
// appended text all store 0. A referrer text counts only with its requirement flag.
TEST(PageEditor, RulesTakeOnlyTheirCodes) {
    Editor editor;
    struct Case {
        Form Rules;
        std::vector<std::string> Stored;  // login, turing, referrer, ip, domain, country, browser
    };
    const Case cases[] = {
        {{}, {"0", "0", "NULL", "0", "0", "0", "0"}},
        {{{"LOGIN_REQUIREMENT", "2"}, {"TURING_NUMBER_REQUIREMENT", "YES"}, {"IP_BLOCKING_ACTIVATION", "YES"},
          {"DOMAIN_BLOCKING_ACTIVATION", "YES"}, {"BROWSER_BLOCKING_ACTIVATION", "YES"}},
         {"2", "1", "NULL", "1", "1", "0", "1"}},
        {{{"LOGIN_REQUIREMENT", "1 OR 1=1"}}, {"0", "0", "NULL", "0", "0", "0", "0"}},
        {{{"REFERRER_PAGE_REQUIREMENT", "YES"}, {"PAGE_REFERRER", "it's \"ours\""}},
         {"0", "0", "it's \"ours\"", "0", "0", "0", "0"}},
        {{{"REFERRER_PAGE_REQUIREMENT", "YES"}}, {"0", "0", "", "0", "0", "0", "0"}},
        {{{"PAGE_REFERRER", "ignored"}}, {"0", "0", "NULL", "0", "0", "0", "0"}},
        {{{"COUNTRY_BLOCKING_ACTIVATION", "YES"}, {"COUNTRY_BLOCKING_TYPE", "2"}}, {"0", "0", "NULL", "0", "0", "2", "0"}},
        {{{"COUNTRY_BLOCKING_ACTIVATION", "YES"}, {"COUNTRY_BLOCKING_TYPE", "1,IP_Blocking=7"}},
         {"0", "0", "NULL", "0", "0", "0", "0"}},
        {{{"COUNTRY_BLOCKING_TYPE", "2"}}, {"0", "0", "NULL", "0", "0", "0", "0"}},
        {{{"TURING_NUMBER_REQUIREMENT", "yes"}}, {"0", "0", "NULL", "0", "0", "0", "0"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        std::string name = "Rules_" + std::to_string(n++);
        SCOPED_TRACE(name);
        Form fields = Add_Form(name, "../templates/rules.html", c.Rules);
        // Add_Form always posts LOGIN_REQUIREMENT 0 at index 3. It is removed when the case posts
        // its own, so only one login field arrives.
        if (c.Rules.size() && c.Rules[0].first == "LOGIN_REQUIREMENT") fields.erase(fields.begin() + 3);
        editor.Post(fields);
        auto row = editor.Row(name);
        ASSERT_EQ(row.size(), 1u);
        // Row columns 3 to 9 hold the rules in the same order as Stored.
        EXPECT_EQ(std::vector<std::string>(row[0].begin() + 3, row[0].end()), c.Stored);
    }
    // A store with an unknown code keeps the stored login and country rules.
    editor.Post(Add_Form("Coded", "../templates/coded.html",
                         {{"COUNTRY_BLOCKING_ACTIVATION", "YES"}, {"COUNTRY_BLOCKING_TYPE", "2"}}));
    // Sets login rule 2 directly, since the add posted 0, so the store below has a non-default
    // value to keep.
    editor.Site.Db.Execute("UPDATE KIVO_Pages_Locations SET Login_Requirement=2 WHERE Name='Coded'");
    // Login code 9 and country type 0 are posted, yet columns 3 and 8 must keep 2, their values
    // before the store.
    editor.Post({{"EDIT_PAGE", "YES"}, {"PAGE", "Coded"}, {"PAGE_NAME", "Coded"}, {"PAGE_LOCATION", "../templates/coded.html"},
                 {"LOGIN_REQUIREMENT", "9"}, {"COUNTRY_BLOCKING_ACTIVATION", "YES"}, {"COUNTRY_BLOCKING_TYPE", "0"}});
    EXPECT_EQ(editor.Row("Coded")[0][3], "2");
    EXPECT_EQ(editor.Row("Coded")[0][8], "2");
}

TEST(PageEditor, SavingAPageUnchangedKeepsItsFileByteForByte) {
    Editor editor;
    // The texts cover bytes above 127, text already written as entities, textarea end tags inside
    // the page, CR LF and LF line ends, no final line end, a leading line end and an empty file.
    const std::string texts[] = {
        "<!--^KIVO_HTML^-->\n<p>Trade \x99 and registered \xAE signs</p>\n",
        "<p>&amp; &lt;b&gt; &copy; &#169;</p>\n",
        "<form><textarea name=x>inside</TEXTAREA></textarea><TeXtArEa></form>\n",
        "first line\r\nsecond line\r\n",
        "first line\nsecond line\n",
        "no final line end",
        "\nafter a leading line end\n",
        "",
    };
    int n = 0;
    for (const std::string& text : texts) {
        std::string name = "Bytes_" + std::to_string(n), file = "bytes" + std::to_string(n++) + ".html";
        SCOPED_TRACE(name);
        editor.Write_Page(file, text);
        editor.Add_Row(name, "../templates/" + file);
        auto form = editor.Get("Op=EDIT_PAGE&PAGE=" + name);
        // A single-byte charset lets each byte above 127 stand for one character, so the form can
        // hold the file's bytes as they are.
        EXPECT_TRUE(Contains(form.Headers, "Content-Type: text/html; charset=windows-1252"));
        // The text is escaped, so a </TEXTAREA> written in the page cannot end the area early. One
        // line end follows the start tag for the browser to drop.
        EXPECT_TRUE(Contains(form.Body, ">\n" + kivo::Html_Escape(text) + "</textarea>"));
        // Posted_Back sends every line end as CR LF, so the save must turn them back into the
        // file's own line ends for the LF-only files to come out identical.
        auto list = editor.Post({{"EDIT_SOURCE", "YES"}, {"PAGE", name}, {"PAGE_SOURCE", Posted_Back(form.Body)},
                                 {"SAVE_BACK", "Save and back"}});
        EXPECT_EQ(Red_Message(list.Body), "");
        EXPECT_EQ(editor.Page(file), text);
    }
}

TEST(PageEditor, TheSaveWritesOnlyTheFileOfThePagesOwnRow) {
    Editor editor;
    // Read before any save so that each later check can show the config program was never written.
    std::string config = editor.Site.Config_File();
    editor.Write_Page("mine.html", "old\n");
    editor.Add_Row("Mine", "../templates/mine.html");
    // The posted PAGE_LOCATION is ignored; the save writes only the file named by Mine's row.
    auto list = editor.Post({{"EDIT_SOURCE", "YES"}, {"PAGE", "Mine"}, {"PAGE_LOCATION", "kivoaux.cgi"},
                             {"PAGE_SOURCE", "new\r\ntext"}});
    EXPECT_EQ(Red_Message(list.Body), "");
    // CR LF posted into a file whose old text used LF is written back as LF.
    EXPECT_EQ(editor.Page("mine.html"), "new\ntext");
    EXPECT_EQ(editor.Site.Config_File(), config);

    // Rows that point outside the folder (made by hand in the database) are neither read nor written.
    fs::create_symlink(editor.Site.Folder + "/kivoaux.cgi", editor.Pages + "/config-link.html");
    struct Case {
        std::string Name, Location;
    };
    const Case cases[] = {{"Outside", "kivoaux.cgi"},
                          {"Link", "../templates/config-link.html"},
                          {"Back_Out", "../templates/../cgi-bin/kivoaux.cgi"},
                          {"No_Location", ""},
                          {"Line_Feed", "../templates/line\nfeed.html"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        editor.Add_Row(c.Name, c.Location);
        auto form = editor.Get("Op=EDIT_PAGE&PAGE=" + c.Name);
        // The edit form shows an empty text area, so nothing outside the folder is read into it.
        EXPECT_TRUE(Contains(form.Body, "rows=10 cols=80>\n</textarea>"));
        list = editor.Post({{"EDIT_SOURCE", "YES"}, {"PAGE", c.Name}, {"PAGE_SOURCE", "overwritten"}});
        EXPECT_EQ(Red_Message(list.Body), "Can&#39;t save the page " + c.Name + ".");
        EXPECT_EQ(editor.Site.Config_File(), config);
    }
    // The link was not replaced by a regular file, and no file with a line feed in its name was
    // made.
    EXPECT_TRUE(fs::is_symlink(editor.Pages + "/config-link.html"));
    EXPECT_FALSE(fs::exists(editor.Pages + "/line\nfeed.html"));
    // A page with no row at all gets the same refusal.
    list = editor.Post({{"EDIT_SOURCE", "YES"}, {"PAGE", "No_Such_Page"}, {"PAGE_SOURCE", "x"}});
    EXPECT_EQ(Red_Message(list.Body), "Can&#39;t save the page No_Such_Page.");

    // A registered page without a file: its first save makes one the web server can read.
    editor.Add_Row("Fresh", "../templates/fresh.html");
    editor.Post({{"EDIT_SOURCE", "YES"}, {"PAGE", "Fresh"}, {"PAGE_SOURCE", "fresh"}});
    EXPECT_EQ(editor.Page("fresh.html"), "fresh");
    // The new file must be readable by others, so a web server running as another user can serve
    // it.
    EXPECT_EQ(fs::status(editor.Pages + "/fresh.html").permissions() & fs::perms::others_read, fs::perms::others_read);
}

// Programs given a folder of the site's own (as two sites on one set of programs are) reach only
// the page files of that folder: the page folder beside the programs is another site's.
TEST(PageEditor, AFolderOfTheSitesOwnHoldsItsPages) {
    Editor editor;
    // A data folder of the site's own, with its own page folder and its own copy of the config
    // program, selected through KIVO_SITE_DATA on each request.
    std::string own = editor.Site.Site.Path + "/own";
    fs::create_directories(own + "/templates/sub");
    fs::copy_file(editor.Site.Folder + "/kivoaux.cgi", own + "/kivoaux.cgi");
    const std::map<std::string, std::string> env = {{"KIVO_SITE_DATA", own}};
    // Every post in this test carries the environment that selects the site's own folder.
    auto post = [&](Form fields) {
        return editor.Site.Post("kivo11.cgi", With_Pair(editor.Pair, std::move(fields)), Console_Referrer, env);
    };
    struct Case {
        std::string Name, Location;
        bool Added;
    };
    // Shared is an absolute path into the page folder beside the programs, which belongs to
    // another site and must be refused.
    const Case cases[] = {
        {"Own", "../templates/own.html", true},
        {"Own_Sub", "../templates/sub/own.html", true},
        {"Own_Absolute", own + "/templates/absolute.html", true},
        {"Shared", editor.Pages + "/shared.html", false},
        {"Back_Out", "../templates/../kivoaux.cgi", false},
        {"Config", "kivoaux.cgi", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        auto page = post(Add_Form(c.Name, c.Location));
        EXPECT_EQ(Red_Message(page.Body), c.Added ? "" : kivo::Html_Escape("Can't add the page " + c.Name + "."));
    }

    // A save lands in the site's own folder, and the front controller serves it from there.
    auto list = post({{"EDIT_SOURCE", "YES"}, {"PAGE", "Own"}, {"PAGE_SOURCE", "<p>Own page</p>"}});
    EXPECT_EQ(Red_Message(list.Body), "");
    EXPECT_EQ(Read_File(own + "/templates/own.html"), "<p>Own page</p>");
    EXPECT_FALSE(fs::exists(editor.Pages + "/own.html"));
    // Run with the same environment, kivo.cgi serves the saved page. Run without it, kivo.cgi
    // looks beside the programs and must not show the page.
    auto shown = Run_Cgi("kivo.cgi", {.Query = "page=Own", .Env = env}, editor.Site.Folder);
    EXPECT_TRUE(Contains(shown.Body, "<p>Own page</p>")) << shown.Raw.substr(0, 2000);
    EXPECT_FALSE(Contains(Run_Cgi("kivo.cgi", {.Query = "page=Own"}, editor.Site.Folder).Body, "<p>Own page</p>"));
}

// A page folder that cannot hold files (a file stands in its place): the add, the store and the
// save each say that they failed and why, naming the folder, and the registry and the file stay as
// they were. A page folder that is missing is made.
TEST(PageEditor, APageFolderThatIsNoFolderTakesNoPage) {
    Editor editor;
    editor.Add_Row("Mine", "../templates/mine.html");
    // Puts a file where the page folder was, so making the folder fails with Not a directory.
    fs::remove_all(editor.Pages);
    std::ofstream(editor.Pages, std::ios::binary) << "not a folder";
    struct Case {
        const char* What;
        Form Fields;
        std::string Message;
    };
    // The reason names the folder and ends with the system's text for the failure; the whole
    // message is escaped when shown.
    const std::string cause = ": the folder " + editor.Pages + " cannot be made: Not a directory.";
    const Case cases[] = {
        {"add", Add_Form("New", "../templates/new.html"), "Can't add the page New" + cause},
        {"store", {{"EDIT_PAGE", "YES"}, {"PAGE", "Mine"}, {"PAGE_NAME", "Mine"}, {"PAGE_LOCATION", "../templates/other.html"},
                   {"LOGIN_REQUIREMENT", "1"}},
         "Can't store the page Mine" + cause},
        {"save", {{"EDIT_SOURCE", "YES"}, {"PAGE", "Mine"}, {"PAGE_SOURCE", "text"}}, "Can't save the page Mine" + cause},
    };
    auto mine = editor.Row("Mine");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        auto list = editor.Post(c.Fields);
        EXPECT_EQ(Red_Message(list.Body), kivo::Html_Escape(c.Message));
        // After each failed action, the registry rows and the file are checked to be untouched.
        EXPECT_TRUE(editor.Row("New").empty());
        EXPECT_EQ(editor.Row("Mine"), mine);
        EXPECT_EQ(Read_File(editor.Pages), "not a folder");
    }
    // With the file gone, the save remakes the folder and writes the page under Mine's unchanged
    // row.
    fs::remove(editor.Pages);
    auto saved = editor.Post({{"EDIT_SOURCE", "YES"}, {"PAGE", "Mine"}, {"PAGE_SOURCE", "text"}});
    EXPECT_EQ(Red_Message(saved.Body), "");
    EXPECT_EQ(editor.Page("mine.html"), "text");
}

TEST(PageEditor, FlagsRunInTheOrderAddStoreSaveDelete) {
    Editor editor;
    // The flags are posted in the reverse of the order they run in, so the result shows that the
    // order is the program's, not the form's.
    auto list = editor.Post({{"DEL_PAGE", "YES"},
                             {"EDIT_SOURCE", "YES"},
                             {"EDIT_PAGE", "YES"},
                             {"ADD_PAGE", "YES"},
                             {"PAGE", "Flags"},
                             {"PAGE_NAME", "Flags"},
                             {"PAGE_LOCATION", "../templates/flags.html"},
                             {"PAGE_SOURCE", "saved"}});
    // Added, stored, its file saved through its row, then removed.
    EXPECT_EQ(Red_Message(list.Body), "");
    // The save found the row only because the add ran first. The delete ran last, leaving the file
    // but no row.
    EXPECT_EQ(editor.Page("flags.html"), "saved");
    EXPECT_TRUE(editor.Row("Flags").empty());

    // A view draws only itself; an unknown Op draws an empty frame.
    auto view = editor.Get("Op=ADD_A_PAGE");
    EXPECT_TRUE(Contains(view.Body, "<h3> Add a page: </h3>"));
    EXPECT_FALSE(Contains(view.Body, "Pages at database:"));
    // Action fields in the query of an unknown Op must not add a page.
    view = editor.Get("Op=NOTHING&ADD_PAGE=YES&PAGE_NAME=Sneaky&PAGE_LOCATION=../templates/s.html");
    EXPECT_FALSE(Contains(view.Body, "Pages at database:"));
    EXPECT_TRUE(editor.Row("Sneaky").empty());
    // The name in the delete confirmation is escaped, so markup in a page name shows as text.
    view = editor.Get("Op=DEL_PAGE&PAGE=" + kivo::Url_Encode("<i>x</i>"));
    EXPECT_TRUE(Contains(view.Body, "remove <em>&lt;i&gt;x&lt;/i&gt;</em> from database?"));
}

TEST(PageEditor, RequestsDuringSavesGetTheOldOrTheNewPageWhole) {
    Editor editor;
    // The versions differ in length, 300000 against 200000 filler bytes. A read of a half-written
    // or mixed file therefore matches neither.
    const std::string versions[2] = {"first version " + std::string(300000, 'a') + " end of first\n",
                                     "second version " + std::string(200000, 'b') + " end of second\n"};
    editor.Write_Page("race.html", versions[0]);
    editor.Add_Row("Race", "../templates/race.html");
    std::atomic<int> whole{0}, broken{0};
    std::vector<std::thread> readers;
    // Four readers each fetch the page 50 times through kivo.cgi while the saves below run, and
    // each reader counts the bodies that equal one version whole.
    for (int t = 0; t < 4; ++t)
        readers.emplace_back([&] {
            for (int i = 0; i < 50; ++i) {
                auto page = Run_Cgi("kivo.cgi", {.Query = "page=Race"}, editor.Site.Folder);
                (page.Body == versions[0] || page.Body == versions[1] ? whole : broken)++;
            }
        });
    for (int i = 0; i < 50; ++i) {
        // Save i writes version (i + 1) % 2. Save 0 writes the second version, and save 49 writes
        // 50 % 2 = 0, the first, which the final check expects.
        auto list = editor.Post({{"EDIT_SOURCE", "YES"}, {"PAGE", "Race"}, {"PAGE_SOURCE", versions[(i + 1) % 2]}});
        EXPECT_EQ(Red_Message(list.Body), "");
    }
    for (auto& reader : readers) reader.join();
    // 4 readers times 50 requests gives 200 whole pages.
    EXPECT_EQ(whole.load(), 200);
    EXPECT_EQ(broken.load(), 0);
    EXPECT_EQ(editor.Page("race.html"), versions[0]);
    // No temporary file is left beside the page.
    int files = 0;
    // Only race.html may remain as a regular file in the folder.
    for (const auto& entry : fs::directory_iterator(editor.Pages)) files += entry.is_regular_file();
    EXPECT_EQ(files, 1);
}

}  // namespace
