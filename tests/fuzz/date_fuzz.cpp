// Fuzz target for the date checks: any text, judged as a date "YYYY-MM-DD" and a date-time
// "YYYY-MM-DD hh:mm:ss", checked against a reference built on the standard calendar.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "kivo/text.h"

namespace {

// Reads count digits starting at at into value, so "2024" gives 2024; it stops with false at the
// first non-digit, and callers check the length first so every index lies in the text.
bool Digits_At(const std::string& text, std::size_t at, std::size_t count, int& value) {
    value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

bool Reference_Date(const std::string& text) {
    int year, month, day;
    if (text.size() != 10 || text[4] != '-' || text[7] != '-' || !Digits_At(text, 0, 4, year) ||
        !Digits_At(text, 5, 2, month) || !Digits_At(text, 8, 2, day))
        return false;
    // year_month_day checks month and day against the real calendar, so "2024-02-29" is accepted
    // and "2023-02-29" or month "00" is not.
    std::chrono::year_month_day date{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                                     std::chrono::day{static_cast<unsigned>(day)}};
    // The year must be at least 1000, so "0999" is refused even though its date is valid.
    return year >= 1000 && date.ok();
}

bool Reference_Date_Time(const std::string& text) {
    int hour, minute, second;
    // The length test comes first, so the substring and later indexes never run past the text.
    return text.size() == 19 && Reference_Date(text.substr(0, 10)) && text[10] == ' ' && text[13] == ':' &&
           text[16] == ':' && Digits_At(text, 11, 2, hour) && Digits_At(text, 14, 2, minute) &&
           Digits_At(text, 17, 2, second) && hour < 24 && minute < 60 && second < 60;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    if (kivo::Is_Date(text) != Reference_Date(text)) __builtin_trap();
    if (kivo::Is_Date_Time(text) != Reference_Date_Time(text)) __builtin_trap();
    return 0;
}
