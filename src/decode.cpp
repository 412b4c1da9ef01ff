#include "decode.hpp"

#include <unistd.h>
#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>

namespace kz {

// ---------------------------------------------------------------------------
// Archive stream
// ---------------------------------------------------------------------------
//
// The archive is read through one static buffer. A refill keeps the last
// KEEP bytes before the read position at the front of the buffer, so that a
// reader that has looked ahead by up to KEEP bytes can always hand them back.
//
// End of input is sticky: once a read returns 0 or fails, nothing more is
// read, and inbyte() hands out 0xFF filler, counted in `filler`.

namespace {

constexpr std::size_t INBUF = std::size_t{1} << 20;
constexpr std::size_t KEEP = 8;

std::array<std::uint8_t, KEEP + INBUF> inbuf;
std::size_t inpos = 0;  // next byte to hand out
std::size_t inend = 0;  // end of the bytes read so far
int infd = 0;
bool ateof = false;
std::uint64_t filler = 0;    // filler bytes handed out past the end
std::uint64_t consumed = 0;  // archive bytes before inbuf[0]

// Read more of the archive after the bytes not yet handed out.
// Returns false at the end of input.
bool refill() {
    if (ateof)
        return false;
    std::size_t keep = std::min(inpos, KEEP);
    consumed += inpos - keep;
    std::memmove(inbuf.data(), inbuf.data() + inpos - keep, inend - inpos + keep);
    inend = inend - inpos + keep;
    inpos = keep;
    for (;;) {
        ssize_t n = read(infd, inbuf.data() + inend, inbuf.size() - inend);
        if (n > 0) {
            inend += static_cast<std::size_t>(n);
            return true;
        }
        if (n < 0 && errno == EINTR)
            continue;
        ateof = true;
        return false;
    }
}

}  // namespace

void reset_input(int fd) {
    infd = fd;
    inpos = inend = 0;
    ateof = false;
    filler = 0;
    consumed = 0;
}

std::uint64_t input_offset() {
    return consumed + inpos;
}

int rawbyte() {
    if (inpos == inend && !refill())
        return -1;
    return inbuf[inpos++];
}

int inbyte() {
    int b = rawbyte();
    if (b >= 0)
        return b;
    filler++;
    return 0xFF;
}

// ---------------------------------------------------------------------------
// Bit reader and byte source
// ---------------------------------------------------------------------------

int getbit() {
    if (bit == 0) {
        bitbyte = static_cast<std::uint8_t>(inbyte());
        bit = 8;
    }
    bit--;
    return (bitbyte >> bit) & 1;
}

int getbyte() {
    if (decode == 1) {
        const CodeNode* n = nodelist.data();
        while (n->leaf == 0)
            n = &nodelist[getbit() ? n->one : n->zero];
        return n->symbol;
    }
    if (bit != 0) {
        int b = 0;
        for (int i = 0; i < 8; i++)
            b = (b << 1) | getbit();
        return b;
    }
    return inbyte();
}

int getcrc() {
    int hi = getbyte() & 0xFF;
    int lo = getbyte() & 0xFF;
    return hi * 256 + lo;
}

// ---------------------------------------------------------------------------
// Bulk byte source
// ---------------------------------------------------------------------------
//
// getbytes() gives what the same number of getbyte() calls would, only
// faster: stored bytes are copied out of the input buffer in blocks, and
// code words are decoded through a lookup table on the next TABLEBITS bits
// instead of one tree step per bit.

namespace {

// Why 12 bits: measured on a 256 MiB text-like entry, 12 bits decode about
// 8% faster than 11 and 15% faster than 10, as more lookups give three
// symbols; the 32 KiB table still mostly stays in L1. Building it for each
// compressed entry costs a few microseconds, far below creating its files.
constexpr int TABLEBITS = 12;
constexpr int MAXSYMS = 3;  // symbols one entry can give

// A table entry, indexed by the next TABLEBITS bits of the input. Where the
// first code word leaves room for more whole ones in the same bits, the
// entry gives them too: several symbols per lookup is what breaks the chain
// of one dependent load per symbol.
//   bits 0-5    length of all the entry's codes (the shift that consumes them)
//   bits 8-9    count of symbols, 1 to MAXSYMS; 0 marks a first code longer
//               than TABLEBITS
//   bits 16-19  length of the first code alone
//   bits 32-55  the symbols, first in bits 32-39; or, for a longer first
//               code, the node its first TABLEBITS bits lead to
// The total length sits in the low bits because a 64-bit shift uses only the
// low 6 bits of its count: consuming the codes needs no field extraction.
using Entry = std::uint64_t;
std::array<Entry, std::size_t{1} << TABLEBITS> table;
bool table_stale = true;  // set whenever a new tree is begun

static_assert(TABLEBITS < 16, "code lengths must fit their fields");
static_assert(MAXSYMS * 8 <= 24, "symbols must fit bits 32-55");
static_assert(NODES <= 1 << 24, "node indexes must fit bits 32-55");

constexpr Entry make_entry(std::uint64_t syms, unsigned count, unsigned len1, unsigned total) {
    return total | count << 8 | len1 << 16 | syms << 32;
}
constexpr unsigned e_total(Entry e) {
    return static_cast<unsigned>(e & 63);
}
constexpr unsigned e_count(Entry e) {
    return static_cast<unsigned>(e >> 8) & 3;
}
constexpr unsigned e_len1(Entry e) {
    return static_cast<unsigned>(e >> 16) & 0xF;
}
constexpr std::uint32_t e_syms(Entry e) {
    return static_cast<std::uint32_t>(e >> 32);
}

// First pass: one symbol per entry, by a walk over the tree's top levels.
void fill_single(int node, unsigned code, int depth) {
    const CodeNode& n = nodelist[static_cast<std::size_t>(node)];
    if (n.leaf != 0) {
        auto d = static_cast<unsigned>(depth);
        std::fill_n(table.begin() + (code << (TABLEBITS - depth)), 1u << (TABLEBITS - depth),
                    make_entry(static_cast<std::uint64_t>(n.symbol & 0xFF), 1, d, d));
    } else if (depth == TABLEBITS) {
        table[code] = make_entry(static_cast<std::uint64_t>(node), 0, 0, 0);
    } else {
        fill_single(n.zero, code << 1, depth + 1);
        fill_single(n.one, (code << 1) | 1, depth + 1);
    }
}

// Second pass: the bits after the codes an entry already holds are
// themselves an index into the single-symbol table, shifted up by their
// length; while the next code found there fits too, it joins the entry.
// The single entries are read from a copy, as the table is rewritten.
void add_followers() {
    constexpr unsigned MASK = (1u << TABLEBITS) - 1;
    static std::array<Entry, std::size_t{1} << TABLEBITS> single;
    single = table;
    for (unsigned i = 0; i <= MASK; i++) {
        Entry e = single[i];
        if (e_count(e) == 0)
            continue;
        std::uint64_t syms = e_syms(e);
        unsigned count = 1, total = e_total(e);
        while (count < MAXSYMS) {
            Entry f = single[(i << total) & MASK];
            if (e_count(f) == 0 || total + e_len1(f) > TABLEBITS)
                break;
            syms |= static_cast<std::uint64_t>(e_syms(f)) << (8 * count);
            total += e_len1(f);
            count++;
        }
        table[i] = make_entry(syms, count, e_len1(e), total);
    }
}

void build_table() {
    if (nodelist[0].leaf == 0) {
        fill_single(0, 0, 0);
        add_followers();
    }
    table_stale = false;
}

// A 64-bit bit buffer over the input stream, most significant bit next.
// It holds `cnt` bits not yet used; the bits below them are either zero or
// the true bits of the bytes that follow, so refilling by OR is exact.
struct BitBuf {
    std::uint64_t buf;
    unsigned cnt;

