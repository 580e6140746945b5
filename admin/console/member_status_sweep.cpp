#include "member_status_sweep.h"

#include <algorithm>
#include <climits>
#include <string>

#include "kivo/database.h"
#include "kivo/text.h"

namespace kivo {

namespace {

// The settings of the sweep, found by key.
struct Sweep_Settings {
    std::string Delete_Suspended;
    std::string Clicking, Login, Reading, Surfing;
};

Sweep_Settings Read_Sweep_Settings() {
    Sweep_Settings settings;
    Db_Query(1, "SELECT Opt, Val FROM KIVO_Default_Config WHERE Opt IN ('Delete_Suspended_Users',"
                "'Max_Clicking_Interval','Max_Login_Interval','Max_Reading_Interval','Max_Surfing_Interval')");
    for (long long row = 0; row < Db_Row_Count(1); ++row) {
        std::string key = Lower_Case(Db_Field(1, row, 0));
        std::string value = Db_Field(1, row, 1);
        if (key == "delete_suspended_users") settings.Delete_Suspended = value;
        else if (key == "max_clicking_interval") settings.Clicking = value;
        else if (key == "max_login_interval") settings.Login = value;
        else if (key == "max_reading_interval") settings.Reading = value;
        else if (key == "max_surfing_interval") settings.Surfing = value;
    }
    return settings;
}

// An interval counts towards the largest one as a 32-bit whole number; anything else counts as 0.
long long Whole_Days(const std::string& text) {
    long long value = 0;
    if (!Parse_Whole(text, value) || value < INT_MIN || value > INT_MAX) return 0;
    return value;
}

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
