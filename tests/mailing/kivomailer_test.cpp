// kivomailer.cgi as the mass-mail page starts it, mailing to aiosmtpd: batches in key order,
// personal placeholders, the inbox delivered once, and exactness when runs overlap, pause or die,
// when a server keeps them waiting or the database goes away.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <stdexcept>
#include <thread>
#include <tuple>
#include <vector>

#include "console.h"
#include "kivo/waits.h"
#include "smtp_peers.h"

using namespace kivo_test;
using namespace std::chrono_literals;

namespace {

struct Mailer_Site {
    Console Site;
    Admin_Pair Pair;
    Mailer_Site() { Pair = Site.Login(); }

    void Use(const std::string& server, int running_time = 60) const {
        Site.Db.Execute("UPDATE KIVO_Default_Config SET Val='" + server + "' WHERE Opt='SMTP_Server';"
                        "UPDATE KIVO_Default_Config SET Val='" + std::to_string(running_time) +
                        "' WHERE Opt='Max_Mailer_Running_Time'");
    }
    // A message as the mass-mail page stores it, with its six flag columns.
    void Add_Message(const std::string& name, int kind, const std::string& recipient, int destination,
                     const std::string& body, const std::string& subject = "News") const {
        Site.Db.Execute("INSERT INTO KIVO_Mail_Messages (Name,Subject,Sender,Reply_To,Recipient_Type,Recipient,"
                        "Text_Type,Priority,Destination,Body) VALUES ('" + name + "','" + subject +
                        "','site@kivo.test','back@kivo.test'," + std::to_string(kind) + ",'" + recipient + "',0,1," +
                        std::to_string(destination) + ",'" + body + "')");
        for (const char* table : {"KIVO_Members", "KIVO_Advertisers"})
            for (const char* suffix : {"_Sent", "_Inbox_Sent", "_Inbox_Read"})
                Site.Db.Execute(std::string("ALTER TABLE ") + table + " ADD `" + name + suffix +
                                "` TINYINT(1) UNSIGNED NOT NULL DEFAULT 0");
    }
    // The message made a paid-to-read campaign's mail.
    void Paid_To_Read(const std::string& name) const {
        Site.Db.Execute("UPDATE KIVO_Mail_Messages SET Is_PTR=1 WHERE Name='" + name + "';"
                        "INSERT INTO KIVO_PTR_Campaigns (Name) VALUES ('" + name + "')");
    }
    // Members m0001.. with addresses m0001@kivo.test.., in key order; `prefix` names them.
    void Add_Members(int count, const std::string& prefix = "m", int first = 1) const {
        std::string values;
        for (int i = first; i < first + count; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "%s%04d", prefix.c_str(), i);
            values += std::string(values.empty() ? "" : ",") + "('" + name + "','" + name + "@kivo.test')";
        }
        Site.Db.Execute("INSERT INTO KIVO_Members (Username,E_Mail) VALUES " + values);
    }
    Form Start(const std::string& name, const std::string& op = "0", const std::string& number = "") const {
        Form form = With_Pair(Pair, {{"Op", op}, {"MAIL", name}, {"IS_PTR", "0"}});
        if (!number.empty()) form.push_back({"NUMBER_OF_MAILS", number});
        return form;
    }
    Cgi_Response Run(const Form& form) const { return Site.Post("kivomailer.cgi", form); }
    // The mailer started in the background, as a web server would, to be signalled; it reaches
    // the database through the socket given.
    pid_t Spawn(const Form& form, const std::string& socket = Server_Socket()) const {
        std::string body = Encode(form);
        int input[2];
        if (pipe(input) != 0) return -1;
        pid_t pid = fork();
        if (pid == 0) {
            dup2(input[0], 0);
            close(input[1]);
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            if (chdir(Site.Folder.c_str()) != 0) _exit(126);
            std::vector<std::string> vars = {"PATH=/usr/bin:/bin", "GATEWAY_INTERFACE=CGI/1.1", "REQUEST_METHOD=POST",
                                             "CONTENT_TYPE=application/x-www-form-urlencoded",
                                             "CONTENT_LENGTH=" + std::to_string(body.size()),
                                             "HTTP_REFERER=" + std::string(Console_Referrer), "REMOTE_ADDR=127.0.0.1",
                                             "MYSQL_UNIX_PORT=" + socket};
            std::vector<char*> env;
            for (auto& var : vars) env.push_back(var.data());
            env.push_back(nullptr);
            std::string path = Program("kivomailer.cgi");
            char* argv[] = {path.data(), nullptr};
            execve(path.c_str(), argv, env.data());
            _exit(127);
        }
        close(input[0]);
        if (write(input[1], body.data(), body.size()) < 0) {}
        close(input[1]);
        return pid;
    }
    std::string Value(const std::string& statement) const { return Site.Db.Value(statement); }
    int Flagged(const std::string& name, const char* table = "KIVO_Members") const {
        return std::stoi(Value(std::string("SELECT COUNT(*) FROM ") + table + " WHERE `" + name + "_Sent`=1"));
    }
    std::vector<std::string> Stats() const {
        std::vector<std::string> counts;
        for (const auto& row : Site.Db.Query("SELECT Mails_Sent FROM KIVO_Mailing_Stats ORDER BY Time")) counts.push_back(row[0]);
        return counts;
    }
};

