// The decoder's bounds, named once: how long a code word can be, what a
// refill of a bit reader loads and moves, and what one group of lookups
// can consume. The margins that let the fast loops run without checks are
// written in these terms: the plain decoder's MARGIN and PLAIN_INPUT and a
// group's ROOM in table.hpp, whose static_asserts check that a group's
// lookups fit one refill and its stores fit ROOM; the lanes' slack, step
// bounds, scratch and records in lanes.cpp, with the reasoning beside each
// in prose. What depends on the codes themselves (that a stretch never
// needs more) no static_assert can check: the tests that run the lanes
// against the plain decoder, the sanitizer builds and the fuzzer do.
#pragma once

#include <cstddef>

#include "state.hpp"

namespace kz {

// Bits of the longest code word. A tree that fits the pool is full (every
// inner node has both children), so it has at most NODES / 2 leaves, and
// no path from its root to a leaf is longer than one less than that.
inline constexpr std::size_t LONGEST_CODE = NODES / 2 - 1;
static_assert(LONGEST_CODE == 255);

// A bit reader loads LOAD_BYTES at its next byte and takes the whole bytes
// that fit below the bits it holds: afterwards it holds at least
// REFILLED_BITS, and its next byte has moved on by at most REFILL_ADVANCE.
// It never holds more than MAX_BITS: a 64-bit buffer that held 64 could
// not be refilled, as shifting the loaded bits by 64 is undefined. A refill
// that starts below REFILLED_BITS adds whole bytes until it reaches it, so
// it ends at most 7 bits above it.
inline constexpr std::size_t LOAD_BYTES = 8;
inline constexpr unsigned REFILLED_BITS = (LOAD_BYTES - 1) * 8;
inline constexpr unsigned MAX_BITS = 63;
inline constexpr std::size_t REFILL_ADVANCE = LOAD_BYTES - 1;
static_assert(REFILLED_BITS == 56 && REFILLED_BITS + 7 == MAX_BITS);
static_assert((MAX_BITS >> 3) == REFILL_ADVANCE, "an empty buffer takes REFILL_ADVANCE whole bytes");

// How far past the byte of its bit position a reader's loads reach: its
// next byte to load runs up to LOAD_BYTES ahead of the position, and a load
// takes LOAD_BYTES from there.
inline constexpr std::size_t LOAD_AHEAD = 2 * LOAD_BYTES;

// The most bits one group of lookups through a table of `bits` consumes:
// up to `lookups` codes after a refill, each at most `bits` long but the
// last, which may be longer than the table and is finished by the tree
// walk.
constexpr std::size_t group_bits(int lookups, int bits) {
    return static_cast<std::size_t>(lookups - 1) * static_cast<std::size_t>(bits) + LONGEST_CODE;
}

// Whole bytes that hold n bits.
constexpr std::size_t bytes_for(std::size_t bits) {
    return (bits + 7) / 8;
}

}  // namespace kz
