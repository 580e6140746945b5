// Copies of a table's triggers on the table that takes its place (a restore's staged table, a
// counter's renumbered copy): a trigger's name is unique in its database, and the original keeps
// it until its table is dropped.
#pragma once
#include <string_view>

namespace kivo {

// Makes on `to` a copy of each trigger of `from` that `to` has none like (the same timing, event
// and statement), in their order, each under the other of two names: `prefix` added to the
// trigger's name, or taken off when the name begins with it. False when a statement fails (the
// slot's error tells why).
[[nodiscard]] bool Copy_Triggers(int slot, std::string_view from, std::string_view to, std::string_view prefix);

}  // namespace kivo
