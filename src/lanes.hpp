// Interleaved decoding: rounds of three lanes over one coded stream, two of
// them started at guessed positions, joined where they fall into step.
#pragma once

#include <cstddef>
#include <cstdint>

#include "input.hpp"

namespace kz {

// The largest lanes and recording windows a round takes. Lanes of 256 Ki
// bits decode text 4-5% and near-random streams 3-4% faster than lanes of
// 64 Ki bits (fewer rounds, so less recording and joining per byte); their
// scratch adds 384 KiB to the peak memory of a highly compressible fork,
// which stays near 3.5 MiB.
inline constexpr std::size_t MAX_LANE_BITS = std::size_t{1} << 18;
inline constexpr std::size_t MAX_WINDOW_BITS = 2048;

// How getbytes decodes: blocks of min_block bytes and more through the
// large table, with interleaved lanes when they are on, shorter blocks
// through the small table; the result is the same either way. A normal run
// keeps the defaults; tests, the fuzzer and the benchmark compare the ways,
// and shrink the lanes and min_block so that short inputs interleave too.
// lane_bits is taken down to a multiple of 8; rounds need lanes of at least
// 8 window_bits.
struct Interleaving {
    bool on = true;
    std::size_t lane_bits = MAX_LANE_BITS;      // input each lane covers in a round, at most
    std::size_t window_bits = MAX_WINDOW_BITS;  // how far a guessed lane records its positions
    std::size_t min_block = 16384;              // shorter blocks take the small table
    bool in_turn = true;  // lanes take one lookup each in turn; else whole groups (the simple way)
};
extern Interleaving interleaving;

// What rounds did, counted for the tests and the benchmark; the program
// never reads them, and only whoever reads them sets them back to 0.
struct RoundCounts {
    std::uint64_t rounds = 0;   // rounds run
    std::uint64_t missed = 0;   // rounds in which a guess failed
    std::uint64_t stepped = 0;  // bytes decoded one by one while lanes meet
};
extern RoundCounts round_counts;

// Forget what earlier rounds learnt of the stream: a new code tree.
void reset_rounds();

// The back-off of rounds. After a round that failed, or one that could not
// start, the block decoder takes plain groups for a while, the quiet
// spell, before a round is tried again: quiet_groups() is how many are
// still to go (a round is due at 0 or below), and took_plain() counts them
// down as the block decoder takes them (a single code counts as a group).
int quiet_groups();
void took_plain(int groups);

// The bits each lane may cover in a round that starts now, or 0 when no
// round should: not enough of the block is left, or not enough input is
// in the buffer (the lanes never read past it); a short quiet spell then
// begins, so that the question is not asked again at once.
std::size_t round_lane_bits(const BitBuf& b, std::size_t room);

// One round of interleaved decoding into [o, end), from the true position
// of b; b is left at the true position after the bytes it returns the end
// of. Lane 0 writes into the block itself, the guessed lanes into scratch.
std::uint8_t* decode_round(BitBuf& b, std::uint8_t* o, std::uint8_t* end, std::size_t lane_bits);

}  // namespace kz
