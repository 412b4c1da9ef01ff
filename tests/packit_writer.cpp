/*
 * Lays out archives byte by byte. An entry's header, header CRC, forks and fork CRC are joined as
 * plain bytes, which follow a marker either as they are or coded with a prefix tree. entry builds
 * this in memory and archive joins the results; write_archive reuses entry, but writes an entry
 * with a run of zeros around a seek and computes that run's CRC without the bytes. Faults asked
 * for in an Entry go in after the real value is computed, so the rest of the entry stays well
 * formed.
 */
#include "packit_writer.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <queue>
#include <stdexcept>

namespace pw {

Bytes bytes(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

// Passing an earlier result as crc continues it: crc16(b, crc16(a)) is the CRC of a followed by b,
// which write_archive relies on.
std::uint16_t crc16(const Bytes& b, std::uint16_t crc) {
    for (std::uint8_t byte : b) {
        for (int i = 7; i >= 0; i--) {
            // The register's outgoing bit and the message bit together decide whether the
            // polynomial goes in: from 0, the byte 0x01 differs only at its last bit, giving
            // 0x1021.
            bool top = ((crc >> 15) & 1) != ((byte >> i) & 1);
            crc = static_cast<std::uint16_t>(crc << 1);
            if (top)
                crc ^= 0x1021;
        }
    }
    return crc;
}

namespace {

// A linear map of 16-bit CRCs, by the images of its 16 unit vectors.
using Map = std::array<std::uint16_t, 16>;

// By linearity, the image of a value is the XOR of the images of its set bits: 0x0005 gives m[0] ^
// m[2].
std::uint16_t image(const Map& m, std::uint16_t crc) {
    std::uint16_t r = 0;
    for (int i = 0; i < 16; i++)
        if (((crc >> i) & 1) != 0)
            r ^= m[static_cast<std::size_t>(i)];
    return r;
}

}  // namespace

std::uint16_t crc16_zeros(std::uint16_t crc, std::uint64_t n) {
    Map step;  // one zero byte
    for (int i = 0; i < 16; i++)
        step[static_cast<std::size_t>(i)] = crc16(Bytes{0}, static_cast<std::uint16_t>(1u << i));
    // For n = 5, binary 101, this applies the map for 1 byte and then the one for 4; n = 0 returns
    // crc unchanged.
    for (; n != 0; n >>= 1) {
        if ((n & 1) != 0)
            crc = image(step, crc);
        Map twice;
        // Composes the map with itself. It needs a second array, since step is still being read
        // while the new images are made.
        for (std::size_t i = 0; i < 16; i++)
            twice[i] = image(step, step[i]);
        step = twice;
    }
    return crc;
}

// ---------------------------------------------------------------------------
// Code trees
// ---------------------------------------------------------------------------

Tree leaf(std::uint8_t symbol) {
    auto n = std::make_shared<Node>();
    n->symbol = symbol;
    return n;
}

// Both subtrees must be non-null: serialise and codes follow them without a check.
Tree inner(Tree zero, Tree one) {
    auto n = std::make_shared<Node>();
    n->zero = std::move(zero);
    n->one = std::move(one);
    return n;
}

Tree huffman(const Bytes& text) {
    std::array<std::uint64_t, 256> freq{};
    for (std::uint8_t b : text)
        freq[b]++;
    struct Item {
        std::uint64_t weight;
        int order;  // breaks ties, so the code never depends on the library
        Tree tree;
    };
    // priority_queue puts the greatest item on top, so the order is reversed: the top is the
    // lightest tree, and of equal weights the one made first.
    auto heavier = [](const Item& a, const Item& b) {
        return a.weight != b.weight ? a.weight > b.weight : a.order > b.order;
    };
    std::priority_queue<Item, std::vector<Item>, decltype(heavier)> q(heavier);
    int order = 0;
    for (int s = 0; s < 256; s++)
        if (freq[s] != 0)
            q.push({freq[s], order++, leaf(static_cast<std::uint8_t>(s))});
    // Text with no bytes still gets a valid tree, so callers never receive null.
    if (q.empty())
        return leaf(0);
    // Joins the two lightest trees until one is left; the first one popped takes the 0 branch. For
    // "aab", b (weight 1) is popped before a (weight 2), so b is coded 0 and a is coded 1.
    while (q.size() > 1) {
        Item a = q.top();
        q.pop();
        Item b = q.top();
        q.pop();
        q.push({a.weight + b.weight, order++, inner(a.tree, b.tree)});
    }
    return q.top().tree;
}

Tree chain(const Bytes& symbols) {
    if (symbols.empty())
        throw std::invalid_argument("chain of no symbols");
    // Built from the deepest leaf upwards: for A, B, C the pair (B, C) comes first, then A in
    // front of it, giving the codes 0, 10 and 11.
    Tree t = leaf(symbols.back());
    for (auto it = symbols.rbegin() + 1; it != symbols.rend(); ++it)
        t = inner(leaf(*it), t);
    return t;
}

std::vector<bool> serialise(const Tree& t) {
    std::vector<bool> out;
    std::function<void(const Node&)> walk = [&](const Node& n) {
        // A leaf is a 1 bit and its symbol, high bit first; an inner node is a 0 bit followed by
        // its zero and one subtrees. No length is needed, as the tree ends once each inner node
        // has both children. A tree of k leaves takes 10k - 1 bits, so 19 for two.
        if (n.symbol >= 0) {
            out.push_back(true);
            for (int i = 7; i >= 0; i--)
                out.push_back(((n.symbol >> i) & 1) != 0);
        } else {
            out.push_back(false);
            walk(*n.zero);
            walk(*n.one);
        }
    };
    walk(*t);
    return out;
}

std::array<std::optional<std::vector<bool>>, 256> codes(const Tree& t) {
    std::array<std::optional<std::vector<bool>>, 256> out;
    std::vector<bool> path;
    std::function<void(const Node&)> walk = [&](const Node& n) {
        if (n.symbol >= 0) {
            // A symbol that appears on two leaves keeps the code of the later one in preorder, as
            // it overwrites the first.
            out[static_cast<std::size_t>(n.symbol)] = path;
            return;
        }
        // One path serves the whole walk: its last bit is flipped between the subtrees and removed
        // afterwards, so each call leaves it as it found it.
        path.push_back(false);
        walk(*n.zero);
        path.back() = true;
        walk(*n.one);
        path.pop_back();
    };
    walk(*t);
    return out;
}

namespace {

// Big-endian, overwriting in place: b must already reach at + 4 bytes.
void put32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; i++)
        b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

void append16(Bytes& b, std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v >> 8));
    b.push_back(static_cast<std::uint8_t>(v));
}

}  // namespace

