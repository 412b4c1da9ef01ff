// The source of an entry's bytes: the archive stream with its end-of-input
// rule, the bit reader, the code tree and the byte source on top of them.
#pragma once

#include <cstdint>
#include <span>

#include "state.hpp"

namespace kz {

// Read the archive from this descriptor (standard input in a normal run)
// and forget whatever the previous archive left in the buffer.
void reset_input(int fd);

// The next byte of the stream as it is, or -1 at its end (end of file or a
// read error). Markers are read this way; they never see the filler.
int rawbyte();

// The next input byte under the end-of-input rule: past the end every byte
// reads as 0xFF, so a truncated archive always gives something to check.
int inbyte();

// How many bytes of the archive have been handed out, filler not counted.
std::uint64_t input_offset();

// How many filler bytes have been handed out past the end of input.
std::uint64_t filler_count();

int getbit();   // next bit, most significant bit of each byte first
int getbyte();  // next byte of the entry: decoded, realigned or raw
int getcrc();   // a stored CRC: two bytes from getbyte, high first

// The next out.size() bytes of the entry, exactly as that many calls of
// getbyte would give them, leaving bit and bitbyte as those calls would.
void getbytes(std::span<std::uint8_t> out);

// The next 1 to max bytes of the entry (max > 0), as getbytes would give
// them, but as a view that stays valid until the next read. Plain bytes are
// shown where they lie in the input buffer, so a stored fork is written
// without being copied first.
std::span<const std::uint8_t> getblock(std::size_t max);

// The bytes of a block that getblock gave, where they may be changed until
// the next read: where getblock decoded them, or else a copy there (plain
// bytes are shown in the input buffer, which must stay as it is). The block
// holds at most OWN_COPY_MAX bytes, as many as getblock decodes at once.
inline constexpr std::size_t OWN_COPY_MAX = std::size_t{1} << 19;
std::span<std::uint8_t> own_copy(std::span<const std::uint8_t> block);

CodeNode& read_tree();  // read a code tree in preorder into nodelist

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

}  // namespace kz
