#include "kivo/visits/campaign_terms.h"

#include "kivo/database.h"
#include "kivo/public/ptc_ads.h"

namespace kivo {

std::string Member_Groups_List(const std::string& member) {
    Db_Query(1, "SELECT * FROM KIVO_Members WHERE Username=" + Sql_Quote(member));
    return Sql_Name_List(Set_Flag_Names("Group_", "_Belonging"));
}

std::string Validity_Term(const std::string& alias, bool end_inside) {
    std::string prefix = alias.empty() ? "" : alias + ".";
    return "(" + prefix + "Validity_Start IS NULL OR " + prefix + "Validity_Start<=NOW()) AND (" + prefix +
           "Validity_End IS NULL OR " + prefix + "Validity_End" + (end_inside ? ">=" : ">") + "NOW())";
}

}  // namespace kivo
