// A run folder's move to a user of its own renames the database account of its former user: what
// the site's database keeps is owned by none that a move takes away, so that its writes go on.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "served_site.h"

using namespace kivo_test;

namespace {

// A sign-up through the site's program, finished at once (the site's settings say so).
Http_Response Sign_Up(const Served_Site& site, const std::string& name) {
    static int next_code = 500;
    const std::string id = std::to_string(++next_code), code = std::to_string(next_code * 7);
    site.Database("INSERT INTO KIVO_Turing_Number_Sessions VALUES (" + id + ",'" + code + "',600,NOW())");
    return site.Post("kivosignup.cgi", {{"op", "3"}, {"ut", "0"}, {"Username", name}, {"E_Mail", name + "@example.com"},
                                        {"Password", "pw"}, {"TURING_NUMBER_SESSION_ID", id}, {"TURING_NUMBER", code}});
}

std::string Members_Named(const Served_Site& site, const std::string& name) {
    Rows rows = site.Database_Rows("SELECT COUNT(*) FROM KIVO_Members WHERE Username='" + name + "'");
    return rows.empty() || rows[0].empty() ? "" : rows[0][0];
}

// The objects of the server that an account owns (a trigger, a routine, an event or a view) whose
// owner is one of the accounts named, or, in the site's database, any other than the site's login.
std::string Owned_Amiss(const Served_Site& site, const std::vector<std::string>& gone) {
    std::string names;
    for (const std::string& account : gone) names += (names.empty() ? "'" : ",'") + account + "@localhost'";
    auto of = [&](const char* kind, const char* name, const char* schema, const char* table) {
        return std::string("SELECT '") + kind + "'," + name + ",DEFINER FROM information_schema." + table +
               " WHERE DEFINER IN (" + names + ") OR (" + schema + "='kivoforge' AND DEFINER<>'kivo@localhost')";
    };
    Rows rows = site.Database_Rows(of("trigger", "TRIGGER_NAME", "TRIGGER_SCHEMA", "TRIGGERS") + " UNION ALL " +
                                   of("routine", "ROUTINE_NAME", "ROUTINE_SCHEMA", "ROUTINES") + " UNION ALL " +
                                   of("event", "EVENT_NAME", "EVENT_SCHEMA", "EVENTS") + " UNION ALL " +
                                   of("view", "TABLE_NAME", "TABLE_SCHEMA", "VIEWS"));
    std::string found;
    for (const auto& row : rows) {
        for (const auto& field : row) found += field + " ";
        found += "\n";
    }
    return found;
}

}  // namespace

// A run folder as the version before leaves it once a start of its own made the members' trigger
// again (it ran the setup script as the shared user, whose database account then owns it), served
// again as root: the start ends, a sign-up through the site's program is kept and counted, the
// kept totals equal what the logs hold, and nothing the server keeps is owned by the account that
// the move renamed, nor by any but the site's login in the site's database.
TEST(Serve, AsRootAMovedSitesTriggersAreOwnedByItsLoginAndItsWritesGoOn) {
    if (geteuid() != 0) GTEST_SKIP() << "serve moves a run folder to a user of its own only when started as root";
    ASSERT_NE(Prepared_Service_User(), nullptr);
    Served_Site earlier;
    const std::string first_user = earlier.User;
    ASSERT_EQ(earlier.Database("UPDATE KIVO_Signup_Config SET Val='2' WHERE Opt='Verify_Member_EMail';"
                               "UPDATE KIVO_Signup_Config SET Val='0' WHERE Opt='Send_Welcome_Mail_To_Member'")
                  .Exit_Status,
              0);
    Sign_Up(earlier, "before");
    ASSERT_EQ(Members_Named(earlier, "before"), "1") << Read_File(earlier.Log);
    auto remade = earlier.Database(
        "DELIMITER ;;\n"
        "BEGIN NOT ATOMIC DECLARE Body LONGTEXT; SELECT ACTION_STATEMENT INTO Body FROM information_schema.TRIGGERS "
        "WHERE EVENT_OBJECT_SCHEMA=DATABASE() AND TRIGGER_NAME='KIVO_Members_Added'; DROP TRIGGER KIVO_Members_Added; "
        "EXECUTE IMMEDIATE CONCAT('CREATE DEFINER=`" + std::string(Service_User) +
        "`@`localhost` TRIGGER KIVO_Members_Added AFTER INSERT ON KIVO_Members FOR EACH ROW ', Body); END;;\n");
    ASSERT_EQ(remade.Exit_Status, 0) << remade.Errors;
    ASSERT_EQ(earlier.Database_Rows("SELECT DEFINER FROM information_schema.TRIGGERS WHERE TRIGGER_NAME='KIVO_Members_Added'"),
              Rows{{std::string(Service_User) + "@localhost"}});
    earlier.Leave_As_Served_By_Shared_User();

    {
        Served_Site moved(earlier, earlier.Run);
        EXPECT_EQ(Read_File(moved.Run + "/former-site-user"), Service_User);
        Http_Response signed_up = Sign_Up(moved, "after");
        EXPECT_EQ(Members_Named(moved, "after"), "1") << signed_up.Status << " " << signed_up.Body;
        for (const std::string& line :
             Log_Totals_Disagreements([&](const std::string& statement) { return moved.Database_Rows(statement); }))
            ADD_FAILURE() << line;
        EXPECT_EQ(Owned_Amiss(moved, {Service_User, first_user}), "");
    }
    Run_Command({"/usr/sbin/userdel", first_user}, "/");
}
