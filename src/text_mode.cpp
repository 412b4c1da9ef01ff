// The text mode's conversion of line ends.
#include "text_mode.hpp"

#include <cstddef>

namespace kz {

// Chunks of a fixed size, each byte a select rather than a branch, are what
// both g++ and clang++ vectorise at -O2 (g++ does not vectorise
// std::replace, which stores under a condition, and costs -u as much again
// as -d).
void cr_to_lf(std::span<std::uint8_t> bytes) {
    constexpr std::size_t CHUNK = 32;
    // CR XOR 7 is LF: a compare, a mask and an XOR per vector.
    auto lf = [](std::uint8_t b) { return static_cast<std::uint8_t>(b ^ (b == 0x0D ? 0x07 : 0x00)); };
    std::uint8_t* p = bytes.data();
    std::size_t n = bytes.size();
    for (; n >= CHUNK; p += CHUNK, n -= CHUNK)
        for (std::size_t i = 0; i < CHUNK; i++)
            p[i] = lf(p[i]);
    for (std::size_t i = 0; i < n; i++)
        p[i] = lf(p[i]);
}

}  // namespace kz
