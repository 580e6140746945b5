/*
 * Helpers every public request shares: its start (CGI variables, then the configuration file, then
 * the database connection, whose failure shows an unreachable page), its end, and the client's
 * address as one number for the countries table's ranges.
 */
#include "kivo/public/engine.h"

#include <cstdint>

#include "kivo/config_file.h"
#include "kivo/database.h"
#include "kivo/output.h"
#include "kivo/request.h"
#include "kivo/text.h"
#include "kivo/unreachable.h"

namespace kivo {

std::string Client_Ip_Number() {
    std::string address = Cut(Get_Env_Var("REMOTE_ADDR"));
    std::uint32_t number = 0;
    std::size_t start = 0;
    for (int part = 0; part < 4; ++part) {
        std::uint32_t value = 0;
        if (start <= address.size()) {
            std::size_t end = address.find('.', start);
            if (end == std::string::npos) end = address.size();
            std::string_view run = std::string_view(address).substr(start, end - start);
            bool digits = !run.empty();
            for (char c : run) {
                if (c < '0' || c > '9') digits = false;
                else value = (value * 10 + static_cast<std::uint32_t>(c - '0')) & 255;
            }
            if (!digits) value = 0;
            start = end + 1;
        }
        number = number * 256 + value;
    }
    return std::to_string(number);
}

// The range with the smallest end at or above the number is taken, and then its start is checked
// too, so a number falling between two ranges matches no row.
std::string Country_Of_Ip_Statement(const std::string& columns, const std::string& ip_number) {
    return "SELECT " + columns + " FROM KIVO_Countries_Info WHERE IP_To=(SELECT MIN(IP_To) FROM " +
           "KIVO_Countries_Info WHERE IP_To>=" + ip_number + ") AND IP_From<=" + ip_number + " LIMIT 1";
}

void Start_Public_Request() {
    Cgi_Init();
    Read_Config_File();
    Connect_Or_Unreachable_Page(
        {"Can't connect to MySQL", "Please, inform the site administrator about any system failures."});
}

void Finish_Request() { End_Process(0); }

}  // namespace kivo
