#include "kivo/page_file.h"

#include <string_view>

#include "kivo/output.h"

namespace kivo {

void Write_Page_File(std::FILE* file) {
    char buffer[65536];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        Write_Text(Raw_Markup(std::string_view(buffer, got)), 0);
}

}  // namespace kivo
