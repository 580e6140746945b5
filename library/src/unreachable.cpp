#include "kivo/unreachable.h"

#include "kivo/database.h"
#include "kivo/output.h"

namespace kivo {

void Database_Unreachable_Page(const Unreachable_Words& words) { Error_Page(words.Title, words.Advice); }

void Connect_Or_Unreachable_Page(const Unreachable_Words& words) {
    Db_Connect_From_Config();
    if (!Db_Connected) Database_Unreachable_Page(words);
}

}  // namespace kivo
