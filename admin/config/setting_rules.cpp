/*
 * Checks posted setting values, turns them into the text to store and writes them. Checked_Setting
 * handles Flag first, then refuses any line break before the number parsers or the syntax checks
 * run. Store_Setting writes a value into KIVO_Default_Config and drops the remembered values.
 */
#include "setting_rules.h"

#include <limits>

#include "kivo/database.h"
#include "kivo/program_addresses.h"
#include "kivo/remembered.h"
#include "kivo/text.h"
#include "kivo/unreachable.h"
#include "syntax_checks.h"

namespace kivo {

std::string_view Skip_Leading_Blanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    return text;
}

namespace {

// Blanks are skipped, then the strict parse runs and the number is printed back, so " 030" becomes
// "30"; 0 or anything above highest gives nothing.
std::optional<std::string> Whole_Number(std::string_view posted, long long highest) {
    long long number = 0;
    if (!Parse_Whole(Skip_Leading_Blanks(posted), number) || number < 1 || number > highest) return std::nullopt;
    return std::to_string(number);
}

std::optional<std::string> Amount(std::string_view posted) {
    std::string canonical;
    if (!Parse_Decimal(Skip_Leading_Blanks(posted), canonical)) return std::nullopt;
    // "-0.00" is stored as "0.00", while "-1.5" is refused.
    if (canonical.front() == '-') {
        // Only a zero may carry a minus sign; it is stored without it.
        if (canonical.find_first_not_of("-0.") != std::string::npos) return std::nullopt;
        canonical.erase(0, 1);
    }
    return canonical;
}

}  // namespace

bool Has_Line_Break(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

std::string Bare_Line_Feeds(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out.push_back(text[i]);
    return out;
}

std::optional<std::string> Checked_Setting(Setting_Rule rule, std::string_view posted) {
    // Flag is tested before the line-break check: any text other than "1" gives "0", so it is
    // never refused.
    if (rule == Setting_Rule::Flag) return std::string(posted == "1" ? "1" : "0");
    if (Has_Line_Break(posted)) return std::nullopt;
    switch (rule) {
        case Setting_Rule::Whole: return Whole_Number(posted, std::numeric_limits<long long>::max());
        case Setting_Rule::Percent: return Whole_Number(posted, 100);
        case Setting_Rule::Amount: return Amount(posted);
        case Setting_Rule::Email:
            if (!Is_Valid_Email(posted)) return std::nullopt;
            break;
        case Setting_Rule::Url:
            if (!Is_Valid_Url(posted)) return std::nullopt;
            break;
        case Setting_Rule::Front:
            if (!Is_Front_Address(posted)) return std::nullopt;
            break;
        case Setting_Rule::Program:
            if (!Is_Program_File_Name(posted)) return std::nullopt;
            break;
        case Setting_Rule::Not_Empty:
            if (posted.empty()) return std::nullopt;
            break;
        // Free, Secret and any other rule keep the posted text as it is, apart from the line-break
        // check.
        default: break;
    }
    return std::string(posted);
}

void Store_Setting(std::string_view key, std::string_view value) {
    Change_Or_Refuse(1, "UPDATE KIVO_Default_Config SET Val=" + Sql_Quote(value) + " WHERE Opt=" + Sql_Quote(key));
    // The page is drawn again from the settings as stored now.
    Forget_Remembered();
}

}  // namespace kivo
