/*
 * Shifts each byte of the cut text up or down by an amount taken from the sine or cosine of its
 * 1-based position, so the same trig with the other direction reverses every shift.
 */
#include "kivo/scramble.h"

#include <cfenv>
#include <cmath>

#include "kivo/text.h"

namespace kivo {

std::string Scramble(std::string_view text, int trig, int direction) {
    std::string input = Cut(text);
    std::string result(input.size(), ' ');
    // Any trig other than 0 or 1 gives only spaces, as long as the cut input.
    if (trig != 0 && trig != 1) return result;
    for (std::size_t i = 1; i <= input.size(); ++i) {
        long double angle = static_cast<long double>(i) * Scramble_Multiplier;
        long double wave = trig == 0 ? std::sin(angle) : std::cos(angle);
        // nearbyint rounds halves to even under the default rounding mode.
        long shift = std::lrint(std::nearbyint(wave * Scramble_Scale));
        auto byte = static_cast<unsigned char>(input[i - 1]);
        int moved = direction == 0 ? byte - shift : byte + shift;
        // Wraps into 0..255 even when moved is negative: byte 10 with a shift of 20 subtracted
        // gives -10, which becomes 246.
        result[i - 1] = static_cast<char>(static_cast<unsigned char>((moved % 256 + 256) % 256));
    }
    return result;
}

}  // namespace kivo
