#include "member_status_sweep.h"

#include <algorithm>
#include <climits>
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

std::string Idle(const char* column, const std::string& days) {
    return "(UNIX_TIMESTAMP(NOW())-UNIX_TIMESTAMP(" + std::string(column) + ")>86400*" + days + ")";
}

}  // namespace

void Member_Status_Sweep() {
    Db_Query(1, "UPDATE KIVO_Members SET Status=1,Vacation_End=NULL WHERE Status=3 AND Vacation_End<NOW()");

    Sweep_Settings settings = Read_Sweep_Settings();
    long long largest = Whole_Days(settings.Clicking);
    for (const std::string* interval : {&settings.Login, &settings.Reading, &settings.Surfing})
        largest = std::max(largest, Whole_Days(*interval));

    // The intervals enter the statement as numbers only; a setting that is not one suspends
    // nobody on this view, as a statement the server rejects would.
    std::string clicking, login, reading, surfing;
    if (Parse_Decimal(settings.Clicking, clicking) && Parse_Decimal(settings.Login, login) &&
        Parse_Decimal(settings.Reading, reading) && Parse_Decimal(settings.Surfing, surfing))
        Db_Query(3, "UPDATE KIVO_Members SET Status=2 WHERE (UNIX_TIMESTAMP(NOW())-UNIX_TIMESTAMP(Signup_Time)>86400*" +
                        std::to_string(largest) + ") AND (" + Idle("Last_Login", login) + " OR " +
                        Idle("Last_Click", clicking) + " OR " + Idle("Last_Read", reading) + " OR " +
                        Idle("Last_Surf", surfing) + ")");

    if (settings.Delete_Suspended == "1") Db_Query(3, "DELETE FROM KIVO_Members WHERE Status=2");
}

}  // namespace kivo
