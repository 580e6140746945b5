// The six sections of the statistics page, each: counters, ten-day graph, twelve-month table.
#pragma once
#include <string>

namespace kivo {

// Writes every section, counting back from `today` (YYYY-MM-DD).
void Write_Statistics_Sections(const std::string& today);

}  // namespace kivo
