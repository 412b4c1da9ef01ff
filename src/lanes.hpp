// Interleaved decoding: rounds of three lanes over one coded stream, two of
// them started at guessed positions, joined where they fall into step.
#pragma once

#include <cstddef>
#include <cstdint>

#include "input.hpp"

namespace kz {

// How getbytes decodes: blocks of min_block bytes and more through the
// large table, with interleaved lanes when they are on, shorter blocks
// through the small table; the result is the same either way. A normal run
// keeps the defaults; tests, the fuzzer and the benchmark compare the ways,
// and shrink the lanes and min_block so that short inputs interleave too.
// lane_bits is a multiple of 8; rounds need lanes of at least 8 window_bits.
struct Interleaving {
    bool on = true;
    std::size_t lane_bits = std::size_t{1} << 18;  // input each lane covers in a round, at most
    std::size_t window_bits = 2048;                // how far a guessed lane records its positions
    std::size_t min_block = 16384;                 // shorter blocks take the small table
    bool in_turn = true;        // lanes take one lookup each in turn; else whole groups (the simple way)
    std::uint64_t rounds = 0;   // counted: rounds run
    std::uint64_t missed = 0;   // counted: rounds in which a guess failed
    std::uint64_t stepped = 0;  // counted: bytes decoded one by one while lanes meet
};
extern Interleaving interleaving;

// Plain groups to decode before a round may start again: set by a round
// that failed, and by the block decoder when one could not start.
extern int quiet;

// Forget what earlier rounds learnt of the stream: a new code tree.
void reset_rounds();

// The bits each lane may cover in a round that starts now, or 0 when no
// round should: not enough of the block is left, or not enough input is
// in the buffer (the lanes never read past it).
std::size_t round_lane_bits(const BitBuf& b, std::size_t room);

// One round of interleaved decoding into [o, end), from the true position
// of b; b is left at the true position after the bytes it returns the end
// of. Lane 0 writes into the block itself, the guessed lanes into scratch.
std::uint8_t* decode_round(BitBuf& b, std::uint8_t* o, std::uint8_t* end, std::size_t lane_bits);

}  // namespace kz
