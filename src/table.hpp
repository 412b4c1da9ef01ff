// The lookup tables of the table decoder and its decoding steps, shared by
// plain decoding and the interleaved lanes: the entry layout, the tables
// for the current code tree, one group of lookups, one symbol, and plain
// decoding of a stretch of the input.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "bounds.hpp"
#include "input.hpp"
#include "state.hpp"

namespace kz {

// ---------------------------------------------------------------------------
// Lookup tables
// ---------------------------------------------------------------------------
//
// Code words are decoded through a lookup table on the next bits of the
// input instead of one tree step per bit.

inline constexpr int MAXSYMS = 3;  // symbols one entry can give
// A table entry, indexed by the next bits of the input. Where the first
// code word leaves room for more whole ones in the same bits, the entry
// gives them too: several symbols per lookup is what breaks the chain of
// one dependent load per symbol.
//   bits 0-5    length of all the entry's codes (the shift that consumes them)
//   bits 6-29   the symbols, the first in bits 6-13, the second in 14-21,
//               the third in 22-29; or, for a longer first code, the node
//               the table's bits lead to
//   bits 30-31  count of symbols, 1 to MAXSYMS; 0 marks a first code longer
//               than the table's bits, whose entry (long_entry) has length
//               0 too, so that consuming it consumes nothing
// Four bytes, so that a 12-bit table takes 16 KiB of the L1 cache. The
// fields the hot loop needs cost little: a 64-bit shift uses only the low
// 6 bits of its count, so the entry as it stands consumes its codes; the
// count is one shift away, and the long-code test (a count of 0) is one
// compare of the entry itself, which both compilers make of it (g++ tests
// the shifted count, clang++ compares the entry with 1 << 30); the entry
// shifted down by 6 and stored little-endian writes the symbols in their
// order, with the count's byte after them, which the next store
// overwrites. Little-endian, as most CPUs and WebAssembly store: the
// symbols laid out the other way round, a byte swap on every lookup cost
// WebAssembly, which has no instruction for it, a dozen more.
using Entry = std::uint32_t;

static_assert(MAXSYMS * 8 <= 24, "symbols must fit bits 6-29");
static_assert(MAXSYMS < 4, "counts must fit bits 30-31");
static_assert(NODES <= 1 << 24, "node indexes must fit bits 6-29");

// An entry from its symbols (the first in bits 0-7 of syms), their count
// and total length.
constexpr Entry make_entry(std::uint32_t syms, unsigned count, unsigned total) {
    return total | syms << 6 | count << 30;
}
// The entry of a first code longer than the table's bits: the node those
// bits lead to, and nothing to consume.
constexpr Entry long_entry(std::uint32_t node) {
    return make_entry(node, 0, 0);
}
constexpr unsigned e_total(Entry e) {
    return e & 63;
}
constexpr unsigned e_count(Entry e) {
    return e >> 30;
}
constexpr std::uint32_t e_syms(Entry e) {
    return (e >> 6) & 0xFFFFFF;
}
constexpr std::uint8_t e_first(Entry e) {
    return static_cast<std::uint8_t>(e >> 6);
}
static_assert(e_total(long_entry(NODES - 1)) == 0 && e_count(long_entry(NODES - 1)) == 0 &&
              e_syms(long_entry(NODES - 1)) == NODES - 1);
static_assert(e_first(make_entry(0xC3B2A1, MAXSYMS, 12)) == 0xA1 &&
              e_total(make_entry(0xC3B2A1, 3, 12)) == 12 && e_count(make_entry(0xC3B2A1, 3, 12)) == 3);

// A lookup table on the next BITS bits of the input, for the current tree.
template <int Bits>
struct Table {
    static constexpr int BITS = Bits;
    // After a refill (REFILLED_BITS or more), this many lookups need no
    // check of the bits left.
    static constexpr int LOOKUPS = REFILLED_BITS / Bits;
    // Room a group of lookups needs at o: every lookup stores 4 bytes and
    // moves on by at most MAXSYMS.
    static constexpr std::ptrdiff_t ROOM = std::ptrdiff_t{4} * LOOKUPS;
    // The most bits one group consumes.
    static constexpr std::size_t GROUP_BITS = group_bits(LOOKUPS, Bits);
    // A reader over bytes in inbuf starts no group while its next byte to
    // load is within MARGIN bytes of inend: the group then ends at most
    // GROUP_BITS past that byte, and its loads reach at most LOAD_AHEAD
    // bytes past where it ends, all before inend.
    static constexpr std::size_t MARGIN = bytes_for(GROUP_BITS) + LOAD_AHEAD;
    // Bytes from inpos to inend with which a reader seated at a bit buffer's
    // position takes at least one group: seating loads its next byte at most
    // REFILL_ADVANCE bytes past inpos.
    static constexpr std::size_t PLAIN_INPUT = MARGIN + REFILL_ADVANCE + 1;

    std::array<Entry, std::size_t{1} << Bits> e;
    std::array<Entry, std::size_t{1} << Bits> one;  // the first code alone, for decode_one
    bool built = false;                             // for the current tree

