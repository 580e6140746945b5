// A public site for the front controller's tests: a fresh database whose special pages are small
// files of their own ("special:<Name>") in the site's page folder, and page files registered with
// their rules.
#pragma once
#include <fstream>
#include <functional>
#include <string>

#include "harness.h"

namespace kivo_test {

struct Page_Rules {
    std::string Login = "0";
    std::string Turing = "0";
    std::string Referrer = "NULL";  // an SQL value
    std::string Ip = "0", Domain = "0", Country = "0", Browser = "0";
};

struct Public_Site {
    Test_Database Database;
    Site_Folder Folder{Database.Name};

    explicit Public_Site(bool with_countries = false) : Database(with_countries) {
        for (const auto& row : Database.Query("SELECT Name FROM KIVO_Pages_Locations"))
            Database.Execute("UPDATE KIVO_Pages_Locations SET Location=" +
                             Quoted(Write_Page_File(Folder.Path, row[0] + ".html", "special:" + row[0])) +
                             " WHERE Name=" + Quoted(row[0]));
    }

    void Write(const std::string& file, const std::string& content) const {
        std::ofstream out(Folder.File(file), std::ios::binary | std::ios::trunc);
        out << content;
    }

    static std::string Quoted(std::string text) {
        for (std::size_t at = text.find('\''); at != std::string::npos; at = text.find('\'', at + 2))
            text.insert(at, 1, '\'');
        return "'" + text + "'";
    }

    // Registers the page under its name with a file of the given content.
    void Page(const std::string& name, const std::string& content, const Page_Rules& rules = {}) const {
        std::string file = "page-" + std::to_string(std::hash<std::string>{}(name)) + ".html";
        Database.Execute("REPLACE INTO KIVO_Pages_Locations (Name, Location, Required, Login_Requirement, "
                         "Turing_Number_Requirement, Referrer_Page_Requirement, IP_Blocking, Domain_Blocking, "
                         "Country_Blocking, Browser_Blocking) VALUES (" + Quoted(name) + "," +
                         Quoted(Write_Page_File(Folder.Path, file, content)) + ",0," + rules.Login + "," + rules.Turing + "," +
                         rules.Referrer + "," + rules.Ip + "," + rules.Domain + "," + rules.Country + "," +
                         rules.Browser + ")");
    }

    Cgi_Response Get(const std::string& query, const std::map<std::string, std::string>& env = {}) const {
        return Run_Cgi("kivo.cgi", Cgi_Request{.Query = query, .Env = env}, Folder.Path);
    }
};

}  // namespace kivo_test
