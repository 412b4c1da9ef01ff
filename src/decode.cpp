// The byte source the rest of the program reads an entry through: getbit
// and getbyte as the format defines them, the bulk source that gives the
// same bytes in blocks, and the code tree reader.
#include "decode.hpp"

#include <algorithm>
#include <climits>
#include <type_traits>

#include "fail.hpp"
#include "input.hpp"
#include "lanes.hpp"
#include "table.hpp"

namespace kz {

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
    // Bits pending and no decoding: the byte source is defined for this
    // state too (eight bits make the byte), though the program never gets
    // here: stored entries start on a byte boundary, and the code tree
    // reads its leaf values itself. The tests do.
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
// code words are decoded a block at a time, by interleaved rounds where
// they pay and by plain groups of table lookups elsewhere.

namespace {

// Decode a block through table t; interleaved rounds only with the large
// table (and when they are on).
template <class T>
void decode_with(T& t, std::span<std::uint8_t> out) {
    constexpr bool ROUNDS = std::is_same_v<T, Big>;
    if (!t.built)
        build_table(t);
    const bool rounds = ROUNDS && interleaving.on;
    BitBuf b = load_bits();
    std::uint8_t* o = out.data();
    std::uint8_t* const end = o + out.size();
    while (o != end) {
        if constexpr (ROUNDS) {
            if (rounds && quiet_groups() <= 0) {
                std::size_t lane_bits = round_lane_bits(b, static_cast<std::size_t>(end - o));
                if (lane_bits != 0) {
                    o = decode_round(b, o, end, lane_bits);
                    continue;
                }
            }
        }
        if (inend - inpos >= T::PLAIN_INPUT && end - o >= T::ROOM) {
            const int budget = rounds ? quiet_groups() : INT_MAX;
            int left = budget;
            o = decode_plain(t, b, o, end, left);
            if (rounds)
                took_plain(budget - left);
            continue;
        }
        // Near the end of the input buffer or of the block: one group or
        // symbol at a time, through the end-of-input rule.
        if (rounds)
            took_plain(1);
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

std::span<const std::uint8_t> getblock(std::size_t max) {
    if (decode == 0 && bit == 0) {
        // The whole block in one view where the input has it, so that a
        // fork's writes end where write_file asks them to.
        if (inend - inpos < std::min(max, INBUF))
            refill(max);
        if (inpos == inend) {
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
        // Plain bytes off a byte boundary, as getbyte gives them there (which
        // the program never asks for, see getbyte): so that getbytes gives
        // what getbyte would in every state. No need for speed.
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
    BitBuf b = load_bits();
    const int at = read_node(b);
    store_bits(b);
    return nodelist[static_cast<std::size_t>(at)];
}

// ---------------------------------------------------------------------------
// Starting an entry
// ---------------------------------------------------------------------------

void start_entry(bool compressed) {
    if (compressed) {
        nodeptr = 0;
        big.built = small.built = false;
        reset_rounds();
        read_tree();
        decode = 1;
    } else {
        decode = 0;
    }
}

}  // namespace kz
