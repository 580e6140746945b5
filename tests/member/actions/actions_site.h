// A site for the account actions: members, advertisers, types and products with awkward names,
// the browser's login cookies made as the login makes them, and requests sent from the site's
// own pages.
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "harness.h"
#include "kivo/login_cookies.h"
#include "login_cookie_lines.h"
#include "kivo/text.h"

namespace kivo_test {

inline const char* const Site_Address = "http://kivo.test";
// The page a form was sent from, on the site.
inline const char* const Member_Page = "http://kivo.test/cgi-bin/kivo.cgi?page=Member_Payouts";

// The Cookie header a browser sends after the login cookies of the side were set with these values.
inline std::string Login_Cookie_Header(kivo::Account_Side side, const std::string& name, const std::string& email,
                                       const std::string& password) {
    std::string lines = kivo_test::Login_Cookie_Lines(side, {name, email, password}, "");
    std::string header;
    std::size_t start = 0;
    while (start < lines.size()) {
        std::size_t end = lines.find('\n', start);
        if (end == std::string::npos) end = lines.size();
        std::string line = lines.substr(start, end - start);
        start = end + 1;
        if (line.rfind("Set-Cookie:", 0) == 0) line.erase(0, 11);
        line.erase(0, line.find_first_not_of(' '));
        line = line.substr(0, line.find(';'));
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (line.empty()) continue;
        header += (header.empty() ? "" : "; ") + line;
    }
    return header;
}
inline std::string Member_Login(const std::string& name, const std::string& email, const std::string& password) {
    return Login_Cookie_Header(kivo::Account_Side::Member, name, email, password);
}
inline std::string Advertiser_Login(const std::string& name, const std::string& email, const std::string& password) {
    return Login_Cookie_Header(kivo::Account_Side::Advertiser, name, email, password);
}

using Fields = std::vector<std::pair<std::string, std::string>>;

inline std::string Form_Body(const Fields& fields) {
    std::string body;
    for (const auto& [name, value] : fields) body += (body.empty() ? "" : "&") + name + "=" + kivo::Url_Encode(value);
    return body;
}

// Members: Alice (cash 25, points 500), Bob (cash 100, points 300), O'Hara Jr (a quote and a
// blank in his name, a quote in his password, cash 50, points 100), Sus (suspended) and Newbie (never activated). Advertisers: Acme (type
// default), Beta (type Silver, 25 percent off) and Gamma (type Default, without a row of its own).
// Types: Gold (30 dollars, minimum payout 5), Platinum (500 points), Free (0 dollars),
// Broken (a price that is no number). Products: Banner pack (20), Mail pack (3.33).
inline void Add_Action_Data(const Test_Database& database) {
    database.Execute(
        "UPDATE KIVO_Default_Config SET Val='http://kivo.test' WHERE Opt='Site_URL';"
        "UPDATE KIVO_Default_Config SET Val='http://kivo.test/cgi-bin/kivo.cgi' WHERE Opt='kivo.cgi_Alias';"
        "UPDATE KIVO_Default_Config SET Val='0' WHERE Opt IN ('User_Login_With_EMail','Advertiser_Login_With_EMail');"
        "UPDATE KIVO_Default_Config SET Val='10' WHERE Opt='Minimum_Payout';"
        "UPDATE KIVO_Default_Config SET Val='0.001' WHERE Opt='Point_Value';"
        "UPDATE KIVO_Default_Config SET Val='45' WHERE Opt='Max_Login_Interval';"
        "UPDATE KIVO_Default_Config SET Val='30' WHERE Opt='Max_Clicking_Interval';"
        "UPDATE KIVO_Default_Config SET Val='60' WHERE Opt='Max_Reading_Interval';"
        "UPDATE KIVO_Default_Config SET Val='90' WHERE Opt='Max_Surfing_Interval';"
        "INSERT INTO KIVO_Members (Username,E_Mail,Password,Signup_Time,Status,Cash,Points) VALUES "
        "('Alice','alice@example.com','pw1','2026-01-01 10:00:00',1,25,500),"
        "('Bob','bob@example.com','pw2','2026-01-01 10:00:00',1,100,300),"
        "('O''Hara Jr','ohara@example.com','p\"w''3','2026-01-01 10:00:00',1,50,100),"
        "('Sus','sus@example.com','pw4','2026-01-01 10:00:00',2,50,0),"
        "('Newbie','newbie@example.com','pw5','2026-01-01 10:00:00',0,50,0);"
        "INSERT INTO KIVO_Advertisers (Business_Name,E_Mail,Password,Advertiser_Type,Signup_Time,Status) VALUES "
        "('Acme','acme@example.com','pw7','default','2026-01-01 00:00:00',1),"
        "('Beta','beta@example.com','pw8','Silver','2026-01-01 00:00:00',1),"
        "('Gamma','gamma@example.com','pw9','Default','2026-01-01 00:00:00',1);"
        "INSERT INTO KIVO_Advertising_Types (Name,Discounting,Cash_Spent) VALUES ('Silver',25,100);"
        "INSERT INTO KIVO_Membership_Types (Name,Price,Price_Type,Minimum_Payout) VALUES ('Gold',30,0,5),"
        "('Platinum',500,1,5),('Free',0,0,NULL),('Broken',NULL,0,5);"
        "INSERT INTO KIVO_Products_Info (Name,Price,Description) VALUES ('Banner pack',20,'1000 banner views'),"
        "('Mail pack',3.33,'One mailing')");
}

struct Action_Site {
    Test_Database Database;
    Site_Folder Folder{Database.Name};
    Action_Site() { Add_Action_Data(Database); }

    // A form posted from a page of the site (the referrer) with the browser's cookies.
    Cgi_Response Post(const std::string& program, const Fields& fields, const std::string& cookies,
                      const std::map<std::string, std::string>& env = {}) const {
        Cgi_Request request{.Method = "POST", .Body = Form_Body(fields)};
        request.Env = {{"HTTP_COOKIE", cookies}, {"HTTP_REFERER", Member_Page}, {"HTTP_HOST", "kivo.test"}};
        for (const auto& [name, value] : env) request.Env[name] = value;
        return Run_Cgi(program, request, Folder.Path);
    }
    std::string Value(const std::string& statement) const { return Database.Value(statement); }
};

// The one redirect of an answer: its Location, and no other header line.
inline std::string Location_Of(const Cgi_Response& response) {
    return response.Header("Location");
}

}  // namespace kivo_test
