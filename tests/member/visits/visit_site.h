// A site for the paid-visit programs: members with an upline chain over three referral levels,
// two membership types (Gold has its own percentages, Silver none), pending visits made at a
// chosen age, and the programs run as the web server runs them, alone or many at once.
#pragma once
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"
#include "kivo/login_cookies.h"

namespace kivo_test {

inline std::string Sql_Text(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'' || c == '\\') quoted.push_back('\\');
        quoted.push_back(c);
    }
    return quoted + "'";
}

struct Visit_Site {
    Test_Database Database;
    Site_Folder Folder{Database.Name};

    Visit_Site() {
        // Special pages as small files of the site's page folder, so that each answer names its page.
        for (const auto& row : Database.Query("SELECT Name FROM KIVO_Pages_Locations"))
            Database.Execute("UPDATE KIVO_Pages_Locations SET Location=" +
                             Sql_Text(Write_Page_File(Folder.Path, row[0] + ".html", "special:" + row[0] + "\n")) +
                             " WHERE Name=" + Sql_Text(row[0]));
        Database.Execute(
            "UPDATE KIVO_Default_Config SET Val='http://kivo.test/cgi-bin/kivo.cgi' WHERE Opt='kivo.cgi_Alias';"
            "UPDATE KIVO_Default_Config SET Val='http://kivo.test' WHERE Opt='Site_URL';"
            "UPDATE KIVO_Default_Config SET Val='3600' WHERE Opt='Session_Time_Out';"
            "ALTER TABLE KIVO_Uplines ADD Referrer_1 VARCHAR(16) NOT NULL DEFAULT '',"
            " ADD Referrer_2 VARCHAR(16) NOT NULL DEFAULT '', ADD Referrer_3 VARCHAR(16) NOT NULL DEFAULT '';"
            "ALTER TABLE KIVO_Members_Downline ADD Gold_Comission REAL UNSIGNED NOT NULL DEFAULT 0;"
            "INSERT INTO KIVO_Members_Downline (Level,Comission,Gold_Comission) VALUES (1,10,20),(2,5,10),(3,2,4);"
            "INSERT INTO KIVO_Membership_Types (Name) VALUES ('Gold'),('Silver')");
    }

    void Write(const std::string& file, const std::string& content) const {
        std::ofstream out(Folder.File(file), std::ios::binary | std::ios::trunc);
        out << content;
    }

    // A member with his password "pw", active unless said otherwise, and his stored chain.
    void Member(const std::string& name, const std::string& type = "default", const std::string& status = "1",
                const std::vector<std::string>& uplines = {}) const {
        Database.Execute("INSERT INTO KIVO_Members (Username,E_Mail,Password,User_Type,Status,Signup_Time) VALUES (" +
                         Sql_Text(name) + "," + Sql_Text(name + "@example.com") + ",'pw'," + Sql_Text(type) + "," +
                         status + ",NOW())");
        if (uplines.empty()) return;
        std::string values = Sql_Text(name);
        for (std::size_t level = 0; level < 3; ++level)
            values += "," + Sql_Text(level < uplines.size() ? uplines[level] : "");
        Database.Execute("INSERT INTO KIVO_Uplines (Username,Referrer_1,Referrer_2,Referrer_3) VALUES (" + values + ")");
    }

    // An open login session of the member, begun the given seconds ago.
    void Login_Session(const std::string& name, long long age = 10) const {
        Database.Execute("INSERT INTO KIVO_Users_Login_Sessions (User,Login_Time,IP,Browser) VALUES (" + Sql_Text(name) +
                         ",NOW()-INTERVAL " + std::to_string(age) + " SECOND,'127.0.0.1','kivo-test')");
    }

    // A paid-click campaign valid from yesterday to tomorrow; extra columns as SQL values.
    void Ptc_Campaign(const std::string& name, const std::string& commission = "1", const std::string& kind = "0",
                      const std::string& upline = "1",
                      const std::map<std::string, std::string>& more = {}) const {
        Campaign("KIVO_PTC_Campaigns", name, commission, kind, upline, more);
    }

    void Campaign(const std::string& table, const std::string& name, const std::string& commission,
                  const std::string& kind, const std::string& upline,
                  const std::map<std::string, std::string>& more = {}) const {
        std::map<std::string, std::string> columns = {
            {"Name", Sql_Text(name)}, {"URL", Sql_Text("http://ads.test/" + name)}, {"Comission", commission},
            {"Comission_Type", kind}, {"Credit_Upline", upline}, {"Validity_Start", "NOW()-INTERVAL 1 DAY"},
            {"Validity_End", "NOW()+INTERVAL 1 DAY"}, {"Timer", "2"}};
        for (const auto& [column, value] : more) columns[column] = value;
        std::string names, values;
        for (const auto& [column, value] : columns) {
            names += (names.empty() ? "" : ",") + column;
            values += (values.empty() ? "" : ",") + value;
        }
        Database.Execute("INSERT INTO " + table + " (" + names + ") VALUES (" + values + ")");
    }

