// Procedures of the public site engine that other programs link too.
#pragma once
#include <string>

namespace kivo {

// The client address REMOTE_ADDR a.b.c.d as one number a*16777216 + b*65536 + c*256 + d, in
// decimal; each part is read as an unsigned number (none: 0) kept to 8 bits.
std::string Client_Ip_Number();

// A statement giving the columns of the country range that holds the address number, or no row
// when no range holds it. The ranges do not overlap, so the first range that ends at or after
// the number is the only candidate: one step down the table's primary key, never a scan.
// The number must be a decimal text (as Client_Ip_Number gives).
std::string Country_Of_Ip_Statement(const std::string& columns, const std::string& ip_number);

// The start of every public request: the request, the configuration file and the connection;
// the error page "Can't connect to MySQL" when the database cannot be reached.
void Start_Public_Request();

// Closes the database, frees the request variables and ends the process with status 0.
[[noreturn]] void Finish_Request();

}  // namespace kivo
