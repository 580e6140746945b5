// A test program: reads the configuration file, connects as every site program does and
// answers one query (or shows one of the library's own pages), so that a written configuration can be proved end to end.
// Its plain answer goes through the page writer like any page: the site's name and pages address
// escaped, which leaves the ones the tests read back as they are.
#include <string>

#include "kivo/config_file.h"
#include "kivo/database.h"
#include "kivo/output.h"
#include "kivo/request.h"
#include "kivo/session_clock.h"

using namespace kivo;

int main() {
    Cgi_Init();
    // The library's whole pages, shown on request so that their output can be tested. This program
    // is built into the tests' folder, never the site's cgi-bin.
    if (Cgi_Var("show") == "error") Error_Page(Raw_Markup(Cgi_Var("title")), Raw_Markup(Cgi_Var("message")));  // the tests' own markup
    Read_Config_File();
    if (Cgi_Var("show") == "timeout") Session_Timeout_Page();
    Db_Connect_From_Config();
    Content_Type("text/plain");
    if (!Db_Connected) {
        Write_Line("not connected", 0);
        End_Process(0);
    }
    if (!Db_Query(1, "SELECT Val FROM KIVO_Default_Config WHERE Opt='Site_Name'")) Write_Line("not read", 0);
    Write_Line("connected", 0);
    Write_Line("site=" + Escaped(Db_Field(1, 0, 0)), 0);
    Write_Line("pages=" + Escaped(Config_Pages_Url), 0);
    Free_Cgi_Vars();
    End_Process(0);
}
