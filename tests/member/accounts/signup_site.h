// A site for the sign-up's tests: a fresh database with the front controller's address, and
// kivosignup.cgi run as the web server runs it.
#pragma once
#include <atomic>
#include <sstream>
#include <string>

#include "harness.h"
#include "kivo/text.h"

namespace kivo_test {

inline const std::string Front = "http://site.example/cgi-bin/kivo.cgi";

// The Cookie header a browser sends back after the Set-Cookie lines.
inline std::string Cookie_Header(const std::string& lines) {
    std::istringstream in(lines);
    std::string header;
    for (std::string line; std::getline(in, line);) {
        std::string pair = line.substr(12, line.find(';') - 12);
        header += (header.empty() ? "" : "; ") + pair;
    }
    return header;
}

struct Signup_Site {
    Test_Database Database;
    Site_Folder Folder{Database.Name};

    Signup_Site() {
        Database.Execute("UPDATE KIVO_Default_Config SET Val='http://site.example' WHERE Opt='Site_URL';"
                         "UPDATE KIVO_Default_Config SET Val='" + Front + "' WHERE Opt='kivo.cgi_Alias';"
                         "UPDATE KIVO_Default_Config SET Val='boss@example.com' WHERE Opt='Administrator_EMail'");
    }
    void Signup_Setting(const std::string& key, const std::string& value) const {
        Database.Execute("UPDATE KIVO_Signup_Config SET Val=" + (value == "NULL" ? value : "'" + value + "'") +
                         " WHERE Opt='" + key + "'");
    }
    // The sign-up form finishes the account at once, without a welcome mail on either side: its
    // answer is the finish page.
    void Finish_Signups_At_Once() const {
        Signup_Setting("Verify_Member_EMail", "2");
        Signup_Setting("Send_Welcome_Mail_To_Member", "0");
        Signup_Setting("Send_Welcome_Mail_To_Advertiser", "0");
    }
    // A referrer of type Gold (1.25 for each member he brings), the one member of that type for
    // the free referrer's draw (every new member without a referrer gets one), one level of
    // uplines, and a bonus of 2.5 for new members.
    void Referral_Fixture() const {
        Signup_Setting("Members_Signup_Bonus", "2.5");
        Database.Execute(
            "ALTER TABLE KIVO_Uplines ADD Referrer_1 VARCHAR(32) NOT NULL DEFAULT '';"
            "UPDATE KIVO_Default_Config SET Val='100' WHERE Opt='Free_Referrals_Redistribution';"
            "INSERT INTO KIVO_Membership_Types (Name,Extra_Comission_for_Members,Extra_Comission_for_Members_Type,"
            "Free_Referrals_Priority) VALUES ('Gold',1.25,0,1);"
            "INSERT INTO KIVO_Members (Username,E_Mail,Password,Status,User_Type) VALUES "
            "('Boss','boss@example.com','pw',1,'Gold');"
            "INSERT INTO KIVO_Uplines (Username) VALUES ('Boss')");
    }
    // A live image code; its values for the form.
    std::string Image_Code() const {
        static std::atomic<int> next{1000};
        int id = next++;
        Database.Execute("INSERT INTO KIVO_Turing_Number_Sessions VALUES (" + std::to_string(id) + ",'" +
                         std::to_string(id * 7) + "',600,NOW())");
        return "&TURING_NUMBER_SESSION_ID=" + std::to_string(id) + "&TURING_NUMBER=" + std::to_string(id * 7);
    }
    // A form posted from a page of the site (its referrer, unless the test gives other headers).
    Cgi_Response Post(const std::string& body, std::map<std::string, std::string> env = {}) const {
        if (!env.count("REMOTE_ADDR")) env["REMOTE_ADDR"] = "10.1.2.3";
        if (!env.count("HTTP_REFERER") && !env.count("HTTP_ORIGIN") && !env.count("HTTP_SEC_FETCH_SITE"))
            env["HTTP_REFERER"] = "http://site.example/cgi-bin/kivo.cgi?page=Affiliate_Account_Info";
        return Run_Cgi("kivosignup.cgi", Cgi_Request{.Method = "POST", .Body = body, .Env = env}, Folder.Path);
    }
    // The member form of op 3 with an image code.
    std::string Member_Form(const std::string& name, const std::string& address, const std::string& password = "pw",
                            const std::string& more = "") const {
        return "op=3&ut=0&Username=" + kivo::Url_Encode(name) + "&E_Mail=" + kivo::Url_Encode(address) +
               "&Password=" + kivo::Url_Encode(password) + Image_Code() + more;
    }
    std::string Advertiser_Form(const std::string& name, const std::string& address, const std::string& more = "") const {
        return "op=3&ut=1&Business_Name=" + kivo::Url_Encode(name) + "&E_Mail=" + kivo::Url_Encode(address) +
               "&Password=pw" + Image_Code() + more;
    }
};

}  // namespace kivo_test
