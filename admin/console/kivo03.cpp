// kivo03.cgi: the database page: connection facts and tables, the database login of the
// configuration file, backup and restore of the site's tables, and one SQL statement.
#include <cstring>
#include <string>

#include "admin_access.h"
#include "admin_forms.h"
#include "backup_files.h"
#include "kivo/config_file.h"
#include "kivo/database.h"
#include "kivo/exclusive_statement.h"
#include "kivo/output.h"
#include "kivo/progress_page.h"
#include "kivo/request.h"
#include "kivo/scramble.h"
#include "kivo/spawn.h"
#include "kivo/text.h"
#include "kivo/unreachable.h"

using namespace kivo;

namespace {

// Set by Set_Message after the task that main ran, and read by Write_Message. An empty Message
// writes nothing, so a page reached with no task shows no message line.
Html Message;
bool Message_Ok = false;

// No table is half restored; what is unknown is only whether the swap went through.
const Html Database_Lost_Message =
    "Can't restore tables: the database went away during the restore. No table is half restored: either every "
    "table is as it was, or every table of the file is restored. Once the database is back, restoring the same "
    "file again restores every table of it.";

// Why a backup or a restore failed, in sentences that follow its first words; `client` names the
// program that it ran.
Html Cause_Text(const Failure_Detail& why, const Html& client) {
    // Each case returns a sentence that begins with a blank, so it can follow first words such as
    // "Can't make backup.". The folder and error texts are built once, before the switch, for the
    // cases that use them.
    const Html folder = "<code>" + Escaped(why.Folder) + "</code>";
    const Html error = Escaped(std::strerror(why.Error));
    switch (why.Cause) {
        // A result with no cause breaks to the empty return and adds nothing to the first words.
        case Failure_Cause::None: break;
        case Failure_Cause::Bad_Name:
            return " Give the file's name without a folder: letters, digits, blanks, dots, dashes and underscores, "
                   "not beginning with a dot, a dash or a blank.";
        case Failure_Cause::Folder_Not_Made: return " The backup folder " + folder + " cannot be made: " + error + ".";
        case Failure_Cause::Folder_Not_Written:
            return " The backup folder " + folder + " cannot be written: " + error + ".";
        case Failure_Cause::Disk_Full:
            // An empty Folder marks the database server's own disk. A named folder marks the disk
            // of the backup folder.
            if (why.Folder.empty()) return " The database server's disk is full. Make room and try again.";
            return " The disk of the backup folder " + folder + " is full. Make room and try again.";
        case Failure_Cause::File_Not_Read: return " The file cannot be read: " + error + ".";
        case Failure_Cause::Client_Not_Started: return " The " + client + " cannot be started: " + error + ".";
        case Failure_Cause::Client_Timed_Out:
            // Whole minutes by integer division: a limit of 900 gives "15 minutes", and a limit of
            // 90 gives "1 minutes".
            return " The " + client + " was stopped after " + Escaped(std::to_string(Program_Quiet_Limit / 60)) +
                   " minutes without progress.";
        case Failure_Cause::Client_Stopped:
            return " The " + client + " was stopped by a signal (" + Escaped(strsignal(why.Signal)) +
                   ") before it ended.";
        case Failure_Cause::Client_Failed:
            // The client's own words are shown when it said any. Otherwise only its exit status is
            // shown.
            if (why.Said.empty())
                return " The " + client + " ended with exit status " + Escaped(std::to_string(why.Exit_Status)) + ".";
            return " The " + client + " said: <code>" + Escaped(why.Said) + "</code>";
        case Failure_Cause::Dump_Not_Complete:
            return " The " + client + " ended without writing the dump's completion line.";
        case Failure_Cause::Database_Refused:
            if (why.Said.empty()) return " The database refused a statement.";
            return " The database refused a statement: <code>" + Escaped(why.Said) + "</code>";
    }
    return {};
}

// What the page says of a backup: done, or why not.
Html Backup_Message(const Backup_Result& result) {
    // The same text serves both the progress page and the maintenance page's message.
    if (result.Done) return "Backup done.";
    return "Can't make backup." + Cause_Text(result.Why, "dump program");
}

// What the page says of a restore: its outcome, and when it failed, why.
Html Restore_Message(const Restore_Result& result) {
    // This is appended only to failures after which no table was changed. Database_Lost and
    // No_File add their own wording instead.
    const Html unchanged = " No table was changed.";
    Html reset_left;
    // Each leftover adds one sentence. In_Use chooses the in-use wording; otherwise the database's
    // own error is quoted. An empty Reset_Left adds nothing, and only the two restored outcomes
    // carry these sentences.
    for (const Reset_Leftover& left : result.Reset_Left)
        reset_left += " What an earlier version's reset of a counter left beside " + Escaped(left.Table) +
                      (left.Why.In_Use ? Html(" could not be taken away while a table was in use by another connection")
                                       : " could not be taken away (the database said: <code>" + Escaped(left.Why.Error) +
                                             "</code>)") +
                      "; the site's next start takes it away.";
    switch (result.Outcome) {
        case Restore_Outcome::Restored: return "Kivoforge tables restored successfully." + reset_left;
        case Restore_Outcome::Restored_Layout_Behind:
            return "Kivoforge tables restored, but the setup script's additions did not bring them to this version's "
                   "layout." + Cause_Text(result.Why, "database client") +
                   " Until they do, some of the site's work stops: restore the file again once the cause is mended." +
                   reset_left;
        case Restore_Outcome::No_File:
            return "Can't restore tables: the backup folder has no file of that name (give the file's name without a "
                   "folder).";
        case Restore_Outcome::Not_A_Dump:
            // Three cases. A line number of 0 means the file lacks the completion line. A number
            // with an empty line means a statement that begins on that line is never finished.
            // Otherwise the refused line is quoted, cut to 200 characters.
            if (result.Refused_Line_Number == 0)
                return "Can't restore tables: the file is not a complete dump of this site's tables (it does not end "
                       "with the dump's completion line)." + unchanged;
            if (result.Refused_Line.empty())
                return "Can't restore tables: the file is not a dump of this site's tables: its statement from line " +
                       Escaped(std::to_string(result.Refused_Line_Number)) + " is not finished." + unchanged;
            return "Can't restore tables: the file is not a dump of this site's tables: its line " +
                   Escaped(std::to_string(result.Refused_Line_Number)) + " is refused: <code>" +
                   Escaped(Cut(result.Refused_Line, 200)) + "</code>." + unchanged;
        case Restore_Outcome::Busy:
            return "Can't restore tables: another restore is running. Try again once it has ended." + unchanged;
        case Restore_Outcome::Disk_Full:
            return "Can't restore tables: the disk is full. Make room and try again." + unchanged;
        case Restore_Outcome::Tables_In_Use:
            return "Can't restore tables: " + Html(Table_In_Use_Cause) + unchanged;
        case Restore_Outcome::Counter_Held: return "Can't restore tables: " + Escaped(result.Held_By) + unchanged;
        case Restore_Outcome::Database_Lost: return Database_Lost_Message;
        // Failed breaks to the general message after the switch: its cause, then "No table was
        // changed."
        case Restore_Outcome::Failed: break;
    }
    return "Can't restore tables." + Cause_Text(result.Why, "database client") + unchanged;
}

// A backup's or a restore's lines of progress, as text on its page.
Job_Progress Progress_Lines(Progress_Page& page) {
    // The lambda holds page by reference, so the returned Job_Progress must not outlive the page.
    // In main, each page lives until after Run_Backup or Run_Restore returns. Stage lines go to
    // Stage and the rest to Step, both escaped.
    return [&page](const std::string& line, bool stage) {
        if (stage)
            page.Stage(Escaped(line));
        else
            page.Step(Escaped(line));
    };
}

// The flag only chooses the colour in Write_Message, black or red. The text is whichever of the
// two fits.
void Set_Message(bool ok, const Html& success, const Html& failure) {
    Message_Ok = ok;
    Message = ok ? success : failure;
}

void Update_Database_Login() {
    std::string user = Cut(Cgi_Var("MYSQL_USERNAME")), password = Cut(Cgi_Var("MYSQL_PASSWORD"));
    std::string database = Cut(Cgi_Var("MYSQL_DB")), host = Cut(Cgi_Var("MYSQL_HOST"));
    // The page never shows the password: a blank field keeps the stored one.
    if (password.empty()) password = Clear_Db_Password();
    // The current connection is closed before the login is stored. If storing fails, the
    // configured login is connected again, so that Connection_Facts can still query on this same
    // page.
    Db_Close();
    bool updated = Store_Database_Login(host, user, password, database);
    if (!updated) Db_Connect_From_Config();
    Set_Message(updated, "MySQL info successfully updated.", "Can't update MySQL info.");
}

void Write_Message() {
    // Each fieldset calls this only for its own tasks, so the message appears beside the form that
    // sent it.
    if (!Message.Empty())
        Write_Line("<p class=\"" + (Message_Ok ? Html("blacktext") : Html("redtext")) + "\">" + Message + "</p>", 16);
}

void Connection_Facts() {
    Write_Line("<fieldset>", 15);
    Write_Line("<legend> MySQL connection info </legend>", 16);
    // Result 1 holds these four fields, in the order of labels. They must be written before SHOW
    // TABLES reuses result 1 below.
    Read_Shown_Empty_If_Failed(1, "SELECT CONNECTION_ID( ) , VERSION( ) , USER( ) , DATABASE( )");
    const Html labels[] = {"Connection ID:<br>", "Client version:<br>", "Current user:<br>", "Current database:"};
    Write_Line("<table width=100%>", 16);
    Write_Line("<tr>", 17);
    for (int column = 0; column < 4; ++column) {
        Write_Line("<td width=25%>", 18);
        Write_Line(labels[column] + "<div class=\"showtext\">" + Escaped(Db_Field(1, 0, column)) + "</div>", 19);
        Write_Line("</td>", 18);
    }
    Write_Line("</tr>", 17);
    Write_Line("</table><br>", 16);
    Write_Line("<p>Tables in database:<br>" +
                   Shown_Text_Area_Open(4, 32, " readonly style=\"text-align:center;cursor:default\""),
               16);
    Read_Shown_Empty_If_Failed(1, "SHOW TABLES");
    // Names are written at level 0, unlike the lines around them, so the read-only text area's
    // contents carry no indentation.
    for (long long row = 0; row < Db_Row_Count(1); ++row) Write_Line(Escaped(Db_Field(1, row, 0)), 0);
    Write_Line("</textarea></p><br>", 16);
    Write_Line("</fieldset>", 15);
}

// The update_info anchor brings the answer back to this fieldset. The password box is always
// empty, and Update_Database_Login keeps the stored password when it arrives blank.
void Database_Login_Form(const std::string& task) {
    Write_Line("<a name=\"update_info\">&nbsp;<br></a>", 15);
    Write_Line("<fieldset>", 15);
    Write_Line("<legend> To connect to MySQL </legend>", 16);
    if (task == "UPDATE_MYSQL_INFO") Write_Message();
    Write_Line(Form_Open("kivo03.cgi#update_info"), 16);
    Write_Line("<table width=100%>", 17);
    // A quarter of the row each: the label over its input. Left blank, the stored password stays.
    const Input_Look box{.Tail = " style=\"width:100px\""}, password{.Type = "password", .Tail = " style=\"width:100px\""};
    Write_Row({"Username:<br>" + Text_Input("MYSQL_USERNAME", Config_Db_User, 16, box),
               "Password:<br>" + Text_Input("MYSQL_PASSWORD", "", 16, password),
               "Database host:<br>" + Text_Input("MYSQL_HOST", Config_Db_Host, 16, box),
               "Database name:<br>" + Text_Input("MYSQL_DB", Config_Db_Name, 16, box)},
              18, Cell_Lines::Three, "<td width=25%>");
    Write_Line("</table><br>", 17);
    Write_Line("<p> " + Submit_Button("UPDATE_INFO", "Update info") + " </p><br>", 17);
    Write_Admin_Pair_Fields(17);
    Write_Line(Hidden_Input("MYSQL_TASK", "UPDATE_MYSQL_INFO"), 17);
    Write_Line("</form>", 16);
    Write_Line("</fieldset>", 15);
}

// Each operation is its own form inside one table row. Its hidden MYSQL_TASK is the value that
// Admin_Access_Check dispatches on in main, and the admin pair fields go with it.
void Operation_Form(const Html& input_line, const Html& button, std::string_view task) {
    Write_Line("<tr>", 17);
    Write_Line("<td>", 18);
    Write_Line(Form_Open("kivo03.cgi#db_operations"), 19);
    Write_Line(input_line, 20);
    Write_Line(button, 20);
    Write_Admin_Pair_Fields(20);
    Write_Line(Hidden_Input("MYSQL_TASK", task), 20);
    Write_Line("</form>", 19);
    Write_Line("</td>", 18);
    Write_Line("</tr>", 17);
}

// Only backup and restore messages show here. A database login message shows in
// Database_Login_Form instead.
void Database_Operations(const std::string& task) {
    Write_Line("<a name=\"db_operations\">&nbsp;<br></a>", 15);
    Write_Line("<fieldset>", 15);
    Write_Line("<legend> Database operations </legend>", 16);
    if (task == "BACKUP_DB" || task == "RESTORE_DB") Write_Message();
    Html do_button = Submit_Button("DO", "Do", Button_Size::Small);
    Write_Line("<table width=88%>", 16);
    // The file boxes give their size in quotes.
    const Input_Look file{.Tail = " size=\"32\" style=\"width:320px\""};
    Operation_Form("Make backup of Kivoforge tables into file:<br>" + Text_Input("BACKUP_DEST_FILE", std::nullopt, 0, file),
                   do_button, "BACKUP_DB");
    Operation_Form("&nbsp;<br>Restore Kivoforge tables from file:<br>" +
                       Text_Input("BACKUP_SOURCE_FILE", std::nullopt, 0, file),
                   do_button, "RESTORE_DB");
    Operation_Form("&nbsp;<br>Enter a SQL query:<br>" +
                       Text_Area("MYSQL_QUERY", "", 4, 64, {.Tail = " style=\"margin:6px;width:320px\""}) + "<br>",
                   Submit_Button("ENTER", "Enter", Button_Size::Small),
                   "QUERY_ENTRY");
    Write_Line("</table><br>", 16);
    Write_Line("</fieldset>", 15);
}

// The sections come in this order: connection facts, login form, operations, then the way back.
// The task decides which section shows the message.
void Maintenance_Page(const std::string& task) {
    Admin_Title_Bar("MySQL<sup>&reg;</sup> admin");
    Connection_Facts();
    Database_Login_Form(task);
    Database_Operations(task);
    Admin_Back_Form();
}

// The administrator's own statement, run as typed: that is what this form is for.
void Query_Result_Page() {
    // Four answers are possible. A refused statement gives ERROR. A statement with no fields gives
    // O.K. Rows give a table with the field names as headings. Fields but no rows give the
    // shell-like line below.
    std::string query = Cgi_Var("MYSQL_QUERY");
    bool ran = Db_Query(1, query);
    Html shown = Escaped(query);
    Write_Line("<h3> SQL query result: </h3>", 15);
    if (!ran) {
        Write_Line("<div class=\"shelltext\" style=\"width:240px\"> mysql> " + shown + ";<br>ERROR </div><br>", 15);
    } else if (Db_Field_Count(1) == 0) {
        Write_Line("<div class=\"shelltext\" style=\"width:60%\"> mysql> " + shown + ";<br>O.K.</div><br>", 15);
    } else if (Db_Row_Count(1) > 0) {
        Write_Line("<div class=\"shelltext\"> mysql> " + shown + "; </div><br>", 15);
        Write_Line("<table class=\"data\">", 15);
        Write_Line("<tr>", 16);
        for (long long column = 0; column < Db_Field_Count(1); ++column)
            Write_Line("<th class=\"data\">" + Escaped(Db_Field_Name(1, column)) + "</th>", 17);
        Write_Line("</tr>", 16);
        for (long long row = 0; row < Db_Row_Count(1); ++row) {
            Write_Line("<tr>", 16);
            for (long long column = 0; column < Db_Field_Count(1); ++column) {
                Write_Line("<td class=\"data\">", 17);
                Write_Line(Escaped(Db_Field(1, row, column)), 18);
                Write_Line("</td>", 17);
            }
            Write_Line("</tr>", 16);
        }
        Write_Line("</table>", 15);
    } else {
        // The text is matched in upper case anywhere, so "select * from t" with no rows gives
        // "Empty set", while "show tables" on an empty database gives "O.K.".
        Html answer = Upper_Case(query).find("SELECT") != std::string::npos ? Html("Empty set") : Html("O.K.");
        Write_Line("<div class=\"shelltext\" style=\"width:60%\"> mysql> " + shown + ";<br>" + answer + "</div><br>",
                   15);
    }
    // Returns to the operations fieldset, where the query form is.
    Write_Back_Form("kivo03.cgi#db_operations");
}

}  // namespace

