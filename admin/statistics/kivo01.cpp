// kivo01.cgi: the statistics page: counters, ten-day graphs and twelve-month tables of sign-ups,
// logins, visits, sales and payouts. It only reads.
#include "admin_access.h"
#include "kivo/output.h"
#include "statistics_counts.h"
#include "statistics_sections.h"

using namespace kivo;

int main() {
    Admin_Access_Check();
    Admin_Title_Bar("Statistics", "</table><br>");
    Write_Statistics_Sections(Statistics_Today());
    Admin_Back_Form();
    Page_Footer();
    End_Process(0);
}
