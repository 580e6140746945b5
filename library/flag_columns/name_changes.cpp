#include "kivo/name_changes.h"

#include <algorithm>
#include <optional>

#include "kivo/database.h"
#include "kivo/exclusive_statement.h"
#include "kivo/renumber.h"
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
    explicit Name_Lock(int wait = Name_Change_Wait_Seconds) : Held(Db_Get_Lock(3, Lock_Of_Names, wait)) {}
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

// The kind of a change and those written with it.
std::vector<const Name_Kind*> Kinds_Of(const Named_Rows& change) {
    std::vector<const Name_Kind*> kinds = {&change.Kind};
    kinds.insert(kinds.end(), change.With.begin(), change.With.end());
    return kinds;
}

// Whether the change touches columns named after its rows: only such changes take the lock of
// names, so that the rows of other kinds never wait behind them.
bool Owns_Columns(const Named_Rows& change) {
    for (const Name_Kind* kind : Kinds_Of(change))
        if (!kind->Columns.empty()) return true;
    return false;
}

// The reset gates of the counter tables that the kinds' columns stand in (kivo/renumber.h), held
// from before a change reads those columns to its end: no column changes while a restore replaces
// the table (or a counter's reset runs: the gate is one). Held
// on slot 3, beside the lock of names, in the order a restore takes them all. False, with the
// outcome's refusal, when one is not held.
bool Columns_Held(const std::vector<const Name_Kind*>& kinds, std::vector<Columns_Hold>& holds,
                  Name_Change_Outcome& outcome) {
    auto changed = [&](std::string_view table) {
        for (const Name_Kind* kind : kinds)
            for (const Column_Family& family : kind->Columns)
                if (family.Table == table) return true;
        return false;
    };
    for (std::string_view table : Counter_Tables()) {
        if (!changed(table)) continue;
        holds.push_back(Hold_Columns(3, table));
        if (holds.back().Refused()) {
            outcome.Refusal = Name_Refusal::Counter_Held;
            outcome.Error = holds.back().Refusal;
            return false;
        }
    }
    return true;
}

// ---- Renames cut short ------------------------------------------------------------------------
// A rename that moves columns first writes its record, with its rows locked, and removes it in the
// transaction that renames the rows: a record that stands tells of a rename cut short (or whose
// undo met a table in use), its rows under the old name, each table's columns under the one or
// the other. Read and settled under the lock of names only.

std::string Record_Where(const Name_Kind& kind, std::string_view old_name) {
    return " WHERE Kind=" + Sql_Quote(kind.Table) + " AND Old_Name=" + Sql_Quote(old_name);
}

bool Write_Record(const Name_Kind& kind, std::string_view old_name, std::string_view name) {
    return Db_Query(1, "INSERT INTO KIVO_Name_Changes (Kind,Old_Name,New_Name) VALUES (" + Sql_Quote(kind.Table) +
                           "," + Sql_Quote(old_name) + "," + Sql_Quote(name) + ")") &&
           Db_Affected_Rows(1) == 1;
}

bool Remove_Record(int slot, const Name_Kind& kind, std::string_view old_name) {
    return Db_Query(slot, "DELETE FROM KIVO_Name_Changes" + Record_Where(kind, old_name)) &&
           Db_Affected_Rows(slot) == 1;
}

// The columns of one name that the other's do not share (names compared without regard to case).
std::vector<Table_Column> Not_Shared(const std::vector<Table_Column>& columns, const std::vector<Table_Column>& other) {
    std::vector<Table_Column> own;
    for (const Table_Column& column : columns) {
        bool shared = false;
        for (const Table_Column& theirs : other)
            shared = shared || (theirs.Table == column.Table && Lower_Case(theirs.Column) == Lower_Case(column.Column));
        if (!shared) own.push_back(column);
    }
    return own;
}

