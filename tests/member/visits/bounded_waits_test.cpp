// A member's request whose own row another connection keeps held answers within the request's
// bound of waiting, its transaction's tries included, with the answer it gives for a row in use:
// nothing is changed, a paid visit's session stays there to be credited, and the same request goes
// through once the row is free. A login that meets a member back from vacation held too, a
// payout, and a sign-up whose settings tables stay locked keep the same bound.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kivo/waits.h"
#include "visit_site.h"

using namespace kivo_test;
using namespace std::chrono;

TEST(Bounded_Waits, ALoginACreditAndASurfStepWhoseRowsStayHeldAnswerWithinTheBound) {
    Visit_Site site;
    for (const char* name : {"Lou", "Cal", "Sam", "Max", "Pam"}) site.Member(name);
    site.Database.Execute("INSERT INTO KIVO_Members (Username,E_Mail,Password,Status,Vacation_End) VALUES "
                          "('Vic','vic@example.com','pw',3,NOW()-INTERVAL 1 HOUR);"
                          "UPDATE KIVO_Members SET Cash=25 WHERE Username='Pam';"
                          "UPDATE KIVO_Default_Config SET Val='10' WHERE Opt='Minimum_Payout'");
    site.Login_Session("Sam");
    site.Ptc_Campaign("Ad");
    site.Pending_Timer(11, 22, "Ad", "Cal");
    site.Campaign("KIVO_PTS_Campaigns", "Surfed", "0.5", "0", "0", {{"URL", "'http://sites.test/Surfed'"}, {"Timer", "3"}});
    const std::map<std::string, std::string> surfer = {{"HTTP_COOKIE", Member_Cookies("Sam")}, {"REMOTE_ADDR", "10.4.4.4"}};
    // Sam's surf shows its site; its timer has run out when the next step comes.
    ASSERT_TRUE(Contains(site.Run("kivonvcrdt.cgi", "", surfer).Body, "PTS_URL"));
    site.Database.Execute("UPDATE KIVO_Surf_Verification SET Created=Created-INTERVAL 1 HOUR");
    const std::string surf_pair = site.Value("SELECT CONCAT('sid=',Session_ID,'&vc=',Code) FROM KIVO_Surf_Verification");
    const std::string surf_session = "KIVO_Surf_Verification WHERE CONCAT('sid=',Session_ID,'&vc=',Code)='" + surf_pair + "'";

    // A site of its own whose settings tables stay locked, so that its lock holds up no other case.
    Visit_Site signup_site;
    signup_site.Database.Execute(
        "UPDATE KIVO_Signup_Config SET Val='2' WHERE Opt='Verify_Member_EMail';"
        "UPDATE KIVO_Signup_Config SET Val='0' WHERE Opt IN ('Send_Welcome_Mail_To_Member','Inform_About_New_Member');"
        "INSERT INTO KIVO_Turing_Number_Sessions VALUES (501,'3507',600,NOW())");

    // A member's login from an address of his own, and a sign-up: refused, they set no cookie.
    auto login = [&site](const char* name, const char* address) {
        return [&site, name, address] {
            return site.Post("kivologin.cgi", std::string("op=0&ut=0&id=") + name + "&pass=pw",
                             {{"HTTP_SEC_FETCH_SITE", "same-origin"}, {"REMOTE_ADDR", address}});
        };
    };
    auto refused = [](const Cgi_Response& r) {
        return r.Header("Location").empty() && !Contains(r.Headers, "Set-Cookie") &&
               Contains(r.Body, "Nothing was changed: please try again in a moment.");
    };
    auto back_to_site = [](const Cgi_Response& r) { return r.Header("Location") == "http://kivo.test"; };
    auto rows_of = [](const char* names) {
        return std::string("SELECT * FROM KIVO_Members WHERE Username IN (") + names + ") FOR UPDATE";
    };

    const struct {
        const char* what;
        const Visit_Site& at;
        std::string hold;  // the statement that holds rows or tables meanwhile
        std::function<Cgi_Response()> send;
        std::function<bool(const Cgi_Response&)> refused, done;
        std::string state, before, after;
    } cases[] = {
        {"a login", site, rows_of("'Lou'"), login("Lou", "10.1.1.1"), refused, back_to_site,
         "SELECT CONCAT((SELECT COUNT(*) FROM KIVO_Users_Login_Sessions WHERE User='Lou'),'/',"
         "(SELECT Last_Login IS NOT NULL FROM KIVO_Members WHERE Username='Lou'))",
         "0/0", "1/1"},
        {"a paid visit's credit", site, rows_of("'Cal'"), [&] { return site.Run("kivocrdt.cgi", "sid=11&vc=22"); },
         [](const Cgi_Response& r) { return Contains(r.Body, "The visit could not be credited now; please try again."); },
         [](const Cgi_Response& r) { return Contains(r.Body, "special:Timer_Pos_Confirm"); },
         "SELECT CONCAT((SELECT Cash*1e0 FROM KIVO_Members WHERE Username='Cal'),'/',"
         "(SELECT COUNT(*) FROM KIVO_Timer_Verification WHERE Session_ID=11),'/',(SELECT COUNT(*) FROM KIVO_PTC_Stats))",
         "0/1/0", "1/0/1"},
        // The surf goes on without the credit, as for a pair that redeems nothing.
        {"a surf step", site, rows_of("'Sam'"), [&] { return site.Run("kivonvcrdt.cgi", surf_pair, surfer); },
         [](const Cgi_Response& r) { return Contains(r.Body, "PTS_URL"); },
         // Its one site surfed, none is left.
         [](const Cgi_Response& r) { return Refusal_Page(r) == "AutoSurf_No_Campaign"; },
         "SELECT CONCAT((SELECT Cash*1e0 FROM KIVO_Members WHERE Username='Sam'),'/',(SELECT COUNT(*) FROM " +
             surf_session + "),'/',(SELECT COUNT(*) FROM KIVO_PTS_Stats))",
         "0/1/0", "0.5/0/1"},
        {"a login whose member back from vacation is held too", site, rows_of("'Max','Vic'"), login("Max", "10.2.2.2"),
         refused, back_to_site,
         "SELECT CONCAT((SELECT COUNT(*) FROM KIVO_Users_Login_Sessions WHERE User='Max'),'/',"
         "(SELECT Last_Login IS NOT NULL FROM KIVO_Members WHERE Username='Max'),'/',"
         "(SELECT Status FROM KIVO_Members WHERE Username='Vic'))",
         "0/0/3", "1/1/1"},
        // A payout goes back where it came from, done or not.
        {"a payout", site, rows_of("'Pam'"),
         [&] {
             return site.Post("kivopayout.cgi", "payout=10&type=PayPal",
                              {{"HTTP_SEC_FETCH_SITE", "same-origin"}, {"HTTP_COOKIE", Member_Cookies("Pam")}});
         },
         back_to_site, back_to_site,
         "SELECT CONCAT((SELECT Cash*1e0 FROM KIVO_Members WHERE Username='Pam'),'/',"
         "(SELECT COUNT(*) FROM KIVO_Requested_Payouts WHERE User='Pam'))",
         "25/0", "15/1"},
        {"a sign-up, both settings tables locked", signup_site,
         "LOCK TABLES KIVO_Default_Config WRITE, KIVO_Signup_Config WRITE",
         [&] {
             return signup_site.Post("kivosignup.cgi",
                                     "op=3&ut=0&Username=Newbie&E_Mail=newbie%40example.com&Password=pw"
                                     "&TURING_NUMBER_SESSION_ID=501&TURING_NUMBER=3507",
                                     {{"HTTP_SEC_FETCH_SITE", "same-origin"}, {"REMOTE_ADDR", "10.3.3.3"}});
         },
         refused, [](const Cgi_Response& r) { return Contains(r.Header("Location"), "page=User_Signup_Finish"); },
         "SELECT COUNT(*) FROM KIVO_Members WHERE Username='Newbie'", "0", "1"},
    };

    // An answer within the bound comes by this: the last wait may end a second past the bound
    // (kivo/waits.h), and the programs' own work, six at once on a loaded machine of two cores,
    // takes some seconds more.
    const double answered_by = kivo::Request_Wait_Seconds + 1.0 + 4.0;
    // Each case's rows or tables held, each request sent at once; the holders let go well after
    // that, so that a request that waits for them is seen to.
    std::vector<std::unique_ptr<Held_Rows>> held;
    std::vector<std::function<Cgi_Response()>> requests;
    for (const auto& c : cases) {
        held.push_back(std::make_unique<Held_Rows>(c.at.Database.Name, c.hold));
        requests.push_back(c.send);
    }
    std::vector<std::string> states;
    auto answers = Send_While_Held(requests, held, seconds(static_cast<int>(answered_by) + 5));
    for (const auto& c : cases) states.push_back(c.at.Value(c.state));

    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.what);
        EXPECT_LT(answers[i].Seconds, answered_by);
        EXPECT_TRUE(c.refused(answers[i].Response)) << answers[i].Response.Raw.substr(0, 2000);
        EXPECT_EQ(states[i], c.before);
        // Sent again, nothing held: done once.
        auto again = c.send();
        EXPECT_TRUE(c.done(again)) << again.Raw.substr(0, 2000);
        EXPECT_EQ(c.at.Value(c.state), c.after);
    }
}
