/*
 * Starts each visit request and gives all its database failures one answer. Start_Visit_Request
 * stores the chosen answer before it reads the request, the config and the connection, so even a
 * failed first connection already sends that answer. Visit_Database_Failed sends the stored answer
 * and then ends the process.
 */
#include "kivo/visits/visit_request.h"

#include "kivo/config_file.h"
#include "kivo/database.h"
#include "kivo/output.h"
#include "kivo/page_file.h"
#include "kivo/remembered.h"
#include "kivo/request.h"
#include "kivo/text.h"
#include "kivo/unreachable.h"

namespace kivo {

namespace {

void (*Unreachable_Answer)() = Cant_Connect_Page;

}  // namespace

void Cant_Connect_Page() {
    Database_Unreachable_Page(
        {"Can't connect to database.", "Please inform the site administrator about any problem."});
}

void Start_Visit_Request(void (*unreachable)()) {
    Unreachable_Answer = unreachable;
    Cgi_Init();
    Read_Config_File();
    Db_Connect_From_Config();
    if (!Db_Connected) Visit_Database_Failed();
    Db_On_Lost(unreachable);
}

void Visit_Database_Failed() {
    Unreachable_Answer();
    End_Process(0);  // an answer that returned: the request still ends here
}

std::string Visitor_Value(const std::string& name) {
    std::string value = Cut(Get_Env_Var(name));
    // An empty or blank variable gives a single space, never an empty text.
    return value.empty() ? " " : value;
}

std::string Page_File_Statement(const std::string& name) {
    return "SELECT Location FROM KIVO_Pages_Locations WHERE Name=" + Sql_Quote(name);
}

void Send_Page_File(const std::string& name) {
    Send_Special_Page_File(Cut(Remembered(Page_File_Statement(name)).Field(0, 0)));
}

long long Percent_Setting(const std::string& value, long long fallback) {
    // A value that is unreadable or outside 0 to 100 gives the fallback.
    return Read_Whole(value, 0, 100).value_or(fallback);
}

}  // namespace kivo
