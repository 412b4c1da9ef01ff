// Test-side Packit archive writer: builds stored and Huffman-coded entries
// from their fields, and the faults to inject. It shares no code with the
// program: its CRC and its encoder are written from the format alone.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace pw {

using Bytes = std::vector<std::uint8_t>;

Bytes bytes(std::string_view s);

// CRC-16/XMODEM, bit by bit.
std::uint16_t crc16(const Bytes& b, std::uint16_t crc = 0);

// The CRC after n more zero bytes, without the bytes: zero bytes move the
// CRC by a linear map, which is raised to the n-th power by squaring.
std::uint16_t crc16_zeros(std::uint16_t crc, std::uint64_t n);

// ---------------------------------------------------------------------------
// Code trees
// ---------------------------------------------------------------------------

struct Node {
    int symbol = -1;  // a leaf's byte value; -1 for an inner node
    std::shared_ptr<Node> zero, one;
};
using Tree = std::shared_ptr<Node>;

Tree leaf(std::uint8_t symbol);
Tree inner(Tree zero, Tree one);

// Huffman code from the byte frequencies of `text` (deterministic ties).
// A single distinct byte gives a tree of one leaf.
Tree huffman(const Bytes& text);

// A chain: symbol i has the code of i ones followed by a zero, the last one
// i ones. The deepest code is symbols.size() - 1 bits long.
Tree chain(const Bytes& symbols);

// Bits of the preorder serialisation.
std::vector<bool> serialise(const Tree& t);

// Code word of every symbol in the tree; empty for a root leaf.
std::array<std::optional<std::vector<bool>>, 256> codes(const Tree& t);

// ---------------------------------------------------------------------------
// Entries and archives
// ---------------------------------------------------------------------------

struct Entry {
    Bytes name = bytes("file");
    std::optional<std::uint8_t> name_len;  // length byte, if not name.size()
    std::array<std::uint8_t, 4> type{'T', 'E', 'X', 'T'};
    std::array<std::uint8_t, 4> creator{'t', 't', 'x', 't'};
    std::uint16_t flags = 0;
    std::uint16_t spare = 0;  // header bytes 74 and 75
    std::uint32_t cdate = 0;
    std::uint32_t mdate = 0;
    Bytes data;
    std::uint32_t zeros = 0;  // stored entries: the data fork goes on with this many 0 bytes (write_archive)
    Bytes rsrc;
    std::optional<std::uint32_t> datalen;  // declared lengths, if not the real ones
    std::optional<std::uint32_t> rsrclen;
    bool compressed = false;
    Tree tree;  // compressed entries: null means a Huffman code of the entry
    bool bad_header_crc = false;
    bool bad_fork_crc = false;
};

// An entry of the given name and forks, the other fields at their defaults.
Entry make_entry(std::string_view name, std::string_view data, std::string_view rsrc,
                 bool compressed = false);

Bytes header(const Entry& e);  // the 92 header bytes
Bytes entry(const Entry& e);   // marker, tree, coded bytes
Bytes archive(const std::vector<Entry>& entries, bool end_marker = true);

// The archive straight into a file, for archives too large to hold: each
// run of zeros at the end of a data fork is left as a hole, so an archive of
// gigabytes takes no room on a file system with sparse files.
void write_archive(const std::string& path, const std::vector<Entry>& entries, bool end_marker = true);

// Encode plain bytes with a tree after "PMa4"; exposed for bit-layer tests.
Bytes encode_after_tree(const Tree& t, const Bytes& text);

// The bundled sample archive.
Bytes sample_archive();

// ---------------------------------------------------------------------------
// Fork contents for benchmarks
// ---------------------------------------------------------------------------

// English-like words of Macintosh documents, spaces, commas and CR line ends.
Bytes text_like(std::size_t n, std::mt19937_64& rng);

// Random bytes: a Huffman code of 8 or 9 bits a byte.
Bytes near_random(std::size_t n, std::mt19937_64& rng);

// Each byte drawn evenly from 0 to symbols - 1: 128 give codes of 7 bits
// each, 2 codes of 1 bit.
Bytes uniform(std::size_t n, unsigned symbols, std::mt19937_64& rng);

}  // namespace pw
