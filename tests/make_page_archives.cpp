// Writes the archives the browser page's test unpacks, into a folder:
//   make_page_archives DIR
// or, with "large", the archives the page is measured with (web/measure.mjs):
//   make_page_archives DIR large
// or, with "names", archives of the names given on standard input, a line
// "ARCHIVE HEX" for each (the archive's file name, the name's bytes in
// hex), each entry's data fork its number:
//   make_page_archives DIR names < LIST
// text256.pit  a 256 MiB text-like fork, Huffman-coded (146 MB)
// large3g.pit  two stored entries of 1.5 GiB each (a fork holds at most
//              2 GiB - 1 bytes), of zeros, which the file keeps as holes
// text256.pit.hqx, large3g.pit.hqx  each as BinHex 4.0 (198 and 51 MB: the
//              zeros are run-length coded)
// sample.pit   the bundled sample
// damaged.pit  three entries, the second with a damaged fork CRC
// names.pit    names with '/', Macintosh characters and a NUL, empty forks
// big.pit      a 64 MiB text-like fork, Huffman-coded
// cut.pit      cut short after the header of an entry that declares a
//              2 GiB data fork, which therefore reads as filler
// notpit.bin   a file that is no Packit archive
// header.pit   an entry whose header fails its CRC
// tree.pit     a good entry, then one whose code tree is larger than any
// truncated.pit  the sample cut short inside its second entry's header
// again.pit    two entries with one safe name: the later one's files replace
//              the earlier one's
// flags.pit    entries with the Finder flags MacBinary readers care about:
//              none, a colour label, all of them
// empty.pit    no bytes at all
// dates.pit    entries dated from 1904 to 2040, past what 32-bit times and
//              DOS dates hold, and on a day the clocks change
// dots.pit     a good entry, then one named "..", which under -d and -u
//              names a folder
// noname.pit   an entry with an empty name, which under -d and -u names
//              no file
// long.pit     a name of 63 bytes, one that begins with a control
//              character, and a Windows device name
// cases.pit    two entries whose names differ only in case, one file on
//              Windows
// fill2g.pit   a small entry, then one whose stored data fork is
//              2,147,418,112 bytes of zeros (left as holes), the largest
//              file short of a fork's limit whose archive's files just
//              fill a 2 GiB budget
// mac.pit      names as a Macintosh's disk takes them: every Mac OS Roman
//              high byte, ':', '/', NUL, 31 bytes and more, two that differ
//              only in case; colour labels; empty forks
// many.pit     5,000 entries, whose names begin with characters the Mac
//              and ASCII sort apart
// fork100.pit  a stored data fork of 100 MiB of zeros (left as holes), then
//              a small entry
// special.pit  names a current Mac or the classic Finder takes for their
//              own: ".", "..", "._Icon" (an AppleDouble file's), "__MACOSX",
//              "Desktop", "Trash", then "Read Me"
// clashes.pit  twelve entries that give four sets of files: seven names of
//              six high bytes (Japanese, Chinese, Korean and Cyrillic, each
//              "______" in a file's name), two named "Same", "Read Me" and
//              "Read_Me", and "Caf\x8e"; and clashes/1.pit to clashes/12.pit,
//              each of its entries alone
#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "packit_writer.hpp"

namespace {

bool put(const std::string& path, const pw::Bytes& b) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    return static_cast<bool>(f);
}

