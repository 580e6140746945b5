// kivo11.cgi: the page editor. Op asks for a view; a form posts back flags that run in the
// order add, store, source save, delete, and the list of pages follows.
#include <cstring>
#include <string>

#include "admin_access.h"
#include "admin_forms.h"
#include "kivo/output.h"
#include "kivo/request.h"
#include "kivo/site_files.h"
#include "kivo/text.h"
#include "page_editor.h"
#include "page_files.h"
#include "page_registry.h"

using namespace kivo;

namespace {

// Why a folder cannot be had, as the end of a failure message.
std::string Folder_Cause(const std::string& folder, const char* trouble, int error) {
    return ": the folder " + Shown_Path(folder) + " cannot be " + trouble + ": " + std::strerror(error) + ".";
}

// The page folder, made when it is missing: empty, or why it cannot be had.
std::string Page_Folder_Cause() {
    int error = Make_Page_Folder();
    return error ? Folder_Cause(Site_Path(Page_Folder), "made", error) : "";
}

// Each returns the failure message, empty when the action was carried out.
std::string Add() {
    std::string name = Cgi_Var("PAGE_NAME"), location = Cgi_Var("PAGE_LOCATION");
    if (std::string cause = Page_Folder_Cause(); !cause.empty()) return "Can't add the page " + name + cause;
    Posted_Rules rules = Read_Posted_Rules();
    if (!Fits_Registry(name, location, rules) || !Add_Page(name, location, rules))
        return "Can't add the page " + name + ".";
    return "";
}

std::string Store() {
    std::string page = Cgi_Var("PAGE"), name = Cgi_Var("PAGE_NAME"), location = Cgi_Var("PAGE_LOCATION");
    if (std::string cause = Page_Folder_Cause(); !cause.empty()) return "Can't store the page " + page + cause;
    Posted_Rules rules = Read_Posted_Rules();
    if (!Fits_Registry(name, location, rules) || !Store_Page(page, name, location, rules))
        return "Can't store the page " + page + ".";
    return "";
}

// The text goes to the file of the page's own row, never to a location the request names.
std::string Save_Source() {
    std::string page = Cgi_Var("PAGE");
    if (std::string cause = Page_Folder_Cause(); !cause.empty()) return "Can't save the page " + page + cause;
    auto row = Read_Page_Row(page);
    auto path = row ? Page_File_Path(row->Location) : std::nullopt;
    if (path) {
        std::string old_text = Read_Page_File(*path).value_or("");
        int error = Replace_Page_File(*path, With_File_Line_Ends(Cgi_Var("PAGE_SOURCE"), old_text));
        if (!error) return "";
        return "Can't save the page " + page + Folder_Cause(path->substr(0, path->rfind('/')), "written", error);
    }
    return "Can't save the page " + page + ".";
}

}  // namespace

int main() {
    Admin_Access_Check({.Dispatch_Name = "Op", .Open_Page = false});
    // Page files are Windows-1252 like the page: a browser posts their bytes back as they were.
    Content_Type("text/html; charset=windows-1252");
    Page_Header("Kivoforge Admin");
    const std::string& op = Admin_Dispatch;
    if (op == "ADD_A_PAGE") Draw_Add_Form();
    if (op == "EDIT_PAGE") Draw_Edit_Form(Cgi_Var("PAGE"));
    if (op == "DEL_PAGE") Draw_Remove_Confirmation(Cgi_Var("PAGE"));
    if (op.empty()) {
        std::string message;
        auto run = [&message](const std::string& failure) {
            if (!failure.empty()) message = failure;
        };
        if (Ticked("ADD_PAGE")) run(Add());
        if (Ticked("EDIT_PAGE")) run(Store());
        if (Ticked("EDIT_SOURCE")) run(Save_Source());
        if (Ticked("DEL_PAGE")) Delete_Page(Cgi_Var("PAGE"));
        Draw_Page_List(message);
    }
    Page_Footer();
    End_Process(0);
}
