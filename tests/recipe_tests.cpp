// The user's guide's recipe that makes a MacBinary II file of an entry's
// three files, run as the guide shows it on what kezno unpacked, and the result
// checked byte by byte and by an outside reader, Debian's file(1), for a
// table of Finder flags.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "case_name.hpp"
#include "harness.hpp"
#include "packit_writer.hpp"

namespace {

using th::PrintTo;

using pw::Bytes;
using th::str;

// What a command printed on standard output, or "" if it failed.
std::string output_of(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[256];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
            out.append(buf, n);
        if (pclose(p) != 0)
            out.clear();
    }
    return out;
}

// The guides' code block for this file, as tests/doc_block.sh finds it.
std::string recipe_block() {
    return output_of("sh '" KEZNO_SOURCE_DIR "/tests/doc_block.sh' '" KEZNO_SOURCE_DIR "' recipe_tests.cpp");
}

bool have(const char* command) {
    return std::system((std::string("command -v ") + command + " > /dev/null 2>&1").c_str()) == 0;
}

Bytes padded(Bytes b) {
    b.resize((b.size() + 127) / 128 * 128);
    return b;
}

struct FlagCase {
    const char* what;
    std::uint16_t flags;
    std::optional<std::uint32_t> datalen;  // declared, if not the fork's
};

class MacBinary : public testing::TestWithParam<FlagCase> {};

TEST_P(MacBinary, RecipeMakesWhatAStrictReaderTakes) {
    if (!have("python3") || !have("file"))
        GTEST_SKIP() << "the recipe needs python3, and its check file(1)";
    const FlagCase& c = GetParam();
    std::string recipe = recipe_block();
    ASSERT_NE(recipe.find("python3"), std::string::npos) << "no MacBinary recipe in the guides";
    // The recipe takes the name of an entry's files in place of NAME.
    const std::size_t at = recipe.rfind(" NAME\n");
    ASSERT_NE(at, std::string::npos);
    recipe.replace(at, 6, " Flags\n");

    pw::Entry e =
        pw::make_entry("Flags", "some data\r", "a resource fork of 130 bytes, so that it takes two blocks");
    e.rsrc.resize(130, 'r');
    e.flags = c.flags;
    e.cdate = 0xB0000000;
    e.mdate = 0xB0001000;
    e.type = {'T', 'E', 'X', 'T'};
    e.creator = {'R', '*', 'c', 'h'};
    if (c.datalen) {
        e.datalen = c.datalen;
        e.data.clear();
    }
    th::ScratchDir dir;
    dir.put("arc.pit", pw::archive({e}));
    th::Result r = th::run(dir.path(), {"arc.pit"});
    ASSERT_EQ(r.status, 0) << r.err;
    dir.put("recipe.sh", pw::bytes(recipe));
    ASSERT_EQ(std::system(("cd '" + dir.path().string() + "' && sh recipe.sh").c_str()), 0);

    const Bytes info = th::read_file(dir.path() / "Flags.info");
    const Bytes bin = th::read_file(dir.path() / "Flags.bin");
    const Bytes want_forks = [&] {
        Bytes f = padded(e.data);
        Bytes rs = padded(e.rsrc);
        f.insert(f.end(), rs.begin(), rs.end());
        return f;
    }();
    ASSERT_EQ(bin.size(), 128 + want_forks.size());
    EXPECT_EQ(bin[73], (c.flags >> 8) & 0xFE);
    EXPECT_EQ(bin[74], 0);
    EXPECT_EQ(bin[101], c.flags & 0xFF);
    EXPECT_EQ(bin[82], 0);
    EXPECT_EQ(bin[122], 129);
    EXPECT_EQ(bin[123], 129);
    const std::uint16_t crc = pw::crc16(Bytes(bin.begin(), bin.begin() + 124));
    EXPECT_EQ(bin[124], crc >> 8);
    EXPECT_EQ(bin[125], crc & 0xFF);
    const auto be32 = [&](std::size_t off) {
        return std::uint32_t{bin[off]} << 24 | std::uint32_t{bin[off + 1]} << 16 |
               std::uint32_t{bin[off + 2]} << 8 | bin[off + 3];
    };
    EXPECT_EQ(be32(83), e.data.size());
    EXPECT_EQ(be32(87), e.rsrc.size());
    // Every other header byte is the info record's.
    for (std::size_t i = 0; i < 122; i++) {
        if (i != 74 && i != 101 && (i < 83 || i >= 91)) {
            EXPECT_EQ(bin[i], info[i]) << "byte " << i;
        }
    }
    EXPECT_TRUE(Bytes(bin.begin() + 128, bin.end()) == want_forks);

    const std::string seen = output_of("file -b '" + (dir.path() / "Flags.bin").string() + "'");
    EXPECT_EQ(seen.rfind("MacBinary II", 0), 0u) << "file(1) says: " << seen;
    // The Finder information file(1) reads from the header.
    EXPECT_NE(seen.find("type ASCII"), std::string::npos) << seen;
}

INSTANTIATE_TEST_SUITE_P(
    Flags, MacBinary,
    testing::Values(FlagCase{"none", 0x0000, {}}, FlagCase{"a colour label", 0x000E, {}},
                    FlagCase{"on the desk and inited", 0x0101, {}},
                    FlagCase{"bundle and invisible", 0x6000, {}}, FlagCase{"every flag", 0xFFFF, {}},
                    FlagCase{"a colour label and a negative data length", 0x000C, 0x80000010}),
    th::case_name);

}  // namespace
