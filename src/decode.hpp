// The source of an entry's bytes: the bit reader, the code tree and the
// byte source on top of the archive stream (input.hpp).
#pragma once

#include <cstdint>
#include <span>

#include "state.hpp"

namespace kz {

int getbit();   // next bit, most significant bit of each byte first
int getbyte();  // next byte of the entry: decoded, realigned or raw
int getcrc();   // a stored CRC: two bytes from getbyte, high first

// The next out.size() bytes of the entry, exactly as that many calls of
// getbyte would give them, leaving bit and bitbyte as those calls would.
void getbytes(std::span<std::uint8_t> out);

// The next 1 to max bytes of the entry (max > 0), as getbytes would give
// them, but as a view that stays valid until the next read. Plain bytes are
// shown where they lie in the input buffer, so a stored fork is written
// without being copied first, and come as many as asked for, up to the
// buffer's INBUF, unless the input ends first; decoded bytes come up to
// OWN_COPY_MAX at once.
std::span<const std::uint8_t> getblock(std::size_t max);

// The bytes of a block that getblock gave, where they may be changed until
// the next read: where getblock decoded them, or else a copy there (plain
// bytes are shown in the input buffer, which must stay as it is). The block
// holds at most OWN_COPY_MAX bytes, as many as getblock decodes at once.
inline constexpr std::size_t OWN_COPY_MAX = std::size_t{1} << 19;
std::span<std::uint8_t> own_copy(std::span<const std::uint8_t> block);

// Read a code tree in preorder into nodelist, from node nodeptr on, and
// return the first node filled, the tree's root. start_entry is how an
// entry reads its tree.
CodeNode& read_tree();

// Start an entry after its marker. For a compressed one: read its code tree
// into the pool from node 0, replacing the last tree, and with it the
// lookup tables and what the lanes learnt of the stream, then hand out
// decoded bytes. For a stored one: hand out plain bytes.
void start_entry(bool compressed);

}  // namespace kz
