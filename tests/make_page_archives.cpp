// Writes the archives the browser page's test unpacks, into a folder:
//   make_page_archives DIR
// sample.pit   the bundled sample
// damaged.pit  three entries, the second with a damaged fork CRC
// names.pit    names with '/', Macintosh characters and a NUL, empty forks
// big.pit      a 64 MiB text-like fork, Huffman-coded
// cut.pit      cut short after the header of an entry that declares a
//              2 GiB data fork, which therefore reads as filler
// notpit.bin   a file that is no Packit archive
#include <cstdio>
#include <fstream>
#include <random>
#include <string>

#include "packit_writer.hpp"

namespace {

bool put(const std::string& path, const pw::Bytes& b) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    return static_cast<bool>(f);
}

pw::Entry dated(pw::Entry e, std::uint32_t mdate) {
    e.mdate = mdate;
    e.cdate = mdate - 86400;
    return e;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_page_archives DIR\n");
        return 1;
    }
    const std::string dir = argv[1];
    bool ok = put(dir + "/sample.pit", pw::sample_archive());

    pw::Entry bad =
        dated(pw::make_entry("Second", "these bytes are fine", "but the CRC is not", true), 0xB0002000);
    bad.bad_fork_crc = true;
    ok = ok && put(dir + "/damaged.pit",
                   pw::archive({dated(pw::make_entry("First", "intact data\r", "intact rsrc"), 0xB0001000),
                                bad, dated(pw::make_entry("Third", "never reached", ""), 0xB0003000)}));

    pw::Entry slash = dated(pw::make_entry("Disk/1: Notes", "a slash and a colon\r", "", true), 0xA8000000);
    pw::Entry mac = dated(pw::make_entry("Caf\x8e Men\x9f \xa5", "", "only a resource fork"), 0xAC000000);
    pw::Entry empty = dated(pw::make_entry("Empty", "", ""), 0xAE000000);
    pw::Entry nul = dated(pw::make_entry(std::string("Cut\0here", 8), "after a NUL", "", true), 0xB4000000);
    nul.type = {'A', 'B', 0, 0};
    ok = ok && put(dir + "/names.pit", pw::archive({slash, mac, empty, nul}));

    std::mt19937_64 rng(3);
    pw::Entry big = dated(pw::make_entry("Big Text", "", "", true), 0xB8000000);
    big.data = pw::text_like(std::size_t{64} << 20, rng);
    ok = ok && put(dir + "/big.pit", pw::archive({big}));

    pw::Entry huge = dated(pw::make_entry("Huge", "", ""), 0xB0000000);
    huge.datalen = 0x7FFFFFFF;
    pw::Bytes cut = pw::entry(huge);
    cut.resize(4 + 92 + 2 + 10);
    ok = ok && put(dir + "/cut.pit", cut);

    ok = ok && put(dir + "/notpit.bin", pw::bytes("This is a note, not a Packit archive.\n"));
    return ok ? 0 : 1;
}
