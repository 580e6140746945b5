// The store of a posted form's fields, driven by the kind's table of fields: each value parsed by
// its kind, a value that does not parse keeping its column and named among the refusals.
#include "admin_forms.h"
#include "campaign_page.h"
#include "kivo/database.h"
#include "kivo/money.h"
#include "kivo/request.h"
#include "kivo/text.h"
#include "kivo/unreachable.h"
#include "kivo/web_address.h"

namespace kivo {

namespace {

// A count that cannot be read refuses the store: a group or an advertiser is never dropped from
// the campaign for it.
std::string Count_Of(const std::string& statement) {
    Read_Or_Refuse(2, statement);
    return Db_Field(2, 0, 0);
}

constexpr long long Int_Min = -2147483648LL, Int_Max = 2147483647LL;

bool Whole_Value(const std::string& text, std::string& value) {
    std::optional<long long> number = Read_Whole(text, Int_Min, Int_Max);
    if (!number) return false;
    value = std::to_string(*number);
    return true;
}

bool Listed(const std::vector<std::string>& codes, const std::string& value) {
    for (const std::string& code : codes)
        if (code == value) return true;
    return false;
}

// The SQL value of one field, or false when the column keeps its value.
bool Field_Value(const Campaign_Field& field, std::string& value) {
    std::string posted = Cgi_Var(field.Variable);
    auto refuse = [&](const char* why) {
        Refuse_Change(field.Label + ": \"" + posted + "\" " + why);
        return false;
    };
    switch (field.Kind) {
    case Field_Kind::Text: value = Sql_Quote(posted); return true;
    case Field_Kind::Web_Address:
    case Field_Kind::Ad_Address:
        // The visit programs send a member to nothing else, and the ads show nothing else in a frame
        // or a picture: an address they would refuse is not kept.
        if (Is_Web_Address(posted) || (field.Kind == Field_Kind::Ad_Address && posted.empty()))
            return value = Sql_Quote(posted), true;
        return refuse("is not a web address (http:// or https://, with no control character).");
    case Field_Kind::Commission: {
        if (posted.empty()) return false;
        Amount amount = 0;
        if (!Parse_Amount(posted, amount, Commission_Column))
            return refuse("is not a number of at most 10 digits before the point and 6 after.");
        value = Amount_Text(amount);
        return true;
    }
    case Field_Kind::Whole:
        if (posted.empty()) return false;
        return Whole_Value(posted, value) || refuse("is not a whole number.");
    case Field_Kind::Whole_Or_Null:
        if (posted.empty()) return value = "NULL", true;
        return Whole_Value(posted, value) || refuse("is not a whole number.");
    case Field_Kind::Date_Time:
        if (posted.empty()) return value = "NULL", true;
        if (Is_Date_Time(posted)) return value = Sql_Quote(posted), true;
        if (Is_Date(posted)) return value = Sql_Quote(posted + " 00:00:00"), true;
        return refuse("is not a date and time (YYYY-MM-DD hh:mm:ss).");
    case Field_Kind::Code:
        if (posted.empty()) return false;
        return Listed(field.Codes, posted) ? (value = Sql_Quote(posted), true) : refuse("is not one of the choices.");
    case Field_Kind::Flag: value = posted == "YES" ? "1" : "0"; return true;
    case Field_Kind::Quota:
        if (!Ticked(Field::Built(field.Box))) return value = "NULL", true;
        return Whole_Value(posted, value) || refuse("is not a whole number.");
    case Field_Kind::Group:
        value = Ticked(Field::Built(field.Box)) &&
                        Count_Of("SELECT COUNT(*) FROM KIVO_Groups_of_Users WHERE Name=" + Sql_Quote(posted)) == "1"
                    ? Sql_Quote(posted)
                    : "NULL";
        return true;
    case Field_Kind::Advertiser:
        if (Count_Of("SELECT COUNT(*) FROM KIVO_Advertisers WHERE Business_Name=" + Sql_Quote(posted)) != "1") {
            // A campaign may be made before its advertiser signs up; the name is then not kept, and
            // the page says so.
            if (!posted.empty())
                Note_When_Stored("The campaign is stored without the advertiser \"" + posted +
                                 "\", since no advertiser has that name.");
            return false;
        }
        value = Sql_Quote(posted);
        return true;
    }
    return false;
}

}  // namespace

std::string Posted_Fields(const Campaign_Page& page) {
    std::string assignments;
    for (const Campaign_Field& field : page.Fields) {
        std::string value;
        if (!Field_Value(field, value)) continue;
        assignments += (assignments.empty() ? "" : ",") + Sql_Identifier(field.Column) + "=" + value;
    }
    return assignments;
}

bool Store_Fields(const Campaign_Page& page, const std::string& name, const std::string& fields) {
    if (fields.empty()) return true;
    return Db_Query(1, Strict("UPDATE " + page.Kind.Table + " SET " + fields + " WHERE Name=" + Sql_Quote(name)));
}

}  // namespace kivo