namespace {

// Appends bits MSB first into whole bytes, padding the last with 0 bits.
class BitWriter {
public:
    // bits must have nothing set above its low len bits, or it would spoil bits still waiting. Up
    // to 7 bits may wait, so 56 more still fit in the 64-bit accumulator.
    void put(std::uint64_t bits, int len) {  // len 1 to 56
        acc_ = (acc_ << len) | bits;
        n_ += len;
        // Bits already written stay above n_ in acc_; the cast to a byte drops them. Putting 101
        // and then 11111 writes 0xBF.
        while (n_ >= 8) {
            n_ -= 8;
            out_.push_back(static_cast<std::uint8_t>(acc_ >> n_));
        }
    }
    Bytes finish() {
        // Moves the leftover bits to the top of a last byte: 101 alone becomes 0xA0.
        if (n_ > 0)
            out_.push_back(static_cast<std::uint8_t>(acc_ << (8 - n_)));
        n_ = 0;
        return std::move(out_);
    }

private:
    Bytes out_;
    std::uint64_t acc_ = 0;
    int n_ = 0;
};

// A code word cut into pieces of at most 32 bits, for BitWriter::put.
using Pieces = std::vector<std::pair<std::uint64_t, int>>;

Pieces pieces(const std::vector<bool>& bits) {
    Pieces p;
    // A 40-bit code becomes a piece of 32 bits and one of 8. The length goes with each value
    // because leading zeros count; an empty code gives no pieces.
    for (std::size_t i = 0; i < bits.size(); i += 32) {
        std::uint64_t v = 0;
        int len = 0;
        for (std::size_t j = i; j < bits.size() && j < i + 32; j++, len++)
            v = (v << 1) | (bits[j] ? 1 : 0);
        p.emplace_back(v, len);
    }
    return p;
}

}  // namespace

