// The page author's own statement and its fields (MYSQL_QUERY, MYSQL_RESULT), and the image-code
// widget (TURING_NUMBER): a new session row and the pictures of its digits, loaded one by one.
#include <string>

#include "kivo/database.h"
#include "kivo/public/markers.h"
#include "kivo/random.h"
#include "kivo/remembered.h"
#include "kivo/text.h"

namespace kivo {

namespace {

// The author's statement keeps its result in slot 3 for every later MYSQL_RESULT of the page.
constexpr int Author_Slot = 3;

bool Mysql_Query(const Marker_Call& call, Html&) {
    std::string statement = One_Argument(call.Arguments);
    // The page author's own statement: what it leaves in the slot (rows, or none when it failed)
    // is what the author's later markers read.
    (void)Db_Query(Author_Slot, statement);
    // A statement that may change what the page read before makes later markers read afresh.
    std::size_t start = statement.find_first_not_of(" \t\r\n(");
    if (start == std::string::npos || Upper_Case(statement.substr(start, 6)) != "SELECT") Forget_Remembered();
    return true;
}

bool Mysql_Result(const Marker_Call& call, Html& value) {
    Marker_Arguments arguments;
    long long row = 0, column = 0;
    if (!Argument_List(call.Arguments, 2, arguments) || !Parse_Whole(arguments[0], row) ||
        !Parse_Whole(arguments[1], column) || row < 0 || column < 0)
        return false;
    // The page author's own statement gives what his page shows: a list of options or rows that
    // it builds, or a value; markup of the page file's, written as it comes.
    value += Raw_Markup(Db_Field(Author_Slot, row, column));
    return true;
}

// Tries for a session id that no stored session holds yet.
constexpr int Session_Id_Draws = 50;

// Stores a new session; its id is free, or the last one drawn when every draw was taken or the
// table refused the row (the widget is written all the same, as the check then simply fails).
std::string Store_Turing_Session(const std::string& code, long long lifetime) {
    std::string id;
    for (int draw = 0; draw < Session_Id_Draws; ++draw) {
        id = std::to_string(Secure_Random_Below(1000000));
        // IGNORE turns a taken id into a row not inserted, so that another id is drawn.
        if (!Db_Query(1, "INSERT IGNORE INTO KIVO_Turing_Number_Sessions VALUES (" + id + ",'" + code + "'," +
                             std::to_string(lifetime) + ",NOW())"))
            break;
        if (Db_Affected_Rows(1) == 1) break;
    }
    return id;
}

// N random digits; a code of zeros only is drawn again, since no picture is ever sent for it.
std::string Turing_Code(long long digits) {
    std::string code;
    do {
        code.clear();
        for (long long i = 0; i < digits; ++i) code.push_back(static_cast<char>('0' + Secure_Random_Below(10)));
    } while (code.find_first_not_of('0') == std::string::npos);
    return code;
}

// The widths of the cells: 100/N rounded to the nearest whole number, ties to even.
const Html Cell_Percent[] = {"", "100", "50", "33", "25", "20", "17", "14", "12", "11"};
const Html Cell_Align[] = {"center", "left", "right"};
const Html Cell_Valign[] = {"middle ", "top ", "bottom "};

bool Turing_Number(const Marker_Call& call, Html& value) {
    Marker_Arguments arguments;
    long long digits = 0, width = 0, height = 0, lifetime = 0;
    if (!Argument_List(call.Arguments, 4, arguments)) return false;
    const std::string &w = arguments[1], &h = arguments[2];
    if (!Parse_Whole(w, width) || width <= 0) return false;
    if (!Parse_Whole(h, height) || height <= 0) return false;
    if (!Parse_Whole(arguments[3], lifetime) || lifetime < 0) return false;
    if (!Parse_Whole(arguments[0], digits) || digits < 1 || digits > 9) return false;

    std::string code = Turing_Code(digits);
    // The sizes passed as whole numbers and are written as the page file has them.
    Html id = Escaped(Store_Turing_Session(code, lifetime)), width_text = Escaped(w), height_text = Escaped(h);
    Html n = Escaped(std::to_string(digits));
    Html picture = "/cgi-bin/kivoturnbr.cgi?SESSION_ID=" + id + "&DIGIT=";

    value += "<table id=\"turing_number\" border=0 width=" + width_text + "px height=0px cellpadding=0 cellspacing=0>\n";
    value += " <tr>\n";
    for (long long i = 1; i <= digits; ++i) {
        Html position = Escaped(std::to_string(i)), next = Escaped(std::to_string(i + 1));
        value += "  <td id=\"tur_nubr_td\" width=" + Cell_Percent[digits] + "% height=100% align=" +
                 Cell_Align[Secure_Random_Below(3)] + " valign=" + Cell_Valign[Secure_Random_Below(3)] + ">\n";
        value += "   <img name=\"turing_number_digit_" + position + "\" id=\"turing_number_digit_" + position + "\"";
        if (i == 1) value += " src=\"" + picture + "1\"";
        value += " width=0 height=0 style=\"border:0;display:none\"";
        // Each loaded digit asks for the next one a moment later. The timer gets a function:
        // given the address as a text, the browser would run the address as a script and fail.
        if (i < digits)
            value += " onLoad=\"self.setTimeout(function(){document.getElementById('turing_number_digit_" + next +
                     "').src='" + picture + next + "'},100);return true\"";
        value += " >\n";
        value += "  </td>\n";
    }
    value += " </tr>\n";
    value += "</table>\n";
    value += "<script language=\"javascript\" type=\"text/javascript\" defer>\n";
    value += "  <!--\n";
    for (long long i = 1; i <= digits; ++i) {
        Html image = "document.images.turing_number_digit_" + Escaped(std::to_string(i));
        value += "  self.setTimeout('" + image + ".height=0.6*" + height_text + ";" + image + ".width=0.6*" + width_text +
                 "/" + n + ";document.getElementById(\"turing_number_digit_" + Escaped(std::to_string(i)) +
                 "\").style.display=\"block\";document.getElementById(\"turing_number\").style.height=" + height_text +
                 "',2000);\n";
    }
    value += "  function blockError()\n";
    value += "  {window.onerror = blockError;}\n";
    value += "  //-->\n";
    value += "</script>\n";
    value += "<input type=hidden name=\"TURING_NUMBER_SESSION_ID\" value=\"" + id + "\">";
    return true;
}

const Marker_Entry Database_Marker_Entries[] = {
    {"MYSQL_QUERY", true, Mysql_Query},
    {"MYSQL_RESULT", true, Mysql_Result},
};

const Marker_Entry Image_Code_Marker_Entries[] = {
    {"TURING_NUMBER", true, Turing_Number},
};

}  // namespace

extern const Marker_Family Database_Markers = Database_Marker_Entries;
extern const Marker_Family Image_Code_Markers = Image_Code_Marker_Entries;

}  // namespace kivo
