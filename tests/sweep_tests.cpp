// Damaged archives by the thousand: an archive of stored and compressed
// entries cut at every byte, and every single-bit flip of its headers and
// code trees. Every run must end in bounded time with exactly one line on
// standard error, and status 0 only when its files are those of the intact
// archive (a flip in the padding bits after a compressed entry is harmless).
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "harness.hpp"
#include "packit_writer.hpp"

namespace {

using pw::Bytes;
using pw::make_entry;

struct Outcome {
    int status;
    int err_lines;
    std::string out, err;
    std::map<std::string, std::string> files;
    double seconds;
};

Outcome unpack(const Bytes& arc, const std::string& opt) {
    th::ScratchDir d;
    d.put("arc", arc);
    th::Run r;
    r.args = {opt, "arc"};
    r.timeout_seconds = 20;
    auto t0 = std::chrono::steady_clock::now();
    th::Result res = th::run(d.path(), r);
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - t0;
    auto files = th::files(d.path());
    files.erase("arc");
    const auto lines = static_cast<int>(std::count(res.err.begin(), res.err.end(), '\n'));
    return {res.status, lines, res.out, res.err, files, took.count()};
}

// What a sweep saw, printed for the record.
struct Tally {
    int runs = 0;
    std::map<int, int> statuses;
    double longest = 0;
    void add(const Outcome& o) {
        runs++;
        statuses[o.status]++;
        longest = std::max(longest, o.seconds);
    }
    void print(const char* what) const {
        std::printf("%s: %d runs, longest %.3f s, statuses:", what, runs, longest);
        for (const auto& [s, n] : statuses)
            std::printf(" %d x%d", s, n);
        std::printf("\n");
    }
};

class Sweep : public testing::TestWithParam<std::string> {
protected:
    // Stored, compressed, stored; small forks so that a cut fork is short.
    Bytes arc = pw::archive({make_entry("s", "stored\r", "r", false),
                             make_entry("c", "compressed, compressed", "rsrc", true),
                             make_entry("t", "x", "", false)});
};

TEST_P(Sweep, EveryTruncationFailsWithOneMessage) {
    Tally t;
    for (std::size_t cut = 0; cut < arc.size(); cut++) {
        Outcome o = unpack(Bytes(arc.begin(), arc.begin() + static_cast<std::ptrdiff_t>(cut)), GetParam());
        t.add(o);
        ASSERT_EQ(o.status, 1) << "cut at " << cut;
        ASSERT_EQ(o.err_lines, 1) << "cut at " << cut << ": " << o.err;
    }
    t.print("truncation sweep");
}

TEST_P(Sweep, EveryBitFlipInHeadersAndTreesFailsOrIsHarmless) {
    Outcome intact = unpack(arc, GetParam());
    ASSERT_EQ(intact.status, 0);
    // The stored header, then the whole compressed entry (tree, coded header
    // and forks), then the last stored header: everything but the plain forks.
    std::vector<std::size_t> offsets;
    std::size_t first = pw::entry(make_entry("s", "stored\r", "r", false)).size();
    std::size_t second = pw::entry(make_entry("c", "compressed, compressed", "rsrc", true)).size();
    for (std::size_t i = 0; i < 4 + 94; i++)
        offsets.push_back(i);
    for (std::size_t i = first; i < first + second + 4 + 94; i++)
        offsets.push_back(i);
    int harmless = 0;
    Tally t;
    for (std::size_t at : offsets) {
        for (int b = 0; b < 8; b++) {
            Bytes bad = arc;
            bad[at] ^= static_cast<std::uint8_t>(1 << b);
            Outcome o = unpack(bad, GetParam());
            t.add(o);
            ASSERT_TRUE(o.status == 0 || o.status == 1) << "byte " << at << " bit " << b << ": " << o.status;
            ASSERT_EQ(o.err_lines, o.status)
                << "byte " << at << " bit " << b << ": " << o.err << "after " << o.out;
            if (o.status == 0) {
                ASSERT_EQ(o.files, intact.files) << "byte " << at << " bit " << b;
                harmless++;
            }
        }
    }
    t.print("bit flip sweep");
    // Only the padding bits after the compressed entry's last code word, of
    // which this archive has some (so the success branch is exercised too).
    EXPECT_GT(harmless, 0);
    EXPECT_LT(harmless, 8);
}

INSTANTIATE_TEST_SUITE_P(Modes, Sweep, testing::Values("-d", "-r"), [](const auto& info) {
    return info.param == "-d" ? std::string("data") : std::string("rsrc");
});

}  // namespace
