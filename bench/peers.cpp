/*
 * Makes Huffman-only deflate streams with zlib and decodes them in one call each with libdeflate
 * or ISA-L. Both decoders read raw deflate, so they take the output made with gzip false. Each
 * failure becomes a std::runtime_error.
 */
#include "peers.hpp"

#include <isa-l/igzip_lib.h>
#include <libdeflate.h>
#include <zlib.h>

#include <stdexcept>

namespace peers {

Bytes deflate_huffman_only(const Bytes& text, bool gzip) {
    z_stream z{};
    // 15 bits of window, raw (-15) or gzip (15 + 16); Huffman only.
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, gzip ? 31 : -15, 9, Z_HUFFMAN_ONLY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    // With room for deflateBound bytes, a single Z_FINISH call can end the stream, so anything but
    // Z_STREAM_END is an error.
    Bytes out(deflateBound(&z, static_cast<uLong>(text.size())));
    z.next_in = const_cast<Bytef*>(text.data());  // zlib's API takes no const
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    if (deflate(&z, Z_FINISH) != Z_STREAM_END)
        throw std::runtime_error("deflate");
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

void inflate_libdeflate(const Bytes& in, std::span<std::uint8_t> out) {
    static libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    std::size_t got = 0;
    // Given a place for the count, libdeflate accepts a stream that ends short of out, so got must
    // be compared too.
    if (libdeflate_deflate_decompress(d, in.data(), in.size(), out.data(), out.size(), &got) !=
            LIBDEFLATE_SUCCESS ||
        got != out.size())
        throw std::runtime_error("libdeflate");
}

void inflate_isal(const Bytes& in, std::span<std::uint8_t> out) {
    static inflate_state st;
    // The state is static and kept between calls; this resets it, total_out included.
    isal_inflate_init(&st);
    st.next_in = const_cast<std::uint8_t*>(in.data());  // ISA-L's API takes no const
    st.avail_in = static_cast<std::uint32_t>(in.size());
    st.next_out = out.data();
    st.avail_out = static_cast<std::uint32_t>(out.size());
    if (isal_inflate(&st) != ISAL_DECOMP_OK || st.total_out != out.size())
        throw std::runtime_error("isal_inflate");
}

}  // namespace peers
