#include "decode.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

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

constexpr std::size_t INBUF = std::size_t{1} << 16;
constexpr std::size_t KEEP = 8;

std::array<std::uint8_t, KEEP + INBUF> inbuf;
std::size_t inpos = 0;  // next byte to hand out
std::size_t inend = 0;  // end of the bytes read so far
int infd = 0;
bool ateof = false;
std::uint64_t filler = 0;  // filler bytes handed out past the end

// Read more of the archive after the bytes not yet handed out.
// Returns false at the end of input.
bool refill() {
    if (ateof)
        return false;
    std::size_t keep = std::min(inpos, KEEP);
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
        const CodeNode* n = &nodelist[0];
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
// Code tree
// ---------------------------------------------------------------------------
//
// Preorder: a 1 bit is a leaf followed by its 8-bit value, a 0 bit an inner
// node followed by its 0-subtree and then its 1-subtree. The recursion is
// as deep as the tree, and the tree can never hold more than NODES nodes.

CodeNode& read_tree() {
    if (nodeptr >= NODES)
        fail({"Code tree too large\n"});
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