// The test server behind a socket of its own: to a program connected through it, the database
// stops at once when the test stops it (its connections cut, no new one taken).
class Stoppable_Database {
public:
    Stoppable_Database() {
        std::string folder = (std::filesystem::temp_directory_path() / "kivo-db-XXXXXX").string();
        if (!mkdtemp(folder.data())) throw std::runtime_error("cannot make a socket folder");
        Folder = folder;
        Socket = Folder + "/sock";
        Listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", Socket.c_str());
        if (bind(Listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(Listener, 16) != 0)
            throw std::runtime_error("cannot listen on " + Socket);
        Worker = std::thread([this] { Serve(); });
    }
    ~Stoppable_Database() {
        Stop();
        std::filesystem::remove_all(Folder);
    }
    void Stop() {
        if (Stopping.exchange(true)) return;
        Worker.join();
        unlink(Socket.c_str());
    }
    std::string Socket;

private:
    // Every connection paired with one to the test server; bytes passed both ways until the stop.
    void Serve() {
        std::vector<std::pair<int, int>> pairs;
        while (!Stopping) {
            std::vector<pollfd> wanted{{Listener, POLLIN, 0}};
            for (auto [client, server] : pairs) {
                wanted.push_back({client, POLLIN, 0});
                wanted.push_back({server, POLLIN, 0});
            }
            if (poll(wanted.data(), wanted.size(), 50) <= 0) continue;
            if (wanted[0].revents & POLLIN) {
                int client = accept4(Listener, nullptr, nullptr, SOCK_CLOEXEC);
                int server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
                sockaddr_un address{};
                address.sun_family = AF_UNIX;
                std::snprintf(address.sun_path, sizeof address.sun_path, "%s", Server_Socket().c_str());
                if (client >= 0 && connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
                    pairs.push_back({client, server});
                    continue;
                }
                close(client);
                close(server);
            }
            for (std::size_t i = 0; i < pairs.size(); ++i) {
                auto [client, server] = pairs[i];
                bool open = true;
                for (auto [from, to, events] : {std::tuple{client, server, wanted[1 + 2 * i].revents},
                                                std::tuple{server, client, wanted[2 + 2 * i].revents}}) {
                    if (!open || !events) continue;
                    char chunk[16384];
                    ssize_t got = read(from, chunk, sizeof chunk);
                    open = got > 0 && write(to, chunk, static_cast<std::size_t>(got)) == got;
                }
                if (!open) {
                    close(client);
                    close(server);
                    pairs.erase(pairs.begin() + static_cast<long>(i));
                    break;  // the poll set no longer matches the pairs
                }
            }
        }
        for (auto [client, server] : pairs) {
            close(client);
            close(server);
        }
        close(Listener);
    }
    std::string Folder;
    int Listener = -1;
    std::thread Worker;
    std::atomic<bool> Stopping{false};
};

// After a run that died on its way (the message "news"): every mail the server took is flagged,
// at most the one in flight is flagged and not sent; once the dead run's hold is stale, the next
// start finishes the message, and nobody gets the mail twice.
void Expect_Finished_Once(const Mailer_Site& site, const Smtp_Sink& sink, int members) {
    int received = static_cast<int>(sink.Mails().size()), flagged = site.Flagged("news");
    EXPECT_GE(flagged - received, 0);
    EXPECT_LE(flagged - received, 1);
    site.Site.Db.Execute("UPDATE KIVO_Mail_Messages SET Run_Claimed=NOW() - INTERVAL 16 MINUTE");
    site.Run(site.Start("news"));
    EXPECT_EQ(site.Flagged("news"), members);
    auto per = sink.Per_Recipient();
    EXPECT_GE(static_cast<int>(per.size()), members - 1);
    for (const auto& [address, count] : per) EXPECT_EQ(count, 1) << address;
}

int Exit_Of(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

// Waits until the sink holds at least `count` mails.
void Wait_Mails(const Smtp_Sink& sink, std::size_t count) { sink.Wait_For(count, 20s); }

// The message "news" to 30 members through a sink that takes a tenth of a second per mail: a run
// lasts three seconds, long enough to be stopped on its way.
struct Slow_Run {
    Mailer_Site site;
    Smtp_Sink sink{{.Slow = 0.1}};
    Slow_Run() {
        site.Use(sink.Server());
        site.Add_Members(30);
        site.Add_Message("news", 2, "", 0, "Hello");
    }
    // The run started in the background, once five mails went out.
    pid_t Start() {
        pid_t run = site.Spawn(site.Start("news"));
        Wait_Mails(sink, 5);
        return run;
    }
};

}  // namespace

TEST(Mailer, BatchesOfAHundredInKeyOrderUntilAllWereMailed) {
    struct Case {
        const char* what;
        std::string op, number;
        int members;
        std::size_t mails;
        std::vector<std::string> stats;
    } cases[] = {
        {"all of 250", "0", "", 250, 250, {"100", "100", "50"}},
        {"asked 30", "1", "30", 250, 30, {"30"}},
        {"asked 150", "1", "150", 250, 150, {"100", "50"}},
        {"asked a number followed by letters: nothing", "1", "30x", 40, 0, {}},
        {"asked zero: nothing", "1", "0", 40, 0, {}},
    };
    for (const Case& c : cases) {
        Mailer_Site site;
        Smtp_Sink sink;
        site.Use(sink.Server());
        site.Add_Members(c.members);
        site.Add_Message("news", 2, "", 0, "Hello");
        auto answer = site.Run(site.Start("news", c.op, c.number));
        // A run writes its page of lines; a request that starts none answers an empty page.
        if (c.mails)
            EXPECT_TRUE(Contains(answer.Raw, Safety_Lines + "Content-Type: text/html\n\n<html><body>\n") &&
                        Contains(answer.Body, "The run ended: " + std::to_string(c.mails) + " e-mails sent.<br>\n"
                                              "</body></html>\n"))
                << c.what << "\n" << answer.Raw;
        else
            EXPECT_EQ(answer.Raw, Safety_Lines + "Content-Type: text/html\n\n") << c.what;
        auto mails = sink.Wait_For(c.mails, 2s);
        EXPECT_EQ(mails.size(), c.mails) << c.what;
        auto per = sink.Per_Recipient();
        EXPECT_EQ(per.size(), c.mails) << c.what;
        if (c.mails) {
            // Key order: the first mails go to the first members.
            EXPECT_EQ(per.begin()->first, "m0001@kivo.test") << c.what;
            EXPECT_EQ(per.rbegin()->first, (c.mails == 250 ? "m0250@kivo.test" : c.mails == 30 ? "m0030@kivo.test"
                                                                                               : "m0150@kivo.test"))
                << c.what;
        }
        for (const auto& [address, count] : per) EXPECT_EQ(count, 1) << c.what << " " << address;
        EXPECT_EQ(site.Flagged("news"), static_cast<int>(c.mails)) << c.what;
        EXPECT_EQ(site.Stats(), c.stats) << c.what;
        EXPECT_EQ(site.Value("SELECT CONCAT(Kill_Stat,IFNULL(Run_Token,'-')) FROM KIVO_Mail_Messages"), "1-") << c.what;
    }
}

TEST(Mailer, RecipientsByKindAndPlaceholdersAtEveryOccurrence) {
    Mailer_Site site;
    Smtp_Sink sink;
    site.Use(sink.Server());
    site.Site.Db.Execute("INSERT INTO KIVO_Groups_of_Users (Name) VALUES ('Gold')");
    site.Site.Db.Execute("ALTER TABLE KIVO_Members ADD Group_Gold_Belonging TINYINT(1) UNSIGNED NOT NULL DEFAULT 0");
    site.Site.Db.Execute("INSERT INTO KIVO_Members (Username,E_Mail,Group_Gold_Belonging) VALUES "
                         "('ann','ann@kivo.test',1),('bob','bob@kivo.test',0),('<!--^E_Mail^-->','cy@kivo.test',1),"
                         "('Dee <b>&','dee@kivo.test',0);"
                         "INSERT INTO KIVO_Advertisers (Business_Name,E_Mail) VALUES ('Acme','acme@kivo.test')");
    struct Case {
        const char* name;  // also the message's
        int kind;
        const char* recipient;
        const char* body;
        std::map<std::string, std::string> bodies;  // recipient -> first body line
        int text_type = 0;
    } cases[] = {
        {"group", 4, "Gold", "Hi <!--^Username^--> at <!--^E_Mail^-->, <!--^Username^-->! <!--^username^-->",
         {{"ann@kivo.test", "Hi ann at ann@kivo.test, ann! <!--^username^-->"},
          {"cy@kivo.test", "Hi <!--^E_Mail^--> at cy@kivo.test, <!--^E_Mail^-->! <!--^username^-->"}}},
        {"one_member", 0, "bob", "Dear <!--^Username^-->", {{"bob@kivo.test", "Dear bob"}}},
        {"advertisers_keep_member_columns", 3, "", "<!--^Business_Name^--> <!--^Username^-->",
         {{"acme@kivo.test", "Acme <!--^Username^-->"}}},
        {"one_advertiser", 1, "Acme", "To <!--^Business_Name^-->", {{"acme@kivo.test", "To Acme"}}},
        {"html_values_escaped", 0, "Dee <b>&", "<p>Dear <!--^Username^--></p>",
         {{"dee@kivo.test", "<p>Dear Dee &lt;b&gt;&amp;</p>"}}, 1},
    };
    for (const Case& c : cases) {
        std::size_t before = sink.Mails().size();
        site.Add_Message(c.name, c.kind, c.recipient, 0, c.body);
        site.Site.Db.Execute("UPDATE KIVO_Mail_Messages SET Text_Type=" + std::to_string(c.text_type) +
                             " WHERE Name='" + c.name + "'");
        site.Run(site.Start(c.name));
        auto mails = sink.Wait_For(before + c.bodies.size(), 3s);
        ASSERT_EQ(mails.size(), before + c.bodies.size()) << c.name;
        std::map<std::string, std::string> got;
        for (std::size_t i = before; i < mails.size(); ++i) got[mails[i].Rcpt.at(0)] = mails[i].Body_Lines().at(0);
        EXPECT_EQ(got, c.bodies) << c.name;
    }
}

TEST(Mailer, RefusedAddressesDoNotStarveTheOthers) {
    Mailer_Site site;
    Smtp_Sink sink;
    site.Use(sink.Server());
    site.Add_Members(150, "refuse");
    site.Add_Members(100, "good", 151);
    site.Add_Message("news", 2, "", 0, "Hello");
    site.Run(site.Start("news"));
    EXPECT_EQ(sink.Wait_For(100, 2s).size(), 100u);
    EXPECT_EQ(site.Flagged("news"), 100);
    EXPECT_EQ(site.Value("SELECT COUNT(*) FROM KIVO_Members WHERE Username LIKE 'good%' AND news_Sent=1"), "100");
    // Passes of 100 tried accounts each: 100 refused, then 50 refused and 50 good, then 50 good.
    EXPECT_EQ(site.Stats(), (std::vector<std::string>{"50", "50"}));
}

TEST(Mailer, InboxRowStoredOnceOverManyRuns) {
    Mailer_Site site;
    Smtp_Sink sink;
    site.Use(sink.Server());
    site.Add_Members(3);
    site.Site.Db.Execute("INSERT INTO KIVO_Advertisers (Business_Name,E_Mail) VALUES ('Acme','acme@kivo.test')");
    site.Add_Message("both", 2, "", 2, "Say \\\"hi\\\" \\\\ there", "Ann\\'s news");
    for (int run = 0; run < 3; ++run) site.Run(site.Start("both", "1", "1"));
    EXPECT_EQ(sink.Wait_For(3, 2s).size(), 3u);
    EXPECT_EQ(site.Site.Db.Query("SELECT Name,Subject,Body,Recipient_Type FROM KIVO_Mail_Inbox"),
              (Rows{{"both", "Ann's news", "Say \"hi\" \\ there", "2"}}));
    EXPECT_EQ(site.Value("SELECT SUM(both_Inbox_Sent) FROM KIVO_Members"), "3");
    EXPECT_EQ(site.Value("SELECT SUM(both_Inbox_Sent) FROM KIVO_Advertisers"), "0");
    EXPECT_EQ(site.Flagged("both"), 3);
}

TEST(Mailer, SimultaneousStartsMailEachAccountOnce) {
    Mailer_Site site;
    Smtp_Sink sink;
    site.Use(sink.Server());
    site.Site.Db.Execute("UPDATE KIVO_Default_Config SET Val='20' WHERE Opt='Max_Mailer_Childs'");
    site.Add_Members(60);
    site.Add_Message("news", 2, "", 0, "Hello");
    std::vector<std::thread> starts;
    for (int i = 0; i < 10; ++i) starts.emplace_back([&] { site.Run(site.Start("news")); });
    for (auto& start : starts) start.join();
    auto per = sink.Per_Recipient();
    EXPECT_EQ(per.size(), 60u);
    for (const auto& [address, count] : per) EXPECT_EQ(count, 1) << address;
    EXPECT_EQ(site.Flagged("news"), 60);
}

TEST(Mailer, MaxMailerChildsHoldsForSimultaneousStarts) {
    Mailer_Site site;
    Smtp_Sink sink({.Slow = 0.2});
    site.Use(sink.Server());
    // Runs of a few seconds: on a loaded machine the ten starts may spread over a second or more,
    // and a start after a run's end rightly takes its slot.
    site.Add_Members(20);
    for (int i = 0; i < 10; ++i) site.Add_Message("msg" + std::to_string(i), 2, "", 0, "Hello");
    std::vector<std::thread> starts;
    for (int i = 0; i < 10; ++i) starts.emplace_back([&, i] { site.Run(site.Start("msg" + std::to_string(i))); });
    for (auto& start : starts) start.join();
    int mailed = 0;
    for (int i = 0; i < 10; ++i) mailed += site.Flagged("msg" + std::to_string(i)) > 0;
    EXPECT_EQ(mailed, 2);
    EXPECT_EQ(sink.Mails().size(), 40u);
}

TEST(Mailer, KilledRunLosesAtMostTheMailInFlightAndItsStaleHoldIsTakenOver) {
    Slow_Run slow;
    auto& [site, sink] = slow;
    pid_t run = slow.Start();
    kill(run, SIGKILL);
    Exit_Of(run);
    std::this_thread::sleep_for(300ms);
    // The dead run's hold still counts: a start now sends nothing.
    int flagged = site.Flagged("news");
    site.Run(site.Start("news"));
    EXPECT_EQ(site.Flagged("news"), flagged);
    Expect_Finished_Once(site, sink, 30);
    EXPECT_EQ(site.Value("SELECT CONCAT(Kill_Stat,IFNULL(Run_Token,'-')) FROM KIVO_Mail_Messages"), "1-");
}

// A start while another run holds the message sends nothing, and its page, and the mass-mail page
// through the line it is given, names the hold: the run's last sign of life and when the hold of a
// run cut short ends. After a run killed outright, as a site's stop may leave one, and after a
// hold left ten minutes ago.
TEST(Mailer, AStartRefusedByAHoldSaysWhenTheHoldEnds) {
    struct Case {
        const char* Name;
        bool Killed;
    } cases[] = {{"a run killed outright", true}, {"a hold ten minutes old", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Slow_Run slow;
        auto& [site, sink] = slow;
        if (c.Killed) {
            pid_t run = slow.Start();
            kill(run, SIGKILL);
            Exit_Of(run);
        } else {
            site.Site.Db.Execute("UPDATE KIVO_Mail_Messages SET Kill_Stat=0,Run_Token='gone',"
                                 "Run_Claimed=NOW() - INTERVAL 10 MINUTE");
        }
        const std::string left = "TIMESTAMPDIFF(SECOND,NOW(),Run_Claimed + INTERVAL 15 MINUTE)";
        auto row = site.Site.Db.Query("SELECT Run_Claimed,Run_Claimed + INTERVAL 15 MINUTE," + left +
                                      " FROM KIVO_Mail_Messages");
        int flagged = site.Flagged("news");
        Cgi_Response page = site.Run(site.Start("news"));
        long long least = std::stoll(site.Value("SELECT " + left + " FROM KIVO_Mail_Messages"));
        EXPECT_EQ(site.Flagged("news"), flagged);
        const std::string said = "No e-mail was sent: another run holds the message, its last sign of life at " +
                                 row.at(0).at(0) + ". A run lets go of its message when it ends; the hold of a run "
                                 "cut short (killed, or stopped with the site) ends at " + row.at(0).at(1) + ", in ";
        EXPECT_TRUE(Contains(page.Body, said)) << page.Body;
        // How long yet, in minutes and seconds, as it was while the run asked.
        std::smatch wait;
        std::string body = page.Body;
        ASSERT_TRUE(std::regex_search(body, wait, std::regex(", in (\\d+) minutes?(?: (\\d+) seconds?)?\\. Start the "
                                                              "message again then\\.<br>")))
            << page.Body;
        long long seconds = std::stoll(wait[1]) * 60 + (wait[2].matched ? std::stoll(wait[2]) : 0);
        EXPECT_GE(seconds, least);
        EXPECT_LE(seconds, std::stoll(row.at(0).at(2)));
        EXPECT_TRUE(Contains(page.Body, "The run ended: 0 e-mails sent.<br>")) << page.Body;
        // The mass-mail page is given the cause and the end line together.
        EXPECT_TRUE(Contains(page.Body, "Show_Run('news','" + said)) << page.Body;
    }
}

TEST(Mailer, StopSignalEndsTheRunAfterItsCurrentMail) {
    Slow_Run slow;
    auto& [site, sink] = slow;
    pid_t run = slow.Start();
    kill(run, SIGTERM);
    int status = Exit_Of(run);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    int received = static_cast<int>(sink.Mails().size());
    EXPECT_LT(received, 30);
    EXPECT_EQ(site.Flagged("news"), received);
    EXPECT_EQ(site.Value("SELECT CONCAT(Kill_Stat,IFNULL(Run_Token,'-')) FROM KIVO_Mail_Messages"), "1-");
    EXPECT_EQ(site.Stats(), (std::vector<std::string>{std::to_string(received)}));
}

TEST(Mailer, PauseStopsTheRunAndAStartRightAfterDoesNotOverlapIt) {
    Slow_Run slow;
    auto& [site, sink] = slow;
    pid_t run = slow.Start();
    site.Site.Db.Execute("UPDATE KIVO_Mail_Messages SET Kill_Stat=1 WHERE Name='news'");
    site.Run(site.Start("news"));
    Exit_Of(run);
    // The start either found the message still held (and sent nothing) or came after the paused
    // run let go of it and went on: never two runs at once, so nobody is mailed twice.
    auto per = sink.Per_Recipient();
    for (const auto& [address, count] : per) EXPECT_EQ(count, 1) << address;
    EXPECT_EQ(site.Flagged("news"), static_cast<int>(per.size()));
    // Paused and released: the next start goes on with the rest.
    site.Run(site.Start("news"));
    EXPECT_EQ(site.Flagged("news"), 30);
    per = sink.Per_Recipient();
    EXPECT_EQ(per.size(), 30u);
    for (const auto& [address, count] : per) EXPECT_EQ(count, 1) << address;
}

// A reset of the members' counter sent while a run mails them (their numbers with gaps, so that
// the reset would move those the run has yet to reach) waits for the run's end: the page says the
// counter was reset, and it was; everyone is mailed once and flagged, and a run after it mails
// nobody again.
TEST(Mailer, AResetSentDuringARunWaitsForItsEndAndNobodyIsMailedTwice) {
    Slow_Run slow;
    auto& [site, sink] = slow;
    site.Site.Db.Execute("UPDATE KIVO_Members SET Number=Number*3 ORDER BY Number DESC");
    pid_t run = slow.Start();
    std::string page =
        site.Site.Post("kivo08.cgi", With_Pair(site.Pair, {{"RESET_USERS_COUNTER", "YES"}})).Body;
    int status = Exit_Of(run);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_FALSE(Contains(page, "The counter")) << page.substr(0, 3000);
    EXPECT_EQ(site.Value("SELECT CONCAT(MIN(Number),'-',MAX(Number),'/',COUNT(*)) FROM KIVO_Members"), "1-30/30");
    EXPECT_EQ(site.Flagged("news"), 30);
    site.Run(site.Start("news"));
    auto per = sink.Per_Recipient();
    EXPECT_EQ(per.size(), 30u);
    for (const auto& [address, count] : per) EXPECT_EQ(count, 1) << address;
}

// A run started while a reset of the members' counter is in progress waits for it within its
// bound and then mails everyone; past its bound it mails nobody, flags nobody, leaves the
// message unclaimed, for a start after the reset, and its page says why.
TEST(Mailer, ARunStartedDuringAResetWaitsForItOrMailsNobody) {
    const char* const refused = "No e-mail was sent: a reset of the counter is in progress. Try again once it has ended.<br>";
    const struct {
        const char* what;
        bool impatient;  // the run's waits cut short at two seconds
        std::optional<std::chrono::milliseconds> reset_ends_after;
        std::size_t mails;
        bool says_refused;
    } cases[] = {
        {"the reset ends within the run's wait", false, 1500ms, 30, false},
        {"the reset lasts past it", true, std::nullopt, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Mailer_Site site;
        Smtp_Sink sink;
        site.Use(sink.Server());
        site.Add_Members(30);
        site.Add_Message("news", 2, "", 0, "Hello");
        if (c.impatient) site.Site.Use_Impatient_Waits();
        {
            Held_Rows reset(site.Site.Db.Name, "SELECT GET_LOCK(MD5(CONCAT(DATABASE(),'/','numbers of KIVO_Members')),0)",
                            c.reset_ends_after);
            std::string page = site.Run(site.Start("news")).Body;
            EXPECT_EQ(Contains(page, refused), c.says_refused) << page;
            EXPECT_TRUE(Contains(page, "The run ended: " + std::to_string(c.mails) + " e-mails sent.<br>")) << page;
        }
        EXPECT_EQ(sink.Wait_For(c.mails, 1s).size(), c.mails);
        EXPECT_EQ(site.Flagged("news"), static_cast<int>(c.mails));
        EXPECT_EQ(site.Value("SELECT CONCAT(Kill_Stat,IFNULL(Run_Token,'-')) FROM KIVO_Mail_Messages"), "1-");
        site.Site.Use_Good_Login();
        site.Run(site.Start("news"));
        EXPECT_EQ(site.Flagged("news"), 30);
        EXPECT_EQ(sink.Per_Recipient().size(), 30u);
    }
}

// A run whose mail server cannot be reached stops at its first try and says so on its page: nobody
// is flagged or counted, the message is let go, and a run once the server is there mails everyone.
TEST(Mailer, AServerOutOfReachStopsTheRunAndItsPageSaysSo) {
    Mailer_Site site;
    site.Add_Members(30);
    site.Add_Message("news", 2, "", 0, "Hello");
    const std::string nowhere = "127.0.0.1:" + std::to_string(Free_Port());
    site.Use(nowhere);
    std::string page = site.Run(site.Start("news")).Body;
    EXPECT_TRUE(Contains(page, "The run stopped: the mail server &quot;" + nowhere +
                                   "&quot; could not be reached. Check the SMTP server in Main config, Mailer.<br>"))
        << page;
    EXPECT_TRUE(Contains(page, "The run ended: 0 e-mails sent.<br>")) << page;
    EXPECT_EQ(site.Flagged("news"), 0);
    EXPECT_TRUE(site.Stats().empty());
    EXPECT_EQ(site.Value("SELECT CONCAT(Kill_Stat,IFNULL(Run_Token,'-')) FROM KIVO_Mail_Messages"), "1-");

    Smtp_Sink sink;
    site.Use(sink.Server());
    page = site.Run(site.Start("news")).Body;
    EXPECT_FALSE(Contains(page, "could not be reached")) << page;
    EXPECT_EQ(site.Flagged("news"), 30);
    EXPECT_EQ(sink.Wait_For(30, 2s).size(), 30u);
}

// The hold is checked between mails however it is lost: the run stops within a mail or two,
// every mail it sent is flagged, and it gives back only a hold of its own.
TEST(Mailer, LostHoldStopsTheRunWithEveryMailFlagged) {
    struct Case {
        const char* what;
        const char* change;
        const char* token_after;  // "" for NULL; not looked at when null
    } cases[] = {
        {"paused", "UPDATE KIVO_Mail_Messages SET Kill_Stat=1 WHERE Name='news'", ""},
        {"taken over", "UPDATE KIVO_Mail_Messages SET Run_Token='other' WHERE Name='news'", "other"},
        {"renamed", "UPDATE KIVO_Mail_Messages SET Name='olds' WHERE Name='news'", ""},
        {"paused, paid to read", "UPDATE KIVO_Mail_Messages SET Kill_Stat=1 WHERE Name='news'", ""},
    };
    for (const Case& c : cases) {
        Slow_Run slow;
        auto& [site, sink] = slow;
        bool paid = std::string(c.what).find("paid") != std::string::npos;
        if (paid) site.Site.Db.Execute("UPDATE KIVO_Mail_Messages SET Is_PTR=1 WHERE Name='news'");
        pid_t run = slow.Start();
        site.Site.Db.Execute(c.change);
        Exit_Of(run);
        auto per = sink.Per_Recipient();
        EXPECT_LT(per.size(), 15u) << c.what;
        for (const auto& [address, count] : per) EXPECT_EQ(count, 1) << c.what << " " << address;
        EXPECT_EQ(site.Flagged("news"), static_cast<int>(per.size())) << c.what;
        if (c.token_after) {
            EXPECT_EQ(site.Value("SELECT IFNULL(Run_Token,'') FROM KIVO_Mail_Messages WHERE Number=1"), c.token_after)
                << c.what;
        }
    }
}

// A mail the server did not take leaves its account unflagged (its flag, written before the
// final dot, taken back, and so the paid-to-read count), and the run goes on with the next.
TEST(Mailer, WireFaultLeavesTheAccountUnflaggedAndTheRunGoesOn) {
    using R = Smtp_Peer::Replies;
    struct Case {
        const char* what;
        R replies;
        bool paid;
    } cases[] = {
        {"RCPT refused", R{{"RCPT", {"550 no\r\n"}}}, false},
        {"end of data refused", R{{"END", {"451 later\r\n"}}}, false},
        {"end of data refused, paid to read", R{{"END", {"554 spam\r\n"}}}, true},
        {"dropped in data", R{{"DATA", {"DROP_IN_DATA"}}}, false},
        {"dropped after the data", R{{"END", {"DROP"}}}, true},
        {"greeting refused", R{{"GREETING", {"554 no\r\n"}}}, false},
    };
    for (const Case& c : cases) {
        Mailer_Site site;
        Smtp_Peer peer(c.replies);
        site.Use(peer.Server());
        site.Add_Members(2);
        site.Add_Message("news", 2, "", 0, "Hello");
        if (c.paid) site.Paid_To_Read("news");
        site.Run(site.Start("news"));
        EXPECT_EQ(site.Value("SELECT GROUP_CONCAT(news_Sent ORDER BY Number) FROM KIVO_Members"), "0,1") << c.what;
        EXPECT_EQ(peer.Mails().size(), 1u) << c.what;
        if (c.paid) {
            EXPECT_EQ(site.Value("SELECT Mails FROM KIVO_PTR_Campaigns"), "1") << c.what;
        }
        EXPECT_TRUE(peer.Client_Closed()) << c.what;
    }
}

// A server that keeps a run waiting, silent or dripping line after line, holds it only until
// its running time is spent; the unfinished mail stays unflagged and the hold is let go.
TEST(Mailer, AServerCannotHoldARunPastItsRunningTime) {
    using R = Smtp_Peer::Replies;
    struct Case {
        const char* what;
        R replies;
    } cases[] = {
        {"drips its greeting", R{{"GREETING", {"DRIP"}}}},
        {"never answers EHLO", R{{"EHLO", {"STALL"}}}},
        {"drips its answer to the data", R{{"END", {"DRIP"}}}},
    };
    for (const Case& c : cases) {
        Mailer_Site site;
        Smtp_Peer peer(c.replies);
        site.Use(peer.Server(), 3);
        site.Add_Members(2);
        site.Add_Message("news", 2, "", 0, "Hello");
        auto start = std::chrono::steady_clock::now();
        site.Run(site.Start("news"));
        auto took = std::chrono::steady_clock::now() - start;
        // Ended at its running time of 3 s, with a busy machine's margin for the program's start and
        // end: a server's hold would last as long as the server goes on.
        EXPECT_GE(took, 2500ms) << c.what;
        EXPECT_LT(took, 7s) << c.what;
        EXPECT_EQ(site.Value("SELECT GROUP_CONCAT(news_Sent ORDER BY Number) FROM KIVO_Members"), "0,0") << c.what;
        EXPECT_EQ(site.Value("SELECT CONCAT(Kill_Stat,IFNULL(Run_Token,'-')) FROM KIVO_Mail_Messages"), "1-") << c.what;
        EXPECT_TRUE(peer.Client_Closed()) << c.what;
    }
}

// While a server keeps a dialogue waiting, the run's hold is renewed: no later start takes the
// message over from a run that is still alive.
TEST(Mailer, TheHoldIsRenewedWhileADialogueLasts) {
    Mailer_Site site;
    Smtp_Peer peer(Smtp_Peer::Replies{{"EHLO", {"STALL"}}});
    site.Use(peer.Server(), 9);
    site.Add_Members(1);
    site.Add_Message("news", 2, "", 0, "Hello");
    pid_t run = site.Spawn(site.Start("news"));
    // The hold's time as the run took it, then a later one while the run still holds the message
    // (its 9 s outlast a renewal's 5): taken at the start and never written again, the hold would
    // keep its first time until the run let it go. When the renewal comes is the machine's pace.
    const std::string hold = "SELECT IF(Kill_Stat=0 AND Run_Token IS NOT NULL, Run_Claimed, '') FROM KIVO_Mail_Messages";
    std::string claimed, later;
    for (int i = 0; i < 200 && (claimed = site.Value(hold)).empty(); ++i) std::this_thread::sleep_for(100ms);
    later = claimed;
    for (int i = 0; i < 200 && !claimed.empty() && later == claimed; ++i) {
        std::this_thread::sleep_for(100ms);
        later = site.Value(hold);
    }
    EXPECT_NE(claimed, "");
    EXPECT_GT(later, claimed) << "the run let go or kept its first time";
    Exit_Of(run);
    EXPECT_EQ(site.Value("SELECT CONCAT(Kill_Stat,IFNULL(Run_Token,'-')) FROM KIVO_Mail_Messages"), "1-");
}

// The database stops while a slow server is taking a mail: the run ends, and a later run mails
// the rest; nobody gets the mail twice, and at most the mail in flight is lost.
TEST(Mailer, NoMailTwiceWhenTheDatabaseStopsDuringARun) {
    Mailer_Site site;
    Smtp_Sink sink{{.Slow = 1}};
    site.Use(sink.Server());
    site.Add_Members(6);
    site.Add_Message("news", 2, "", 0, "Hello");
    Stoppable_Database database;
    pid_t run = site.Spawn(site.Start("news"), database.Socket);
    Wait_Mails(sink, 2);
    // The third mail went out in full and its server is still thinking about it.
    std::this_thread::sleep_for(400ms);
    database.Stop();
    EXPECT_EQ(Exit_Of(run), 0);
    std::this_thread::sleep_for(1200ms);
    int received = static_cast<int>(sink.Mails().size());
    EXPECT_GE(received, 2);
    EXPECT_LT(received, 6);
    // The run could not let go of its hold either.
    Expect_Finished_Once(site, sink, 6);
}

TEST(Mailer, SendNowDeliversToEveryAddressAndCountsIt) {
    Mailer_Site site;
    Smtp_Sink sink;
    site.Use(sink.Server());
    Cgi_Response answer =
        site.Run(With_Pair(site.Pair, {{"Op", "2"}, {"FROM", "boss@kivo.test"}, {"TO", "a@kivo.test"},
                                       {"CC", "c@kivo.test"}, {"BCC", "b@kivo.test"}, {"SUBJECT", "Now"},
                                       {"TEXT_TYPE", "PLAIN"}, {"PRIORITY", "HIGH"}, {"BODY", "one\r\n.\r\ntwo"}}));
    EXPECT_EQ(answer.Raw, Safety_Lines + "Content-Type: text/html\n\n");  // an empty page: one mail, no run
    auto mails = sink.Wait_For(1, 2s);
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].Rcpt, (std::vector<std::string>{"a@kivo.test", "c@kivo.test", "b@kivo.test"}));
    EXPECT_EQ(mails[0].Body_Lines(), (std::vector<std::string>{"one", ".", "two"}));
    EXPECT_EQ(site.Stats(), (std::vector<std::string>{"1"}));
    // No address, or no sender at all: nothing.
    site.Run(With_Pair(site.Pair, {{"Op", "2"}, {"FROM", "boss@kivo.test"}, {"SUBJECT", "x"}}));
    site.Run(With_Pair(site.Pair, {{"Op", "2"}, {"TO", "a@kivo.test"}, {"SUBJECT", "x"}}));
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(sink.Mails().size(), 1u);
}

TEST(Mailer, PaidToReadCampaignCountsEachFlaggedMailOnce) {
    Mailer_Site site;
    Smtp_Sink sink;
    site.Use(sink.Server());
    site.Add_Members(5);
    site.Add_Message("ptr", 2, "", 0, "Read me");
    site.Site.Db.Execute("UPDATE KIVO_Mail_Messages SET Is_PTR=1 WHERE Name='ptr';"
                         "INSERT INTO KIVO_PTR_Campaigns (Name) VALUES ('ptr');"
                         "UPDATE KIVO_Members SET ptr_Sent=1 WHERE Username='m0001'");
    std::vector<std::thread> starts;
    for (int i = 0; i < 4; ++i) starts.emplace_back([&] { site.Run(site.Start("ptr", "0", "")); });
    for (auto& start : starts) start.join();
    EXPECT_EQ(sink.Mails().size(), 4u);
    EXPECT_EQ(site.Value("SELECT Mails FROM KIVO_PTR_Campaigns WHERE Name='ptr'"), "4");
    EXPECT_EQ(site.Flagged("ptr"), 5);
}

// A recipient's row held by another connection stops the run within the request's bound of
// waiting, that account unmailed and unflagged; the next run goes on from it, and nobody gets the
// mail twice. Both kinds of message are run at once, each with its own held member.
TEST(Mailer, AHeldRecipientStopsTheRunWithinTheBoundAndTheNextRunGoesOn) {
    const struct {
        const char* what;
        bool paid;
    } cases[] = {{"a message", false}, {"a paid-to-read mail", true}};
    struct Mailing {
        Mailer_Site site;
        Smtp_Sink sink;
    };
    std::vector<std::unique_ptr<Mailing>> mailings;
    std::vector<std::unique_ptr<Held_Rows>> held;
    std::vector<std::function<Cgi_Response()>> runs;
    for (const auto& c : cases) {
        auto& [site, sink] = *mailings.emplace_back(std::make_unique<Mailing>());
        site.Use(sink.Server());
        site.Add_Members(5);
        site.Add_Message("news", 2, "", 0, "Hello");
        if (c.paid) site.Paid_To_Read("news");
        held.push_back(
            std::make_unique<Held_Rows>(site.Site.Db.Name, "SELECT * FROM KIVO_Members WHERE Username='m0003' FOR UPDATE"));
        runs.push_back([&site = site] { return site.Run(site.Start("news")); });
    }
    // Held well past the bound, then let go, so that a run that waits longer is seen to.
    auto answers = Send_While_Held(runs, held, std::chrono::seconds(kivo::Request_Wait_Seconds + 8));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        auto& [site, sink] = *mailings[i];
        SCOPED_TRACE(c.what);
        EXPECT_LT(answers[i].Seconds, kivo::Request_Wait_Seconds + 3.0);
        EXPECT_EQ(site.Value("SELECT GROUP_CONCAT(news_Sent ORDER BY Number) FROM KIVO_Members"), "1,1,0,0,0");
        EXPECT_EQ(sink.Mails().size(), 2u);
        EXPECT_EQ(site.Value("SELECT CONCAT(Kill_Stat,IFNULL(Run_Token,'-')) FROM KIVO_Mail_Messages"), "1-");
        site.Run(site.Start("news"));
        EXPECT_EQ(site.Flagged("news"), 5);
        auto per = sink.Per_Recipient();
        EXPECT_EQ(per.size(), 5u);
        for (const auto& [address, count] : per) EXPECT_EQ(count, 1) << address;
        if (c.paid) {
            EXPECT_EQ(site.Value("SELECT Mails FROM KIVO_PTR_Campaigns"), "5");
        }
    }
}

