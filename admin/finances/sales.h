// The shop's products and the two things the administrator does with a sale.
#pragma once
#include <string>

namespace kivo {

// Inside a transaction of the caller: the sale (an ID of digits) becomes paid if it was pending,
// its quantity counted and its income confirmed.
enum class Sale_Payment { Paid_Now, Paid_Before, Failed };
Sale_Payment Mark_Sale_Paid(const std::string& id);

// The sale becomes paid once: only the statement that changes its payment state from pending to
// paid counts the sale's own quantity for the product of the sale's name and confirms its income
// rows, all in one transaction. Returns whether this call made the sale paid.
bool Confirm_Sale_Payment(const std::string& sale_id);

// The sale's service is marked active (independent of the payment).
void Activate_Sale_Service(const std::string& sale_id);

// Products are found by name, so names are unique: adding or renaming onto a name that is taken
// is refused. Prices are decimals of at least 0. Each returns whether it stored the product.
bool Add_Product(const std::string& name, const std::string& price, const std::string& description);
bool Store_Product_Details(const std::string& product, const std::string& name, const std::string& price,
                           const std::string& description);
void Delete_Product(const std::string& product);
void Reset_Products_Counter();

}  // namespace kivo
