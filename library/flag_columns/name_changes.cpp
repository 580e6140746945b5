#include "kivo/name_changes.h"

#include <algorithm>
#include <optional>

#include "kivo/database.h"
#include "kivo/exclusive_statement.h"
#include "kivo/schema.h"
#include "kivo/text.h"
#include "kivo/transaction.h"
#include "kivo/waits.h"

namespace kivo {

namespace {

constexpr char Lock_Of_Names[] = "names owning columns";

// The named lock that serializes the changes, held while this lives (and at most as long as the
// connection: a program stopped midway lets go with it). Slot 3, so that slots 1 and 2 keep what
// a change read.
class Name_Lock {
public:
    Name_Lock() : Held(Db_Get_Lock(3, Lock_Of_Names, Name_Change_Wait_Seconds)) {}
    ~Name_Lock() {
        if (Held) Db_Release_Lock(3, Lock_Of_Names);
    }
    Name_Lock(const Name_Lock&) = delete;
    Name_Lock& operator=(const Name_Lock&) = delete;
    const bool Held;
};

Name_Change_Outcome Refused(Name_Refusal refusal, std::string error = {}) {
    Name_Change_Outcome outcome;
    outcome.Refusal = refusal;
    outcome.Error = std::move(error);
    return outcome;
}

// The cause of a failed statement on the slot.
Name_Refusal Failure_On(int slot) { return Db_Table_In_Use(slot) ? Name_Refusal::In_Use : Name_Refusal::Rows_Refused; }

// The stored name of the row of the posted name; empty when no row has it.
std::string Stored_Name(const Name_Kind& kind, std::string_view posted) {
    Db_Query(2, "SELECT Name FROM " + kind.Table + " WHERE Name=" + Sql_Quote(posted));
    return Db_Row_Count(2) == 1 ? Db_Field(2, 0, 0) : std::string();
}

// The start of a rename or delete: the row of the posted name as stored (outcome.Stored), looked
// up before the lock is asked for as well as under it, so that a table in use is waited for
// without holding up every other change of a name; false, with the outcome's refusal, when no row
// has the name, its table stayed in use or the lock could not be had.
bool Row_Found(std::optional<Name_Lock>& lock, const Name_Kind& kind, std::string_view posted,
               Name_Change_Outcome& outcome) {
    for (bool locked : {false, true}) {
        if (locked && !lock.emplace().Held) {
            outcome.Refusal = Name_Refusal::Busy;
            return false;
        }
        outcome.Stored = Stored_Name(kind, posted);
        // A table in use that stopped the look-up says nothing of the row.
        if (outcome.Stored.empty()) {
            outcome.Refusal = Db_Table_In_Use(2) ? Name_Refusal::In_Use : Name_Refusal::No_Row;
            return false;
        }
    }
    return true;
}

// The rows left out of a rename's checks: its own, under their stored name.
std::vector<Row_Name> Own_Rows(const Named_Rows& change, const std::string& stored) {
    std::vector<Row_Name> rows = {{&change.Kind, stored}};
    for (const Name_Kind* kind : change.With) rows.push_back({kind, stored});
    return rows;
}

// Refuses a new name (the outcome says why); else tells whether flag columns of it stand that no
// row owns, which the change replaces. A rename that changes only the letters' case keeps its own
// columns (`own_columns`): only the rows are looked at.
bool New_Name_Refused(const Named_Rows& change, std::string_view name, const std::vector<Row_Name>& left_out,
                      bool own_columns, Name_Change_Outcome& outcome, bool& leftovers) {
    auto refuse = [&](Name_Refusal refusal, std::string error = {}) {
        outcome.Refusal = refusal;
        outcome.Error = std::move(error);
        return true;
    };
    std::vector<const Name_Kind*> kinds = {&change.Kind};
    kinds.insert(kinds.end(), change.With.begin(), change.With.end());
    std::string count;
    for (const Name_Kind* kind : kinds) {
        std::string except;
        for (const Row_Name& row : left_out)
            if (row.Kind->Table == kind->Table) except += " AND Name<>" + Sql_Quote(row.Name);
        count += std::string(count.empty() ? "SELECT " : "+") + "(SELECT COUNT(*) FROM " + kind->Table +
                 " WHERE Name=" + Sql_Quote(name) + except + ")";
    }
    if (!Db_Query(2, count)) return refuse(Name_Refusal::Not_Checked, Db_Error(2));
    if (Db_Field(2, 0, 0) != "0") return refuse(Name_Refusal::Taken);
    if (own_columns || change.Kind.Columns.empty()) return false;
    std::vector<Table_Column> columns = Columns_Of(change.Kind, name);
    std::optional<std::vector<Column_Owner>> owners = Owners_Of(columns, left_out, 2);
    if (!owners) return refuse(Name_Refusal::Not_Checked, Db_Error(2));
    // A row of another kind that bears the name takes it; one whose name merely overlaps owns a column.
    for (const Column_Owner& owner : *owners)
        if (Lower_Case(owner.Name) == Lower_Case(name) && owner.Kind->Prefix == change.Kind.Prefix)
            return refuse(Name_Refusal::Taken);
    if (!owners->empty()) {
        outcome.Owner = owners->front();
        return refuse(Name_Refusal::Column_Owned);
    }
    std::optional<std::vector<Column_Shape>> shapes = Shapes_Of(columns, 2);
    if (!shapes) return refuse(Name_Refusal::Not_Checked, Db_Error(2));
    leftovers = false;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if ((*shapes)[i] == Column_Shape::Other) {
            outcome.Column = columns[i].Column;
            return refuse(Name_Refusal::Column_Stands);
        }
        leftovers = leftovers || (*shapes)[i] == Column_Shape::Flag;
    }
    return false;
}

// How the rows' transaction ended.
struct Rows_End {
    Name_Refusal Refusal = Name_Refusal::None;
    std::string Error;
};

// Locks the rows of the name, waiting a few seconds at most for each: the kind's row, which must
// stand, and those of the kinds written with it. False when one stays held or the kind's row is
// gone (the end says which).
bool Lock_Rows(const Named_Rows& change, const std::string& name, Rows_End& end) {
    std::vector<const Name_Kind*> kinds = {&change.Kind};
    kinds.insert(kinds.end(), change.With.begin(), change.With.end());
    for (const Name_Kind* kind : kinds) {
        if (!Db_Query(1, With_Own_Waits("SELECT Name FROM " + kind->Table + " WHERE Name=" + Sql_Quote(name) +
                                            " FOR UPDATE",
                                        Exclusive_Wait_Seconds, Exclusive_Wait_Seconds))) {
            end = {Failure_On(1), Db_Error(1)};
            return false;
        }
        if (kind == &change.Kind && Db_Row_Count(1) != 1) {
            end.Refusal = Name_Refusal::No_Row;
            return false;
        }
    }
    return true;
}

// Runs the rows' work in one transaction on slot 1. A rename's or delete's rows are locked first
// (`locked`: their stored name): a row held elsewhere refuses the change within seconds, without
// another try, since the holder may be a long transaction.
Rows_End Run_Rows(const Named_Rows& change, const std::string& locked, const std::function<bool()>& rows) {
    Rows_End end;
    Transaction_End result = Run_Transaction([&] {
        end = {};
        if (!locked.empty() && !Lock_Rows(change, locked, end)) return Transaction_End::Rollback;
        if (rows()) return Transaction_End::Commit;
        // Read before the rollback, which clears the slots' errors.
        bool in_use = Db_Table_In_Use(1) || Db_Table_In_Use(2);
        end = {in_use                                           ? Name_Refusal::In_Use
               : Db_Failed_With(1, Server_Error::Duplicate_Key) ? Name_Refusal::Taken
                                                                : Name_Refusal::Rows_Refused,
               Db_Error(1)};
        return Transaction_End::Failed;
    }, 1);
    if (result != Transaction_End::Commit && end.Refusal == Name_Refusal::None)
        end = {Failure_On(1), Db_Error(1)};
    return end;
}

std::vector<std::string> Tables_Of(const Column_Families& families) {
    std::vector<std::string> tables;
    for (const Column_Family& family : families) tables.push_back(family.Table);
    return tables;
}

// Drops the columns of the name that stand and that no row owns; returns the tables where some
// could not go (all of them when the database could not tell which stand).
std::vector<std::string> Drop_Unowned(const Name_Kind& kind, const std::string& name) {
    std::string stem = Column_Stem(kind, name);
    if (kind.Columns.empty() || !Can_Name_Flag_Columns(kind.Columns, stem)) return {};
    std::vector<Table_Column> columns = Columns_Of(kind, name);
    std::optional<std::vector<Column_Shape>> shapes = Shapes_Of(columns, 2);
    std::optional<std::vector<Column_Owner>> owners = shapes ? Owners_Of(columns, {}, 2) : std::nullopt;
    if (!owners) return Tables_Of(kind.Columns);
    // Each family keeps only the suffixes of columns to drop.
    Column_Families dropped;
    std::size_t at = 0;
    for (const Column_Family& family : kind.Columns) {
        Column_Family going = family;
        going.Suffixes.clear();
        for (const std::string& suffix : family.Suffixes) {
            bool owned = false;
            for (const Column_Owner& owner : *owners) owned = owned || owner.Column == columns[at];
            if ((*shapes)[at] != Column_Shape::Missing && !owned) going.Suffixes.push_back(suffix);
            ++at;
        }
        if (!going.Suffixes.empty()) dropped.push_back(going);
    }
    return Drop_Flag_Columns(dropped, stem).Left;
}

}  // namespace