Bytes encode_after_tree(const Tree& t, const Bytes& text) {
    // One writer takes both the tree and the codes, so the first code starts at the bit right
    // after the tree, with no alignment; only the end is padded.
    BitWriter w;
    for (const auto& [v, len] : pieces(serialise(t)))
        w.put(v, len);
    std::array<std::optional<Pieces>, 256> table;
    auto c = codes(t);
    for (std::size_t s = 0; s < 256; s++)
        if (c[s])
            table[s] = pieces(*c[s]);
    for (std::uint8_t b : text) {
        // An entry with its own tree needs a leaf for each byte of its header and CRCs too, not
        // just of its forks.
        if (!table[b])
            throw std::invalid_argument("byte not in the code tree");
        // With a tree of one leaf the code is empty, so nothing is written per byte and the output
        // is the 9 tree bits, padded to 2 bytes, however long the text.
        for (const auto& [v, len] : *table[b])
            w.put(v, len);
    }
    return w.finish();
}

// ---------------------------------------------------------------------------
// Entries and archives
// ---------------------------------------------------------------------------

Entry make_entry(std::string_view name, std::string_view data, std::string_view rsrc, bool compressed) {
    Entry e;
    e.name = bytes(name);
    e.data = bytes(data);
    e.rsrc = bytes(rsrc);
    e.compressed = compressed;
    return e;
}

Bytes header(const Entry& e) {
    Bytes h(92, 0);
    // The length byte gives the full size up to 255 while at most 63 name bytes are copied: a
    // 70-byte name declares 70 but stores 63.
    h[0] = e.name_len ? *e.name_len : static_cast<std::uint8_t>(std::min<std::size_t>(e.name.size(), 255));
    std::copy_n(e.name.begin(), std::min<std::size_t>(e.name.size(), 63), h.begin() + 1);
    std::copy(e.type.begin(), e.type.end(), h.begin() + 64);
    std::copy(e.creator.begin(), e.creator.end(), h.begin() + 68);
    h[72] = static_cast<std::uint8_t>(e.flags >> 8);
    h[73] = static_cast<std::uint8_t>(e.flags);
    h[74] = static_cast<std::uint8_t>(e.spare >> 8);
    h[75] = static_cast<std::uint8_t>(e.spare);
    // A declared length changes only this field; the fork bytes that follow the header stay as
    // they are.
    put32(h, 76, e.datalen.value_or(static_cast<std::uint32_t>(e.data.size() + e.zeros)));
    put32(h, 80, e.rsrclen.value_or(static_cast<std::uint32_t>(e.rsrc.size())));
    put32(h, 84, e.cdate);
    put32(h, 88, e.mdate);
    return h;
}

