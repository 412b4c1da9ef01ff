// Interleaved decoding.
#include "lanes.hpp"

#include <algorithm>
#include <array>
#include <utility>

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

// How far past its stretch a lane may read. Each lookup and each symbol
// takes at least one bit, a group at most Big::GROUP_BITS and a single step
// at most LONGEST_CODE. A lane starts a group only before its stop, and
// single-steps only up to the last record of the lane after it, which
// recorded while it was within its window; the loads reach LOAD_AHEAD
// bytes past the position. So no lane reads past its stretch by
// slack(window) bits or more, nor decodes more than that many bytes past it.
constexpr std::size_t slack(std::size_t window) {
    return window + 2 * Big::GROUP_BITS + 2 * LONGEST_CODE + LOAD_AHEAD * 8;
}
constexpr std::size_t SCRATCH = MAX_LANE_BITS + slack(MAX_WINDOW_BITS) + Big::ROOM;

std::array<std::array<std::uint8_t, SCRATCH>, LANES - 1> scratch;  // the bytes of lanes 1 and on
std::array<std::array<Record, MAX_WINDOW_BITS + 2 * std::size_t{Big::LOOKUPS} + 1>, LANES - 1>
    records;  // of lanes 1 and on

// What the lanes learn of a stream, set afresh by reset_rounds for every
// code tree.
//
// Bits of input per byte of output, times 16, in the last round: what the
// next round's stretches are sized by, so that they end near the block's end.
std::size_t bits16_per_byte;

// After a failed round, plain decoding for 2^misses rounds' worth of groups
// (counted as a group per 32 bits) before the next round is tried: the
// quiet spell, counted down in `quiet`.
int misses;  // failed rounds in a row, which lengthen the quiet spell
int quiet;   // plain groups still to go before a round is due
constexpr int MAX_MISSES = 6;

// After a round could not start (too little of the block or of the input
// buffer left), plain groups before the question is asked again.
constexpr int RECHECK = 64;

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

// The lanes of a round as the fast loop reads and writes them: a copy at
// file scope, whose address costs the loop no register.
std::array<Lane, LANES> fast;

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

// A code longer than the table's bits, whose entry `e` the lane looked up:
// finished by the tree walk, which ends the lane's group.
[[gnu::always_inline]] inline std::uint8_t* finish_long(LaneBits& b, std::uint8_t* o, Entry e) {
    *o++ = decode_long<Big>(b, e);
    return o;
}

// The rest of a lane's group from its lookup k on, as decode_group would
// have taken it: up to the group's last lookup or its first long code.
[[gnu::always_inline]] inline std::uint8_t* finish_group(LaneBits& b, std::uint8_t* o, int k) {
    for (Entry e = 0; k < Big::LOOKUPS; k++) {
        if (!take_entry(big, b, o, e))
            return finish_long(b, o, e);
    }
    return o;
}

// The main phase of a round: while all three lanes can take a group, they
// take it together, one lookup of each in turn. A group is a chain of up
// to Big::LOOKUPS (four) dependent lookups; taken whole, one lane after another, three
// groups are some 200 micro-operations, which overlap only while the CPU's
// out-of-order window holds them all, and a busy sibling thread on the
// same core halves that window. One lookup of each lane in turn keeps the
// three chains side by side within a few instructions.
//
// Each lane still takes exactly the groups it would take alone (a refill,
// then lookups up to the group's end or its first long code), so where it
// stops, and so every join, is as before.
//
// The fast loop handles no long code: it stops at one, with every lane's
// state stored back, and finish_step completes the step before the loop
// is entered again. Nor does it test each lane's stop and room before every
// step: within the loop a step moves a lane's read position by at most one
// refill's REFILL_ADVANCE bytes and lane 0's output by at most
// LOOKUPS * MAXSYMS bytes, so steps_left tells how many steps certainly
// pass those tests, and it is asked again after them.
//
// So the loop is a straight line of lookups. Each lane's bit buffer, count
// and output position are copied into locals for it, which both g++ and
// clang++ keep in registers; g++ 12 also keeps the table's address, two
// scratch registers and the loop's bound there, while clang++ 14 keeps the
// bound on the stack and loads the table's address once a step, two loads
// that wait on nothing. Each lane's long-code test stays on its own chain.
// The next byte each lane loads stays in its Lane in memory: the refill
// reads and moves it once a group, and the load it addresses is issued a
// group before its bits are needed, so memory costs it nothing, while three
// more registers would be more than x86-64 has, and the compilers would
// move output positions to the stack instead.
constexpr auto STEP_READ = static_cast<std::ptrdiff_t>(REFILL_ADVANCE);
constexpr std::ptrdiff_t STEP_OUT = std::ptrdiff_t{Big::LOOKUPS} * MAXSYMS;

// How many steps from here pass every lane's test before its group: 0
// exactly when one of them fails now.
std::ptrdiff_t steps_left(const Lane& l0, const Lane& l1, const Lane& l2) {
    const std::ptrdiff_t read = std::min({l0.stop - l0.b.p, l1.stop - l1.b.p, l2.stop - l2.b.p});
    const std::ptrdiff_t room = l0.ofast - l0.o;
    if (read <= 0 || room < 0)
        return 0;
    return std::min((read + STEP_READ - 1) / STEP_READ, room / STEP_OUT + 1);
}

// Where the fast loop stopped on a long code: in which lane, at which
// lookup of the step; lane -1 once a lane cannot take a group.
struct Stop {
    int lane;
    int k;
};

