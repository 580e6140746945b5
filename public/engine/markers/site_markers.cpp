// The site's settings, the database server's clock and the visitor's country. Each marker runs
// one statement in slot 1 and writes what it finds as it comes; an error or no row writes nothing.
#include "kivo/config_file.h"
#include "kivo/database.h"
#include "kivo/public/engine.h"
#include "kivo/public/markers.h"
#include "kivo/text.h"

namespace kivo {

namespace {

// Field (0, 0) of the statement's result.
template <const char* Statement>
bool Value_Of(const Marker_Call&, std::string& value) {
    Db_Query(1, Statement);
    value += Db_Field(1, 0, 0);
    return true;
}

constexpr char Site_Name[] = "SELECT Val FROM KIVO_Default_Config WHERE Opt='Site_Name'";
constexpr char Site_EMail[] = "SELECT Val FROM KIVO_Default_Config WHERE Opt='Site_EMail'";
constexpr char Site_Reply_EMail[] = "SELECT Val FROM KIVO_Default_Config WHERE Opt='Site_Reply_EMail'";
constexpr char Site_Url[] = "SELECT Val FROM KIVO_Default_Config WHERE Opt='Site_URL'";
constexpr char Site_Copyright_Notice[] = "SELECT Val FROM KIVO_Default_Config WHERE Opt='Site_Copyright_Notice'";
constexpr char Administrator_EMail[] = "SELECT Val FROM KIVO_Default_Config WHERE Opt='Administrator_EMail'";
constexpr char System_Time[] = "SELECT CURTIME()";
constexpr char System_Date[] = "SELECT CURDATE()";
constexpr char System_Datetime[] = "SELECT NOW()";
constexpr char System_Day_Of_Week[] = "SELECT DAYNAME(NOW())";
constexpr char System_Day_Of_Month[] = "SELECT DAYOFMONTH(NOW())";
constexpr char System_Month[] = "SELECT MONTH(NOW())";
constexpr char System_Month_Name[] = "SELECT MONTHNAME(NOW())";
constexpr char System_Year[] = "SELECT YEAR(NOW())";

// The title code, a blank and the name: the keys in descending order put the title first.
bool Site_Administrator(const Marker_Call&, std::string& value) {
    Db_Query(1, "SELECT Val FROM KIVO_Default_Config WHERE Opt IN ('Administrator_Name','Administrator_Title') "
                "ORDER BY Opt DESC");
    value += Db_Field(1, 0, 0) + " " + Db_Field(1, 1, 0);
    return true;
}

// The visitor's country row by the client address; true when there is one.
bool Country_Row(const char* column) {
    Db_Query(1, Country_Of_Ip_Statement(column, Client_Ip_Number()));
    return Db_Row_Count(1) > 0;
}

template <const char* Column>
bool Country_Value(const Marker_Call&, std::string& value) {
    Country_Row(Column);
    value += Db_Field(1, 0, 0);
    return true;
}

constexpr char Country_Name[] = "Country_Name";
constexpr char Two_Digit[] = "Two_Digit";
constexpr char Three_Digit[] = "Three_Digit";

// The flag pictures lie under the pages address, one per code, named with the code in capitals.
bool Country_Flag(const Marker_Call&, std::string& value) {
    if (Country_Row(Two_Digit))
        value += Cut("<img src=\"" + Config_Pages_Url + "/pics/flags/") + Upper_Case(Db_Field(1, 0, 0)) + ".gif\">";
    return true;
}

const Marker_Entry Site_Marker_Entries[] = {
    {"SITE_NAME", false, Value_Of<Site_Name>},
    {"SITE_EMAIL", false, Value_Of<Site_EMail>},
    {"SITE_REPLY_EMAIL", false, Value_Of<Site_Reply_EMail>},
    {"SITE_URL", false, Value_Of<Site_Url>},
    {"SITE_COPYRIGHT_NOTICE", false, Value_Of<Site_Copyright_Notice>},
    {"SITE_ADMINISTRATOR", false, Site_Administrator},
    {"SITE_ADMINISTRATOR_EMAIL", false, Value_Of<Administrator_EMail>},
    {"SYSTEM_TIME", false, Value_Of<System_Time>},
    {"SYSTEM_DATE", false, Value_Of<System_Date>},
    {"SYSTEM_DATETIME", false, Value_Of<System_Datetime>},
    {"SYSTEM_DAY_OF_WEEK", false, Value_Of<System_Day_Of_Week>},
    {"SYSTEM_DAY_OF_MONTH", false, Value_Of<System_Day_Of_Month>},
    {"SYSTEM_MONTH", false, Value_Of<System_Month>},
    {"SYSTEM_MONTH_NAME", false, Value_Of<System_Month_Name>},
    {"SYSTEM_YEAR", false, Value_Of<System_Year>},
    {"COUNTRY_NAME", false, Country_Value<Country_Name>},
    {"COUNTRY_TWO_DIGIT_CODE", false, Country_Value<Two_Digit>},
    {"COUNTRY_THREE_DIGIT_CODE", false, Country_Value<Three_Digit>},
    {"COUNTRY_FLAG", false, Country_Flag},
};

}  // namespace

extern const Marker_Family Site_Markers = Site_Marker_Entries;

}  // namespace kivo