// Gives the kind's columns named after `name` their old name back, table by table, where they
// bear the new one (none of the old name's own columns stands, all of the new name's do): each
// table's columns move in one statement, whole. Returns the tables that could not (the cause on
// slot 1, or slot 2 when the columns could not be read); empty when all bear the old name.
std::vector<std::string> Columns_Back(const Name_Kind& kind, std::string_view old_name, std::string_view name) {
    std::vector<std::string> left;
    for (const Column_Family& family : kind.Columns) {
        Name_Kind one = {kind.Table, {family}, kind.Prefix};
        std::vector<Table_Column> old_columns = Columns_Of(one, old_name), columns = Columns_Of(one, name);
        std::vector<Table_Column> looked = Not_Shared(old_columns, columns), new_only = Not_Shared(columns, old_columns);
        looked.insert(looked.end(), new_only.begin(), new_only.end());
        std::optional<std::vector<Column_Shape>> shapes = Shapes_Of(looked, 2);
        if (!shapes) {
            left.push_back(family.Table);
            continue;
        }
        bool moved = true;
        for (std::size_t i = 0; i < looked.size(); ++i)
            moved = moved && ((*shapes)[i] == Column_Shape::Missing) == (i < looked.size() - new_only.size());
        if (moved && !Rename_Flag_Columns({family}, Column_Stem(kind, name), Column_Stem(kind, old_name)))
            left.push_back(family.Table);
    }
    return left;
}

// Settles every rename cut short: its columns get their old name back and its record goes.
// False, with the outcome's refusal, when one could not be settled.
bool Records_Settled(Name_Change_Outcome& outcome) {
    auto refuse = [&](Name_Refusal refusal, std::string error) {
        outcome.Refusal = refusal;
        outcome.Error = std::move(error);
        return false;
    };
    if (!Db_Query(2, "SELECT Kind,Old_Name,New_Name FROM KIVO_Name_Changes"))
        return refuse(Name_Refusal::Not_Checked, Db_Error(2));
    std::vector<std::vector<std::string>> records;
    for (long long row = 0; row < Db_Row_Count(2); ++row)
        records.push_back({Db_Field(2, row, 0), Db_Field(2, row, 1), Db_Field(2, row, 2)});
    std::vector<Columns_Hold> holds;
    for (const std::vector<std::string>& record : records) {
        const Name_Kind* kind = Owning_Kind(record[0]);
        if (kind && !Columns_Held({kind}, holds, outcome)) return false;
        if (kind && !Columns_Back(*kind, record[1], record[2]).empty())
            return refuse(Failure_On(1), Db_Error(1).empty() ? Db_Error(2) : Db_Error(1));
        if (kind ? !Remove_Record(1, *kind, record[1])
                 : !Db_Query(1, "DELETE FROM KIVO_Name_Changes WHERE Kind=" + Sql_Quote(record[0])))
            return refuse(Failure_On(1), Db_Error(1));
    }
    return true;
}

// The stored name of the row of the posted name; empty when no row has it, none when the look-up
// failed (its cause in slot 2).
std::optional<std::string> Stored_Name(const Name_Kind& kind, std::string_view posted) {
    if (!Db_Query(2, "SELECT Name FROM " + kind.Table + " WHERE Name=" + Sql_Quote(posted))) return std::nullopt;
    return Db_Row_Count(2) == 1 ? Db_Field(2, 0, 0) : std::string();
}

