#include "kivo/random.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "kivo/text.h"

namespace kivo {

void Secure_Random_Bytes(void* buffer, std::size_t size) {
    auto* bytes = static_cast<unsigned char*>(buffer);
    while (size > 0) {
        ssize_t got = getrandom(bytes, size, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            std::abort();  // no secure randomness: never fall back to a guessable value
        }
        bytes += got;
        size -= static_cast<std::size_t>(got);
    }
}

std::uint64_t Secure_Random_Below(std::uint64_t bound) {
    if (bound <= 1) return 0;
    // Reject the top sliver so that every value is equally likely.
    std::uint64_t limit = UINT64_MAX - UINT64_MAX % bound;
    std::uint64_t value;
    do Secure_Random_Bytes(&value, sizeof value);
    while (value >= limit);
    return value % bound;
}

std::string Secure_Random_Code(int digits) {
    if (digits < 1) digits = 1;
    if (digits > 19) digits = 19;
    std::uint64_t low = 1;
    for (int i = 1; i < digits; ++i) low *= 10;
    std::uint64_t span = low * 9;  // codes from 10^(d-1) to 10^d - 1
    return std::to_string(low + Secure_Random_Below(span));
}

std::string Secure_Random_Hex(std::size_t bytes) {
    std::vector<char> drawn(bytes);
    Secure_Random_Bytes(drawn.data(), drawn.size());
    return Lower_Hex({drawn.data(), drawn.size()});
}

}  // namespace kivo
