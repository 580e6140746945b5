// The login of the click and surf programs: the member named by his login cookies or by the
// request values username, e_mail and password, active, with an open login session.
#pragma once
#include <string>

namespace kivo {

struct Visit_Member {
    std::string Name;  // the Username as stored
    std::string Type;  // his membership type
};

// Refuses by the program's refusal pages, prefix + "_User_Not_Logged" or "_User_Not_Active",
// ending the request; otherwise gives the member. His name or e-mail address must equal one of
// the cookie and request values and his password one of the two; an empty value matches
// nothing, and without a name or address and a password no statement runs. Each password is
// tried through the login guard at the members' door, each wrong one counted (a held address or
// account is refused as not logged). The
// session counts as open while it is not logged out and began within session_time_out seconds.
// An account or session that could not be read is no refusal: Visit_Database_Failed answers.
Visit_Member Check_Visit_Login(const std::string& prefix, const std::string& session_time_out);

}  // namespace kivo
