// Copies of a table's triggers on the table that takes its place (a restore's staged table; an
// earlier version's reset made a renumbered copy too): a trigger's name is unique in its database,
// and the original keeps it until its table is dropped.
#pragma once
#include <string>
#include <string_view>

namespace kivo {

// The prefixes that copies are named with: a restore's (its staged tables') and that of an earlier
// version's reset, which the names of triggers it copied may still carry.
inline constexpr std::string_view Restore_Copy_Prefix = "Restoring_";
inline constexpr std::string_view Reset_Copy_Prefix = "Renumbered_";

// The endings of the names of the triggers by which an earlier version's reset followed the live
// table onto its copy (kivo/renumber.h): never copied, whatever prefix a copy gave them.
inline constexpr std::string_view Follower_Endings[] = {"_Renumbering_Changed", "_Renumbering_Deleted",
                                                        "_Renumbering_Added"};

// The name of a copy of the trigger whose name the SQL expression `name` gives, made with `prefix`
// (one of the two above), as an SQL expression: the name with every copy prefix taken off, or that
// with `prefix` added when it is the name itself. So a trigger's copies take one of two names,
// however often restores and resets alternate.
std::string Trigger_Copy_Name(const std::string& name, std::string_view prefix);

// Makes on `to` a copy of each trigger of `from` (but a reset's followers) that `to` has none like
// (the same timing, event and statement), in their order, each as it was (kivo/trigger_making.h)
// and named by Trigger_Copy_Name. False when a statement fails (the slot's error tells why).
[[nodiscard]] bool Copy_Triggers(int slot, std::string_view from, std::string_view to, std::string_view prefix);

}  // namespace kivo