// A run that has worked past a request's whole bound of waiting (its claim of the message, slowed
// here by a trigger) still waits its own bound for an account that a login holds a moment: every
// recipient is mailed once, in that one run.
TEST(Mailer, ARunPastTheRequestsBoundStillWaitsForAnAccountHeldAMoment) {
    Mailer_Site site;
    Smtp_Sink sink;
    site.Use(sink.Server(), 120);
    site.Add_Members(3);
    site.Add_Message("news", 2, "", 0, "Hello");
    site.Site.Db.Execute("CREATE TRIGGER Slow_First_Change BEFORE UPDATE ON KIVO_Mail_Messages FOR EACH ROW "
                         "IF @Slept IS NULL THEN SET @Slept=1; DO SLEEP(" +
                         std::to_string(kivo::Request_Wait_Seconds + 1) + "); END IF");
    auto login = std::make_unique<Held_Rows>(site.Site.Db.Name,
                                             "SELECT * FROM KIVO_Members WHERE Username='m0002' FOR UPDATE");
    const auto start = std::chrono::steady_clock::now();
    Cgi_Response answer;
    std::thread run([&] { answer = site.Run(site.Start("news")); });
    // The login lets go a moment after the run has flagged the account before his.
    for (int i = 0; i < 600 && site.Value("SELECT news_Sent FROM KIVO_Members WHERE Username='m0001'") != "1"; ++i)
        std::this_thread::sleep_for(100ms);
    std::this_thread::sleep_for(2s);
    login.reset();
    run.join();
    EXPECT_GT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
              kivo::Request_Wait_Seconds + 1.0);
    EXPECT_EQ(site.Value("SELECT GROUP_CONCAT(news_Sent ORDER BY Number) FROM KIVO_Members"), "1,1,1");
    auto per = sink.Per_Recipient();
    EXPECT_EQ(per.size(), 3u);
    for (const auto& [address, count] : per) EXPECT_EQ(count, 1) << address;
    EXPECT_EQ(site.Value("SELECT CONCAT(Kill_Stat,IFNULL(Run_Token,'-')) FROM KIVO_Mail_Messages"), "1-");
}

