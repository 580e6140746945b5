// Money and points as exact whole numbers of their smallest unit, the money columns as the setup
// script makes them, and the one parser that reads an amount against the column it goes to: a
// value the column cannot hold is refused, never capped or rounded.
#pragma once
#include <string>
#include <string_view>

#include "kivo/text.h"

namespace kivo {

// An amount in units of 0.00000001: no money column keeps more decimals, and 128 bits hold the
// widest column times any quantity, so a check in the program never disagrees with the same
// comparison in a statement.
using Amount = __int128;
inline constexpr int Amount_Decimals = 8;
inline constexpr Amount Amount_Unit = 100000000;

// The money columns, DECIMAL(digits, decimals) as site/sql makes them.
// Members' and advertisers' Cash and Points, creditings, payout requests, a purchase's unit price.
inline constexpr Decimal_Shape Balance_Column{20, 8};
// Campaigns' commissions and their Amount_To_Pay.
inline constexpr Decimal_Shape Commission_Column{16, 6};
// Membership and advertising types: prices, referral bonuses, minimum payouts, cash spent.
inline constexpr Decimal_Shape Type_Amount_Column{14, 4};
// Advertising types' discount, in percent.
inline constexpr Decimal_Shape Discount_Column{10, 4};
inline constexpr Decimal_Shape Product_Price_Column{12, 2};
// The cash book's values (incomes and expenses).
inline constexpr Decimal_Shape Cash_Book_Column{14, 2};
// Mass paying files' fees.
inline constexpr Decimal_Shape Fixed_Fee_Column{12, 2};
inline constexpr Decimal_Shape Percent_Fee_Column{7, 3};
// What a member may ask to be paid out: dollars and cents of his balance.
inline constexpr Decimal_Shape Payout_Amount{14, 2};

// The money parser: a decimal number in the form (text.h; Plain: "12", "-0.5", "3.25", no blank,
// no exponent) that the column holds, as units. Too many digits before the point, more decimals
// than the column keeps (an exponent's number counted as the plain decimal it names), or anything
// else: false, and units is left as it was.
bool Parse_Amount(std::string_view text, Amount& units, Decimal_Shape column, Number_Form form = Number_Form::Plain);
// Whether the column holds the amount exactly (a computed one, such as a price times a quantity).
bool Amount_Fits(Amount units, Decimal_Shape column);
// The units as a plain decimal text for a statement ("12.5", "-0.01", "3").
std::string Amount_Text(Amount units);
// Positive units divided by a positive divisor, rounded to the nearest whole number with halves to even.
Amount Divide_Half_Even(Amount units, Amount divisor);

}  // namespace kivo
