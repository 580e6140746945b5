// Request variables of one CGI request, read once from GET or POST.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "kivo/markup.h"

namespace kivo {

using Error_Handler_Proc = void (*)(const Html& title, const Html& message);

// Where the request reader reports its errors; Error_Page unless a test replaces it.
extern Error_Handler_Proc Error_Handler;

struct Cgi_Entry {
    std::string Name;
    std::vector<std::string> Values;
};

constexpr std::size_t Max_Cgi_Vars = 1000;
constexpr std::size_t Max_Cgi_Values = 1000;
// The largest request body read (8 MB).
constexpr std::size_t Max_Body_Size = 8u << 20;

// Resets the library's process state (error handler, request table, database flag).
void Library_Init();

// Reads the request into the table: the query string for GET, the body for POST.
void Cgi_Init();

const std::string& Get_Request_Method();
void Read_Query_String();
void Read_Post_Data();
std::size_t Parse_Cgi_Vars(const std::string& encoded);
// How "+" reads in percent-encoded text: a blank in a form's names and values, itself in a cookie.
enum class Plus_Sign { Kept, Blank };
// "%XX" becomes its byte; everything else, "+" (unless it reads as a blank) and a "%" without two
// hexadecimal digits included, stays as it is.
std::string Percent_Decode(std::string_view text, Plus_Sign plus = Plus_Sign::Kept);
// A form's name or value: percent-decoded with "+" a blank, cut at its first NUL byte.
std::string Url_Decode(const std::string& encoded);

// First value of a variable, empty when absent; names match exactly.
std::string Cgi_Var(const std::string& name);
const std::string* Find_Cgi_Var(const std::string& name);
const std::string* Next_Cgi_Value();
void Free_Cgi_Vars();
const std::vector<Cgi_Entry>& Cgi_Var_Table();

std::string Get_Env_Var(const std::string& name);

}  // namespace kivo