// The start of a rename or delete: the row of the posted name as stored (outcome.Stored), looked
// up before the lock is asked for as well as under it (a change that owns columns), so that a
// table in use is waited for without holding up every other change of a name; renames cut short
// are settled under the lock. False, with the outcome's refusal, when no row has the name, its
// table stayed in use, the lock could not be had or a rename cut short could not be settled.
bool Row_Found(std::optional<Name_Lock>& lock, std::vector<Columns_Hold>& holds, const Named_Rows& change,
               std::string_view posted, Name_Change_Outcome& outcome) {
    const Name_Kind& kind = change.Kind;
    for (bool locked : {false, true}) {
        if (locked && !Owns_Columns(change)) break;
        if (locked && !lock.emplace().Held) {
            outcome.Refusal = Name_Refusal::Busy;
            return false;
        }
        if (locked && (!Columns_Held(Kinds_Of(change), holds, outcome) || !Records_Settled(outcome))) return false;
        // A look-up that failed says nothing of the row.
        std::optional<std::string> stored = Stored_Name(kind, posted);
        if (!stored) {
            outcome.Refusal = Failure_On(2);
            outcome.Error = Db_Error(2);
            return false;
        }
        outcome.Stored = *stored;
        if (outcome.Stored.empty()) {
            outcome.Refusal = Name_Refusal::No_Row;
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

// Refuses a new name (the outcome says why); else gives the flag columns of it that stand and that
// no row owns (`leftovers`), which the change replaces. The row's own columns (`own`: a rename's
// columns under its stored name) are neither owned by another nor leftovers: a new name that
// shares some moves them along. A rename that changes only the letters' case keeps its own
// columns (`own_columns`): only the rows are looked at.
bool New_Name_Refused(const Named_Rows& change, std::string_view name, const std::vector<Row_Name>& left_out,
                      const std::vector<Table_Column>& own, bool own_columns, Name_Change_Outcome& outcome,
                      std::vector<Table_Column>& leftovers) {
    auto refuse = [&](Name_Refusal refusal, std::string error = {}) {
        outcome.Refusal = refusal;
        outcome.Error = std::move(error);
        return true;
    };
    std::string count;
    for (const Name_Kind* kind : Kinds_Of(change)) {
        std::string except;
        for (const Row_Name& row : left_out)
            if (row.Kind->Table == kind->Table) except += " AND Name<>" + Sql_Quote(row.Name);
        count += std::string(count.empty() ? "SELECT " : "+") + "(SELECT COUNT(*) FROM " + kind->Table +
                 " WHERE Name=" + Sql_Quote(name) + except + ")";
    }
    if (!Db_Query(2, count)) return refuse(Name_Refusal::Not_Checked, Db_Error(2));
    if (Db_Field(2, 0, 0) != "0") return refuse(Name_Refusal::Taken);
    if (own_columns || change.Kind.Columns.empty()) return false;
    std::vector<Table_Column> columns = Not_Shared(Columns_Of(change.Kind, name), own);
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
    leftovers.clear();
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if ((*shapes)[i] == Column_Shape::Other) {
            outcome.Column = columns[i].Column;
            return refuse(Name_Refusal::Column_Stands);
        }
        if ((*shapes)[i] == Column_Shape::Flag) leftovers.push_back(columns[i]);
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
    for (const Name_Kind* kind : Kinds_Of(change)) {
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
    if (!Can_Name_Flag_Columns(kind.Columns, stem)) {
        Name_Change_Outcome outcome = Refused(Name_Refusal::Unusable);
        outcome.Error = Unusable_Name_Cause(kind, name);
        return outcome;
    }
    std::optional<Name_Lock> lock;
    if (Owns_Columns(change) && !lock.emplace().Held) return Refused(Name_Refusal::Busy);
    Name_Change_Outcome outcome;
    std::vector<Columns_Hold> holds;
    if (lock && (!Columns_Held(Kinds_Of(change), holds, outcome) || !Records_Settled(outcome))) return outcome;
    std::vector<Table_Column> leftovers;
    if (New_Name_Refused(change, name, {}, {}, false, outcome, leftovers)) return outcome;
    if (check && !check()) return Refused(Name_Refusal::Checked);
    // The columns first (a column statement ends any transaction), then the rows together.
    Flag_Change made = Add_Flag_Columns(kind.Columns, stem, !leftovers.empty());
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
                                 const Name_Check& check, const std::function<bool(const std::string& stored)>& rows) {
    const Name_Kind& kind = change.Kind;
    Name_Change_Outcome outcome;
    std::optional<Name_Lock> lock;
    std::vector<Columns_Hold> holds;
    if (!Row_Found(lock, holds, change, posted, outcome)) return outcome;
    const std::string& stored = outcome.Stored;
    bool renamed = stored != name;
    // A stored name that cannot name columns (written by hand) has none to move.
    std::string old_stem = Column_Stem(kind, stored), stem = Column_Stem(kind, name);
    bool columns = renamed && !kind.Columns.empty() && Can_Name_Flag_Columns(kind.Columns, old_stem);
    if (columns && !Can_Name_Flag_Columns(kind.Columns, stem)) {
        outcome.Refusal = Name_Refusal::Unusable;
        outcome.Error = Unusable_Name_Cause(kind, name);
        return outcome;
    }
    std::vector<Row_Name> own_rows = Own_Rows(change, stored);
    std::vector<Table_Column> own = Columns_Of(kind, stored), leftovers;
    if (renamed) {
        bool same_columns = Lower_Case(stored) == Lower_Case(name);
        if (New_Name_Refused(change, name, own_rows, own, same_columns, outcome, leftovers)) return outcome;
        // Columns that another row owns too stay where they are.
        if (columns) {
            std::optional<std::vector<Column_Owner>> shared = Owners_Of(own, own_rows, 2);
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
    auto refuse = [&](const Rows_End& end, std::vector<std::string> left = {}) {
        outcome.Refusal = end.Refusal;
        outcome.Error = end.Error;
        outcome.Left = std::move(left);
        return outcome;
    };
    if (!columns) return refuse(Run_Rows(change, stored, [&] { return rows(stored); }));
    // The rows are locked and the rename's record written before any column moves: a row held
    // elsewhere refuses the rename with nothing changed, and a rename cut short from here on is
    // settled by the next change of a name or view of its page.
    Rows_End begun = Run_Rows(change, stored, [&] { return Write_Record(kind, stored, name); });
    if (begun.Refusal != Name_Refusal::None) return refuse(begun);
    Flag_Change moved = Rename_Flag_Columns(kind.Columns, old_stem, stem, leftovers);
    if (!moved) {
        Rows_End failed = {Failure_On(1), Db_Error(1)};
        if (moved.Left.empty()) Remove_Record(2, kind, stored);
        return refuse(failed, moved.Left);
    }
    // The rows and the record's removal in one transaction: the rename is done exactly when both are.
    Rows_End end = Run_Rows(change, stored, [&] { return rows(stored) && Remove_Record(1, kind, stored); });
    if (end.Refusal == Name_Refusal::None) return outcome;
    // The rows could not follow (held since, or refused): the columns go back whole.
    std::vector<std::string> left = Columns_Back(kind, stored, name);
    if (left.empty()) Remove_Record(2, kind, stored);
    return refuse(end, left);
}

void Settle_Cut_Short_Renames() {
    if (!Db_Query(2, "SELECT 1 FROM KIVO_Name_Changes LIMIT 1") || Db_Row_Count(2) == 0) return;
    // A change under way settles them itself.
    Name_Lock lock(0);
    Name_Change_Outcome ignored;
    if (lock.Held) Records_Settled(ignored);
}

Name_Change_Outcome Delete_Named(const Named_Rows& change, std::string_view posted,
                                 const std::function<bool(const std::string& stored)>& rows) {
    const Name_Kind& kind = change.Kind;
    Name_Change_Outcome outcome;
    std::optional<Name_Lock> lock;
    std::vector<Columns_Hold> holds;
    if (!Row_Found(lock, holds, change, posted, outcome)) return outcome;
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
    if (outcome.Refusal == Name_Refusal::Counter_Held) return ": " + outcome.Error;
    if (outcome.Refusal == Name_Refusal::Rows_Refused && !outcome.Error.empty()) return ": " + outcome.Error;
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
        case Name_Refusal::Taken: return "The name " + named + " is taken already.";
        case Name_Refusal::Column_Stands:
            return "The name " + named + " can't be used: the column " + Sql_Identifier(outcome.Column) +
                   " stands already.";
        case Name_Refusal::Column_Owned:
            return "The name " + named + " can't be used: " + Owner_Sentence(outcome.Owner) + ".";
        case Name_Refusal::Columns_Shared: return the + " can't be renamed: " + Owner_Sentence(outcome.Owner) + ".";
        case Name_Refusal::Not_Checked: return "The name " + named + " could not be checked: " + outcome.Error;
        case Name_Refusal::Unusable:
            return "The name " + named + " can't be used" + (outcome.Error.empty() ? "" : ": " + outcome.Error) + ".";
        default: break;
    }
    std::string refusal = the + " could not be " + std::string(verb) + Name_Change_Cause(outcome);
    if (outcome.Left.empty()) return refusal;
    if (refusal.back() != '.') refusal += '.';
    if (verb == "added") return refusal + " " + Left_Columns_Note({.Left = outcome.Left}, name);
    return refusal + " Its flag columns in " + Table_List(outcome.Left) + " bear the name " + named + " " +
           Until_Settled + ".";
}

}  // namespace kivo
