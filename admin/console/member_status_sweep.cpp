#include "member_status_sweep.h"

#include <algorithm>
#include <climits>
#include <utility>
#include <string>

#include "kivo/database.h"
#include "kivo/settings.h"
#include "kivo/text.h"

namespace kivo {

namespace {

// The settings of the sweep, found by key.
struct Sweep_Settings {
    std::string Delete_Suspended;
    std::string Clicking, Login, Reading, Surfing;
};

Sweep_Settings Read_Sweep_Settings() {
    Settings read = Read_Settings(Default_Config, {"Delete_Suspended_Users", "Max_Clicking_Interval",
                                                   "Max_Login_Interval", "Max_Reading_Interval", "Max_Surfing_Interval"});
    return {Settings_Value(read, "Delete_Suspended_Users"), Settings_Value(read, "Max_Clicking_Interval"),
            Settings_Value(read, "Max_Login_Interval"), Settings_Value(read, "Max_Reading_Interval"),
            Settings_Value(read, "Max_Surfing_Interval")};
}

// An interval counts towards the largest one as a 32-bit whole number; anything else counts as 0.
long long Whole_Days(const std::string& text) { return Read_Whole(text, INT_MIN, INT_MAX).value_or(0); }

// The times further back than that many days (a number's text), as Unix timestamps computed by
// the server compare them: a timestamp u is idle when now-u > 86400*days, that is, as u is whole,
// when u <= CEIL(now-86400*days)-1. The bound is computed once, so the time's index finds the rows;
// times without a timestamp (before 1970, after 2038, zero dates) compare as unknown, as before.
std::string Further_Back(const char* column, const std::string& days) {
    return std::string(column) + " BETWEEN FROM_UNIXTIME(0) AND FROM_UNIXTIME(LEAST(CEIL(UNIX_TIMESTAMP(NOW())-86400*" +
           days + ")-1,2147483647))";
}

}  // namespace

void Member_Status_Sweep() {
    Db_Query(1, "UPDATE KIVO_Members SET Status=1,Vacation_End=NULL WHERE Status=3 AND Vacation_End<NOW()");

    Sweep_Settings settings = Read_Sweep_Settings();
    long long largest = Whole_Days(settings.Clicking);
    for (const std::string* interval : {&settings.Login, &settings.Reading, &settings.Surfing})
        largest = std::max(largest, Whole_Days(*interval));

    // The intervals enter the statements as numbers only; a setting that is not one suspends
    // nobody on this view, as a statement the server rejects would. A member idle in any of his
    // four times is suspended: one statement per time, each reading from that time's index only
    // the members idle in it and not yet suspended (the statuses other than 2, as points and a
    // range of the index), so that the members already suspended are neither read nor locked.
    std::string clicking, login, reading, surfing;
    if (Parse_Decimal(settings.Clicking, clicking) && Parse_Decimal(settings.Login, login) &&
        Parse_Decimal(settings.Reading, reading) && Parse_Decimal(settings.Surfing, surfing)) {
        std::string signed_up = Further_Back("Signup_Time", std::to_string(largest));
        for (const auto& [column, days] : {std::pair{"Last_Login", login}, std::pair{"Last_Click", clicking},
                                           std::pair{"Last_Read", reading}, std::pair{"Last_Surf", surfing}})
            Db_Query(3, "UPDATE KIVO_Members SET Status=2 WHERE (Status IN (0,1,3) OR Status>=4) AND " +
                            Further_Back(column, days) + " AND " + signed_up);
    }

    if (settings.Delete_Suspended == "1") Db_Query(3, "DELETE FROM KIVO_Members WHERE Status=2");
}

}  // namespace kivo
