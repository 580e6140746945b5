// Random values from the system's secure generator: codes, session pairs, file names, filler.
#pragma once
#include <cstdint>
#include <string>

namespace kivo {

void Secure_Random_Bytes(void* buffer, std::size_t size);
// A uniform value in 0 .. bound-1 (bound above 0).
std::uint64_t Secure_Random_Below(std::uint64_t bound);
// A decimal code of exactly `digits` digits (1 to 19) without a leading zero.
std::string Secure_Random_Code(int digits);
// `bytes` bytes from the generator in small hexadecimal digits (two per byte).
std::string Secure_Random_Hex(std::size_t bytes);

}  // namespace kivo
