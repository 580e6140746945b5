#include "member_status_sweep.h"

#include <algorithm>
#include <climits>
#include <utility>
#include <string>
#include <vector>

#include "kivo/member_housekeeping.h"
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
    Sweep_Settings settings = Read_Sweep_Settings();
    long long largest = Whole_Days(settings.Clicking);
    for (const std::string* interval : {&settings.Login, &settings.Reading, &settings.Surfing})
        largest = std::max(largest, Whole_Days(*interval));

    // The vacations ended first, so that a member both back and idle ends suspended, his vacation
    // cleared. The intervals enter the conditions as numbers only; a setting that is not one
    // suspends nobody on this view, as a statement the server rejects would. A member idle in any
    // of his four times is suspended: one change per time, each finding through that time's index
    // only the members idle in it and not yet suspended (the statuses other than 2, as points and
    // a range of the index), so that the members already suspended are not even read.
    std::vector<Member_Change> changes = {Vacation_End()};
    std::string clicking, login, reading, surfing;
    if (Parse_Decimal(settings.Clicking, clicking) && Parse_Decimal(settings.Login, login) &&
        Parse_Decimal(settings.Reading, reading) && Parse_Decimal(settings.Surfing, surfing)) {
        std::string signed_up = Further_Back("Signup_Time", std::to_string(largest));
        for (const auto& [column, days] : {std::pair{"Last_Login", login}, std::pair{"Last_Click", clicking},
                                           std::pair{"Last_Read", reading}, std::pair{"Last_Surf", surfing}})
            changes.push_back({"Status=2", "(Status IN (0,1,3) OR Status>=4) AND " + Further_Back(column, days) +
                                               " AND " + signed_up});
    }
    Change_Members(changes, 3);

    // Found once the suspensions above are made, so that those go too.
    if (settings.Delete_Suspended == "1") Change_Members({{"", "Status=2"}}, 3);
}

}  // namespace kivo