Bytes entry(const Entry& e) {
    if (e.zeros != 0)
        throw std::invalid_argument("an entry with a run of zeros goes through write_archive");
    // The plain bytes of the entry after its marker, CRCs included.
    Bytes plain = header(e);
    // Taken before the CRC is appended, so it covers just the 92 header bytes.
    std::uint16_t hcrc = crc16(plain);
    if (e.bad_header_crc)
        hcrc ^= 0x0001;
    append16(plain, hcrc);
    Bytes forks = e.data;
    forks.insert(forks.end(), e.rsrc.begin(), e.rsrc.end());
    // One CRC, started afresh from 0, covers the data fork and the resource fork together.
    std::uint16_t fcrc = crc16(forks);
    // Flipping a single bit makes the stored CRC differ from the real one whatever its value.
    if (e.bad_fork_crc)
        fcrc ^= 0x8000;
    plain.insert(plain.end(), forks.begin(), forks.end());
    append16(plain, fcrc);

    // The marker goes in front of the body (appending the body to a 4-byte
    // vector instead trips a false array-bounds warning of GCC 12 at -O3).
    Bytes out = e.compressed ? encode_after_tree(e.tree ? e.tree : huffman(plain), plain) : std::move(plain);
    // The marker is never coded; everything after it is, including the header and both CRCs.
    std::string_view marker = e.compressed ? "PMa4" : "PMag";
    out.insert(out.begin(), marker.begin(), marker.end());
    return out;
}

Bytes archive(const std::vector<Entry>& entries, bool end_marker) {
    Bytes out;
    for (const Entry& e : entries) {
        Bytes b = entry(e);
        out.insert(out.end(), b.begin(), b.end());
    }
    // Without the end marker, a caller can append raw bytes of its own as the next entry.
    if (end_marker) {
        Bytes end = bytes("PEnd");
        out.insert(out.end(), end.begin(), end.end());
    }
    return out;
}

namespace {

void write_bytes(int fd, const Bytes& b) {
    for (std::size_t at = 0; at < b.size();) {
        // write may take only part of the buffer, so the loop goes on from where it stopped. A
        // result of 0 counts as failure, or the loop might never end.
        ssize_t n = write(fd, b.data() + at, b.size() - at);
        if (n <= 0)
            throw std::runtime_error("write failed");
        at += static_cast<std::size_t>(n);
    }
}

}  // namespace

void write_archive(const std::string& path, const std::vector<Entry>& entries, bool end_marker) {
    // O_TRUNC matters beyond tidiness: bytes of an older file would otherwise show through where
    // the seek below skips over the zeros.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        throw std::runtime_error("cannot create " + path);
    for (const Entry& e : entries) {
        // Entries without a run of zeros take the in-memory path, so they may be compressed.
        if (e.zeros == 0) {
            write_bytes(fd, entry(e));
            continue;
        }
        if (e.compressed)
            throw std::invalid_argument("runs of zeros are for stored entries");
        Bytes head = bytes("PMag");
        Bytes h = header(e);
        head.insert(head.end(), h.begin(), h.end());
        append16(head, static_cast<std::uint16_t>(crc16(h) ^ (e.bad_header_crc ? 1 : 0)));
        head.insert(head.end(), e.data.begin(), e.data.end());
        write_bytes(fd, head);
        // Moves on without writing. The tail written next holds at least the 2 CRC bytes, so the
        // file always extends past the gap, which then reads as zeros.
        if (lseek(fd, static_cast<off_t>(e.zeros), SEEK_CUR) < 0)
            throw std::runtime_error("cannot seek in " + path);
        // Nested in file order: the real data bytes, then the zeros, then the resource fork.
        std::uint16_t fcrc = crc16(e.rsrc, crc16_zeros(crc16(e.data), e.zeros));
        Bytes tail = e.rsrc;
        append16(tail, static_cast<std::uint16_t>(fcrc ^ (e.bad_fork_crc ? 0x8000 : 0)));
        write_bytes(fd, tail);
    }
    if (end_marker)
        write_bytes(fd, bytes("PEnd"));
    // close can report a write error that came late, so its result counts too.
    if (close(fd) != 0)
        throw std::runtime_error("cannot close " + path);
}

// ---------------------------------------------------------------------------
// The bundled sample
// ---------------------------------------------------------------------------

