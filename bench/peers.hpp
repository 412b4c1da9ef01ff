// The peers the benchmarks measure kezno against, on the same bytes coded
// by Huffman coding alone: deflate streams made by zlib with Z_HUFFMAN_ONLY
// (as close to a Packit fork as deflate gets: one Huffman code, no
// matches), decoded in memory by libdeflate and by ISA-L, the two fastest
// inflaters in wide use.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace peers {

using Bytes = std::vector<std::uint8_t>;

// The bytes deflated by Huffman coding only, as a raw deflate stream or
// wrapped as a gzip file (for igzip -d).
Bytes deflate_huffman_only(const Bytes& text, bool gzip);

// A raw deflate stream decoded into out, which must be the decoded size;
// throws if the stream does not decode to exactly that.
void inflate_libdeflate(const Bytes& in, std::span<std::uint8_t> out);
void inflate_isal(const Bytes& in, std::span<std::uint8_t> out);

}  // namespace peers
