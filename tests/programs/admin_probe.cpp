// A test page behind the admin access check: the variant comes from KIVO_ADMIN_VARIANT, and a
// request that passes the check writes "CHECK PASSED" with the pair it carried.
#include <cstdlib>
#include <string>

#include "admin_access.h"
#include "kivo/output.h"

using namespace kivo;

int main() {
    const char* name = std::getenv("KIVO_ADMIN_VARIANT");
    std::string variant = name ? name : "";
    Admin_Check_Options options;
    if (variant == "mass_mail") options.Variant = Admin_Variant::Mass_Mail;
    else if (variant == "mailer") options.Variant = Admin_Variant::Mailer;
    else if (variant == "finances") options.Variant = Admin_Variant::Finances;
    else if (variant == "sale_info") options.Variant = Admin_Variant::Sale_Info;
    Admin_Access_Check(options);
    Write_Line("CHECK PASSED " + Escaped(Admin_CP) + " " + Escaped(Admin_VC) + " [" + Escaped(Admin_Dispatch) + "]", 0);
    End_Process(0);
}