Bytes sample_archive() {
    Entry readme;
    readme.name = bytes("Read Me");
    // These 129 bytes make the first entry 4 + 92 + 2 + 129 + 2 = 229 bytes long.
    // make_page_archives cuts the sample at 320 bytes to end inside the second entry, so a change
    // of length here moves that cut.
    readme.data = bytes(
        "kezno sample archive\r\r"
        "This entry is stored plain. Its lines end in CR, as on a Macintosh;\r"
        "unpack it with -u to get LF line ends.\r");
    readme.cdate = 0xA0B0C0D0;
    readme.mdate = 0xA0B0C0E0;

    Entry notes;
    notes.name = bytes("My File/1");
    notes.compressed = true;
    std::string text;
    for (int i = 0; i < 40; i++)
        text += "The quick brown fox jumps over the lazy dog. Line " + std::to_string(i) + "\r";
    notes.data = bytes(text);
    using namespace std::literals;
    // The sv suffix keeps the NUL bytes; a plain literal would end at the first one and leave the
    // fork empty.
    notes.rsrc = bytes(
        "\x00\x00\x01\x00\x00\x00\x01\x10\x00\x00\x00\x10\x00\x00\x00\x32"
        "sample resource fork, Huffman-coded with the data fork"sv);
    notes.type = {'T', 'E', 'X', 'T'};
    notes.creator = {'R', '*', 'c', 'h'};
    notes.flags = 0x2100;
    notes.cdate = 0xB0000000;
    notes.mdate = 0xB0001000;

    Entry icon;
    icon.name = bytes("Icon");
    icon.type = {'A', 'P', 'P', 'L'};
    icon.creator = {'k', 'e', 'z', 'n'};
    icon.compressed = true;
    // A fixed pattern cut to 8 bits: i = 10 gives 370 ^ 1 = 371, stored as 115. The data fork
    // stays empty, so this entry has a resource fork alone.
    for (int i = 0; i < 256; i++)
        icon.rsrc.push_back(static_cast<std::uint8_t>((i * 37) ^ (i >> 3)));
    return archive({readme, notes, icon});
}

// ---------------------------------------------------------------------------
// Fork contents for benchmarks
// ---------------------------------------------------------------------------

Bytes text_like(std::size_t n, std::mt19937_64& rng) {
    static const char* words[] = {
        "the",    "of",     "and",         "to",       "in",     "is",   "that", "for",    "it",
        "as",     "with",   "was",         "on",       "be",     "at",   "by",   "this",   "had",
        "not",    "are",    "Macintosh",   "resource", "window", "menu", "file", "folder", "disk",
        "System", "Finder", "application", "document", "print",  "1987"};
    Bytes b;
    // The loop passes n by at most 11 bytes, the longest word (11) and its separator starting from
    // n - 1, so the buffer never has to grow.
    b.reserve(n + 16);
    while (b.size() < n) {
        const char* w = words[rng() % std::size(words)];
        b.insert(b.end(), w, w + std::char_traits<char>::length(w));
        // The second draw happens only if the first gives no CR, so of 108 separators about 9 are
        // CRs, 11 commas and 88 spaces. Changing the draws changes the text made from a given
        // seed.
        b.push_back(rng() % 12 == 0 ? '\r' : (rng() % 9 == 0 ? ',' : ' '));
    }
    b.resize(n);
    return b;
}

Bytes near_random(std::size_t n, std::mt19937_64& rng) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; i += 8) {
        // Each draw fills 8 bytes, lowest first, so the result doesn't depend on the machine's
        // byte order. For n = 10 the second draw supplies just 2 bytes.
        std::uint64_t v = rng();
        for (std::size_t j = 0; j < 8 && i + j < n; j++)
            b[i + j] = static_cast<std::uint8_t>(v >> (8 * j));
    }
    return b;
}

Bytes uniform(std::size_t n, unsigned symbols, std::mt19937_64& rng) {
    Bytes b(n);
    // symbols must not be 0, as it is the divisor; above 256 the values wrap to a byte.
    for (auto& x : b)
        x = static_cast<std::uint8_t>(rng() % symbols);
    return b;
}

}  // namespace pw