Name_Change_Outcome Add_Named(const Named_Rows& change, std::string_view name, const Name_Check& check,
                              const std::function<bool()>& rows) {
    const Name_Kind& kind = change.Kind;
    std::string stem = Column_Stem(kind, name);
    if (!Can_Name_Flag_Columns(kind.Columns, stem)) return Refused(Name_Refusal::Unusable);
    Name_Lock lock;
    if (!lock.Held) return Refused(Name_Refusal::Busy);
    Name_Change_Outcome outcome;
    bool leftovers = false;
    if (New_Name_Refused(change, name, {}, false, outcome, leftovers)) return outcome;
    if (check && !check()) return Refused(Name_Refusal::Checked);
    // The columns first (a column statement ends any transaction), then the rows together.
    Flag_Change made = Add_Flag_Columns(kind.Columns, stem, leftovers);
    if (!made) {
        outcome = Refused(Failure_On(1), Db_Error(1));
        outcome.Left = made.Left;
        return outcome;
    }
    Rows_End end = Run_Rows(change, "", rows);
    if (end.Refusal == Name_Refusal::None) return outcome;
    outcome = Refused(end.Refusal, end.Error);
    outcome.Left = Drop_Unowned(kind, std::string(name));
    return outcome;
}

Name_Change_Outcome Rename_Named(const Named_Rows& change, std::string_view posted, std::string_view name,
                                 const Name_Check& check,
                                 const std::function<bool(const std::string& stored, bool whole)>& rows) {
    const Name_Kind& kind = change.Kind;
    Name_Change_Outcome outcome;
    std::optional<Name_Lock> lock;
    if (!Row_Found(lock, kind, posted, outcome)) return outcome;
    const std::string& stored = outcome.Stored;
    bool renamed = stored != name;
    // A stored name that cannot name columns (written by hand) has none to move.
    std::string old_stem = Column_Stem(kind, stored), stem = Column_Stem(kind, name);
    bool columns = renamed && !kind.Columns.empty() && Can_Name_Flag_Columns(kind.Columns, old_stem);
    if (columns && !Can_Name_Flag_Columns(kind.Columns, stem)) {
        outcome.Refusal = Name_Refusal::Unusable;
        return outcome;
    }
    std::vector<Row_Name> own_rows = Own_Rows(change, stored);
    bool leftovers = false;
    if (renamed) {
        bool same_columns = Lower_Case(stored) == Lower_Case(name);
        if (New_Name_Refused(change, name, own_rows, same_columns, outcome, leftovers)) return outcome;
        // Columns that another row owns too stay where they are.
        if (columns) {
            std::optional<std::vector<Column_Owner>> shared = Owners_Of(Columns_Of(kind, stored), own_rows, 2);
            if (!shared || !shared->empty()) {
                outcome.Refusal = shared ? Name_Refusal::Columns_Shared : Name_Refusal::Not_Checked;
                if (shared) outcome.Owner = shared->front();
                else outcome.Error = Db_Error(2);
                return outcome;
            }
        }
    }
    if (check && !check()) {
        outcome.Refusal = Name_Refusal::Checked;
        return outcome;
    }
    auto refuse = [&](Name_Refusal refusal, std::string error, std::vector<std::string> left = {}) {
        outcome.Refusal = refusal;
        outcome.Error = std::move(error);
        outcome.Left = std::move(left);
        return outcome;
    };
    // What an older change left of the new name goes first.
    if (columns && leftovers && !Drop_Flag_Columns(kind.Columns, stem)) return refuse(Failure_On(1), Db_Error(1));
    if (columns) {
        Flag_Change moved = Rename_Flag_Columns(kind.Columns, old_stem, stem);
        if (!moved) return refuse(Failure_On(1), Db_Error(1), moved.Left);
    }
    Rows_End end = Run_Rows(change, stored, [&] { return rows(stored, true); });
    if (end.Refusal == Name_Refusal::None || !columns) return refuse(end.Refusal, end.Error);
    refuse(end.Refusal, end.Error);
    Flag_Change back = Rename_Flag_Columns(kind.Columns, stem, old_stem);
    if (back) return outcome;
    if (back.Left.empty()) {
        // Every column kept the new name: the rows take it too, so that the two agree.
        outcome.Rows_Followed =
            Run_Rows(change, stored, [&] { return rows(stored, false); }).Refusal == Name_Refusal::None;
        if (!outcome.Rows_Followed) outcome.Left = Tables_Of(kind.Columns);
        return outcome;
    }
    // The columns whose old name could not come back, and those not tried, bear the new one.
    for (const std::string& table : Tables_Of(kind.Columns))
        if (std::find(back.Left.begin(), back.Left.end(), table) == back.Left.end()) outcome.Left.push_back(table);
    return outcome;
}