    // The one place the buffer is refilled; afterwards cnt is at least 56.
    // Everything the hot loop calls on the buffer is forced inline: one call
    // left out of line would take the buffer's address and keep it in
    // memory, adding a store-to-load delay to every lookup.
    [[gnu::always_inline]] void refill() {
        if (inend - inpos >= 8) {
            std::uint64_t v;
            std::memcpy(&v, inbuf.data() + inpos, 8);
            if constexpr (std::endian::native == std::endian::little)
                v = __builtin_bswap64(v);
            buf |= v >> cnt;
            inpos += (63 - cnt) >> 3;
            cnt |= 56;
            return;
        }
        // Near the end of the buffer: byte by byte, through the end-of-input
        // rule, which may read more of the archive.
        while (cnt <= 56) {
            buf |= static_cast<std::uint64_t>(inbyte()) << (56 - cnt);
            cnt += 8;
        }
    }

    [[gnu::always_inline]] unsigned take1() {
        if (cnt == 0)
            refill();
        auto b = static_cast<unsigned>(buf >> 63);
        buf <<= 1;
        cnt--;
        return b;
    }
};

// Load the bits pending in bitbyte into a bit buffer.
BitBuf load_bits() {
    BitBuf b{0, static_cast<unsigned>(bit)};
    if (bit != 0)
        b.buf = static_cast<std::uint64_t>(bitbyte) << (64 - bit);
    return b;
}

// Hand the whole bytes still in the bit buffer back to the input, and leave
// the rest in bitbyte. The buffer never holds more than KEEP bytes, and a
// refill keeps the last KEEP bytes, so they are still in inbuf; filler bytes
// were handed out last, so they are handed back first.
void store_bits(const BitBuf& b) {
    std::size_t whole = b.cnt >> 3;
    std::size_t back = std::min<std::uint64_t>(filler, whole);
    filler -= back;
    inpos -= whole - back;
    bit = static_cast<int>(b.cnt & 7);
    if (bit != 0)
        bitbyte = filler != 0 ? 0xFF : inbuf[inpos - 1];
}
static_assert(KEEP * 8 >= 64, "the bit buffer must fit in what a refill keeps");

// Finish a code word longer than TABLEBITS, by the tree walk from the node
// that its first TABLEBITS bits lead to (held in the entry `e`).
[[gnu::always_inline]] inline std::uint8_t decode_long(BitBuf& b, Entry e) {
    b.buf <<= TABLEBITS;
    b.cnt -= TABLEBITS;
    const CodeNode* n = &nodelist[e_syms(e)];
    while (n->leaf == 0)
        n = &nodelist[b.take1() != 0 ? n->one : n->zero];
    return static_cast<std::uint8_t>(n->symbol);
}

// Past the end of input every bit is 1, so every code word from here on is
// the path of ones from the root and every byte is the leaf it ends at.
// Decoding those words one by one would cost up to 255 bit steps per byte
// for a declared length of up to 2 GiB; instead the rest of the block is
// filled at once and the bit position moves on by as many bits. Called
// when the input is exhausted and the bits still buffered are all ones.
void fill_tail(BitBuf& b, std::uint8_t* o, std::uint8_t* end) {
    const CodeNode* n = nodelist.data();
    std::uint64_t depth = 0;
    for (; n->leaf == 0; depth++)
        n = &nodelist[n->one];
    std::fill(o, end, static_cast<std::uint8_t>(n->symbol));
    std::uint64_t bits = static_cast<std::uint64_t>(end - o) * depth;
    if (bits < b.cnt) {
        b.buf <<= bits;
        b.cnt -= static_cast<unsigned>(bits);
        return;
    }
    std::uint64_t more = bits - b.cnt;  // taken from the filler beyond the buffer
    std::uint64_t bytes = (more + 7) / 8;
    filler += bytes;
    b.cnt = static_cast<unsigned>(bytes * 8 - more);
    b.buf = ~std::uint64_t{0};
}

// After a refill, this many lookups need no check of the bits left.
constexpr int LOOKUPS = 56 / TABLEBITS;
static_assert(LOOKUPS >= 1 && LOOKUPS * TABLEBITS <= 56);

void decode_block(std::span<std::uint8_t> out) {
    if (table_stale)
        build_table();
    if (nodelist[0].leaf != 0) {  // a lone leaf: every byte is its symbol, no bits read
        std::fill(out.begin(), out.end(), static_cast<std::uint8_t>(nodelist[0].symbol));
        return;
    }
    BitBuf b = load_bits();
    std::uint8_t* o = out.data();
    std::uint8_t* const end = o + out.size();
    while (o != end) {
        b.refill();
        if (ateof && inpos == inend && (~b.buf >> (64 - b.cnt)) == 0) {
            fill_tail(b, o, end);
            break;
        }
        if (end - o >= std::ptrdiff_t{4} * LOOKUPS) {
            // Fast path: room for 4 bytes per lookup, so the symbols are
            // stored unconditionally and the pointer moves by the count.
            for (int k = 0; k < LOOKUPS; k++) {
                Entry e = table[b.buf >> (64 - TABLEBITS)];
                if (e_count(e) == 0) {
                    *o++ = decode_long(b, e);
                    break;
                }
                std::uint32_t syms = e_syms(e);
                if constexpr (std::endian::native == std::endian::big)
                    syms = __builtin_bswap32(syms);
                std::memcpy(o, &syms, 4);
                o += e_count(e);
                b.buf <<= e_total(e);
                b.cnt -= e_total(e);
            }
            continue;
        }
        // Near the end of the block: one symbol per lookup, never past it.
        while (b.cnt >= TABLEBITS && o != end) {
            Entry e = table[b.buf >> (64 - TABLEBITS)];
            if (e_count(e) == 0) {
                *o++ = decode_long(b, e);
                continue;
            }
            *o++ = static_cast<std::uint8_t>(e_syms(e));
            b.buf <<= e_len1(e);
            b.cnt -= e_len1(e);
        }
    }
    store_bits(b);
}

constexpr std::size_t BLOCK = std::size_t{1} << 18;
std::array<std::uint8_t, BLOCK> decoded;  // getblock's decoded bytes
std::array<std::uint8_t, BLOCK> ffs;      // filler past the end of input

}  // namespace

std::span<const std::uint8_t> getblock(std::size_t max) {
    if (decode == 0 && bit == 0) {
        if (inpos == inend && !refill()) {
            if (ffs[0] != 0xFF)
                ffs.fill(0xFF);
            std::size_t n = std::min(max, ffs.size());
            filler += n;
            return std::span(ffs).first(n);
        }
        std::size_t n = std::min(max, inend - inpos);
        inpos += n;
        return std::span(inbuf).subspan(inpos - n, n);
    }
    std::span<std::uint8_t> out = std::span(decoded).first(std::min(max, decoded.size()));
    getbytes(out);
    return out;
}

void getbytes(std::span<std::uint8_t> out) {
    if (decode == 1) {
        decode_block(out);
    } else if (bit != 0) {
        // Realigned plain bytes occur only inside a tree: no need for speed.
        std::generate(out.begin(), out.end(), [] { return static_cast<std::uint8_t>(getbyte()); });
    } else {
        // Plain bytes: copied out of the views that getblock gives.
        for (std::size_t done = 0; done < out.size();) {
            std::span<const std::uint8_t> view = getblock(out.size() - done);
            std::copy(view.begin(), view.end(), out.begin() + static_cast<std::ptrdiff_t>(done));
            done += view.size();
        }
    }
}

// ---------------------------------------------------------------------------
// Code tree
// ---------------------------------------------------------------------------
//
// Preorder: a 1 bit is a leaf followed by its 8-bit value, a 0 bit an inner
// node followed by its 0-subtree and then its 1-subtree. The recursion is
// as deep as the tree, and the tree can never hold more than NODES nodes.

CodeNode& read_tree() {
    if (nodeptr >= NODES)
        fail({"Code tree too large\n"});
    if (nodeptr == 0)
        table_stale = true;
    CodeNode& n = nodelist[static_cast<std::size_t>(nodeptr++)];
    if (getbit() == 1) {
        n.leaf = 1;
        n.symbol = getbyte();
    } else {
        n.leaf = 0;
        n.zero = static_cast<std::uint16_t>(&read_tree() - nodelist.data());
        n.one = static_cast<std::uint16_t>(&read_tree() - nodelist.data());
    }
    return n;
}

}  // namespace kz
