// CRC-16 over a block, by the fastest method the CPU has; the byte-wise
// definition is crc16_add in state.hpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "state.hpp"

namespace kz {

// Fold a whole block into a running CRC, by the fastest method the CPU has.
int crc16_block(int crc, std::span<const std::uint8_t> bytes);

// The name of the method crc16_block takes for a block of n bytes on this
// CPU: "sliced", "striped", "folded4", "vfolded" or "pmull".
const char* crc16_block_method(std::size_t n);

// What a CPU offers the folding methods.
struct CrcFeatures {
    bool clmul = false;   // x86-64 PCLMULQDQ (with SSSE3)
    bool vclmul = false;  // x86-64 VPCLMULQDQ with AVX-512 (and PCLMULQDQ)
    bool pmull = false;   // Arm PMULL (the cryptographic extension)
};

// This CPU's, found once.
CrcFeatures crc_cpu_features();

// The choice on a CPU with features f, so that the choice for every CPU can
// be tested on any: the method's name, and crc16_block as it runs there (f
// must be within this CPU's features for it to run as it would there).
const char* crc16_block_method(std::size_t n, CrcFeatures f);
int crc16_block(int crc, std::span<const std::uint8_t> bytes, CrcFeatures f);

// The methods crc16_block chooses from, kept callable so that each can be
// tested against the definition. Slicing by 8 is portable, alone and in four
// stripes of the blocks of STRIPED_MIN bytes (a shorter block or the rest
// goes to slicing alone); the others fold
// by carry-less multiplication: on x86-64, one accumulator or four with
// PCLMULQDQ, sixteen with the 512-bit VPCLMULQDQ of AVX-512; on Arm, four
// with PMULL. A method the CPU lacks, or a block too short for it, falls
// back to the one before (to slicing for PMULL).
int crc16_sliced(int crc, std::span<const std::uint8_t> bytes);
int crc16_striped(int crc, std::span<const std::uint8_t> bytes);
inline constexpr std::size_t STRIPED_MIN = 1024;
int crc16_folded(int crc, std::span<const std::uint8_t> bytes);
int crc16_folded4(int crc, std::span<const std::uint8_t> bytes);
int crc16_vfolded(int crc, std::span<const std::uint8_t> bytes);
int crc16_pmull(int crc, std::span<const std::uint8_t> bytes);

// Whether this CPU has the instructions of the folding methods.
bool have_clmul();
bool have_vclmul();
bool have_pmull();

}  // namespace kz
