// The special pages: a page file sent as it stands, without markers.
#include "front_controller.h"
#include "kivo/database.h"
#include "kivo/page_file.h"
#include "kivo/text.h"
#include "kivo/unreachable.h"

namespace kivo {

void Send_Special_Page(const std::string& name) {
    // A row that could not be read is no page that was not found: the request is refused.
    Read_Or_Refuse(1, "SELECT Location FROM KIVO_Pages_Locations WHERE Name=" + Sql_Quote(name));
    Send_Special_Page_File(Cut(Db_Field(1, 0, 0)));
}

}  // namespace kivo
