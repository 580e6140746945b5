#include "kivo/public/client_checks.h"

#include "kivo/database.h"
#include "kivo/public/engine.h"
#include "kivo/remembered.h"
#include "kivo/request.h"
#include "kivo/text.h"
#include "kivo/unreachable.h"

namespace kivo {

namespace {

// A request value pasted without quotes only as a whole number.
bool Number_Value(const std::string& name, std::string& number) {
    long long value = 0;
    if (!Parse_Whole(Cgi_Var(name), value)) return false;
    number = std::to_string(value);
    return true;
}

}  // namespace

std::string Turing_Number_Condition() {
    std::string session, code;
    if (!Number_Value("TURING_NUMBER_SESSION_ID", session) || !Number_Value("TURING_NUMBER", code)) return {};
    // Seconds since the code was shown, against the lifetime the page gave it.
    return "ID=" + session + " AND Code=" + code + " AND TIMESTAMPDIFF(SECOND,Session_Start,NOW())<Expiration";
}

bool Turing_Number_Valid() {
    std::string condition = Turing_Number_Condition();
    if (!condition.empty()) {
        // A code that could not be looked up is no wrong guess: its picture stays, the request is refused.
        Read_Or_Refuse(2, "SELECT NULL FROM KIVO_Turing_Number_Sessions WHERE " + condition);
        if (Db_Row_Count(2) > 0) return true;
    }
    // One picture, one guess: a wrong code ends its session, and the form shows a new picture.
    std::string session;
    if (Number_Value("TURING_NUMBER_SESSION_ID", session))
        Change_Or_Refuse(2, "DELETE FROM KIVO_Turing_Number_Sessions WHERE ID=" + session);
    return false;
}

namespace {

// 1 when the text matches a pattern of the block list, else 0.
std::string Pattern_Test(const std::string& value, const char* table, const char* column) {
    return "EXISTS(SELECT NULL FROM " + std::string(table) + " WHERE " + Sql_Quote(value) + " REGEXP " + column + ")";
}

}  // namespace

bool Blocked_By_Pattern(const std::string& value, const char* table, const char* column) {
    // A list that could not be read lets nobody through: the request is refused.
    Read_Or_Refuse(2, "SELECT " + Pattern_Test(value, table, column));
    return Db_Field(2, 0, 0) == "1";
}

Client_Blocks Read_Client_Blocks(const std::vector<std::string>& remembered) {
    std::string host = Cut(Get_Env_Var("REMOTE_HOST"));
    // Lists that could not be read block nobody by mistake and let nobody through by mistake.
    if (!Query_Remembering(2,
                           "SELECT " + Pattern_Test(Get_Env_Var("REMOTE_ADDR"), "KIVO_Blocked_IPs", "IP") + "," +
                               (host.empty() ? std::string("0") : Pattern_Test(host, "KIVO_Blocked_Domains", "Domain")) +
                               "," + Pattern_Test(Get_Env_Var("HTTP_USER_AGENT"), "KIVO_Blocked_Browsers", "Browser") +
                               ",EXISTS(SELECT NULL FROM KIVO_Blocked_Countries WHERE Country=(" +
                               Country_Of_Ip_Statement("Country_Name", Client_Ip_Number()) + "))",
                           remembered))
        Refuse_Request();
    return {Db_Field(2, 0, 0) == "1", Db_Field(2, 0, 1) == "1", Db_Field(2, 0, 2) == "1", Db_Field(2, 0, 3) == "1"};
}

bool Ip_Blocked() { return Blocked_By_Pattern(Get_Env_Var("REMOTE_ADDR"), "KIVO_Blocked_IPs", "IP"); }

bool Browser_Blocked() {
    return Blocked_By_Pattern(Get_Env_Var("HTTP_USER_AGENT"), "KIVO_Blocked_Browsers", "Browser");
}

std::string Country_Of_Client() {
    return Read_Or_Refuse(2, Country_Of_Ip_Statement("Country_Name", Client_Ip_Number())) > 0 ? Db_Field(2, 0, 0)
                                                                                            : std::string();
}

bool Country_Blocked(const std::string& country) {
    return Read_Or_Refuse(2, "SELECT NULL FROM KIVO_Blocked_Countries WHERE Country=" + Sql_Quote(country) + " LIMIT 1") > 0;
}

}  // namespace kivo
