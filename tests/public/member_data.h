// A public site with a known set of members, advertisers, earnings, visits, purchases and
// campaigns, for the markers of the member's and the advertiser's data; and a way to expand
// markers through kivo.cgi on a page of their own and get each value back alone.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <cstdio>
#include <cstdlib>

#include "kivo/database.h"
#include "kivo/public/cookie_login.h"
#include "kivo/public/page_output.h"
#include "kivo/request.h"
#include "kivo/scramble.h"
#include "public_site.h"

namespace kivo_test {

// The login cookies of a member or an advertiser, by name (the site logs in by name).
inline std::string Member_Cookies(const std::string& name, const std::string& password) {
    return "KIVO_USERNAME=" + name + "; KIVO_USER_PASSWORD=" + kivo::Scramble(password, 0, 1);
}
inline std::string Advertiser_Cookies(const std::string& name, const std::string& password) {
    return "KIVO_BUSINESS_NAME=" + name + "; KIVO_ADVERTISER_PASSWORD=" + kivo::Scramble(password, 0, 1);
}

// Members: Alice (logged in the tests, referred by Bob; referrer of Carol and Dave, and through
// Carol of Erin), Bob, Carol, Dave, Erin, and O'Hara. Advertisers: Acme (logged in the tests,
// referrer of Beta), Beta, and Gamma and Delta referred by Alice. Two downline levels.
inline void Add_Member_Data(const Test_Database& database) {
    database.Execute(
        "UPDATE KIVO_Default_Config SET Val='0' WHERE Opt IN ('User_Login_With_EMail',"
        "'Advertiser_Login_With_EMail');"
        "UPDATE KIVO_Default_Config SET Val='http://kivo.test' WHERE Opt='Site_URL';"
        "UPDATE KIVO_Default_Config SET Val='3600' WHERE Opt='Session_Time_Out';"
        "ALTER TABLE KIVO_Uplines ADD Referrer_1 VARCHAR(16) NOT NULL DEFAULT '' , ADD KEY (Referrer_1),"
        " ADD Referrer_2 VARCHAR(16) NOT NULL DEFAULT '', ADD KEY (Referrer_2);"
        "INSERT INTO KIVO_Members (Username,E_Mail,Password,Referrer,Signup_Time,Status,Cash,Points) VALUES "
        "('Alice','alice@example.com','pw1','Bob','2026-01-01 10:00:00',1,12.5,7),"
        "('Bob','bob@example.com','pw2','','2025-12-01 10:00:00',1,0,0),"
        "('Carol','carol@example.com','pw3','Alice','2026-02-01 10:00:00',1,0,0),"
        "('Dave','dave@example.com','pw4','Alice','2026-03-01 10:00:00',1,0,0),"
        "('Erin','erin@example.com','pw5','Carol','2026-04-01 10:00:00',1,0,0),"
        "('O''Hara','ohara@example.com','pw6','','2026-05-01 10:00:00',1,1,0);"
        "INSERT INTO KIVO_Uplines (Username,Referrer_1,Referrer_2) VALUES ('Alice','Bob',''),"
        "('Carol','Alice','Bob'),('Dave','Alice','Bob'),('Erin','Carol','Alice'),('O''Hara','','');"
        "INSERT INTO KIVO_Advertisers (Business_Name,E_Mail,Password,Referrer,Referrer_Type,Signup_Time,Status,"
        "Cash) VALUES ('Acme','acme@example.com','pw7','',0,'2026-01-01 00:00:00',1,40),"
        "('Beta','beta@example.com','pw8','Acme',1,'2026-01-02 00:00:00',1,0),"
        "('Gamma','gamma@example.com','pw9','Alice',0,'2026-01-02 00:00:00',1,0),"
        "('Delta','delta@example.com','pw10','Alice',0,'2026-01-03 00:00:00',1,0),"
        "('Epsilon','epsilon@example.com','pw11','Alice',1,'2026-01-04 00:00:00',1,0);"
        // Cash: 5 earned and 2 taken on the days around a processed payout, 1.5 from level 1
        // today; points: 10 of his own and 4 from level 2 today.
        "INSERT INTO KIVO_Creditings (Credit_Time,Credit_Type,Amount,Amount_Type,Credited_User,Level) VALUES "
        "('2026-01-05 10:00:00',0,5,0,'Alice',0),('2026-01-06 10:00:00',1,2,0,'Alice',0),"
        "(NOW(),0,1.5,0,'Alice',1),('2026-01-04 10:00:00',0,10,1,'Alice',0),(NOW(),0,4,1,'Alice',2),"
        "(NOW(),0,100,0,'Bob',0);"
        "INSERT INTO KIVO_Requested_Payouts (User,Amount,Date,Payout_Type,Status) VALUES "
        "('Alice',20,'2026-01-05','PayPal',1),('Alice',5,'2026-01-10','Check',0),('Bob',1,'2026-01-11','Check',1);"
        // Campaigns of Acme: active, suspended and out of quota, ended, without dates.
        "INSERT INTO KIVO_PTC_Campaigns (Name,Advertiser,URL,Comission,Comission_Type,Suspended,Validity_Start,"
        "Validity_End,Clicks_Until_Expiration,Exposures_Until_Expiration,Clicks,Exposures) VALUES "
        "('Banner1','Acme','http://a.test/1',0.01,0,0,'2020-01-01',NOW()+INTERVAL 1 DAY,NULL,NULL,3,7),"
        "('Points1','Acme','http://a.test/2',5,1,1,'2020-01-01',NOW()+INTERVAL 1 DAY,2,NULL,2,9),"
        "('Ended','Acme','http://a.test/3',1,0,0,'2020-01-01','2021-01-01',NULL,NULL,0,0),"
        "('Undated','Acme','http://a.test/4',1,0,0,NULL,NULL,NULL,NULL,0,0),"
        "('Full','Acme','http://a.test/5',1,0,0,'2020-01-01',NOW()+INTERVAL 1 DAY,NULL,5,0,5),"
        "('Other','Beta','http://b.test/1',1,0,0,NULL,NULL,NULL,NULL,0,0);"
        "INSERT INTO KIVO_PTR_Campaigns (Name,Advertiser,URL,Comission,Comission_Type,Validity_Start,Validity_End,"
        "Mails_Until_Expiration,Clicks,Mails) VALUES "
        "('Mail1','Acme','http://a.test/m',0.02,0,'2020-01-01',NOW()+INTERVAL 1 DAY,4,1,3),"
        "('Mail2','Acme','http://a.test/n',0.02,0,'2020-01-01',NOW()+INTERVAL 1 DAY,4,1,4);"
        "INSERT INTO KIVO_PTS_Campaigns (Name,Advertiser,URL,Comission,Comission_Type,Validity_Start,Validity_End,"
        "Visits) VALUES ('Surf1','Acme','http://a.test/s',3,1,'2020-01-01',NOW()+INTERVAL 1 DAY,9);"
        // Alice's visits; the campaign of the newest click has been deleted.
        "INSERT INTO KIVO_PTC_Stats (Time,PTC,User) VALUES ('2026-01-02 10:00:00','Banner1','Alice'),"
        "('2026-01-03 10:00:00','Points1','Alice'),('2026-01-04 10:00:00','Deleted','Alice'),"
        "('2026-01-05 10:00:00','Banner1','Bob');"
        "INSERT INTO KIVO_PTR_Stats (Time,PTR,User) VALUES ('2026-01-02 11:00:00','Mail1','Alice');"
        "INSERT INTO KIVO_PTS_Stats (Time,PTS,User) VALUES ('2026-01-02 12:00:00','Surf1','Alice');"
        "INSERT INTO KIVO_Shopping_Box (Time,Advertiser,Name,Price,Quantity,Payment_Status,Service_Status) VALUES "
        "('2026-01-01 00:00:00','Acme','Banner pack',10.5,2,1,0),('2026-01-02 00:00:00','Acme','Mail pack',"
        "3.339,3,0,0),('2026-01-03 00:00:00','Acme','Surf pack',1,1,1,1),('2026-01-03 00:00:00','Beta','X',9,9,1,1);"
        // Logins: Alice twice and open, Bob open but too old, Carol closed; Acme open.
        "INSERT INTO KIVO_Users_Login_Sessions (User,Login_Time,Logout_Time) VALUES ('Alice',NOW(),NULL),"
        "('Alice',NOW()-INTERVAL 10 SECOND,NULL),('Bob',NOW()-INTERVAL 2 HOUR,NULL),('Carol',NOW(),NOW());"
        "INSERT INTO KIVO_Advertisers_Login_Sessions (Advertiser,Login_Time,Logout_Time) VALUES "
        "('Acme',NOW(),NULL),('Beta',NOW()-INTERVAL 3 HOUR,NULL);"
        // Visitors: two addresses in the last 900 seconds, one of them twice; one older.
        "INSERT INTO KIVO_Online_Visitors VALUES (NOW(),'1.2.3.4',''),(NOW()-INTERVAL 100 SECOND,'1.2.3.4',''),"
        "(NOW()-INTERVAL 600 SECOND,'5.6.7.8',''),(NOW()-INTERVAL 1200 SECOND,'9.9.9.9','')");
}

// Alice belongs to the groups Gold and Q'Club, not Silver, and has read News; Acme has read AdvAll.
inline void Add_Inbox_Mails(const Test_Database& database) {
    database.Execute(
        "ALTER TABLE KIVO_Members ADD Group_Gold_Belonging TINYINT(1) UNSIGNED NOT NULL DEFAULT 0 AFTER Points,"
        " ADD Group_Silver_Belonging TINYINT(1) UNSIGNED NOT NULL DEFAULT 0 AFTER Points,"
        " ADD `Group_Q'Club_Belonging` TINYINT(1) UNSIGNED NOT NULL DEFAULT 0 AFTER Points,"
        " ADD News_Inbox_Read TINYINT(1) NOT NULL DEFAULT 0, ADD Personal_Inbox_Read TINYINT(1) NOT NULL DEFAULT 0;"
        "ALTER TABLE KIVO_Advertisers ADD AdvAll_Inbox_Read TINYINT(1) NOT NULL DEFAULT 0;"
        "UPDATE KIVO_Members SET Group_Gold_Belonging=1, `Group_Q'Club_Belonging`=1, News_Inbox_Read=1 "
        "WHERE Username='Alice';"
        "UPDATE KIVO_Members SET Group_Silver_Belonging=1, Personal_Inbox_Read=1 WHERE Username='Bob';"
        "UPDATE KIVO_Advertisers SET AdvAll_Inbox_Read=1 WHERE Business_Name='Acme';"
        "INSERT INTO KIVO_Mail_Inbox (Name,Time,Recipient_Type,Recipient,Subject,Sender,Reply_To,Text_Type,Body,"
        "Priority) VALUES "
        "('News','2026-01-03 10:00:00',2,'','Hello all','Site <site@kivo.test>','reply@kivo.test',0,'b',1),"
        "('Personal','2026-01-04 10:00:00',0,'Alice','For you','Admin','admin@kivo.test',1,'b',2),"
        "('GoldNote','2026-01-02 10:00:00',4,'Gold','Gold only','Admin','',0,'b',0),"
        "('SilverNote','2026-01-05 10:00:00',4,'Silver','Silver only','Admin','',0,'b',1),"
        "('ToBob','2026-01-06 10:00:00',0,'Bob','Bob only','Admin','',0,'b',1),"
        "('Blank','2026-01-07 10:00:00',0,'','Nobody','Admin','',0,'b',1),"
        "('BlankGroup','2026-01-07 10:00:00',4,'','Nobody','Admin','',0,'b',1),"
        "('AdvAll','2026-01-08 10:00:00',3,'','All advertisers','Admin','',1,'b',1),"
        "('ToAcme','2026-01-01 10:00:00',1,'Acme','For Acme','Admin','',0,'b',2),"
        "('QNote','2026-01-01 12:00:00',4,'Q''Club','Club only','Admin','',0,'b',1),"
        "('BlankAdv','2026-01-09 10:00:00',1,'','Nobody','Admin','',0,'b',1)");
}

// A public site of its own page files (Public_Site) over that data.
struct Member_Data_Site : Public_Site {
    Member_Data_Site() { Add_Member_Data(Database); }

