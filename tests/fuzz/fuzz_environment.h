// Request variables set in the environment of a fuzz target, input after input.
#pragma once
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace kivo_fuzz {

// Sets the variable to the value (cut at its first NUL byte). Each variable points into a buffer
// of its own that the next value replaces: setenv would keep a copy of every value for good, and
// the memory of a long run would grow with the inputs.
inline void Set_Variable(const std::string& name, const std::string& value) {
    static std::map<std::string, std::vector<char>> buffers;
    std::string entry = name + "=" + value.substr(0, value.find('\0'));
    std::vector<char>& buffer = buffers[name];
    buffer.assign(entry.c_str(), entry.c_str() + entry.size() + 1);
    putenv(buffer.data());
}

}  // namespace kivo_fuzz