Name_Change_Outcome Delete_Named(const Named_Rows& change, std::string_view posted,
                                 const std::function<bool(const std::string& stored)>& rows) {
    const Name_Kind& kind = change.Kind;
    Name_Change_Outcome outcome;
    std::optional<Name_Lock> lock;
    if (!Row_Found(lock, kind, posted, outcome)) return outcome;
    const std::string& stored = outcome.Stored;
    // The rows first: a row held elsewhere then leaves everything as it was, and a delete cut
    // short after them leaves columns that no row owns, which the name used again replaces.
    Rows_End end = Run_Rows(change, stored, [&] { return rows(stored); });
    outcome.Refusal = end.Refusal;
    outcome.Error = end.Error;
    if (outcome.Done()) outcome.Left = Drop_Unowned(kind, stored);
    return outcome;
}

std::string Name_Change_Cause(const Name_Change_Outcome& outcome) {
    if (outcome.Refusal == Name_Refusal::Busy) return std::string(": ") + Name_Change_Busy_Cause;
    return Refusal_With_Cause("", outcome.Refusal == Name_Refusal::In_Use);
}

std::string Name_Change_Text(const Name_Change_Outcome& outcome, std::string_view thing, std::string_view name,
                             std::string_view verb) {
    std::string named = "\"" + std::string(name) + "\"";
    std::string the =
        "The " + std::string(thing) + " \"" + (outcome.Stored.empty() ? std::string(name) : outcome.Stored) + "\"";
    switch (outcome.Refusal) {
        case Name_Refusal::None:
            return outcome.Left.empty()
                       ? std::string()
                       : the + " was deleted. " + Left_Columns_Note({.Left = outcome.Left}, outcome.Stored);
        case Name_Refusal::Checked: return {};
        case Name_Refusal::No_Row: return "There is no " + std::string(thing) + " named " + named + ".";
        case Name_Refusal::Taken:
        case Name_Refusal::Column_Stands: return "The name " + named + " is taken already.";
        case Name_Refusal::Column_Owned:
            return "The name " + named + " can't be used: " + Owner_Sentence(outcome.Owner) + ".";
        case Name_Refusal::Columns_Shared: return the + " can't be renamed: " + Owner_Sentence(outcome.Owner) + ".";
        case Name_Refusal::Not_Checked: return "The name " + named + " could not be checked: " + outcome.Error;
        case Name_Refusal::Unusable:
            return outcome.Stored.empty() ? "The name " + named + " can't be used." : the + " can't be renamed.";
        default: break;
    }
    std::string refusal = the + " could not be " + std::string(verb) + Name_Change_Cause(outcome);
    if (outcome.Rows_Followed) return refusal + " It bears the name " + named + " now, as its flag columns do.";
    if (outcome.Left.empty()) return refusal;
    if (verb == "added") return refusal + " " + Left_Columns_Note({.Left = outcome.Left}, name);
    return refusal + " Its flag columns in " + Table_List(outcome.Left) + " bear the name " + named + ".";
}

}  // namespace kivo
