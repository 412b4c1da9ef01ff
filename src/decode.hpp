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

CodeNode& read_tree();  // read a code tree in preorder into nodelist

}  // namespace kz
