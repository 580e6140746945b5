// The benchmark's timed requests (bench/requests.sh), each run once through the benchmark's own
// runner against a small site holding what they name: every answer must be the real one (not a
// refusal, a login page or an error) and every change must add its row, so that the benchmark
// never times a refusal unnoticed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "console.h"
#include "harness.h"

using namespace kivo_test;
namespace fs = std::filesystem;

namespace {

const std::string Bench_Dir = std::string(KIVO_SOURCE_DIR) + "/bench";

// The programs the list names, in the programs' folder as the benchmark's site holds them.
const char* const Programs[] = {"kivo.cgi",        "kivologin.cgi",     "kivosignup.cgi", "kivomsgbox.cgi",
                                "kivopayout.cgi",  "kivoclick.cgi",     "kivocrdt.cgi",   "kivonvcrdt.cgi",
                                "kivonvcrdtm.cgi", "kivoshowad.cgi",    "kivoautosurf.cgi", "kivo01.cgi"};

struct Bench_Member {
    std::string Name, Password, Cookie;
};

// A member of the site whose password's cookie stands in a header as it is, as the benchmark
// makes its members.
Bench_Member Add_Member(const Console& site, const std::string& name) {
    Cgi_Response made = Run_Command({Build_Dir() + "/bench-bin/bench-member-cookie", name}, site.Folder);
    EXPECT_EQ(made.Exit_Status, 0) << made.Errors;
    std::string line = made.Body.substr(0, made.Body.find('\n'));
    Bench_Member member{name, line.substr(0, line.find('\t')), line.substr(line.find('\t') + 1)};
    site.Db.Execute("INSERT INTO KIVO_Members (Username,E_Mail,Password,Signup_Time,Status,Cash) VALUES ('" + name +
                    "','" + name + "@example.com','" + member.Password + "',NOW()-INTERVAL 1 DAY,1,1000)");
    return member;
}

// The benchmark's site, small: the page files, the members, a mail, the measured campaigns with
// two pending visits of each kind, an open login session of the logged member and the floor's
// connection file.
struct Bench_Site {
    Console Site;
    Bench_Member Member, Quiet;
    std::string Mail;

    Bench_Site() {
        fs::copy(Build_Dir() + "/templates", Site.Site.Path + "/templates", fs::copy_options::recursive);
        for (const char* program : Programs) fs::create_symlink(Cgi_Bin() + "/" + program, Site.Folder + "/" + program);
        fs::create_symlink(Build_Dir() + "/bench-bin/bench-lean.cgi", Site.Folder + "/bench-lean.cgi");
        std::ofstream(Site.Folder + "/bench-plain.conf") << Db_User << "\n" << Db_Password << "\n" << Site.Db.Name << "\n";
        // The pending visits belong to member1 and member2; member1 refers the sign-up.
        Add_Member(Site, "member1");
        Add_Member(Site, "member2");
        Member = Add_Member(Site, "member3");
        Quiet = Add_Member(Site, "member4");
        Site.Db.Execute("ALTER TABLE KIVO_Members ADD BenchMail_Inbox_Read TINYINT(1) NOT NULL DEFAULT 0;"
                        "INSERT INTO KIVO_Mail_Inbox (Name,Time,Recipient_Type,Recipient,Subject,Sender,Reply_To,"
                        "Text_Type,Body,Priority) VALUES ('BenchMail',NOW(),0,'member3','News','Admin',"
                        "'admin@example.com',1,'<p>Dear <!--^Username^-->,</p>',1);"
                        "INSERT INTO KIVO_Users_Login_Sessions (User,Login_Time,IP,Browser) "
                        "VALUES ('member3',NOW(),'127.0.0.1','bench')");
        Mail = Site.Db.Value("SELECT Number FROM KIVO_Mail_Inbox WHERE Name='BenchMail'");
        Site.Db.Execute("SET @pending_visits=2;" + Read_File(Bench_Dir + "/visit_campaigns.sql"));
    }
};

struct Timed_Request {
    std::string Label, Rows, Line;
};

// The list's requests with this site's values, each as its first run sends it: a request made
// anew for each run takes the next pending visit.
std::vector<Timed_Request> Timed_Requests(const Bench_Site& bench, const std::string& admin_pair) {
    auto quoted = [](const std::string& value) { return "'" + value + "'"; };
    std::string script =
        "site_url=" + quoted(bench.Site.Db.Value("SELECT Val FROM KIVO_Default_Config WHERE Opt='Site_URL'")) +
        " member=" + quoted(bench.Member.Name) + " member_password=" + quoted(bench.Member.Password) +
        " member_cookie=" + quoted(bench.Member.Cookie) + " quiet_cookie=" + quoted(bench.Quiet.Cookie) +
        " mail=" + quoted(bench.Mail) + " admin_pair=" + quoted(admin_pair) + "\n" +
        ". " + quoted(Bench_Dir + "/requests.sh") + "\n"
        "pair=1\n"
        "for table in headline others; do\n"
        "  while IFS=$'\\x1f' read -r label rows maker line; do\n"
        "    if [ -n \"$maker\" ]; then line=$(\"$maker\" \"$pair\"); pair=$((pair + 1)); fi\n"
        "    printf '%s\\x1f%s\\x1f%s\\n' \"$label\" \"$rows\" \"$line\"\n"
        "  done < <(timed_requests \"$table\")\n"
        "done\n";
    Cgi_Response listed = Run_Command({"/bin/bash"}, bench.Site.Folder, script);
    EXPECT_EQ(listed.Exit_Status, 0) << listed.Errors;
    std::vector<Timed_Request> requests;
    std::istringstream lines(listed.Body);
    for (std::string line; std::getline(lines, line);) {
        std::size_t first = line.find('\x1f'), second = line.find('\x1f', first + 1);
        if (second == std::string::npos) continue;
        requests.push_back({line.substr(0, first), line.substr(first + 1, second - first - 1), line.substr(second + 1)});
    }
    return requests;
}

}  // namespace

