// An archive over 4 GiB, written sparse by the test-side writer: its forks
// of zeros are holes, so it takes no room, but kezno reads every byte. On a
// 32-bit machine this needs 64-bit file offsets: without them the archive
// cannot even be opened. Only a 32-bit kernel interface shows that (i686
// run natively); an emulator on a 64-bit host opens files with the host's
// offsets, but still runs the program's own 32-bit arithmetic on them.
#include <gtest/gtest.h>

#include <filesystem>

#include "harness.hpp"
#include "packit_writer.hpp"

namespace {

using pw::Bytes;
namespace fs = std::filesystem;

// The writer's CRC of a run of zeros, which the archive below relies on,
// against the zero bytes themselves.
TEST(Writer, CrcOfARunOfZerosIsTheCrcOfItsBytes) {
    for (std::uint16_t start : {0x0000, 0x0001, 0x8000, 0x1D0F, 0xFFFF}) {
        for (std::uint64_t n : {0, 1, 2, 3, 7, 8, 255, 256, 4097, 65539}) {
            EXPECT_EQ(pw::crc16_zeros(start, n), pw::crc16(Bytes(n, 0), start)) << start << " " << n;
        }
    }
}

TEST(LargeArchive, OverFourGiBUnpacksToItsEnd) {
    // Two entries whose data forks are 2 GiB - 1 of zeros each, then one that
    // starts past 4 GiB. Under -r the big forks go to the null device.
    constexpr std::uint32_t ZEROS = 0x7FFFFFFF - 4;
    pw::Entry a = pw::make_entry("big one", "head", "first rsrc");
    a.zeros = ZEROS;
    pw::Entry b = pw::make_entry("big two", "more", "second rsrc");
    b.zeros = ZEROS;
    pw::Entry c = pw::make_entry("after", "past 4 GiB", "third rsrc");
    c.mdate = 0xB0001000;
    th::ScratchDir d;
    pw::write_archive((d.path() / "arc").string(), {a, b, c});
    ASSERT_GT(fs::file_size(d.path() / "arc"), std::uintmax_t{1} << 32);

    th::Run r;
    r.args = {"-r", "arc"};
    r.timeout_seconds = 600;
    th::Result res = th::run(d.path(), r);
    EXPECT_EQ(res.status, 0);
    EXPECT_EQ(res.err, "");
    EXPECT_EQ(res.out,
              "name=\"big one\", type=TEXT, author=ttxt, data=2147483647, rsrc=10\n"
              "name=\"big two\", type=TEXT, author=ttxt, data=2147483647, rsrc=11\n"
              "name=\"after\", type=TEXT, author=ttxt, data=10, rsrc=10\n");
    // The files made, but not the archive, which would not fit in memory.
    std::map<std::string, std::string> made;
    for (const auto& e : fs::directory_iterator(d.path()))
        if (e.path().filename() != "arc")
            made[e.path().filename().string()] = th::str(th::read_file(e.path()));
    EXPECT_EQ(made, (std::map<std::string, std::string>{{"big_one.rsrc", "first rsrc"},
                                                        {"big_two.rsrc", "second rsrc"},
                                                        {"after.rsrc", "third rsrc"}}));
}

}  // namespace
