#include "decode.hpp"

#include <unistd.h>
#include <algorithm>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstring>
#include <type_traits>

#include "output.hpp"

namespace kz {

// ---------------------------------------------------------------------------
// Archive stream
// ---------------------------------------------------------------------------
//
// The archive is read through one static buffer. A refill keeps the last
// KEEP bytes before the read position just before the new ones, so that a
// reader that has looked ahead by up to KEEP bytes can always hand them back.
// New bytes are read to a page boundary (FRONT), where the kernel copies
// them fastest, as it does for dd.
//
// End of input is sticky: once a read returns 0 or fails, nothing more is
// read, and inbyte() hands out 0xFF filler, counted in `filler`.

namespace {

constexpr std::size_t INBUF = std::size_t{1} << 20;
constexpr std::size_t KEEP = 8;
constexpr std::size_t FRONT = 4096;
static_assert(KEEP <= FRONT);

alignas(FRONT) std::array<std::uint8_t, FRONT + INBUF> inbuf;
std::size_t inpos = FRONT;  // next byte to hand out
std::size_t inend = FRONT;  // end of the bytes read so far
int infd = 0;
bool ateof = false;
std::uint64_t filler = 0;    // filler bytes handed out past the end
std::uint64_t consumed = 0;  // archive bytes before inbuf[FRONT]

// Read more of the archive. Readers refill only once they have taken every
// byte, so the new bytes land on the page boundary; any not yet handed out
// would be kept before them all the same. Returns false at the end of input.
bool refill() {
    if (ateof)
        return false;
    const std::size_t left = inend - inpos;
    consumed += inpos - FRONT;
    std::memmove(inbuf.data() + FRONT - KEEP, inbuf.data() + inpos - KEEP, KEEP + left);
    inpos = FRONT;
    inend = FRONT + left;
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
    inpos = inend = FRONT;
    ateof = false;
    filler = 0;
    consumed = 0;
}

std::uint64_t input_offset() {
    return consumed + inpos - FRONT;
}

std::uint64_t filler_count() {
    return filler;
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
// Bulk byte source: lookup tables
// ---------------------------------------------------------------------------
//
// getbytes() gives what the same number of getbyte() calls would, only
// faster: stored bytes are copied out of the input buffer in blocks, and
// code words are decoded through a lookup table on the next bits of the
// input instead of one tree step per bit.

namespace {

constexpr int MAXSYMS = 3;  // symbols one entry can give

// A table entry, indexed by the next bits of the input. Where the first
// code word leaves room for more whole ones in the same bits, the entry
// gives them too: several symbols per lookup is what breaks the chain of
// one dependent load per symbol.
//   bits 0-5    length of all the entry's codes (the shift that consumes them)
//   bits 16-19  length of the first code alone
//   bits 32-55  the symbols, first in bits 32-39; or, for a longer first
//               code, the node the table's bits lead to
//   bits 62-63  count of symbols, 1 to MAXSYMS; 0 marks a first code longer
//               than the table's bits
// The fields the hot loop needs cost no masking: a 64-bit shift uses only
// the low 6 bits of its count, so the total length consumes the codes as it
// stands; the count is one shift away, and that shift also sets the flag
// for the long-code test; the symbols are the low half of another.
using Entry = std::uint64_t;

static_assert(MAXSYMS * 8 <= 24, "symbols must fit bits 32-55");
static_assert(MAXSYMS < 4, "counts must fit bits 62-63");
static_assert(NODES <= 1 << 24, "node indexes must fit bits 32-55");

constexpr Entry make_entry(std::uint64_t syms, unsigned count, unsigned len1, unsigned total) {
    return total | len1 << 16 | syms << 32 | std::uint64_t{count} << 62;
}
constexpr unsigned e_total(Entry e) {
    return static_cast<unsigned>(e & 63);
}
constexpr unsigned e_count(Entry e) {
    return static_cast<unsigned>(e >> 62);
}
constexpr unsigned e_len1(Entry e) {
    return static_cast<unsigned>(e >> 16) & 0xF;
}
constexpr std::uint32_t e_syms(Entry e) {
    return static_cast<std::uint32_t>(e >> 32) & 0xFFFFFF;
}
// The symbols as the hot loop stores them, 4 bytes at once: the fourth is
// the count's byte, which the next store overwrites.
constexpr std::uint32_t e_store(Entry e) {
    return static_cast<std::uint32_t>(e >> 32);
}

// A lookup table on the next BITS bits of the input, for the current tree.
template <int Bits>
struct Table {
    static constexpr int BITS = Bits;
    // After a refill (56 bits or more), this many lookups need no check of
    // the bits left.
    static constexpr int LOOKUPS = 56 / Bits;
    // Room a group of lookups needs at o: every lookup stores 4 bytes and
    // moves on by at most MAXSYMS.
    static constexpr std::ptrdiff_t ROOM = std::ptrdiff_t{4} * LOOKUPS;
    // A reader over bytes in inbuf starts no group closer to inend: a group
    // reads at most LOOKUPS codes and a long one, the loads 16 bytes on.
    static constexpr std::size_t MARGIN = (LOOKUPS * Bits + NODES / 2) / 8 + 2 * 16;

    std::array<Entry, std::size_t{1} << Bits> e;
    bool built = false;  // for the current tree

    static_assert(Bits < 16, "code lengths must fit their fields");
    static_assert(LOOKUPS >= 1 && LOOKUPS * Bits <= 56);
    static_assert((LOOKUPS - 1) * MAXSYMS + 4 <= ROOM);
};

// Two tables, as building one costs in proportion to its size: the large
// one for blocks of 16 KiB and more (interleaving.min_block), and for
// interleaved decoding;
// the small one for shorter blocks, where building 2048 entries costs more
// than decoding a few KiB (an archive of small files spent a third of its
// user time building tables). Why 11 bits for the large one: 12 let more
// lookups give three symbols, but their 32 KiB table fills an L1 cache that
// three lanes of input and output share, and 11 bits leave room for five
// lookups per refill instead of four. Measured in memory, 11 bits decode
// text 5% and 8-bit codes 20% faster than 12, the plain decoder and the
// interleaved one alike; 10 bits are no faster. 9 bits still give two
// symbols per lookup for text and hold the 8- and 9-bit codes of the
// near-random forks of small files, which 8 bits sent to the tree walk.
using Big = Table<11>;
using Small = Table<9>;
Big big;
Small small;

// First pass: one symbol per entry, by a walk over the tree's top levels.
template <class T>
void fill_single(T& t, int node, unsigned code, int depth) {
    const CodeNode& n = nodelist[static_cast<std::size_t>(node)];
    if (n.leaf != 0) {
        auto d = static_cast<unsigned>(depth);
        std::fill_n(t.e.begin() + (code << (T::BITS - depth)), 1u << (T::BITS - depth),
                    make_entry(static_cast<std::uint64_t>(n.symbol & 0xFF), 1, d, d));
    } else if (depth == T::BITS) {
        t.e[code] = make_entry(static_cast<std::uint64_t>(node), 0, 0, 0);
    } else {
        fill_single(t, n.zero, code << 1, depth + 1);
        fill_single(t, n.one, (code << 1) | 1, depth + 1);
    }
}

// Second pass: the bits after the codes an entry already holds are
// themselves an index into the single-symbol table, shifted up by their
// length; while the next code found there fits too, it joins the entry.
// The single entries are read from a copy, as the table is rewritten.
template <class T>
void add_followers(T& t) {
    constexpr unsigned MASK = (1u << T::BITS) - 1;
    static std::array<Entry, std::size_t{1} << T::BITS> single;
    single = t.e;
    for (unsigned i = 0; i <= MASK; i++) {
        Entry e = single[i];
        if (e_count(e) == 0)
            continue;
        std::uint64_t syms = e_syms(e);
        unsigned count = 1, total = e_total(e);
        while (count < MAXSYMS) {
            Entry f = single[(i << total) & MASK];
            if (e_count(f) == 0 || total + e_len1(f) > T::BITS)
                break;
            syms |= static_cast<std::uint64_t>(e_syms(f)) << (8 * count);
            total += e_len1(f);
            count++;
        }
        t.e[i] = make_entry(syms, count, e_len1(e), total);
    }
}

template <class T>
void build_table(T& t) {
    if (!t.built) {
        fill_single(t, 0, 0, 0);
        add_followers(t);
        t.built = true;
    }
}

// ---------------------------------------------------------------------------
// Bulk byte source: bit readers and decoding steps
// ---------------------------------------------------------------------------

[[gnu::always_inline]] inline std::uint64_t load_be64(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::little)
        v = __builtin_bswap64(v);
    return v;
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
            buf |= load_be64(inbuf.data() + inpos) >> cnt;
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

    [[gnu::always_inline]] void consume(std::uint64_t e) {
        buf <<= e & 63;
        cnt -= e & 63;
    }

    [[gnu::always_inline]] unsigned take1() {
        if (cnt == 0)
            refill();
        auto b = static_cast<unsigned>(buf >> 63);
        buf <<= 1;
        cnt--;
        return b;
    }

    [[nodiscard]] unsigned bits() const { return cnt; }

    // The bit position in inbuf of the next bit; no filler may be buffered.
    [[nodiscard]] std::size_t position() const { return inpos * 8 - cnt; }

    // Start over at a bit position of inbuf at least 8 bytes before inend.
    void seat(std::size_t pos) {
        inpos = pos >> 3;
        buf = 0;
        cnt = 0;
        refill();
        buf <<= pos & 7;
        cnt -= pos & 7;
    }
};

// The same bit buffer over bytes known to be in inbuf, for one lane of the
// interleaved decoder: it keeps its own read position and never reads the
// archive, as a round only runs over bytes already read (so it needs no
// end-of-input rule and leaves no trace in the input state).
struct LaneBits {
    const std::uint8_t* p;  // the next byte to load
    std::uint64_t buf;
    std::uint64_t cnt;  // only its low 6 bits count: see consume()

    [[nodiscard]] unsigned bits() const { return static_cast<unsigned>(cnt & 63); }

    [[gnu::always_inline]] void refill() {
        buf |= load_be64(p) >> bits();
        p += (~cnt & 63) >> 3;
        cnt |= 56;
    }

    // The whole entry is subtracted: its length is its low 6 bits, and a
    // borrow out of them only reaches bits that are never read. This saves
    // masking the length out, on the chain of every lookup.
    [[gnu::always_inline]] void consume(std::uint64_t e) {
        buf <<= (e & 63);
        cnt -= e;
    }

    [[gnu::always_inline]] unsigned take1() {
        if (bits() == 0)
            refill();
        auto b = static_cast<unsigned>(buf >> 63);
        buf <<= 1;
        cnt--;
        return b;
    }

    [[nodiscard]] std::size_t position() const {
        return static_cast<std::size_t>(p - inbuf.data()) * 8 - bits();
    }

    void seat(std::size_t pos) {
        p = inbuf.data() + (pos >> 3);
        buf = 0;
        cnt = 0;
        refill();
        buf <<= pos & 7;
        cnt -= pos & 7;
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
        std::uint32_t syms = e_store(e);
        if constexpr (std::endian::native == std::endian::big)
            syms = __builtin_bswap32(syms);
        std::memcpy(o, &syms, 4);
        o += e_count(e);
        b.consume(e);
        if (rec != nullptr)
            *(*rec)++ = {static_cast<std::uint32_t>(b.position()), static_cast<std::uint32_t>(o - obase)};
    }
    return o;
}

// One symbol, never more; needs at least the table's bits in the buffer.
template <class T, class Bits>
[[gnu::always_inline]] inline std::uint8_t decode_one(const T& t, Bits& b) {
    Entry e = t.e[b.buf >> (64 - T::BITS)];
    if (e_count(e) == 0)
        return decode_long<T>(b, e);
    b.buf <<= e_len1(e);
    b.cnt -= e_len1(e);
    return static_cast<std::uint8_t>(e_syms(e));
}

// ---------------------------------------------------------------------------
// Bulk byte source: interleaved decoding
// ---------------------------------------------------------------------------
//
// The table decoder is one chain of dependent steps: the bits one lookup
// consumes decide where the next one reads, so each lookup waits for the
// load before it (about 8 cycles) while the CPU could run several. A
// Huffman code, though, falls back into step: a decoder started at a wrong
// bit position soon lands on the true code-word boundaries, and from the
// first boundary it shares with the true stream on, it decodes exactly the
// true bytes.
//
// So a round runs LANES decoders side by side, each its own chain: lane 0
// at the true position, lane i at lane_bits * i further on. The guessed
// lanes record the positions of their code words over their first
// window_bits. When the lanes have covered their stretches, lane i - 1
// (true by then) single-steps until it meets a position that lane i
// recorded: the two are in step there, and lane i's bytes from that record
// on are the true ones. A lane that passes the whole window without meeting
// one was guessed wrong: its bytes and those of every lane after it are
// dropped, and plain decoding goes on from where the true lane stopped,
// with no guessing for a while (longer after every failure in a row), so a
// stream that never falls into step costs little.
//
// The lanes only read bytes already in inbuf, with a margin, so a round
// never reads the archive, meets its end or hands out filler: the input
// state after it is that of the plain decoder after the same bytes. Guesses
// are a multiple of 8 bits apart, since byte-aligned codes (such as 8-bit
// codes of uniform data) never fall into step from the wrong bit of a byte.

constexpr int LANES = 3;  // measured: a fourth lane adds nothing
constexpr std::size_t MAX_LANE_BITS = std::size_t{1} << 16;
constexpr std::size_t MAX_WINDOW_BITS = 2048;

// How far past its stretch a lane may read. Each lookup and each symbol
// takes at least one bit, and a group at most LOOKUPS - 1 short codes and a
// long one. A lane starts a group only before its stop, and single-steps
// only up to the last record of the lane after it, which recorded while it
// was within its window; the 8-byte loads read up to 16 bytes past the
// position. So no lane reads past its stretch by slack(window) bits or
// more, nor decodes more than that many bytes past it.
constexpr std::size_t LONGEST = NODES / 2;  // bits of the longest code word
constexpr std::size_t GROUP_BITS = std::size_t{Big::LOOKUPS - 1} * Big::BITS + LONGEST;
constexpr std::size_t slack(std::size_t window) {
    return window + 2 * GROUP_BITS + 2 * LONGEST + std::size_t{16} * 8;
}
constexpr std::size_t SCRATCH = MAX_LANE_BITS + slack(MAX_WINDOW_BITS) + Big::ROOM;

std::array<std::array<std::uint8_t, SCRATCH>, LANES - 1> scratch;  // the bytes of lanes 1 and on
std::array<std::array<Record, MAX_WINDOW_BITS + 2 * std::size_t{Big::LOOKUPS} + 1>, LANES - 1>
    records;  // of lanes 1 and on

// Bits of input per byte of output, times 16, in the last round: what the
// next round's stretches are sized by, so that they end near the block's end.
std::size_t bits16_per_byte = std::size_t{8} * 16;

// After a failed round, plain decoding for 2^misses rounds' worth of groups
// (counted as a group per 32 bits) before the next round is tried.
int quiet = 0;   // plain groups to decode before a round may start again
int misses = 0;  // failed rounds in a row, which lengthen the quiet spell
constexpr int MAX_MISSES = 6;

struct Lane {
    LaneBits b;
    std::uint8_t* o;           // the next byte out
    std::uint8_t* obase;       // the lane's first byte out
    std::uint8_t* ofast;       // groups only while o is at most this
    std::uint8_t* oend;        // single steps only while o is below this
    const std::uint8_t* stop;  // groups only while the next load is below this
    Record* rec;               // the next record
    std::size_t window_end;    // positions are recorded up to this one
};

// One group of a lane, unless it has reached its stop or the end of its
// room; returns whether it decoded. Only lane 0 checks its room (the
// block's end): a guessed lane's scratch holds more than its stretch can
// decode to, each byte taking at least one bit.
template <bool Rec, bool Room>
[[gnu::always_inline]] inline bool advance(Lane& l) {
    if (l.b.p >= l.stop || (Room && l.o > l.ofast))
        return false;
    l.b.refill();
    l.o = Rec ? decode_group(big, l.b, l.o, &l.rec, l.obase) : decode_group(big, l.b, l.o);
    return true;
}

// Lane `a`, in step with the true stream, single-steps until one of its
// code-word positions is a recorded one (from r up to rend): returns that
// record, or null once `a` has passed them all or its room is full.
const Record* meet(Lane& a, const Record* r, const Record* rend) {
    for (;;) {
        std::size_t pos = a.b.position();
        while (r != rend && r->pos < pos)
            r++;
        if (r == rend)
            return nullptr;
        if (r->pos == pos)
            return r;
        if (a.o == a.oend)
            return nullptr;
        if (a.b.bits() < Big::BITS)
            a.b.refill();
        *a.o++ = decode_one(big, a.b);
    }
}

// The bits each lane may cover in a round that starts now, or 0 when no
// round should: not enough of the block is left, or not enough input is
// in the buffer (the lanes never read past it).
std::size_t round_lane_bits(const BitBuf& b, std::size_t room) {
    const std::size_t window = std::min(interleaving.window_bits, MAX_WINDOW_BITS);
    const std::size_t avail = (inend - inpos) * 8 + b.cnt;
    if (avail < slack(window))
        return 0;
    std::size_t lane = std::min({interleaving.lane_bits, MAX_LANE_BITS, room * bits16_per_byte / 16 / LANES,
                                 (avail - slack(window)) / LANES});
    lane &= ~std::size_t{7};
    return lane >= 8 * window && lane >= 64 ? lane : 0;
}

static_assert(LANES == 3, "decode_round names each lane in its loop");

// One round of interleaved decoding into [o, end), from the true position
// of b; b is left at the true position after the bytes it returns the end
// of. Lane 0 writes into the block itself, the guessed lanes into scratch.
std::uint8_t* decode_round(BitBuf& b, std::uint8_t* o, std::uint8_t* end, std::size_t lane_bits) {
    const std::size_t window = std::min(interleaving.window_bits, MAX_WINDOW_BITS);
    const std::size_t start = b.position();
    std::array<Lane, LANES> lanes{};
    for (std::size_t i = 0; i < LANES; i++) {
        Lane& l = lanes[i];
        const std::size_t at = start + i * lane_bits;
        l.b.seat(at);
        l.obase = l.o = i == 0 ? o : scratch[i - 1].data();
        l.oend = i == 0 ? end : scratch[i - 1].data() + SCRATCH;
        l.ofast = l.oend - Big::ROOM;
        // A lane stops a little before the next one's start, so that it
        // meets that lane's first records single-stepping.
        std::size_t stop = (at + lane_bits) / 8;
        if (i + 1 < LANES)
            stop = stop > 16 ? stop - 16 : 0;
        l.stop = inbuf.data() + stop;
        l.window_end = at + window;
        if (i != 0) {
            l.rec = records[i - 1].data();
            *l.rec++ = {static_cast<std::uint32_t>(at), 0};
        }
    }

    // The guessed lanes record their first window, lane 0 runs beside them;
    // then all three run plainly, side by side, each to its stop.
    for (bool recording = true; recording;) {
        advance<false, true>(lanes[0]);
        recording = false;
        for (std::size_t i = 1; i < LANES; i++) {
            Lane& l = lanes[i];
            if (l.b.position() < l.window_end && advance<true, false>(l))
                recording = true;
            else
                advance<false, false>(l);
        }
    }
    for (bool all = true; all;) {
        // Each lane takes its group every time round, whether or not the
        // others still can.
        const bool l0 = advance<false, true>(lanes[0]);
        const bool l1 = advance<false, false>(lanes[1]);
        const bool l2 = advance<false, false>(lanes[2]);
        all = l0 && l1 && l2;
    }
    while (advance<false, true>(lanes[0])) {
    }
    for (std::size_t i = 1; i < LANES; i++)
        while (advance<false, false>(lanes[i])) {
        }

    // Join: lane i's true bytes run from the record that lane i - 1 met to
    // where lane i stands after meeting lane i + 1 (or stopping).
    std::array<const Record*, LANES> joins{};
    std::size_t last = 0;  // the last lane in step
    bool missed = false;
    for (std::size_t i = 1; i < LANES; i++) {
        joins[i] = meet(lanes[i - 1], records[i - 1].data(), lanes[i].rec);
        if (joins[i] == nullptr) {
            // No miss when lane 0 filled the block before it could meet
            // lane 1 (a guessed lane's scratch never fills).
            missed = i > 1 || lanes[0].o != lanes[0].oend;
            break;
        }
        last = i;
    }
    std::uint8_t* w = lanes[0].o;
    std::size_t pos = lanes[0].b.position();
    for (std::size_t i = 1; i <= last; i++) {
        const std::uint8_t* from = lanes[i].obase + joins[i]->out;
        const auto n = static_cast<std::size_t>(lanes[i].o - from);
        if (n > static_cast<std::size_t>(end - w)) {
            // The block ends inside this lane: the rest is decoded plainly
            // from where it joined.
            pos = joins[i]->pos;
            break;
        }
        std::memcpy(w, from, n);
        w += n;
        pos = lanes[i].b.position();
    }
    if (w != o)
        bits16_per_byte = std::max<std::size_t>(16, (pos - start) * 16 / static_cast<std::size_t>(w - o));
    interleaving.rounds++;
    interleaving.missed += missed ? 1 : 0;
    // One success after failures gives back one step of the back-off, not
    // all: a stream out of step where lanes are 65536 bits apart can fall
    // into step for the odd smaller round at the end of a block.
    misses = missed ? std::min(misses + 1, MAX_MISSES) : std::max(misses - 1, 0);
    quiet = missed ? static_cast<int>(LANES * lane_bits / 32) << misses : 0;
    b.seat(pos);
    return w;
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

// Plain groups over bytes known to be in inbuf, by a LaneBits reader: with
// its read position in a register and no end-of-input rule, the loop keeps
// its state out of memory, which the BitBuf reader over inpos cannot (every
// byte stored through o might, for all the compiler knows, be inpos). Runs
// at most `budget` groups, less those it runs, and stops while a group
// still cannot read past inend or write past end. Returns the new output
// position.
template <class T>
std::uint8_t* decode_plain(const T& t, BitBuf& b, std::uint8_t* o, const std::uint8_t* end, int& budget) {
    LaneBits l{};
    l.seat(b.position());
    const std::uint8_t* const stop = inbuf.data() + inend - T::MARGIN;
    const std::uint8_t* const ofast = end - T::ROOM;
    int n = budget;
    for (; n > 0 && l.p < stop && o <= ofast; n--) {
        l.refill();
        o = decode_group(t, l, o);
    }
    budget = n;
    b.seat(l.position());
    return o;
}

// Rounds are tried again after this many plain groups when one could not
// start (too little of the block or of the input buffer left).
constexpr int RECHECK = 64;

// Decode a block through table t; interleaved rounds only with the large
// table (and when they are on).
template <class T>
void decode_with(T& t, std::span<std::uint8_t> out) {
    constexpr bool ROUNDS = std::is_same_v<T, Big>;
    if (!t.built) {
        build_table(t);
        if constexpr (ROUNDS) {
            quiet = misses = 0;
            bits16_per_byte = std::size_t{8} * 16;
        }
    }
    const bool rounds = ROUNDS && interleaving.on;
    BitBuf b = load_bits();
    std::uint8_t* o = out.data();
    std::uint8_t* const end = o + out.size();
    while (o != end) {
        if constexpr (ROUNDS) {
            if (rounds && quiet <= 0) {
                std::size_t lane_bits = round_lane_bits(b, static_cast<std::size_t>(end - o));
                if (lane_bits != 0) {
                    o = decode_round(b, o, end, lane_bits);
                    continue;
                }
                quiet = RECHECK;
            }
        }
        if (inend - inpos >= 2 * T::MARGIN && end - o >= 2 * T::ROOM) {
            int budget = rounds ? quiet : INT_MAX;
            o = decode_plain(t, b, o, end, budget);
            if (rounds)
                quiet = budget;
            continue;
        }
        // Near the end of the input buffer or of the block: one group or
        // symbol at a time, through the end-of-input rule.
        if constexpr (ROUNDS)
            quiet--;
        b.refill();
        if (ateof && inpos == inend && (~b.buf >> (64 - b.cnt)) == 0) {
            fill_tail(b, o, end);
            break;
        }
        if (end - o >= T::ROOM) {
            o = decode_group(t, b, o);
            continue;
        }
        while (b.cnt >= T::BITS && o != end)
            *o++ = decode_one(t, b);
    }
    store_bits(b);
}

void decode_block(std::span<std::uint8_t> out) {
    if (nodelist[0].leaf != 0) {  // a lone leaf: every byte is its symbol, no bits read
        std::fill(out.begin(), out.end(), static_cast<std::uint8_t>(nodelist[0].symbol));
        return;
    }
    if (out.size() >= interleaving.min_block)
        decode_with(big, out);
    else
        decode_with(small, out);
}

// Decoded bytes for getblock, a block at a time. Half the input buffer: a
// 1 MiB block wrote a few milliseconds faster per 256 MiB, but took peak
// memory within a few hundred KiB of 4 MiB for a highly compressible fork.
constexpr std::size_t BLOCK = OWN_COPY_MAX;
std::array<std::uint8_t, BLOCK> decoded;
std::array<std::uint8_t, std::size_t{1} << 16> ffs;  // filler past the end of input

}  // namespace

Interleaving interleaving;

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

std::span<std::uint8_t> own_copy(std::span<const std::uint8_t> block) {
    const std::uint8_t* p = block.data();
    if (p >= decoded.data() && p < decoded.data() + decoded.size()) {
        auto at = static_cast<std::size_t>(p - decoded.data());
        return std::span(decoded).subspan(at, block.size());
    }
    std::copy(block.begin(), block.end(), decoded.begin());
    return std::span(decoded).first(block.size());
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
//
// The bits come through a bit buffer rather than getbit: the same bits
// under the same end-of-input rule, and the bit state left as getbit would
// leave it, but without a call and two globals per bit. A tree of a
// hundred leaves is about a thousand bits, and in an archive of small files
// reading them bit by bit took a tenth of the time spent in the program.

namespace {

int read_node(BitBuf& b) {
    if (nodeptr >= NODES)
        fail({"Code tree too large\n"});
    const int at = nodeptr++;
    CodeNode& n = nodelist[static_cast<std::size_t>(at)];
    if (b.cnt < 9)  // a leaf and its value
        b.refill();
    const bool is_leaf = (b.buf >> 63) != 0;
    b.buf <<= 1;
    b.cnt--;
    if (is_leaf) {
        n.leaf = 1;
        n.symbol = static_cast<std::int32_t>(b.buf >> 56);
        b.buf <<= 8;
        b.cnt -= 8;
    } else {
        n.leaf = 0;
        n.zero = static_cast<std::uint16_t>(read_node(b));
        n.one = static_cast<std::uint16_t>(read_node(b));
    }
    return at;
}

}  // namespace

CodeNode& read_tree() {
    if (nodeptr == 0)
        big.built = small.built = false;
    BitBuf b = load_bits();
    const int at = read_node(b);
    store_bits(b);
    return nodelist[static_cast<std::size_t>(at)];
}

}  // namespace kz
