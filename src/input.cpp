// The archive stream: one static input buffer, the end-of-input rule, and
// the bit state handed between the bit readers and getbit.
#include "input.hpp"

#include <algorithm>
#include <cerrno>

#include "state.hpp"
#include "system.hpp"

namespace kz {

alignas(FRONT) std::array<std::uint8_t, FRONT + INBUF> inbuf;
std::size_t inpos = FRONT;
std::size_t inend = FRONT;
bool ateof = false;
std::uint64_t filler = 0;

namespace {
int infd = 0;
std::uint64_t consumed = 0;  // archive bytes before inbuf[FRONT]
}  // namespace

bool refill(std::size_t want) {
    if (ateof)
        return false;
    const std::size_t left = inend - inpos;
    // Counted before inpos moves. After store_bits inpos can lie a few bytes below FRONT; the
    // unsigned sum then wraps and still comes out right.
    consumed += inpos - FRONT;
    std::memmove(inbuf.data() + FRONT - KEEP, inbuf.data() + inpos - KEEP, KEEP + left);
    inpos = FRONT;
    inend = FRONT + left;
    // Without this cap a full buffer would ask for 0 bytes, and the 0 returned would pass for the
    // end of input.
    want = std::min(want, INBUF);
    bool got = false;
    while (inend - inpos < want) {
        const std::ptrdiff_t n = sys::read(infd, inbuf.data() + inend, inbuf.size() - inend);
        if (n > 0) {
            inend += static_cast<std::size_t>(n);
            // An interrupted read is retried; any other error ends the input like end of file.
            got = true;
        } else if (n == 0 || errno != EINTR) {
            ateof = true;
            break;
        }
    }
    return got;
}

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

BitBuf load_bits() {
    BitBuf b{{}, 0, static_cast<unsigned>(bit)};
    // With bit = 3 the shift is 61, so bitbyte's low three bits land on top and its used ones fall
    // off. A shift by 64 would be undefined, hence the test.
    if (bit != 0)
        b.buf = static_cast<std::uint64_t>(bitbyte) << (64 - bit);
    return b;
}

void store_bits(const BitBuf& b) {
    std::size_t whole = b.cnt >> 3;
    // With cnt = 21 and filler = 1, whole is 2: one filler byte is uncounted, inpos steps back
    // one, and 5 bits stay in bitbyte.
    std::size_t back = std::min<std::uint64_t>(filler, whole);
    filler -= back;
    inpos -= whole - back;
    bit = static_cast<int>(b.cnt & 7);
    if (bit != 0)
        bitbyte = filler != 0 ? 0xFF : inbuf[inpos - 1];
}

}  // namespace kz