// A run's page (in the mass-mail page's hidden frame) is written as the run goes: its first line
// before the run ends, a line of the mails sent, and the end line with their count. A reader that
// leaves midway (the page left, the web server gone) ends nothing: the run goes on to its end,
// each member mailed once and flagged, and it lets go of its message, which a start takes again.
TEST(Mailer, ARunsPageIsReadAsItIsWrittenAndTheRunEndsWhenTheReaderLeaves) {
    for (bool leave : {false, true}) {
        SCOPED_TRACE(leave ? "left" : "read");
        Slow_Run slow;
        auto run = slow.site.Site.Post_Streamed("kivomailer.cgi", slow.site.Start("news"));
        EXPECT_TRUE(run->Read_Until(" e-mails sent.<br>", 10s)) << run->So_Far();
        EXPECT_TRUE(Contains(run->So_Far(), "The run of the message began.<br>"));
        EXPECT_FALSE(run->Ended());
        if (leave) run->Leave();
        Cgi_Response page = run->Finish();
        EXPECT_EQ(page.Exit_Status, 0);
        if (!leave) {
            EXPECT_TRUE(Contains(page.Body, "The run ended: 30 e-mails sent.<br>")) << page.Body;
        }
        EXPECT_EQ(slow.site.Flagged("news"), 30);
        EXPECT_EQ(slow.sink.Wait_For(30, 2s).size(), 30u);
        auto per = slow.sink.Per_Recipient();
        EXPECT_EQ(per.size(), 30u);
        for (const auto& [address, count] : per) EXPECT_EQ(count, 1) << address;
        EXPECT_EQ(slow.site.Value("SELECT CONCAT(Kill_Stat,'/',IFNULL(Run_Token,'none')) FROM KIVO_Mail_Messages"),
                  "1/none");
    }
}
