// Building the lookup tables for a code tree, plain decoding through them,
// and the fill past the end of input.
#include "table.hpp"

#include <algorithm>

namespace kz {

Big big;
Small small;

// ---------------------------------------------------------------------------
// Building a table
// ---------------------------------------------------------------------------

namespace {

// First pass: one symbol per entry, by a walk over the tree's top levels,
// into the table of single codes.
template <class T>
void fill_single(T& t, int node, unsigned code, int depth) {
    const CodeNode& n = nodelist[static_cast<std::size_t>(node)];
    if (n.leaf != 0) {
        auto d = static_cast<unsigned>(depth);
        std::fill_n(t.one.begin() + (code << (T::BITS - depth)), 1u << (T::BITS - depth),
                    make_entry(static_cast<std::uint32_t>(n.symbol & 0xFF), 1, d));
    } else if (depth == T::BITS) {
        t.one[code] = long_entry(static_cast<std::uint32_t>(node));
    } else {
        fill_single(t, n.zero, code << 1, depth + 1);
        fill_single(t, n.one, (code << 1) | 1, depth + 1);
    }
}

// Second pass: the bits after the codes an entry already holds are
// themselves an index into the single-symbol table, shifted up by their
// length; while the next code found there fits too, it joins the entry,
// its symbol a byte above the last.
template <class T>
void add_followers(T& t) {
    constexpr unsigned MASK = (1u << T::BITS) - 1;
    for (unsigned i = 0; i <= MASK; i++) {
        Entry e = t.one[i];
        if (e_count(e) == 0) {
            t.e[i] = e;
            continue;
        }
        std::uint32_t syms = e_syms(e);
        unsigned count = 1, total = e_total(e);
        while (count < MAXSYMS) {
            Entry f = t.one[(i << total) & MASK];
            if (e_count(f) == 0 || total + e_total(f) > T::BITS)
                break;
            syms |= e_syms(f) << (8 * count);
            total += e_total(f);
            count++;
        }
        t.e[i] = make_entry(syms, count, total);
    }
}

}  // namespace

template <class T>
void build_table(T& t) {
    fill_single(t, 0, 0, 0);
    add_followers(t);
    t.built = true;
}

template void build_table(Big& t);
template void build_table(Small& t);

// ---------------------------------------------------------------------------
// Plain decoding
// ---------------------------------------------------------------------------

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

template std::uint8_t* decode_plain(const Big&, BitBuf&, std::uint8_t*, const std::uint8_t*, int&);
template std::uint8_t* decode_plain(const Small&, BitBuf&, std::uint8_t*, const std::uint8_t*, int&);

// ---------------------------------------------------------------------------
// Past the end of input
// ---------------------------------------------------------------------------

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

}  // namespace kz
