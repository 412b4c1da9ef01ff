// Interleaved decoding: rounds of three lanes over one coded stream, two of
// them started at guessed positions, joined where they fall into step.
#pragma once

#include <cstddef>
#include <cstdint>

#include "input.hpp"

namespace kz {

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
