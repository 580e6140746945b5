// The timer of a paid visit is held to the microsecond: a pending click, paid mail or surfed
// site redeemed a fraction of a second before its time is refused and stays pending; a moment
// after it, it is credited once.
#include <gtest/gtest.h>

#include "visit_site.h"

using namespace kivo_test;

namespace {

struct Timer_Case {
    const char* Name;
    const char* Program;
    const char* Table;
    std::string Pending;  // the pending row of the pair 123/456, made now, with a timer of 1 second
    std::string Credited;  // a statement counting the statistics rows of its credit
};

const Timer_Case Timer_Cases[] = {
    {"paid click", "kivocrdt.cgi", "KIVO_Timer_Verification",
     "INSERT INTO KIVO_Timer_Verification (Session_ID,Code,Campaign,Campaign_Type,User,User_Type,IP,Domain,"
     "Redirected_From,Timer) VALUES (123,456,'Shop',0,'Max','default','10.0.0.9','host.test','ref',1)",
     "SELECT COUNT(*) FROM KIVO_PTC_Stats"},
    {"paid mail", "kivocrdt.cgi", "KIVO_Timer_Verification",
     "INSERT INTO KIVO_Timer_Verification (Session_ID,Code,Campaign,Campaign_Type,User,User_Type,IP,Domain,"
     "Redirected_From,Timer) VALUES (123,456,'Letter',1,'Max','default','10.0.0.9','host.test','ref',1)",
     "SELECT COUNT(*) FROM KIVO_PTR_Stats"},
    {"surfed site", "kivonvcrdt.cgi", "KIVO_Surf_Verification",
     "INSERT INTO KIVO_Surf_Verification (Session_ID,Code,PTS,User,User_Type,IP,Domain,Timer) VALUES "
     "(123,456,'Site','Max','default','10.0.0.9','host.test',1)",
     "SELECT COUNT(*) FROM KIVO_PTS_Stats"},
};

struct Timer_Site : Visit_Site {
    Timer_Site() {
        Member("Max");
        Ptc_Campaign("Shop");
        Campaign("KIVO_PTR_Campaigns", "Letter", "1", "0", "0");
        Campaign("KIVO_PTS_Campaigns", "Site", "1", "0", "0");
        Campaign("KIVO_PTS_Campaigns", "Next", "1", "0", "0");
    }
    // The pending row made `microseconds` before now, by the database's clock; gives its time.
    std::string Made_Before(const Timer_Case& c, long long microseconds) const {
        Database.Execute(c.Pending + ";UPDATE " + c.Table + " SET Created=NOW(6)-INTERVAL " +
                         std::to_string(microseconds) + " MICROSECOND");
        return Value(std::string("SELECT Created FROM ") + c.Table);
    }
    // The microseconds from that time to now.
    long long Since(const std::string& time) const {
        return std::stoll(Value("SELECT TIMESTAMPDIFF(MICROSECOND,'" + time + "',NOW(6))"));
    }
};

TEST(Visit_Timer, Holds_The_Timer_To_The_Microsecond) {
    for (const auto& c : Timer_Cases) {
        SCOPED_TRACE(c.Name);
        // 500 ms before its time: refused, still pending. A request slower than those 500 ms (a
        // loaded machine's start of a program) proves nothing, and is made again on a site of its own.
        bool refused_in_time = false;
        for (int attempt = 0; attempt < 10 && !refused_in_time; ++attempt) {
            Timer_Site site;
            std::string made = site.Made_Before(c, 500000);
            site.Run(c.Program, "sid=123&vc=456");
            if (site.Since(made) >= 1000000) continue;
            refused_in_time = true;
            EXPECT_EQ(site.Count(std::string(c.Table) + " WHERE Session_ID=123 AND Code=456"), 1);
            EXPECT_EQ(site.Value(c.Credited), "0");
            EXPECT_EQ(site.Cash("Max"), "0");
        }
        EXPECT_TRUE(refused_in_time);
        // 50 ms after it: credited, once.
        Timer_Site site;
        site.Made_Before(c, 1050000);
        site.Run(c.Program, "sid=123&vc=456");
        site.Run(c.Program, "sid=123&vc=456");
        EXPECT_EQ(site.Count(std::string(c.Table) + " WHERE Session_ID=123 AND Code=456"), 0);
        EXPECT_EQ(site.Value(c.Credited), "1");
        EXPECT_EQ(site.Cash("Max"), "1");
    }
}

}  // namespace
