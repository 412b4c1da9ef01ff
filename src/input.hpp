// The archive stream: the input buffer with its end-of-input rule, the
// reads of whole bytes that the archive walk and the byte source make, and
// the bit readers that the decoder's layers share. Entries are read through
// decode.hpp, on top of this.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "bounds.hpp"

namespace kz {

// ---------------------------------------------------------------------------
// Input buffer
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

// Read the archive from this descriptor (standard input where the system
// can move the archive there, the descriptor it was opened on under WASI)
// and forget whatever the previous archive left in the buffer.
void reset_input(int fd);

// The next byte of the stream as it is, or -1 at its end (end of file or a
// read error). Markers are read this way; they never see the filler.
int rawbyte();

// The next input byte under the end-of-input rule: past the end every byte
// reads as 0xFF, so a truncated archive always gives something to check.
int inbyte();

// How many bytes of the archive have been handed out, filler not counted.
// Nothing the program writes shows where a run that failed stopped
// reading: the fuzzer checks by this that no decoder reads past the
// archive's end and that every decoder stops at the same byte, and the
// fast paths' tests that each leaves the stream where the simple one does.
std::uint64_t input_offset();

inline constexpr std::size_t INBUF = std::size_t{1} << 20;
inline constexpr std::size_t KEEP = LOAD_BYTES;
inline constexpr std::size_t FRONT = 4096;
static_assert(KEEP <= FRONT);

extern std::array<std::uint8_t, FRONT + INBUF> inbuf;
extern std::size_t inpos;     // next byte to hand out
extern std::size_t inend;     // end of the bytes read so far
extern bool ateof;            // no more bytes will be read
extern std::uint64_t filler;  // filler bytes handed out past the end

// Read more of the archive, until at least `want` bytes (at most INBUF) are
// in the buffer from inpos on, or the input ends. The bytes not yet handed
// out are moved to the front first, so a reader that has taken every byte
// gets the new ones on the page boundary, and one that wants a block whole
// gets it in one piece. Returns false when no byte came: the end of input.
bool refill(std::size_t want = 1);

// ---------------------------------------------------------------------------
// Bit readers
// ---------------------------------------------------------------------------

[[gnu::always_inline]] inline std::uint64_t load_be64(const std::uint8_t* p) {
    std::uint64_t v;
    static_assert(sizeof v == LOAD_BYTES);
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::little)
        v = __builtin_bswap64(v);
    return v;
}

// A 64-bit bit buffer over the input stream, most significant bit next.
// It holds `cnt` bits not yet used; the bits below them are either zero or
// the true bits of the bytes that follow, so refilling by OR is exact.
//
// What both bit buffers below do alike, written once: taking one bit, and
// starting over at a bit position. They differ in where the next byte
// comes from and in how a code's length is subtracted, each on the chain
// of every lookup of its decoder: so each keeps its own refill and
// consume, and BitOps<Self> uses them.
template <class Self>
struct BitOps {
    [[gnu::always_inline]] unsigned take1() {
        Self& s = self();
        if (s.bits() == 0)
            s.refill();
        auto b = static_cast<unsigned>(s.buf >> 63);
        s.buf <<= 1;
        s.cnt--;
        return b;
    }

    // Start over at a bit position of inbuf at least LOAD_BYTES before
    // inend.
    void seat(std::size_t pos) {
        Self& s = self();
        s.next_byte(pos >> 3);
        s.buf = 0;
        s.cnt = 0;
        s.refill();
        s.buf <<= pos & 7;
        s.cnt -= pos & 7;
    }

private:
    Self& self() { return static_cast<Self&>(*this); }
};

struct BitBuf : BitOps<BitBuf> {
    std::uint64_t buf;
    unsigned cnt;

    // The one place the buffer is refilled; afterwards cnt is at least
    // REFILLED_BITS and, as before, at most MAX_BITS.
    // Everything the hot loop calls on the buffer is forced inline: one call
    // left out of line would take the buffer's address and keep it in
    // memory, adding a store-to-load delay to every lookup.
    [[gnu::always_inline]] void refill() {
        if (inend - inpos >= LOAD_BYTES) {
            buf |= load_be64(inbuf.data() + inpos) >> cnt;
            inpos += (MAX_BITS - cnt) >> 3;
            cnt |= REFILLED_BITS;
            return;
        }
        // Near the end of the buffer: byte by byte, through the end-of-input
        // rule, which may read more of the archive.
        while (cnt < REFILLED_BITS) {
            buf |= static_cast<std::uint64_t>(inbyte()) << (REFILLED_BITS - cnt);
            cnt += 8;
        }
    }

    [[gnu::always_inline]] void consume(std::uint64_t e) {
        buf <<= e & 63;
        cnt -= e & 63;
    }

    [[nodiscard]] unsigned bits() const { return cnt; }

    // The bit position in inbuf of the next bit; no filler may be buffered.
    [[nodiscard]] std::size_t position() const { return inpos * 8 - cnt; }

    static void next_byte(std::size_t at) { inpos = at; }
};

// The same bit buffer over bytes known to be in inbuf, for one lane of the
// interleaved decoder: it keeps its own read position and never reads the
// archive, as a round only runs over bytes already read (so it needs no
// end-of-input rule and leaves no trace in the input state).
struct LaneBits : BitOps<LaneBits> {
    const std::uint8_t* p;  // the next byte to load
    std::uint64_t buf;
    std::uint64_t cnt;  // only its low 6 bits count: see consume()

    [[nodiscard]] unsigned bits() const { return static_cast<unsigned>(cnt & MAX_BITS); }

    [[gnu::always_inline]] void refill() { refill_from(p); }

    // The refill with the next byte to load held elsewhere (the fast loop
    // of the interleaved decoder keeps it in memory, not in a register).
    [[gnu::always_inline]] void refill_from(const std::uint8_t*& next) {
        buf |= load_be64(next) >> bits();
        next += (~cnt & MAX_BITS) >> 3;
        cnt |= REFILLED_BITS;
    }

    // The whole entry is subtracted: its length is its low 6 bits, and a
    // borrow out of them only reaches bits that are never read. This saves
    // masking the length out, on the chain of every lookup.
    [[gnu::always_inline]] void consume(std::uint64_t e) {
        buf <<= (e & 63);
        cnt -= e;
    }

    [[nodiscard]] std::size_t position() const {
        return static_cast<std::size_t>(p - inbuf.data()) * 8 - bits();
    }

    void next_byte(std::size_t at) { p = inbuf.data() + at; }
};

// Load the bits pending in bitbyte into a bit buffer.
BitBuf load_bits();

// Hand the whole bytes still in the bit buffer back to the input, and leave
// the rest in bitbyte. The buffer never holds KEEP bytes or more, and a
// refill keeps the last KEEP bytes, so they are still in inbuf; filler bytes
// were handed out last, so they are handed back first.
void store_bits(const BitBuf& b);
static_assert(KEEP * 8 > MAX_BITS, "the bit buffer must fit in what a refill keeps");

}  // namespace kz