TEST(Bench_Requests, EachTimedRequestGetsItsRealAnswerAndMakesItsChange) {
    Bench_Site bench;
    Admin_Pair admin = bench.Site.Login();
    std::vector<Timed_Request> requests = Timed_Requests(bench, "CP=" + admin.CP + "&VC=" + admin.VC);
    // The figures the site is judged by, then the others.
    ASSERT_GE(requests.size(), 6u);
    for (const char* headline : {"the home page", "the member area", "a member's login", "a paid click", "a credit",
                                 "a surf credit"}) {
        bool found = false;
        for (const Timed_Request& request : requests) found = found || request.Label.starts_with(headline);
        EXPECT_TRUE(found) << headline;
    }
    std::string file = bench.Site.Folder + "/request.txt";
    for (const Timed_Request& request : requests) {
        SCOPED_TRACE(request.Label);
        long long before = request.Rows.empty() ? 0 : std::stoll(bench.Site.Db.Value(request.Rows));
        std::ofstream(file, std::ios::trunc) << request.Line << "\n";
        Cgi_Response run = Run_Command({Build_Dir() + "/bench-bin/bench-paired", "--check", file}, bench.Site.Folder);
        EXPECT_EQ(run.Exit_Status, 0) << run.Errors;
        if (!request.Rows.empty()) {
            EXPECT_EQ(std::stoll(bench.Site.Db.Value(request.Rows)), before + 1);
        }
    }
}

// The runner itself stops at an answer that lacks its text, such as the refusal that a change
// sent as a GET gets, and at a change that the program refuses for want of the same-site sign.
TEST(Bench_Requests, TheRunnerStopsAtARefusal) {
    Bench_Site bench;
    std::string file = bench.Site.Folder + "/request.txt";
    struct Case {
        const char* what;
        std::string line;
    } cases[] = {
        {"a payout sent as a GET",
         "kivopayout.cgi\tGET\tpayout=10&type=PayPal\t" + bench.Member.Cookie + "\t\tLocation: "},
        {"a login with a wrong password",
         "kivologin.cgi\tPOST\top=0&ut=0&id=member3&email=&pass=wrong\t\t\tSet-Cookie: KIVO_USER_PASSWORD="},
        {"the member area without his cookies", "kivo.cgi\tGET\tpage=Member_Area\t\t\t<h2>Member area</h2>"},
        {"a credit of a visit already redeemed", "kivocrdt.cgi\tGET\tsid=99&vc=1\t\t\tVisit credited"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(file, std::ios::trunc) << c.line << "\n";
        Cgi_Response run = Run_Command({Build_Dir() + "/bench-bin/bench-paired", "--check", file}, bench.Site.Folder);
        EXPECT_NE(run.Exit_Status, 0);
        EXPECT_NE(run.Errors.find("the answer lacks"), std::string::npos) << run.Errors;
    }
}

// A run of the runner writes nothing that outlives it, in the system's temporary folder or in the
// one TMPDIR names, whether it checks, times or stops at a refusal, its requests in a file or on
// its standard input.
TEST(Bench_Requests, TheRunnerLeavesNoFileBehind) {
    Bench_Site bench;
    std::string temporary = bench.Site.Folder + "/tmp";
    fs::create_directory(temporary);
    auto answer_files = [] {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(fs::temp_directory_path()))
            if (entry.path().filename().string().rfind("bench-answer-", 0) == 0) names.insert(entry.path().string());
        return names;
    };
    std::set<std::string> before = answer_files();
    std::string home = "kivo.cgi\tGET\tpage=Home\t\t\t<h2>Welcome</h2>\n";
    std::string file = bench.Site.Folder + "/request.txt";
    std::ofstream(file) << home;
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        std::string input;
        bool ends_well;
    } cases[] = {
        {"a check", {"--check", file}, "", true},
        {"timed pairs", {"3", "bench-lean.cgi", file}, "", true},
        {"the requests on standard input", {"--check", "-"}, home, true},
        {"a refusal", {"--check", "-"}, "kivo.cgi\tGET\tpage=Member_Area\t\t\t<h2>Member area</h2>\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> argv = {"/usr/bin/env", "TMPDIR=" + temporary, Build_Dir() + "/bench-bin/bench-paired"};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        Cgi_Response run = Run_Command(argv, bench.Site.Folder, c.input);
        EXPECT_EQ(run.Exit_Status == 0, c.ends_well) << run.Body << run.Errors;
        EXPECT_TRUE(fs::is_empty(temporary));
        EXPECT_EQ(answer_files(), before);
    }
}
