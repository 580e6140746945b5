// Personal placeholders "<!--^Column^-->" of mail bodies, filled with an account's values the
// same way by the mailer, the single-message sender and the inbox viewer.
#pragma once
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kivo {

// How a value enters a body: as it is in a plain text, HTML-escaped in an HTML one, so that an
// account's values never become markup of the mail.
enum class Body_Kind { Plain, Html };

// The placeholder of a column name.
std::string Placeholder(std::string_view name);

// The columns of the table, in the order DESCRIBE lists them (run on the slot), whose
// placeholder the body holds; only names that can be selected as columns. Nothing when the table's
// columns could not be read: a mail is never filled as if the body held no placeholder.
std::optional<std::vector<std::string>> Placeholder_Columns(std::string_view table, std::string_view body, int slot = 1);

// Replaces every placeholder whose name the table holds (the names in upper case when
// ignore_case) by its value, in one pass, so that an inserted value is never expanded again;
// other placeholders stay as written.
std::string Fill_Placeholders(std::string_view body, const std::map<std::string, std::string>& values,
                              Body_Kind kind, bool ignore_case = false);

}  // namespace kivo