// BinHex 4.0 written a piece at a time: each part (the header, the data
// fork, the resource fork) through its CRC-16/XMODEM, which follows it;
// all of it run-length coded (a run of 3 to 255 bytes as the byte, 0x90
// and the count; 0x90 itself as 0x90 and 0), then six bits a character,
// 64 characters a line.
class BinHexWriter {
public:
    explicit BinHexWriter(std::ofstream& out) : out_(out) {
        for (unsigned n = 0; n < 256; n++) {
            unsigned c = n << 8;
            for (int k = 0; k < 8; k++)
                c = (c & 0x8000) ? (c << 1) ^ 0x1021 : c << 1;
            table_[n] = static_cast<std::uint16_t>(c);
        }
        out_ << "(This file must be converted with BinHex 4.0)\r\r:";
    }
    void write(const std::uint8_t* b, std::size_t n) {
        for (std::size_t i = 0; i < n; i++) {
            crc_ = static_cast<std::uint16_t>((crc_ << 8) ^ table_[(crc_ >> 8) ^ b[i]]);
            run(b[i]);
        }
    }
    void end_part() {
        const std::uint16_t crc = crc_;
        run(static_cast<std::uint8_t>(crc >> 8));
        run(static_cast<std::uint8_t>(crc));
        crc_ = 0;
    }
    void finish() {
        flush_run();
        if (nbits_ > 0)
            put_char((bits_ << (6 - nbits_)) & 63);
        out_ << ":\r";
    }

private:
    void run(std::uint8_t b) {
        if (count_ > 0 && b == last_ && count_ < 255) {
            count_++;
            return;
        }
        flush_run();
        last_ = b;
        count_ = 1;
    }
    void flush_run() {
        if (count_ == 0)
            return;
        literal(last_);
        if (count_ >= 3) {
            code(0x90);
            code(static_cast<std::uint8_t>(count_));
        } else if (count_ == 2) {
            literal(last_);
        }
        count_ = 0;
    }
    void literal(std::uint8_t b) {
        code(b);
        if (b == 0x90)
            code(0);
    }
    void code(std::uint8_t b) {
        bits_ = (bits_ << 8) | b;
        nbits_ += 8;
        while (nbits_ >= 6) {
            nbits_ -= 6;
            put_char((bits_ >> nbits_) & 63);
        }
        bits_ &= (1u << nbits_) - 1;
    }
    void put_char(unsigned six) {
        static constexpr char kAlphabet[] =
            "!\"#$%&'()*+,-012345689@ABCDEFGHIJKLMNPQRSTUVXYZ[`abcdefhijklmpqr";
        out_.put(kAlphabet[six]);
        if (++column_ == 64) {
            out_.put('\r');
            column_ = 0;
        }
    }
    std::ofstream& out_;
    std::array<std::uint16_t, 256> table_{};
    std::uint16_t crc_ = 0;
    std::uint8_t last_ = 0;
    unsigned count_ = 0;
    unsigned bits_ = 0;
    int nbits_ = 0;
    int column_ = 0;
};

// The file `from` as BinHex 4.0 in `to`, as the data fork of a file named
// by `from`'s last path component, of type and creator "PIT ".
bool write_binhex(const std::string& from, const std::string& to) {
    std::ifstream in(from, std::ios::binary | std::ios::ate);
    const auto size = static_cast<std::uint64_t>(in.tellg());
    in.seekg(0);
    std::ofstream out(to, std::ios::binary);
    BinHexWriter w(out);
    const std::string name = from.substr(from.find_last_of('/') + 1);
    pw::Bytes head{static_cast<std::uint8_t>(name.size())};
    head.insert(head.end(), name.begin(), name.end());
    for (const char c : std::string("\0PIT PIT \0\0", 11))
        head.push_back(static_cast<std::uint8_t>(c));
    for (const std::uint64_t n : {size, std::uint64_t{0}})
        for (int shift = 24; shift >= 0; shift -= 8)
            head.push_back(static_cast<std::uint8_t>(n >> shift));
    w.write(head.data(), head.size());
    w.end_part();
    std::vector<char> buf(std::size_t{8} << 20);
    while (in.read(buf.data(), static_cast<std::streamsize>(buf.size())) || in.gcount() > 0)
        w.write(reinterpret_cast<const std::uint8_t*>(buf.data()), static_cast<std::size_t>(in.gcount()));
    w.end_part();
    w.end_part();  // the empty resource fork
    w.finish();
    return static_cast<bool>(out);
}

pw::Entry dated(pw::Entry e, std::uint32_t mdate) {
    e.mdate = mdate;
    e.cdate = mdate - 86400;
    return e;
}

