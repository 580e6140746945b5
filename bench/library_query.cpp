// A site program at its smallest: the request, the configuration file, the connection and one
// query, through the library exactly as every program of the site does it.
#include "kivo/config_file.h"
#include "kivo/database.h"
#include "kivo/output.h"
#include "kivo/request.h"
#include "kivo/unreachable.h"

using namespace kivo;

int main() {
    Cgi_Init();
    Read_Config_File();
    Db_Connect_From_Config();
    Content_Type("text/plain");
    Read_Shown_Empty_If_Failed(1, "SELECT Val FROM KIVO_Default_Config WHERE Opt='Site_Name'");
    Write_Line(Escaped(Db_Field(1, 0, 0)), 0);
    Free_Cgi_Vars();
    End_Process(0);
}
