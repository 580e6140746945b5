#include "kivo/visits/campaign_terms.h"

#include "kivo/database.h"
#include "kivo/public/ptc_ads.h"

namespace kivo {

std::string Member_Groups_List(const std::string& member) { return Sql_Name_List(Read_Member_Groups(member).Groups); }

std::string Validity_Term(const std::string& alias, bool end_inside) {
    std::string prefix = alias.empty() ? "" : alias + ".";
    return "(" + prefix + "Validity_Start IS NULL OR " + prefix + "Validity_Start<=NOW()) AND (" + prefix +
           "Validity_End IS NULL OR " + prefix + "Validity_End" + (end_inside ? ">=" : ">") + "NOW())";
}

}  // namespace kivo
