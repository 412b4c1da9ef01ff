// Interleaved decoding.
#include "lanes.hpp"

#include <algorithm>
#include <array>

#include "table.hpp"

namespace kz {

// ---------------------------------------------------------------------------
// Interleaved decoding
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

namespace {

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
// (counted as a group per 32 bits) before the next round is tried: the
// quiet spell, counted down in `quiet`.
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

}  // namespace

int quiet = 0;

void reset_rounds() {
    quiet = misses = 0;
    bits16_per_byte = std::size_t{8} * 16;
}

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

}  // namespace kz