int main() {
    // The task named in MYSQL_TASK is read as Admin_Dispatch. An empty or unknown task runs
    // nothing and just draws the maintenance page.
    Admin_Access_Check({.Dispatch_Name = "MYSQL_TASK"});
    const std::string& task = Admin_Dispatch;
    if (task == "UPDATE_MYSQL_INFO") {
        Update_Database_Login();
    } else if (task == "BACKUP_DB") {
        // The progress page streams the dump's progress while it runs and ends with the outcome.
        // The same message is kept for the maintenance page, which is drawn after it.
        Progress_Page page(15);
        page.Stage("Making the backup.");
        Backup_Result backup = Run_Backup(Cgi_Var("BACKUP_DEST_FILE"), Progress_Lines(page));
        Html message = Backup_Message(backup);
        page.End(message);
        Set_Message(backup.Done, message, message);
    } else if (task == "RESTORE_DB") {
        Progress_Page page(15);
        page.Stage("Restoring the tables.");
        Restore_Result restored = Run_Restore(Cgi_Var("BACKUP_SOURCE_FILE"), Progress_Lines(page));
        Html message = Restore_Message(restored);
        page.End(message);
        // Only a full Restored counts as success. Restored_Layout_Behind is shown in red even
        // though the tables were restored.
        Set_Message(restored.Outcome == Restore_Outcome::Restored, message, message);
    }
    // A query shows its result page in place of the maintenance page. Every other task, including
    // none, gets the maintenance page.
    if (task == "QUERY_ENTRY") Query_Result_Page();
    else Maintenance_Page(task);
    Page_Footer();
    End_Process(0);
}