// The archives of the names on standard input (see above), in the order
// first named.
bool write_named(const std::string& dir) {
    std::vector<std::pair<std::string, std::vector<pw::Entry>>> archives;
    std::string file, hex;
    while (std::cin >> file >> hex) {
        auto named =
            std::find_if(archives.begin(), archives.end(), [&](const auto& a) { return a.first == file; });
        auto& entries = named != archives.end()
                            ? named->second
                            : archives.emplace_back(file, std::vector<pw::Entry>{}).second;
        pw::Entry e = dated(pw::make_entry("", std::to_string(entries.size() + 1), "r"), 0xB0001000);
        e.name.clear();
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
            e.name.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
        entries.push_back(e);
    }
    bool ok = true;
    for (const auto& [name, entries] : archives)
        ok = ok && put(dir + "/" + name, pw::archive(entries));
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string how = argc == 3 ? argv[2] : "";
    if (argc != 2 && !(argc == 3 && (how == "large" || how == "names"))) {
        std::fprintf(stderr, "usage: make_page_archives DIR [large | names]\n");
        return 1;
    }
    const std::string dir = argv[1];
    if (how == "names")
        return write_named(dir) ? 0 : 1;
    if (how == "large") {
        std::mt19937_64 rng(5);
        pw::Entry text = dated(pw::make_entry("Text", "", "", true), 0xB8000000);
        text.data = pw::text_like(std::size_t{256} << 20, rng);
        bool ok = put(dir + "/text256.pit", pw::archive({text}));
        std::vector<pw::Entry> halves;
        for (const char* name : {"Half 1", "Half 2"}) {
            pw::Entry e = dated(pw::make_entry(name, "", ""), 0xB8000000);
            e.zeros = std::uint32_t{3} << 29;  // 1.5 GiB
            halves.push_back(e);
        }
        pw::write_archive(dir + "/large3g.pit", halves);
        for (const char* name : {"/text256.pit", "/large3g.pit"})
            ok = ok && write_binhex(dir + name, dir + name + ".hqx");
        return ok ? 0 : 1;
    }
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

    pw::Entry badhead = dated(pw::make_entry("Bad Head", "never written", ""), 0xB0004000);
    badhead.bad_header_crc = true;
    ok = ok && put(dir + "/header.pit",
                   pw::archive({dated(pw::make_entry("Fine", "fine", ""), 0xB0001000), badhead}));

    pw::Bytes tree = pw::archive({dated(pw::make_entry("Before", "ok", "", true), 0xB0001000)}, false);
    const pw::Bytes deep = pw::bytes("PMa4");
    tree.insert(tree.end(), deep.begin(), deep.end());
    tree.resize(tree.size() + 64, 0);  // 512 inner nodes before any leaf
    ok = ok && put(dir + "/tree.pit", tree);

    pw::Bytes truncated = pw::sample_archive();
    truncated.resize(320);
    ok = ok && put(dir + "/truncated.pit", truncated);

    std::vector<pw::Entry> flagged;
    for (std::uint16_t flags : {0x0000, 0x000E, 0x4C0A, 0xFFFF}) {
        char name[16];
        std::snprintf(name, sizeof name, "Flags %04X", flags);
        pw::Entry e = dated(pw::make_entry(name, "data\r", "rsrc", flags % 2 == 0), 0xB0005000);
        e.flags = flags;
        flagged.push_back(e);
    }
    ok = ok && put(dir + "/flags.pit", pw::archive(flagged));

    ok = ok && put(dir + "/again.pit",
                   pw::archive({dated(pw::make_entry("x y", "first data", "first rsrc"), 0xB0001000),
                                dated(pw::make_entry("x/y", "2nd", "", true), 0xB0002000)}));

    ok = ok && put(dir + "/empty.pit", {});

    std::vector<pw::Entry> dates;
    for (auto [name, mdate] : {std::pair{"Date 1904", 43200u}, std::pair{"Date 1969", 2068661860u},
                               std::pair{"Date 1979", 2398374000u}, std::pair{"Date 2021", 3698568000u},
                               std::pair{"Date 2038", 4230403200u}, std::pair{"Date 2039", 4273387200u},
                               std::pair{"Date 2040", 4294967294u}}) {
        pw::Entry e = pw::make_entry(name, "dated", "");
        e.mdate = mdate;  // as the clock showed: 1904-01-01 12:00, 1969-07-20 20:17:40, and so on
        e.cdate = mdate - 3600;
        dates.push_back(e);
    }
    ok = ok && put(dir + "/dates.pit", pw::archive(dates));

    ok = ok && put(dir + "/dots.pit", pw::archive({dated(pw::make_entry("Before", "ok", ""), 0xB0001000),
                                                   dated(pw::make_entry("..", "dot dot", "r"), 0xB0002000)}));

    ok = ok && put(dir + "/noname.pit", pw::archive({dated(pw::make_entry("", "no name", ""), 0xB0001000)}));

    ok = ok && put(dir + "/long.pit",
                   pw::archive(
                       {dated(pw::make_entry(std::string(38, 'L') + " and twenty-three more by", "long", "r"),
                              0xB0001000),
                        dated(pw::make_entry("\x01Start", "ctl", "r"), 0xB0002000),
                        dated(pw::make_entry("con", "device", "r"), 0xB0003000)}));

    ok = ok &&
         put(dir + "/cases.pit", pw::archive({dated(pw::make_entry("Case", "first", "r1"), 0xB0001000),
                                              dated(pw::make_entry("CASE", "second", "r2"), 0xB0002000)}));

    pw::Entry small = dated(pw::make_entry("Small", "abc", ""), 0xB0001000);
    pw::Entry fill = dated(pw::make_entry("Fill", "", ""), 0xB0001000);
    fill.zeros = 2147418112;
    pw::write_archive(dir + "/fill2g.pit", {small, fill});

    std::vector<pw::Entry> macs;
    for (int k = 0; k < 8; k++) {
        std::string name = "H";
        name += std::to_string(k);
        for (int j = 0; j < 16; j++)
            name += static_cast<char>(0x80 + 16 * k + j);
        macs.push_back(dated(pw::make_entry(name, "high", "r"), 0xB0001000));
    }
    for (const std::string& name :
         {std::string("Colon:1"), std::string("Colon_1"), std::string("Slash/1"), std::string("Nul\0x", 5),
          std::string(31, 'x'), std::string(40, 'y'), std::string(63, 'z'), std::string(35, 'z'),
          std::string("Same"), std::string("SAME")})
        macs.push_back(dated(pw::make_entry(name, name, ""), 0xB0002000));
    for (std::uint16_t label = 1; label < 8; label++) {
        pw::Entry e = dated(pw::make_entry("Label " + std::to_string(label), "label", ""), 0xB0003000);
        e.flags = static_cast<std::uint16_t>(label << 1);
        macs.push_back(e);
    }
    macs.push_back(dated(pw::make_entry("Empty forks", "", ""), 0xB0004000));
    ok = ok && put(dir + "/mac.pit", pw::archive(macs));

    std::vector<pw::Entry> many;
    for (int i = 0; i < 5000; i++) {
        const std::string name = "AaBb[_`~"[i % 8] + std::to_string(i * 7919 % 100000);
        many.push_back(dated(pw::make_entry(name, std::to_string(i), i % 3 == 0 ? "r" : ""), 0xB0005000));
    }
    ok = ok && put(dir + "/many.pit", pw::archive(many));

    std::vector<pw::Entry> special;
    for (const char* name : {".", "..", "._Icon", "__MACOSX", "Desktop", "Trash", "Read Me"})
        special.push_back(dated(pw::make_entry(name, name, "r"), 0xB0007000));
    ok = ok && put(dir + "/special.pit", pw::archive(special));

    pw::Entry hundred = dated(pw::make_entry("Hundred", "", "its resource fork"), 0xB0006000);
    hundred.zeros = std::uint32_t{100} << 20;
    pw::write_archive(dir + "/fork100.pit",
                      {hundred, dated(pw::make_entry("After", "after", ""), 0xB0006000)});

    std::vector<pw::Entry> clashes;
    for (const char* name :
         {"\x82\xa0\x82\xa2\x82\xa4", "\x82\xa9\x82\xab\x82\xad", "\x82\xb3\x82\xb5\x82\xb7",
          "\xa4\xa4\xa4\xe5\xae\xd1", "\xc7\xd1\xb1\xb9\xbe\xee", "\xbc\xad\xbf\xef\xbd\xc3",
          "\x8f\xf0\xe8\xe2\xe5\xf2", "Same", "Same", "Read Me", "Read_Me", "Caf\x8e"}) {
        const std::string data = "the data fork of entry " + std::to_string(clashes.size() + 1);
        clashes.push_back(dated(pw::make_entry(name, data, clashes.size() % 2 == 0 ? "r" : ""),
                                0xB0001000 + 60 * static_cast<std::uint32_t>(clashes.size())));
    }
    ok = ok && put(dir + "/clashes.pit", pw::archive(clashes));
    std::filesystem::create_directories(dir + "/clashes");
    for (std::size_t k = 0; k < clashes.size(); k++)
        ok = ok && put(dir + "/clashes/" + std::to_string(k + 1) + ".pit", pw::archive({clashes[k]}));
    return ok ? 0 : 1;
}
