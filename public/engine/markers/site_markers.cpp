// The site's settings, the database server's clock and the visitor's country; an error or no row
// writes nothing. A page reads each of the three once, in slot 1. The site's name and notice are
// the administrator's own page text and are written as stored (the notice holds entities); the
// addresses, the administrator's name and the clock are written as text; the country's name as the
// country table has it.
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

// A setting of the site that is the administrator's own page text, as stored.
template <const char* Key>
bool Setting_Markup(const Marker_Call&, Html& value) {
    // Set by the administrator to stand in his pages as he wrote it, markup and entities included.
    value += Raw_Markup(Read_Setting(Default_Config, Key));
    return true;
}

// A setting of the site that is an address, as text.
template <const char* Key>
bool Setting_Text(const Marker_Call&, Html& value) {
    value += Escaped(Read_Setting(Default_Config, Key));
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
bool Site_Administrator(const Marker_Call&, Html& value) {
    Settings names = Read_Settings(Default_Config, {"Administrator_Title", "Administrator_Name"});
    std::vector<std::string> found;
    for (const char* key : {"Administrator_Title", "Administrator_Name"})
        if (names.find(key) != names.end()) found.push_back(Settings_Value(names, key));
    found.resize(2);
    value += Escaped(found[0]) + " " + Escaped(found[1]);
    return true;
}

// The database server's clock, read once for the page, so that its date, day and time agree.
enum class Clock_Field { Time, Date, Datetime, Day_Of_Week, Day_Of_Month, Month, Month_Name, Year };

template <Clock_Field Field>
bool Clock_Value(const Marker_Call&, Html& value) {
    value += Escaped(Remembered(Clock_Statement()).Field(0, static_cast<std::size_t>(Field)));
    return true;
}

// The visitor's country row by the client address, read once for the page: its name and codes.
enum class Country_Field { Name, Two_Digit, Three_Digit };

const Remembered_Answer& Country_Row() { return Remembered(Country_Statement()); }

template <Country_Field Field>
bool Country_Value(const Marker_Call&, Html& value) {
    // A name is a table's text like any other, written as text ("Cote d&#39;Ivoire"), so that it
    // fits in an attribute of the page as well.
    value += Escaped(Country_Row().Field(0, static_cast<std::size_t>(Field)));
    return true;
}

// The flag pictures lie under the pages address, one per code, named with the code in capitals. The
// tag up to the folder is cut at 255 characters, its ten characters of opening included.
bool Country_Flag(const Marker_Call&, Html& value) {
    const Remembered_Answer& country = Country_Row();
    if (!country.Rows.empty())
        value += "<img src=\"" + Escaped(Cut(Config_Pages_Url + "/pics/flags/", Max_Text - 10)) +
                 Escaped(Upper_Case(country.Field(0, static_cast<std::size_t>(Country_Field::Two_Digit)))) + ".gif\">";
    return true;
}

const Marker_Entry Site_Marker_Entries[] = {
    {"SITE_NAME", false, Setting_Markup<Site_Name>},
    {"SITE_EMAIL", false, Setting_Text<Site_EMail>},
    {"SITE_REPLY_EMAIL", false, Setting_Text<Site_Reply_EMail>},
    {"SITE_URL", false, Setting_Text<Site_Url>},
    {"SITE_COPYRIGHT_NOTICE", false, Setting_Markup<Site_Copyright_Notice>},
    {"SITE_ADMINISTRATOR", false, Site_Administrator},
    {"SITE_ADMINISTRATOR_EMAIL", false, Setting_Text<Administrator_EMail>},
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
