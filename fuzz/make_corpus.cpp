// Writes the fuzzer's seed corpus into a directory: make_corpus DIR
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "packit_writer.hpp"

using pw::Bytes;
using pw::make_entry;

// Builds the entries, then the archives, and writes each archive four times behind a mode byte,
// the layout fuzz_archive.cpp reads.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_corpus DIR\n");
        return 1;
    }
    std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);

    pw::Entry stored = make_entry("Read Me", "line one\rline two\r\n", "rsrc", false);
    pw::Entry packed = make_entry("My File/1", "compressed compressed text\r", "\x01\x02\x03", true);
    // A tree of one leaf of value 0: every byte of the entry is 0.
    Bytes leaf = pw::bytes("PMa4");
    // A 1 bit for the leaf, its eight-bit value 0, then seven zero bits to fill the byte.
    leaf.push_back(0x80);
    leaf.push_back(0x00);
    for (char c : std::string("PEnd"))
        leaf.push_back(static_cast<std::uint8_t>(c));
    Bytes all;
    for (int s = 0; s < 256; s++)
        all.push_back(static_cast<std::uint8_t>(s));
    pw::Entry deep = make_entry("deep", "", "", true);
    // A full tree of 256 leaves can be 255 levels deep, the LONGEST_CODE of bounds.hpp; the data
    // uses each value once.
    deep.tree = pw::chain(all);
    deep.data = all;
    pw::Entry bad = stored;
    bad.bad_fork_crc = true;
    // Forks long enough for interleaved rounds with small lanes, and codes
    // of 7 bits each, with which the guessed lanes never fall into step.
    pw::Entry longer = make_entry("Long", "", "", true);
    pw::Entry steps = make_entry("Steps", "", "", true);
    for (int i = 0; i < 3000; i++) {
        // The text has 18 characters, so the index stays off the terminating zero: i = 4 gives 28
        // % 18 = 10, an 'o'.
        longer.data.push_back(static_cast<std::uint8_t>("a quick brown fox\r"[(i * 7 + i / 5) % 18]));
        steps.data.push_back(static_cast<std::uint8_t>((i * 37 + i / 3) % 128));
    }
    longer.rsrc = Bytes(longer.data.begin(), longer.data.begin() + 700);

    // The archives are built here, so changes to the entries must come before. In bad-crc a good
    // entry precedes the bad one.
    const std::pair<const char*, Bytes> seeds[] = {
        {"stored", pw::archive({stored})},
        {"compressed", pw::archive({packed})},
        {"mixed", pw::archive({stored, packed, stored})},
        {"single-leaf", leaf},
        {"deep", pw::archive({deep})},
        {"bad-crc", pw::archive({packed, bad})},
        {"sample", pw::sample_archive()},
        {"long-forks", pw::archive({longer, stored})},
        {"out-of-step", pw::archive({steps})},
    };
    int n = 0;
    for (const auto& [name, arc] : seeds) {
        // The target takes this byte modulo 4 as its option, so 2 means -r. Values 0 to 3 leave
        // bit 4 clear, which keeps the plain decoders' default min_block. Nine seeds in four modes
        // make 36 files.
        for (int mode = 0; mode < 4; mode++) {
            std::ofstream f(dir / (std::string(name) + "-" + std::to_string(mode)), std::ios::binary);
            f.put(static_cast<char>(mode));
            f.write(reinterpret_cast<const char*>(arc.data()), static_cast<std::streamsize>(arc.size()));
            n++;
        }
    }
    std::printf("%d seeds in %s\n", n, dir.c_str());
    return 0;
}
