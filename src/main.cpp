// kezno: unpack a Packit archive into the current directory.
//
// The archive is a sequence of entries, each opened by a 4-byte marker
// ("PMag" stored, "PMa4" Huffman-coded) and closed by "PEnd":
//
//   marker | code tree (PMa4 only) | 92-byte header | header CRC |
//   data fork | resource fork | CRC of both forks
//
// Everything after the marker comes from the byte source (getbyte, and
// getbytes and getblock, which give the same bytes in blocks); the marker
// itself is read from the stream directly, always on a byte boundary.

#include <algorithm>
#include <array>
#include <cstdint>

#include "crc.hpp"
#include "dates.hpp"
#include "decode.hpp"
#include "fail.hpp"
#include "header.hpp"
#include "input.hpp"
#include "main.hpp"
#include "output.hpp"
#include "state.hpp"
#include "system.hpp"
#include "text_mode.hpp"

namespace kz {

// ---------------------------------------------------------------------------
// Command line
// ---------------------------------------------------------------------------

namespace {

[[noreturn]] void usage() {
    fail({"usage: kezno [-rdu] filename\n"});
}

// Later names and options replace earlier ones; "-" alone and any argument
// not starting with '-' (the empty one too) is the archive's name. Only the
// second character of an option counts.
const char* parse_args(int argc, char** argv) {
    const char* name = nullptr;
    for (int i = 1; i < argc; i++) {
        const char* a = argv[i];
        if (a[0] != '-' || a[1] == '\0') {
            name = a;
            continue;
        }
        switch (a[1]) {
        case 'd': mode = MODE_DATA; break;
        case 'r': mode = MODE_RSRC; break;
        case 'u': mode = MODE_TEXT; break;
        default: usage();
        }
    }
    if (name == nullptr || name[0] == '\0')
        usage();
    return name;
}

// Make the archive the input.
void open_archive(const char* name) {
    const int fd = sys::open_input(name);
    if (fd < 0)
        fail({"Can't open input file \"", name, "\"\n"});
    reset_input(fd);
    note_input_identity(fd);
}

}  // namespace

// ---------------------------------------------------------------------------
// Fork writer
// ---------------------------------------------------------------------------

namespace {

// A text mode block is checked and converted in pieces this large.
constexpr std::size_t TEXT_PIECE = std::size_t{16} << 10;

// Writes end on boundaries of this many bytes of the file where they can:
// a file system that caches a file in large folios (ext4 does) keeps whole
// ones when no write ends inside one, and 16% of the time of writing a
// stored fork to ext4 went into splitting them. A stored block that size is
// one view of the input buffer.
constexpr std::size_t WRITE_ALIGN = std::size_t{1} << 20;
static_assert(WRITE_ALIGN <= INBUF && WRITE_ALIGN % OWN_COPY_MAX == 0);

// Copy `count` bytes of the entry into the file `name`, folding each into
// the running CRC as read, before any CR to LF conversion. The bytes go
// through in blocks, as large as getblock gives them up to the next
// WRITE_ALIGN boundary of the file: one getblock, one CRC pass and one
// write per block. The file's declared length is reserved first.
int write_file(const char* name, std::int32_t count, int crc) {
    int fd = create_output(name);
    reserve_output(fd, count);
    for (std::size_t done = 0; count > 0;) {
        const std::size_t want = std::min(static_cast<std::size_t>(count), WRITE_ALIGN - done % WRITE_ALIGN);
        std::span<const std::uint8_t> block = getblock(txtmode == 1 ? std::min(want, OWN_COPY_MAX) : want);
        if (txtmode == 1) {
            // The CRC of the bytes as read, then their conversion, a piece
            // at a time, while the piece is still in the L1 cache.
            std::span<std::uint8_t> converted = own_copy(block);
            for (std::size_t at = 0; at < converted.size(); at += TEXT_PIECE) {
                std::span<std::uint8_t> piece =
                    converted.subspan(at, std::min(TEXT_PIECE, converted.size() - at));
                crc = crc16_block(crc, piece);
                cr_to_lf(piece);
            }
            block = converted;
        } else {
            crc = crc16_block(crc, block);
        }
        write_all(fd, block, name);
        count -= static_cast<std::int32_t>(block.size());
        done += block.size();
    }
    stamp(fd, name, modification_date());
    close_output(fd, name);
    return crc & 0xFFFF;
}

// ---------------------------------------------------------------------------
// Archive walk
// ---------------------------------------------------------------------------

void process_entry(bool compressed) {
    start_entry(compressed);
    int hcrc = read_hdr();
    if (getcrc() != hcrc)
        fail({"File header CRC mismatch\n"});
    txtmode = mode == MODE_TEXT ? 1 : 0;
    int crc = write_file(f_data.data(), datalen, 0);
    txtmode = 0;
    crc = write_file(f_rsrc.data(), rsrclen, crc);
    if (getcrc() != crc)
        fail({"File data/rsrc CRC mismatch\n"});
    decode = 0;
    bit = 0;
}

[[noreturn]] void unrecognized() {
    fail({"Unrecognized Packit format\n"});
}

}  // namespace

int run(int argc, char** argv) {
    open_archive(parse_args(argc, argv));
    for (;;) {
        std::array<char, 4> m{};
        for (char& c : m) {
            int b = rawbyte();
            if (b < 0)
                unrecognized();
            c = static_cast<char>(b);
        }
        std::string_view marker(m.data(), m.size());
        if (marker == "PMag" || marker == "PMa4")
            process_entry(marker[3] == '4');
        else if (marker == "PEnd")
            return 0;
        else
            unrecognized();
    }
}

}  // namespace kz

// The fuzzer drives run() itself and builds without this entry point.
#ifndef KEZNO_NO_MAIN
int main(int argc, char** argv) {
    kz::sys::start(argc, argv);
    return kz::run(argc, argv);
}
#endif
