// Fuzz target for the whole request reader: the method, the content type, the length and the
// body or query as a server hands them over, read through Cgi_Init.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "fuzz_environment.h"
#include "kivo/request.h"

namespace {
[[noreturn]] void Throw_Error(const kivo::Html& title, const kivo::Html& message) {
    throw std::runtime_error(std::string((title + message).View()));
}
const char* const Methods[] = {"GET", "POST", "HEAD", "", "post", "PUT"};
const char* const Types[] = {"application/x-www-form-urlencoded", "TEXT/PLAIN", "multipart/form-data; boundary=x",
                             "application/x-www-form-urlencoded; charset=UTF-8", ""};
}  // namespace

// Input: a byte choosing the method, one the content type, one whether the length is told
// truly, shorter, longer or not at all; the rest is the body (and the query string).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    std::string rest(reinterpret_cast<const char*>(data) + 3, size - 3);
    kivo::Library_Init();
    kivo::Error_Handler = Throw_Error;
    kivo_fuzz::Set_Variable("REQUEST_METHOD", Methods[data[0] % 6]);
    kivo_fuzz::Set_Variable("CONTENT_TYPE", Types[data[1] % 5]);
    std::size_t told = rest.size();
    switch (data[2] % 4) {
        case 0: kivo_fuzz::Set_Variable("CONTENT_LENGTH", std::to_string(told)); break;
        case 1: kivo_fuzz::Set_Variable("CONTENT_LENGTH", std::to_string(told / 2)); break;
        case 2: kivo_fuzz::Set_Variable("CONTENT_LENGTH", std::to_string(told + 100)); break;
        default: unsetenv("CONTENT_LENGTH"); break;
    }
    kivo_fuzz::Set_Variable("QUERY_STRING", rest);
    // The body on standard input, as the server pipes it.
    int body = memfd_create("body", 0);
    if (body < 0 || write(body, rest.data(), rest.size()) != static_cast<ssize_t>(rest.size())) __builtin_trap();
    lseek(body, 0, SEEK_SET);
    int saved = dup(0);
    dup2(body, 0);
    close(body);
    try {
        kivo::Cgi_Init();
        for (const auto& entry : kivo::Cgi_Var_Table())
            if (entry.Name.empty() || entry.Values.empty() || entry.Values.size() > kivo::Max_Cgi_Values) __builtin_trap();
        if (kivo::Cgi_Var_Table().size() > kivo::Max_Cgi_Vars) __builtin_trap();
        if (kivo::Get_Request_Method() != Methods[data[0] % 6]) __builtin_trap();
    } catch (const std::runtime_error&) {
    }
    dup2(saved, 0);
    close(saved);
    kivo::Free_Cgi_Vars();
    return 0;
}