    // A pending timed visit made `age` seconds ago with its timer; kind 0 click, 1 read.
    void Pending_Timer(long long sid, long long code, const std::string& campaign, const std::string& member,
                       long long age = 30, long long timer = 20, const std::string& kind = "0") const {
        Database.Execute(
            "INSERT INTO KIVO_Timer_Verification (Session_ID,Code,Campaign,Campaign_Type,User,User_Type,IP,Domain,"
            "Redirected_From,Created,Timer) VALUES (" + std::to_string(sid) + "," + std::to_string(code) + "," +
            Sql_Text(campaign) + "," + kind + "," + Sql_Text(member) + ",'default','10.0.0.9','host.test',"
            "'http://kivo.test/cgi-bin/kivo.cgi?page=Member_Ads',NOW()-INTERVAL " + std::to_string(age) + " SECOND," +
            std::to_string(timer) + ")");
    }

    Cgi_Response Run(const std::string& program, const std::string& query,
                     const std::map<std::string, std::string>& env = {}) const {
        return Run_Cgi(program, Cgi_Request{.Query = query, .Env = env}, Folder.Path);
    }

    // A form of the site's pages posted to the program, its values in the body.
    Cgi_Response Post(const std::string& program, const std::string& body,
                      const std::map<std::string, std::string>& env = {}) const {
        return Run_Cgi(program, Cgi_Request{.Method = "POST", .Body = body, .Env = env}, Folder.Path);
    }

    // The same request sent `count` times at once.
    std::vector<Cgi_Response> Run_Parallel(const std::string& program, const std::vector<std::string>& queries,
                                           const std::map<std::string, std::string>& env = {}) const {
        std::vector<Cgi_Response> responses(queries.size());
        std::vector<std::thread> threads;
        for (std::size_t i = 0; i < queries.size(); ++i)
            threads.emplace_back([&, i] { responses[i] = Run(program, queries[i], env); });
        for (auto& thread : threads) thread.join();
        return responses;
    }

    std::string Value(const std::string& statement) const { return Database.Value(statement); }
    std::vector<std::string> Query_Row(const std::string& statement) const {
        Rows rows = Database.Query(statement);
        return rows.empty() ? std::vector<std::string>{} : rows[0];
    }
    std::string Cash(const std::string& name) const {
        return Value("SELECT Cash*1e0 FROM KIVO_Members WHERE Username=" + Sql_Text(name));
    }
    std::string Points(const std::string& name) const {
        return Value("SELECT Points*1e0 FROM KIVO_Members WHERE Username=" + Sql_Text(name));
    }
    long long Count(const std::string& table_and_condition) const {
        return std::stoll(Value("SELECT COUNT(*) FROM " + table_and_condition));
    }
};

// Runs a script of the site under node with a stub document; the texts it wrote, one per line,
// or "SCRIPT ERROR" and the message when it does not run.
inline std::string Run_Script(const Visit_Site& site, const std::string& script) {
    site.Write("ad.js", script);
    site.Write("run.js",
               "const fs=require('fs');let out=[];const document={writeln:(t)=>out.push(t),write:(t)=>out.push(t)};"
               "try{eval(fs.readFileSync('ad.js','latin1'));console.log(out.join('\\n'));}"
               "catch(e){console.log('SCRIPT ERROR '+e.message);}");
    return Run_Command({"/usr/bin/node", "run.js"}, site.Folder.Path).Raw;
}

// The login cookies of a member as the login writes them (by name).
inline std::string Member_Cookies(const std::string& name, const std::string& password = "pw") {
    return "KIVO_USERNAME=" + name + "; KIVO_USER_PASSWORD=" + kivo::Password_Cookie_Value(password);
}

// The page of the front controller a refusal redirects to, or "" when none.
inline std::string Refusal_Page(const Cgi_Response& response) {
    std::string location = response.Header("Location");
    const std::string prefix = "http://kivo.test/cgi-bin/kivo.cgi?page=";
    return location.rfind(prefix, 0) == 0 ? location.substr(prefix.size()) : location;
}

// An upline's share of a visit: the level's percentage (a REAL column, as typed into it) of the
// commission, exact, rounded to the balance's 8 decimals with halves away from zero; and what the
// visit then owes, the commission and the share, kept to the campaign's 6 decimals.
struct Share_Case {
    const char* Percentage;
    const char* Commission;
    const char* Share;  // the upline's balance and its log row, as the columns show them
    const char* Owed;
};
inline const Share_Case Share_Cases[] = {
    {"12.5", "0.123457", "0.01543213", "0.138889"},  // 0.015432125: a half, which a double misses
    {"1.5", "1.000001", "0.01500002", "1.015001"},   // 0.015000015
    {"7.5", "0.000015", "0.00000113", "0.000016"},   // 0.000001125
    {"33.333333333333336", "3", "1.00000000", "4.000000"},
    {"0.4", "0.000001", "0.00000000", "0.000001"},   // below the last decimal: a share of 0
    {"0", "5", "0.00000000", "5.000000"},             // a level of 0 %
};

inline bool Is_Cheat_Page(const Cgi_Response& response) {
    return Contains(response.Body, "Are you trying to cheat???");
}

}  // namespace kivo_test
