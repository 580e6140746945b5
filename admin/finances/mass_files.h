// Mass paying files: unprocessed payout requests grouped for one payment run, each file with one
// expense whose value is the fee rule over the payouts it holds.
#pragma once
#include <string>

namespace kivo {

// The file row and its expense of value 0 (the fixed fee once a revaluation runs), together.
bool Create_Mass_File(const std::string& name, const std::string& currency, const std::string& fixed_fee,
                      const std::string& percent_fee);

// An unprocessed payout, in no file or in an unprocessed one, goes into an existing unprocessed
// file; both files' expenses are revalued in the same transaction. Returns whether it moved.
bool Move_Payout(const std::string& payout_id, const std::string& file);

// An unprocessed file goes with its expense and releases its payouts; a processed one stays.
bool Delete_Mass_File(const std::string& name);

}  // namespace kivo
