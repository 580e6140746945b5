// The site's settings, the database server's clock and the visitor's country, each written as it
// comes; an error or no row writes nothing. A page reads each of the three once, in slot 1.
#include <vector>

#include "kivo/config_file.h"
#include "kivo/database.h"
#include "kivo/public/engine.h"
#include "kivo/public/markers.h"
#include "kivo/remembered.h"
#include "kivo/settings.h"
#include "kivo/text.h"

namespace kivo {

namespace {

// A setting of the site, as stored.
template <const char* Key>
bool Setting_Of(const Marker_Call&, std::string& value) {
    value += Read_Setting(Default_Config, Key);
    return true;
}

constexpr char Site_Name[] = "Site_Name";
constexpr char Site_EMail[] = "Site_EMail";
constexpr char Site_Reply_EMail[] = "Site_Reply_EMail";
constexpr char Site_Url[] = "Site_URL";
constexpr char Site_Copyright_Notice[] = "Site_Copyright_Notice";
constexpr char Administrator_EMail[] = "Administrator_EMail";

// The title code, a blank and the name: the keys in descending order put the title first, and a
// missing key leaves its place to the next.
bool Site_Administrator(const Marker_Call&, std::string& value) {
    Settings names = Read_Settings(Default_Config, {"Administrator_Title", "Administrator_Name"});
    std::vector<std::string> found;
    for (const char* key : {"Administrator_Title", "Administrator_Name"})
        if (names.find(key) != names.end()) found.push_back(Settings_Value(names, key));
    found.resize(2);
    value += found[0] + " " + found[1];
    return true;
}

// The database server's clock, read once for the page, so that its date, day and time agree.
enum class Clock_Field { Time, Date, Datetime, Day_Of_Week, Day_Of_Month, Month, Month_Name, Year };

template <Clock_Field Field>
bool Clock_Value(const Marker_Call&, std::string& value) {
    value += Remembered(Clock_Statement()).Field(0, static_cast<std::size_t>(Field));
    return true;
}

// The visitor's country row by the client address, read once for the page: its name and codes.
enum class Country_Field { Name, Two_Digit, Three_Digit };

const Remembered_Answer& Country_Row() { return Remembered(Country_Statement()); }

template <Country_Field Field>
bool Country_Value(const Marker_Call&, std::string& value) {
    value += Country_Row().Field(0, static_cast<std::size_t>(Field));
    return true;
}

// The flag pictures lie under the pages address, one per code, named with the code in capitals.
bool Country_Flag(const Marker_Call&, std::string& value) {
    const Remembered_Answer& country = Country_Row();
    if (!country.Rows.empty())
        value += Cut("<img src=\"" + Config_Pages_Url + "/pics/flags/") + Upper_Case(country.Field(0, static_cast<std::size_t>(Country_Field::Two_Digit))) +
                 ".gif\">";
    return true;
}

const Marker_Entry Site_Marker_Entries[] = {
    {"SITE_NAME", false, Setting_Of<Site_Name>},
    {"SITE_EMAIL", false, Setting_Of<Site_EMail>},
    {"SITE_REPLY_EMAIL", false, Setting_Of<Site_Reply_EMail>},
    {"SITE_URL", false, Setting_Of<Site_Url>},
    {"SITE_COPYRIGHT_NOTICE", false, Setting_Of<Site_Copyright_Notice>},
    {"SITE_ADMINISTRATOR", false, Site_Administrator},
    {"SITE_ADMINISTRATOR_EMAIL", false, Setting_Of<Administrator_EMail>},
    {"SYSTEM_TIME", false, Clock_Value<Clock_Field::Time>},
    {"SYSTEM_DATE", false, Clock_Value<Clock_Field::Date>},
    {"SYSTEM_DATETIME", false, Clock_Value<Clock_Field::Datetime>},
    {"SYSTEM_DAY_OF_WEEK", false, Clock_Value<Clock_Field::Day_Of_Week>},
    {"SYSTEM_DAY_OF_MONTH", false, Clock_Value<Clock_Field::Day_Of_Month>},
    {"SYSTEM_MONTH", false, Clock_Value<Clock_Field::Month>},
    {"SYSTEM_MONTH_NAME", false, Clock_Value<Clock_Field::Month_Name>},
    {"SYSTEM_YEAR", false, Clock_Value<Clock_Field::Year>},
    {"COUNTRY_NAME", false, Country_Value<Country_Field::Name>},
    {"COUNTRY_TWO_DIGIT_CODE", false, Country_Value<Country_Field::Two_Digit>},
    {"COUNTRY_THREE_DIGIT_CODE", false, Country_Value<Country_Field::Three_Digit>},
    {"COUNTRY_FLAG", false, Country_Flag},
};

}  // namespace

std::string Clock_Statement() {
    return "SELECT CURTIME(),CURDATE(),NOW(),DAYNAME(NOW()),DAYOFMONTH(NOW()),MONTH(NOW()),MONTHNAME(NOW()),YEAR(NOW())";
}

std::string Country_Statement() {
    return Country_Of_Ip_Statement("Country_Name,Two_Digit,Three_Digit", Client_Ip_Number());
}

extern const Marker_Family Site_Markers = Site_Marker_Entries;

}  // namespace kivo
