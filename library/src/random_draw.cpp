#include "kivo/random_draw.h"

#include <cstdint>

#include "kivo/database.h"
#include "kivo/random.h"

namespace kivo {

namespace {

// Places looked up before all rows are read: where half the rows meet the condition, eight miss
// them all once in 256 draws.
constexpr int Draw_Tries = 8;

// The tries in their order, each a uniform place in the span: the first that lands on a row that
// meets the condition is uniform among those rows.
std::string Tries() {
    std::uint64_t places[Draw_Tries];
    Secure_Random_Bytes(places, sizeof places);
    std::string tries;
    for (int n = 1; n <= Draw_Tries; ++n) {
        // 62 bits: a whole number the server takes as a signed BIGINT, each value equally likely.
        std::string place = std::to_string(places[n - 1] >> 2);
        tries += n == 1 ? "SELECT 1 AS Try," + place + " AS Place" : " UNION ALL SELECT " + std::to_string(n) + "," + place;
    }
    return tries;
}

}  // namespace

bool Db_Draw_Row(int slot, const std::string& columns, const std::string& table, const std::string& alias,
                 const std::string& joined, const std::string& condition) {
    // Places that failed to be looked up leave the draw to the read of all the rows, as a miss does.
    if (Db_Query(slot, "SELECT " + columns + " FROM (" + Tries() +
                           ") AS Tries JOIN (SELECT MIN(Number) AS Low,MAX(Number)-MIN(Number)+1 AS Size FROM " +
                           table + ") AS Span JOIN " + table + " AS " + alias + " ON " + alias +
                           ".Number=Low+Place MOD Size" + joined + " WHERE " + condition + " ORDER BY Try LIMIT 1") &&
        Db_Row_Count(slot) > 0)
        return true;
    return Db_Query(slot, "SELECT " + columns + " FROM " + table + " AS " + alias + joined + " WHERE " + condition +
                              " ORDER BY RAND() LIMIT 1");
}

}  // namespace kivo
