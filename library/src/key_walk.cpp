/*
 * Walks a table by ascending Number in steps of at most step_rows rows, passing each step's key
 * range to a callback.
 */
#include "kivo/key_walk.h"

#include "kivo/database.h"
#include "kivo/text.h"

namespace kivo {

std::string Key_Step::Range() const {
    return "Number>" + std::to_string(After) + (Last ? "" : " AND Number<=" + std::to_string(Through));
}

bool Walk_By_Number(int slot, std::string_view table, long long step_rows,
                    const std::function<bool(const Key_Step&)>& step, const Walk_Progress& progress) {
    std::string name = Sql_Identifier(table);
    if (name.empty() || step_rows <= 0) return false;
    long long done = 0;
    for (Key_Step next;;) {
        if (!Db_Query(slot, "SELECT COUNT(*),MAX(Number) FROM (SELECT Number FROM " + name + " WHERE Number>" +
                                std::to_string(next.After) + " ORDER BY Number LIMIT " + std::to_string(step_rows) +
                                ") AS Step"))
            return false;
        long long rows = 0;
        if (!Parse_Whole(Db_Field(slot, 0, 0), rows)) return false;
        // Fewer rows than asked marks the last step, whose range has no upper bound: with
        // step_rows 1000 and 400 left, Range gives just Number>After.
        next.Last = rows < step_rows;
        if (!next.Last && !Parse_Whole(Db_Field(slot, 0, 1), next.Through)) return false;
        // A false callback stops the walk and fails it.
        if (!step(next)) return false;
        done += rows;
        if (progress) progress(done);
        if (next.Last) return true;
        // The next step starts past this one's highest Number.
        next.After = next.Through;
    }
}

}  // namespace kivo