    static_assert(Bits < 16, "code lengths must fit their fields");
    static_assert(LOOKUPS >= 1 && LOOKUPS * Bits <= REFILLED_BITS);
    static_assert(GROUP_BITS >= std::size_t{LOOKUPS} * Bits,
                  "a group of short codes is within the bound too");
    static_assert((LOOKUPS - 1) * MAXSYMS + 4 <= ROOM);
};

// Two tables, as building one costs in proportion to its size: the large
// one for blocks of 16 KiB and more (interleaving.min_block), and for
// interleaved decoding;
// the small one for shorter blocks, where building 2048 entries costs more
// than decoding a few KiB (an archive of small files spent a third of its
// user time building tables). Why 12 bits for the large one: text's codes
// give 2.34 symbols a lookup through 12 bits against 2.09 through 11, and
// with entries of 4 bytes the table takes 16 KiB of an L1 cache that three
// lanes of input and output share (with 8-byte entries, 12 bits were 5%
// slower than 11). Measured in memory, pair by pair, against 11 bits of
// 4-byte entries: text decodes 7-10% faster; codes of 7 and 8 bits, which
// take one symbol a lookup either way, 2-6% slower, as a refill serves four
// lookups instead of five. 9 bits
// still give two symbols per lookup for text and hold the 8- and 9-bit
// codes of the near-random forks of small files, which 8 bits sent to the
// tree walk.
using Big = Table<12>;
using Small = Table<9>;
extern Big big;
extern Small small;

// Fill a table for the tree in nodelist.
template <class T>
void build_table(T& t);

// ---------------------------------------------------------------------------
// Decoding steps
// ---------------------------------------------------------------------------

// Finish a code word longer than the table's bits, by the tree walk from
// the node that those bits lead to (held in the entry `e`).
template <class T, class Bits>
[[gnu::always_inline]] inline std::uint8_t decode_long(Bits& b, Entry e) {
    b.buf <<= T::BITS;
    b.cnt -= T::BITS;
    const CodeNode* n = &nodelist[e_syms(e)];
    while (n->leaf == 0)
        n = &nodelist[b.take1() != 0 ? n->one : n->zero];
    return static_cast<std::uint8_t>(n->symbol);
}

// One code word's position, as a lane of the interleaved decoder records
// it: the bit position in inbuf and how many bytes the lane had decoded.
struct Record {
    std::uint32_t pos;
    std::uint32_t out;
};
static_assert((FRONT + INBUF) * 8 <= UINT32_MAX, "bit positions must fit a record");

// An entry's symbols stored (4 bytes at o, from the entry shifted down to
// put the first symbol in its low byte, little-endian, of which the count
// are kept) and their bits consumed.
template <class Bits>
[[gnu::always_inline]] inline void take(Entry e, Bits& b, std::uint8_t*& o) {
    std::uint32_t le = e >> 6;
    if constexpr (std::endian::native == std::endian::big)
        le = __builtin_bswap32(le);
    std::memcpy(o, &le, 4);
    b.consume(e);
    o += e_count(e);
}

// One lookup within a group, taken before it is tested: returns false,
// having taken nothing, for a code longer than the table's bits (its
// entry, in e, leads on into the tree). A long code's entry has lengths
// and count 0, so taking it changes nothing but bytes at o that the code's
// symbol overwrites, and the entry needs no register beyond the shift
// count's while it is used.
template <class T, class Bits>
[[gnu::always_inline]] inline bool take_entry(const T& t, Bits& b, std::uint8_t*& o, Entry& e) {
    e = t.e[b.buf >> (64 - T::BITS)];
    take(e, b, o);
    return e_count(e) != 0;
}

// The fast step, on a freshly refilled buffer: up to LOOKUPS lookups, each
// storing its symbols unconditionally (4 bytes) and moving o by their count;
// a code longer than the table's bits ends the group. With a record
// pointer, the position after every lookup is recorded too.
template <class T, class Bits>
[[gnu::always_inline]] inline std::uint8_t* decode_group(const T& t, Bits& b, std::uint8_t* o,
                                                         Record** rec = nullptr,
                                                         const std::uint8_t* obase = nullptr) {
    for (int k = 0; k < T::LOOKUPS; k++) {
        Entry e = t.e[b.buf >> (64 - T::BITS)];
        if (e_count(e) == 0) {
            *o++ = decode_long<T>(b, e);
            if (rec != nullptr)
                *(*rec)++ = {static_cast<std::uint32_t>(b.position()), static_cast<std::uint32_t>(o - obase)};
            break;
        }
        take(e, b, o);
        if (rec != nullptr)
            *(*rec)++ = {static_cast<std::uint32_t>(b.position()), static_cast<std::uint32_t>(o - obase)};
    }
    return o;
}

// One symbol, never more; needs at least the table's bits in the buffer.
template <class T, class Bits>
[[gnu::always_inline]] inline std::uint8_t decode_one(const T& t, Bits& b) {
    Entry e = t.one[b.buf >> (64 - T::BITS)];
    if (e_count(e) == 0)
        return decode_long<T>(b, e);
    b.consume(e);
    return e_first(e);
}

// Plain groups over bytes known to be in inbuf, by a LaneBits reader: with
// its read position in a register and no end-of-input rule, the loop keeps
// its state out of memory, which the BitBuf reader over inpos cannot (every
// byte stored through o might, for all the compiler knows, be inpos). Runs
// at most `budget` groups, less those it runs, and stops while a group
// still cannot read past inend or write past end. Returns the new output
// position.
template <class T>
std::uint8_t* decode_plain(const T& t, BitBuf& b, std::uint8_t* o, const std::uint8_t* end, int& budget);

// Past the end of input every bit is 1, so every code word from here on is
// the path of ones from the root and every byte is the leaf it ends at.
// Decoding those words one by one would cost up to 255 bit steps per byte
// for a declared length of up to 2 GiB; instead the rest of the block is
// filled at once and the bit position moves on by as many bits. Called
// when the input is exhausted and the bits still buffered are all ones.
void fill_tail(BitBuf& b, std::uint8_t* o, std::uint8_t* end);

}  // namespace kz
