// The site's cash book: incomes and expenses, each first expected, then confirmed once.
#pragma once
#include <string>

#include "kivo/markup.h"

namespace kivo {

enum class Cash_Side { Inflow, Outflow };
const char* Cash_Table(Cash_Side side);

// A movement by hand: its value by the fee rule, a real day, the description as typed.
bool Include_Movement(Cash_Side side, const std::string& amount, const std::string& fixed_fee,
                      const std::string& percent_fee, const std::string& description, const std::string& date);

// Deletes a movement by hand. A mass paying file's expense goes only with its file (never once
// the file is paid): it stays, and the page's message says why (empty when there is nothing to say).
Html Delete_Movement(Cash_Side side, const std::string& row_id);

// Confirming acts once, when the row goes from expected to confirmed: an income then makes its
// sale paid (and counted), an expense makes its mass paying file processed with every payout in
// it, and its payout request where it names one; all in one transaction.
bool Confirm_Income(const std::string& row_id);
bool Confirm_Expense(const std::string& row_id);

}  // namespace kivo
