// What the CRC-16 methods share: powers of x modulo the CRC polynomial P,
// by which a CRC is carried past bytes it has not read (a running CRC
// followed by n zero bytes is the CRC times x^8n mod P), and the shortest
// block each method takes. The portable methods are in crc.cpp; the
// carry-less folds of x86-64 in crc_x86.cpp, of Arm in crc_arm.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace kz {

constexpr std::uint64_t x_pow_mod_p(int n) {
    std::uint64_t r = 1;  // x^0
    for (int i = 0; i < n; i++) {
        r <<= 1;
        if ((r & 0x10000) != 0)
            r ^= 0x11021;
    }
    return r;
}
static_assert(x_pow_mod_p(16) == 0x1021);

// The running CRC as a fold takes it in: XOR-ed into the first two bytes
// of the first block, which are the top 16 bits of its high 64-bit half.
constexpr std::uint64_t crc_in_top(int crc) {
    return static_cast<std::uint64_t>(crc & 0xFFFF) << 48;
}

// The shortest blocks the four- and sixteen-accumulator folds take (the
// PMULL fold has four); a shorter block goes to the method below.
inline constexpr std::size_t FOLD4_MIN = 64;
inline constexpr std::size_t VFOLD_MIN = 256;

}  // namespace kz
