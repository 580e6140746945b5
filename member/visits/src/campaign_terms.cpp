/*
 * Builds an SQL test that now lies inside a row's validity window, a NULL bound being open;
 * end_inside lets the end equal now.
 */
#include "kivo/visits/campaign_terms.h"

namespace kivo {

std::string Validity_Term(const std::string& alias, bool end_inside) {
    std::string prefix = alias.empty() ? "" : alias + ".";
    return "(" + prefix + "Validity_Start IS NULL OR " + prefix + "Validity_Start<=NOW()) AND (" + prefix +
           "Validity_End IS NULL OR " + prefix + "Validity_End" + (end_inside ? ">=" : ">") + "NOW())";
}

}  // namespace kivo
