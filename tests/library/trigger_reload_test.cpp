// A connection killed while it loads a table's triggers leaves the server a copy of the table whose
// triggers did not load, and every write given that copy is refused until it leaves the server's
// cache. The site's writes that meet it have the triggers loaded again and go through, whether a
// statement alone or a transaction; after them, nobody's writes are refused.
#include <gtest/gtest.h>
#include <mysql.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

#include "harness.h"

using namespace kivo_test;

namespace {

MYSQL* Connected(const std::string& database) {
    MYSQL* connection = mysql_init(nullptr);
    if (!mysql_real_connect(connection, "localhost", "root", "", database.c_str(), 0, Server_Socket().c_str(), 0)) {
        std::string error = mysql_error(connection);
        mysql_close(connection);
        throw std::runtime_error("test server: " + error);
    }
    return connection;
}

// A sign-up on a connection of the test's, taken away again: the database's refusal of either
// write, empty when both went through. Each sign-up has a name of its own, since the server may
// give the delete another copy of the table than the sign-up and refuse it alone.
std::string Refusal_Of_A_Write(const Test_Database& db) {
    static int probes = 0;
    const std::string name = "'probe" + std::to_string(++probes) + "'";
    try {
        db.Execute("INSERT INTO KIVO_Members (Username,Signup_Time,Status) VALUES (" + name + ",NOW(),1)");
        db.Execute("DELETE FROM KIVO_Members WHERE Username=" + name);
    } catch (const std::exception& refused) {
        return refused.what();
    }
    return "";
}

// Kills a connection while it opens the members' table, the server's copies of it put away first so
// that it loads the triggers, at moments further and further in, until a write is refused for
// triggers that did not load; whether one was.
bool Triggers_Left_Unloaded(const Test_Database& db) {
    for (int attempt = 0; attempt < 3000; ++attempt) {
        db.Execute("FLUSH TABLES KIVO_Members");
        MYSQL* opening = Connected(db.Name);
        const unsigned long id = mysql_thread_id(opening);
        std::thread reader([opening] {
            if (mysql_query(opening, "SELECT COUNT(*) FROM KIVO_Members WHERE 0") == 0)
                if (MYSQL_RES* result = mysql_store_result(opening)) mysql_free_result(result);
        });
        std::this_thread::sleep_for(std::chrono::microseconds(attempt * 37 % 900));
        try {
            db.Execute("KILL " + std::to_string(id));
        } catch (const std::exception&) {
            // It ended before.
        }
        reader.join();
        mysql_close(opening);
        if (Contains(Refusal_Of_A_Write(db), "has an error in its body")) return true;
    }
    return false;
}

}  // namespace

TEST(Trigger_Reload, ASiteWriteMeetingTriggersThatDidNotLoadLoadsThemAgainAndGoesThrough) {
    const struct {
        const char* how;
        const char* query;
        const char* written;  // a count that the write makes 1
    } cases[] = {
        {"a statement alone", "kind=signup&name=w1", "SELECT COUNT(*) FROM KIVO_Members WHERE Username='w1'"},
        {"a transaction", "kind=credit&name=m1",
         "SELECT COUNT(*) FROM KIVO_Members JOIN KIVO_Creditings ON Credited_User=Username WHERE Username='m1' AND "
         "Cash=0.25"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        Test_Database db;
        Site_Folder site(db.Name);
        db.Execute("INSERT INTO KIVO_Members (Username,Signup_Time,Status) VALUES ('m1',NOW(),1)");
        ASSERT_TRUE(Triggers_Left_Unloaded(db));
        Cgi_Response write = Run_Cgi("kivo-site-writes.cgi", {.Query = c.query}, site.Path);
        EXPECT_TRUE(Contains(write.Body, "written\n")) << write.Body;
        EXPECT_EQ(db.Value(c.written), "1");
        EXPECT_EQ(Refusal_Of_A_Write(db), "");
        for (const std::string& line : Log_Totals_Disagreements(db)) ADD_FAILURE() << line;
    }
}
