// The campaign pages as a test drives them: a logged-in console and the posts of each page's
// forms (add, store, delete, reset) for any of the four kinds.
#pragma once
#include <string>
#include <vector>

#include "console.h"

namespace kivo_test {

struct Campaign_Kind {
    std::string Program, Code, Table;
    bool Rotator = false;
    std::string Add_Op() const { return Rotator ? "ADD_A_" + Code : "ADD_A_" + Code + "_CAMPAIGN"; }
};

inline const Campaign_Kind Ptc{"kivo04.cgi", "PTC", "KIVO_PTC_Campaigns"};
inline const Campaign_Kind Ptr{"kivo05.cgi", "PTR", "KIVO_PTR_Campaigns"};
inline const Campaign_Kind Pts{"kivo06.cgi", "PTS", "KIVO_PTS_Campaigns"};
inline const Campaign_Kind Rc{"kivo12.cgi", "RC", "KIVO_Rotating_Content", true};

struct Campaign_Site {
    Console Admin;
    Admin_Pair Pair = Admin.Login();
    const Test_Database& Db = Admin.Db;

    Cgi_Response Post(const Campaign_Kind& kind, Form fields) const {
        return Admin.Post(kind.Program, With_Pair(Pair, std::move(fields)));
    }
    Cgi_Response Get(const Campaign_Kind& kind, const std::string& query) const {
        return Admin.Get(kind.Program, "CP=" + Pair.CP + "&VC=" + Pair.VC + (query.empty() ? "" : "&" + query));
    }
    // The add form posted with the name, a target URL and the fields given.
    Cgi_Response Add(const Campaign_Kind& kind, const std::string& name, Form more = {}) const {
        Form fields = {{"STORE_NEW_" + kind.Code + "_IN_DB", "YES"}, {"STORE_OP", kind.Add_Op()},
                       {kind.Code + "_NAME", name}, {kind.Code + "_URL", "http://ads.example/" + name}};
        fields.insert(fields.end(), more.begin(), more.end());
        return Post(kind, fields);
    }
    // The edit form of old_name posted with the new name.
    Cgi_Response Store(const Campaign_Kind& kind, const std::string& old_name, const std::string& name,
                       Form more = {}) const {
        Form fields = {{"STORE_NEW_" + kind.Code + "_IN_DB", "YES"}, {"STORE_OP", "STORE_" + kind.Code + "_DETAILS"},
                       {kind.Code, old_name}, {kind.Code + "_NAME", name},
                       {kind.Code + "_URL", "http://ads.example/" + name}};
        fields.insert(fields.end(), more.begin(), more.end());
        return Post(kind, fields);
    }
    Cgi_Response Delete(const Campaign_Kind& kind, const std::string& name) const {
        return Post(kind, {{"DELETE_" + kind.Code + "_FROM_DB", "YES"}, {kind.Code, name}});
    }
    // The campaigns' names in list order.
    std::vector<std::string> Names(const Campaign_Kind& kind) const {
        std::vector<std::string> names;
        for (const auto& row : Db.Query("SELECT Name FROM " + kind.Table + " ORDER BY Number")) names.push_back(row[0]);
        return names;
    }
    std::string Field(const Campaign_Kind& kind, const std::string& name, const std::string& column) const {
        return Db.Value("SELECT " + column + " FROM " + kind.Table + " WHERE Name='" + name + "'");
    }
    // Whether a column of that name is in the table.
    bool Has_Column(const std::string& table, const std::string& column) const {
        return Db.Value("SELECT COUNT(*) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA=DATABASE() AND "
                        "TABLE_NAME='" + table + "' AND COLUMN_NAME='" + column + "'") == "1";
    }
};

}  // namespace kivo_test