    // Expands each marker through kivo.cgi, on one page, in order; gives each value alone.
    std::vector<std::string> Expand(const std::vector<std::string>& markers, const std::string& cookies) const {
        const std::string separator = "\n--8<--\n";
        std::string page = "<!--^KIVO_HTML^-->";
        for (const auto& marker : markers) page += "<!--^" + marker + "^-->" + separator;
        Page("Markers", page);
        std::string body = Get("page=Markers", {{"HTTP_COOKIE", cookies}, {"REMOTE_ADDR", "1.2.3.4"}}).Body;
        std::vector<std::string> values;
        for (std::size_t start = 0, end; (end = body.find(separator, start)) != std::string::npos;
             start = end + separator.size())
            values.push_back(body.substr(start, end - start));
        return values;
    }
};

// The markers run in the test's own process: the library connected to the site's database and
// the page output in a temporary file. The client library reads the socket's name at its first
// use, so a test makes this before anything else touches the database.
struct In_Process_Markers {
    std::FILE* Output = nullptr;
    In_Process_Markers() {
        setenv("MYSQL_UNIX_PORT", Server_Socket().c_str(), 1);
        kivo::Library_Init();
    }
    bool Connect(const std::string& database) {
        kivo::Db_Connect("localhost", Db_User, Db_Password, database);
        Output = std::tmpfile();
        kivo::Page_Output_Open(Output, kivo::Page_Kind::HTML);
        return kivo::Db_Connected;
    }
    void Log_In(const std::string& member, const std::string& advertiser) {
        kivo::Logged_Member = !member.empty();
        kivo::Logged_Member_Name = member;
        kivo::Logged_Advertiser = !advertiser.empty();
        kivo::Logged_Advertiser_Name = advertiser;
    }
    ~In_Process_Markers() {
        kivo::Db_Close();
        if (Output) std::fclose(Output);
    }
};

struct Marker_Case {
    std::string marker;
    std::string value;
};

// Expands the markers of the cases on one page for the browser's cookies; each value must be
// exactly the case's.
inline void Expect_Values(const Member_Data_Site& site, const std::string& who, const std::string& cookies,
                          const std::vector<Marker_Case>& cases) {
    std::vector<std::string> markers;
    for (const auto& c : cases) markers.push_back(c.marker);
    auto values = site.Expand(markers, cookies);
    ASSERT_EQ(values.size(), cases.size()) << who;
    for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(values[i], cases[i].value) << who << ": " << cases[i].marker;
}

}  // namespace kivo_test