[[gnu::noinline]] Stop steps_in_turn() {
    Lane &l0 = fast[0], &l1 = fast[1], &l2 = fast[2];
    for (std::ptrdiff_t n; (n = steps_left(l0, l1, l2)) > 0;) {
        LaneBits b0 = l0.b, b1 = l1.b, b2 = l2.b;
        std::uint8_t *o0 = l0.o, *o1 = l1.o, *o2 = l2.o;
        auto store = [&]() __attribute__((always_inline)) {
            l0.b = {{}, l0.b.p, b0.buf, b0.cnt};
            l1.b = {{}, l1.b.p, b1.buf, b1.cnt};
            l2.b = {{}, l2.b.p, b2.buf, b2.cnt};
            l0.o = o0;
            l1.o = o1;
            l2.o = o2;
        };
        int lane = -1, k = 0;
        // Lookup k of each lane in turn; the lane that met a long code, or -1.
        auto turn = [&]() __attribute__((always_inline)) {
            Entry e = 0;
            return !take_entry(big, b0, o0, e)   ? 0
                   : !take_entry(big, b1, o1, e) ? 1
                   : !take_entry(big, b2, o2, e) ? 2
                                                 : -1;
        };
        // Lookups 0 to LOOKUPS - 1 of the step, each lane in turn, written out
        // by the fold; true at the first long code, with k its lookup.
        auto step = [&]<int... K>(std::integer_sequence<int, K...>) __attribute__((always_inline)) {
            return (((k = K, lane = turn()) >= 0) || ...);
        };
        // At most n steps: lane 0 writes at least one byte a lookup, so
        // at least LOOKUPS a step, and a loop bound on its output position
        // needs no register of its own for a count.
        std::uint8_t* const o0_end = o0 + n * Big::LOOKUPS;
        while (o0 < o0_end) {
            b0.refill_from(l0.b.p);
            b1.refill_from(l1.b.p);
            b2.refill_from(l2.b.p);
            if (step(std::make_integer_sequence<int, Big::LOOKUPS>{}))
                break;
        }
        store();
        if (lane >= 0)
            return {lane, k};
    }
    return {-1, 0};
}

// The rest of a step whose lookup k met a long code in lane `lane`: that
// lane finishes the code by the tree walk, which ends its group, and each
// other lane finishes its own group from the lookup it had not yet taken
// (k + 1 for the lanes before it, which took lookup k; k for those after).
void finish_step(int k, int lane) {
    for (int i = 0; i < LANES; i++) {
        Lane& l = fast[static_cast<std::size_t>(i)];
        if (i == lane)
            l.o = finish_long(l.b, l.o, big.e[l.b.buf >> (64 - Big::BITS)]);
        else
            l.o = finish_group(l.b, l.o, i < lane ? k + 1 : k);
    }
}

void decode_in_turn(std::array<Lane, LANES>& lanes) {
    fast = lanes;
    for (Stop s; (s = steps_in_turn()).lane >= 0;)
        finish_step(s.k, s.lane);
    lanes = fast;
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
        round_counts.stepped++;
    }
}

}  // namespace

Interleaving interleaving;
RoundCounts round_counts;

void reset_rounds() {
    quiet = misses = 0;
    bits16_per_byte = std::size_t{8} * 16;
}

int quiet_groups() {
    return quiet;
}

void took_plain(int groups) {
    quiet -= groups;
}

std::size_t round_lane_bits(const BitBuf& b, std::size_t room) {
    const std::size_t window = std::min(interleaving.window_bits, MAX_WINDOW_BITS);
    const std::size_t avail = (inend - inpos) * 8 + b.cnt;
    std::size_t lane = 0;
    if (avail >= slack(window)) {
        lane = std::min({interleaving.lane_bits, MAX_LANE_BITS, room * bits16_per_byte / 16 / LANES,
                         (avail - slack(window)) / LANES});
        lane &= ~std::size_t{7};
    }
    if (lane >= 8 * window && lane >= 64)
        return lane;
    quiet = RECHECK;
    return 0;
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
        // meets that lane's first records single-stepping: its next byte to
        // load runs ahead of its position, by up to LOAD_BYTES, and a group
        // takes a few bytes more.
        std::size_t stop = (at + lane_bits) / 8;
        if (i + 1 < LANES)
            stop = stop > LOAD_AHEAD ? stop - LOAD_AHEAD : 0;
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
    if (interleaving.in_turn) {
        decode_in_turn(lanes);
    } else {
        // The simple way, which the fast loop is tested against: while all
        // three can, each lane takes its whole group in turn.
        for (bool all = true; all;) {
            const bool l0 = advance<false, true>(lanes[0]);
            const bool l1 = advance<false, false>(lanes[1]);
            const bool l2 = advance<false, false>(lanes[2]);
            all = l0 && l1 && l2;
        }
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
    round_counts.rounds++;
    round_counts.missed += missed ? 1 : 0;
    // One success after failures gives back one step of the back-off, not
    // all: a stream out of step where lanes are their full size apart can fall
    // into step for the odd smaller round at the end of a block.
    misses = missed ? std::min(misses + 1, MAX_MISSES) : std::max(misses - 1, 0);
    quiet = missed ? static_cast<int>(LANES * lane_bits / 32) << misses : 0;
    b.seat(pos);
    return w;
}

}  // namespace kz
