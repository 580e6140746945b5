// The views of the ad-selling page: the product form, the confirmation pages and the two lists.
#pragma once
#include <string>

namespace kivo {

void Write_Product_Form(const std::string& op, const std::string& product);
void Write_Product_Confirmation(const std::string& op, const std::string& product);
void Write_Ad_Selling_Lists();

}  // namespace kivo
