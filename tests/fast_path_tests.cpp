// The fast paths against the reference ones: getbytes and getblock against
// getbyte, the table decoders and interleaved lanes against the tree walk,
// the tree read through a bit buffer against one read bit by bit, every CRC
// method against the bitwise definition. Each compares the bytes and the
// state left behind.
#include <gtest/gtest.h>

#include <unistd.h>
#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <random>
#include <string_view>
#include <thread>
#include <vector>

#include "case_name.hpp"
#include "crc.hpp"
#include "decode.hpp"
#include "input.hpp"
#include "lanes.hpp"
#include "packit_writer.hpp"
#include "state.hpp"
#include "temp_file.hpp"

namespace {

using th::PrintTo;

using pw::Bytes;

// A pipe, binary on Windows, whose C library would otherwise turn the bytes
// through it as text.
int make_pipe(int fds[2]) {
#if defined(_WIN32)
    return _pipe(fds, 1 << 16, _O_BINARY);
#else
    return pipe(fds);
#endif
}

// Feeds `data` to the byte source through a pipe, in pieces of 1 to
// `piece` bytes, so that reads come back short and refills happen
// everywhere, also in the middle of a code word; or, for a piece of 0,
// from a file, so that every read gives what it asks for and a run does
// the same each time.
class PipeInput {
public:
    PipeInput(Bytes data, unsigned piece, unsigned seed) {
        if (piece == 0) {
            FILE* f = th::temp_file();
            if (f == nullptr ||
                (!data.empty() && std::fwrite(data.data(), 1, data.size(), f) != data.size()) ||
                std::fflush(f) != 0)
                throw std::runtime_error("temporary file");
            rd_ = dup(fileno(f));
            std::fclose(f);
            lseek(rd_, 0, SEEK_SET);
            start();
            return;
        }
        int fds[2];
        if (make_pipe(fds) != 0)
            throw std::runtime_error("pipe");
        rd_ = fds[0];
        writer_ = std::thread([data = std::move(data), piece, seed, wr = fds[1]] {
            std::mt19937 rng(seed);
            std::size_t at = 0;
            while (at < data.size()) {
                std::size_t n = std::min<std::size_t>(1 + rng() % piece, data.size() - at);
                ssize_t w = write(wr, data.data() + at, n);
                if (w <= 0)
                    break;
                at += static_cast<std::size_t>(w);
            }
            close(wr);
        });
        start();
    }
    ~PipeInput() {
        // Drain so that the writer can finish, then join it.
        std::array<char, 4096> sink;
        while (read(rd_, sink.data(), sink.size()) > 0) {
        }
        if (writer_.joinable())
            writer_.join();
        close(rd_);
    }
    PipeInput(const PipeInput&) = delete;
    PipeInput& operator=(const PipeInput&) = delete;

private:
    void start() const {
        kz::reset_input(rd_);
        kz::bit = 0;
        kz::decode = 0;
    }

    int rd_ = -1;
    std::thread writer_;
};

// What a run of the byte source produced and left behind.
struct Outcome {
    Bytes out;
    int bit = 0;
    int bitbyte = -1;          // only meaningful while bits are pending
    std::uint64_t offset = 0;  // archive bytes handed out
    std::uint64_t filler = 0;  // filler bytes handed out past the end
    std::vector<int> after;    // the raw stream after realignment

    bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Outcome& o) {
    return os << "{" << o.out.size() << " bytes, bit " << o.bit << ", bitbyte " << o.bitbyte << ", offset "
              << o.offset << ", filler " << o.filler << "}";
}

Outcome finish(Bytes out) {
    Outcome o;
    o.out = std::move(out);
    o.bit = kz::bit;
    o.bitbyte = kz::bit != 0 ? kz::bitbyte : -1;
    o.offset = kz::input_offset();
    o.filler = kz::filler;
    kz::decode = 0;
    kz::bit = 0;
    for (int i = 0; i < 12; i++)
        o.after.push_back(kz::rawbyte());
    return o;
}

// How a run decodes: the tree walk (getbyte for every byte), or blocks of
// random sizes through getbytes and getblock, with single getbyte calls in
// between: by the plain table decoders (the small table for short blocks,
// or the large one for all), or with interleaved lanes. Small lanes, taken
// for short blocks too, make short streams read in short pieces interleave.
struct Way {
    const char* what;
    bool blocks;
    kz::Interleaving lanes;
};

const Way TREE_WALK{"tree walk", false, {false}};
const Way PLAIN{"plain tables", true, {false}};
const Way PLAIN_LARGE{"plain large table", true, {false, 0, 0, 1}};
const Way LANES{"interleaved", true, {}};
const Way SMALL_LANES{"interleaved, small lanes", true, {true, 512, 64, 1}};
const Way TINY_LANES{"interleaved, tiny lanes", true, {true, 128, 16, 1}};

// Rounds run and missed by every run since the start of the test program,
// and what the last run counted.
kz::RoundCounts seen;
kz::RoundCounts last;

// What a run's rounds counted: how many ran, how many missed, and how many
// bytes lanes decoded one by one to meet, which tells where they stopped.
std::array<std::uint64_t, 3> counted(const kz::RoundCounts& i) {
    return {i.rounds, i.missed, i.stepped};
}

// What the stream holds: a compressed entry's body (code tree first), or
// plain bytes as in a stored entry.
enum class Body { Coded, Plain };

// Take n bytes of the entry body in `stream`, the way `way` does.
Outcome run_decode(const Bytes& stream, std::size_t n, const Way& way, unsigned seed, unsigned piece = 64,
                   Body body = Body::Coded) {
    PipeInput in(stream, piece, seed);
    kz::interleaving = way.lanes;
    kz::round_counts = {};
    if (body == Body::Coded) {
        kz::start_entry(true);
    }
    Bytes out(n);
    if (!way.blocks) {
        for (auto& b : out)
            b = static_cast<std::uint8_t>(kz::getbyte());
    } else {
        std::mt19937 rng(seed);
        std::size_t at = 0;
        while (at < n) {
            if (rng() % 4 == 0) {
                out[at++] = static_cast<std::uint8_t>(kz::getbyte());
                continue;
            }
            std::size_t len = std::min<std::size_t>(rng() % (rng() % 8 == 0 ? 60000 : 3000), n - at);
            if (len != 0 && rng() % 3 == 0) {
                std::span<const std::uint8_t> view = kz::getblock(len);
                if (view.empty() || view.size() > len) {
                    ADD_FAILURE() << "getblock(" << len << ") gave " << view.size() << " bytes";
                    break;
                }
                std::copy(view.begin(), view.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
                at += view.size();
                continue;
            }
            kz::getbytes(std::span(out).subspan(at, len));
            at += len;
        }
    }
    seen.rounds += kz::round_counts.rounds;
    seen.missed += kz::round_counts.missed;
    last = kz::round_counts;
    kz::interleaving = {};
    return finish(std::move(out));
}

// A way of decoding and the largest piece its input arrives in.
struct Run {
    Way way;
    unsigned piece;
};

// The same n bytes every way, compared with getbyte's one by one. A way
// with lanes runs twice more from a file: with one lookup of each lane in
// turn, and with whole groups one lane after another, the simple way;
// besides the bytes and the state, the two must count the same rounds,
// misses and bytes decoded to meet, as each lane must take the same groups
// and stop where it would alone. (Through a pipe, where rounds start
// depends on how much input has arrived.)
void expect_all_ways_agree(const Bytes& stream, std::size_t n, unsigned seed, std::initializer_list<Run> runs,
                           const std::string& what, Body body = Body::Coded) {
    Outcome ref = run_decode(stream, n, TREE_WALK, seed, 64, body);
    std::vector<std::string_view> from_file;  // ways already run from a file
    for (const Run& r : runs) {
        ASSERT_EQ(run_decode(stream, n, r.way, seed, r.piece, body), ref)
            << what << ", " << r.way.what << ", pieces up to " << r.piece;
        if (!r.way.lanes.on || std::find(from_file.begin(), from_file.end(), r.way.what) != from_file.end())
            continue;
        from_file.emplace_back(r.way.what);
        ASSERT_EQ(run_decode(stream, n, r.way, seed, 0, body), ref)
            << what << ", " << r.way.what << ", a file";
        const kz::RoundCounts in_turn = last;
        Way groups = r.way;
        groups.lanes.in_turn = false;
        ASSERT_EQ(run_decode(stream, n, groups, seed, 0, body), ref)
            << what << ", " << r.way.what << " by whole groups, a file";
        ASSERT_EQ(counted(in_turn), counted(last)) << what << ", " << r.way.what << ", a file";
    }
}

// ---------------------------------------------------------------------------
// Trees to test with
// ---------------------------------------------------------------------------

// A random full binary tree over `leaves` distinct random symbols.
pw::Tree random_tree(std::mt19937& rng, int leaves) {
    Bytes syms(256);
    for (int i = 0; i < 256; i++)
        syms[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    std::shuffle(syms.begin(), syms.end(), rng);
    std::vector<pw::Tree> pool;
    for (int i = 0; i < leaves; i++)
        pool.push_back(pw::leaf(syms[static_cast<std::size_t>(i)]));
    while (pool.size() > 1) {
        std::size_t a = rng() % pool.size();
        pw::Tree ta = pool[a];
        pool.erase(pool.begin() + static_cast<std::ptrdiff_t>(a));
        std::size_t b = rng() % pool.size();
        pool[b] = rng() % 2 ? pw::inner(ta, pool[b]) : pw::inner(pool[b], ta);
    }
    return pool[0];
}

Bytes symbols_of(const pw::Tree& t) {
    Bytes s;
    auto c = pw::codes(t);
    for (int i = 0; i < 256; i++)
        if (c[static_cast<std::size_t>(i)])
            s.push_back(static_cast<std::uint8_t>(i));
    return s;
}

struct TreeCase {
    const char* what;
    std::function<pw::Tree(std::mt19937&)> make;
};

const TreeCase tree_cases[] = {
    {"balanced",
     [](std::mt19937&) {
         Bytes all;
         for (int i = 0; i < 256; i++)
             all.push_back(static_cast<std::uint8_t>(i));
         return pw::huffman(all);
     }},
    {"skewed",
     [](std::mt19937& rng) {
         Bytes text;
         std::geometric_distribution<int> g(0.15);
         for (int i = 0; i < 20000; i++)
             text.push_back(static_cast<std::uint8_t>(std::min(g(rng), 255)));
         return pw::huffman(text);
     }},
    {"deepest chain",
     [](std::mt19937& rng) {
         Bytes all;
         for (int i = 0; i < 256; i++)
             all.push_back(static_cast<std::uint8_t>(i));
         std::shuffle(all.begin(), all.end(), rng);
         return pw::chain(all);
     }},
    {"short chain", [](std::mt19937&) { return pw::chain(pw::bytes("abcdefghijklmno")); }},
    {"two leaves", [](std::mt19937&) { return pw::inner(pw::leaf(0x0D), pw::leaf(0xFF)); }},
    {"single leaf", [](std::mt19937&) { return pw::leaf(0x5A); }},
    {"random shape", [](std::mt19937& rng) { return random_tree(rng, 2 + static_cast<int>(rng() % 255)); }},
};

// ---------------------------------------------------------------------------
// Table decoder and interleaved lanes against the tree walk
// ---------------------------------------------------------------------------

TEST(FastDecode, MatchesTreeWalkOnRandomTreesAndStreams) {
    const kz::RoundCounts before = seen;
    for (const TreeCase& tc : tree_cases) {
        for (unsigned seed = 1; seed <= 12; seed++) {
            std::mt19937 rng(seed * 7919);
            pw::Tree t = tc.make(rng);
            Bytes syms = symbols_of(t);
            // Text biased like the tree's own frequencies, or uniform.
            Bytes text(static_cast<std::size_t>(rng() % 20000));
            for (auto& b : text)
                b = syms[rng() % syms.size()];
            Bytes stream = pw::encode_after_tree(t, text);
            for (int i = 0; i < 20; i++)
                stream.push_back(static_cast<std::uint8_t>(rng()));
            // Ask for more than was coded, so the decoder runs into the
            // trailing bytes and past the end of input.
            std::size_t n = text.size() + rng() % 200;
            const std::string what = std::string(tc.what) + " seed " + std::to_string(seed);
            ASSERT_TRUE(
                std::equal(text.begin(), text.end(), run_decode(stream, n, TREE_WALK, seed).out.begin()))
                << what;
            expect_all_ways_agree(
                stream, n, seed,
                {{PLAIN, 64}, {SMALL_LANES, 64}, {TINY_LANES, 64}, {SMALL_LANES, 4096}, {TINY_LANES, 4096}},
                what);
        }
    }
    // Not vacuous: rounds ran, and some of them joined.
    EXPECT_GT(seen.rounds - before.rounds, 1000u);
    EXPECT_LT(seen.missed - before.missed, seen.rounds - before.rounds);
}

TEST(FastDecode, MatchesTreeWalkWhenInputEndsAnywhere) {
    for (const TreeCase& tc : tree_cases) {
        std::mt19937 rng(99);
        pw::Tree t = tc.make(rng);
        Bytes syms = symbols_of(t);
        Bytes text(200);
        for (auto& b : text)
            b = syms[rng() % syms.size()];
        Bytes stream = pw::encode_after_tree(t, text);
        // Every cut, and for each a request that ends at a different symbol.
        for (std::size_t cut = 0; cut <= stream.size(); cut++) {
            Bytes part(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(cut));
            std::size_t n = rng() % 260;
            expect_all_ways_agree(part, n, static_cast<unsigned>(cut),
                                  {{PLAIN, 61}, {PLAIN_LARGE, 61}, {TINY_LANES, 4096}},
                                  std::string(tc.what) + " cut " + std::to_string(cut));
        }
    }
}

TEST(FastDecode, MatchesTreeWalkAcrossLargeBuffers) {
    const kz::RoundCounts before = seen;
    std::mt19937 rng(5);
    Bytes text(3'000'000);
    for (auto& b : text)
        b = static_cast<std::uint8_t>("etaoin shrdlu\r"[rng() % 14] ^ (rng() % 64 == 0 ? 0x80 : 0));
    pw::Tree t = pw::huffman(text);
    Bytes stream = pw::encode_after_tree(t, text);
    Outcome ref = run_decode(stream, text.size() + 10, TREE_WALK, 3, 100000);
    EXPECT_TRUE(std::equal(text.begin(), text.end(), ref.out.begin()));
    for (const Way& way : {PLAIN, PLAIN_LARGE, LANES, SMALL_LANES})
        ASSERT_EQ(run_decode(stream, text.size() + 10, way, 3, 100000), ref) << way.what;
    EXPECT_GT(seen.rounds - before.rounds, 100u);
}

// Streams whose guessed lanes never fall into step, or only in one half:
// every guess then fails, and the result must still be the tree walk's.
// Fixed-length codes of k bits stay out of step with a lane that starts a
// distance away that is no multiple of k; lanes are a multiple of 8 bits
// apart, so 8-bit codes are in step at once.
enum class Expect {
    AllJoin,   // every round finds the true boundaries
    SomeMiss,  // guesses fail (a lane size that happens to be a multiple of k joins)
    Both,      // some rounds join and some fail
};

struct StepCase {
    const char* what;
    std::function<Bytes(std::mt19937&)> text;
    Expect expect;
};

Bytes uniform(std::mt19937& rng, std::size_t n, unsigned symbols, unsigned first = 0) {
    Bytes b(n);
    for (auto& x : b)
        x = static_cast<std::uint8_t>(first + rng() % symbols);
    return b;
}

class Steps : public testing::TestWithParam<StepCase> {};

TEST_P(Steps, GuessesInAndOutOfStepGiveTheTrueBytes) {
    const StepCase& c = GetParam();
    const kz::RoundCounts before = seen;
    std::mt19937 rng(17);
    Bytes text = c.text(rng);
    Bytes stream = pw::encode_after_tree(pw::huffman(text), text);
    for (unsigned seed = 1; seed <= 3; seed++)
        expect_all_ways_agree(stream, text.size() + 50, seed,
                              {{PLAIN, 100000}, {LANES, 100000}, {SMALL_LANES, 100000}}, c.what);
    const std::uint64_t rounds = seen.rounds - before.rounds, missed = seen.missed - before.missed;
    EXPECT_GT(rounds, 0u);
    EXPECT_EQ(missed == 0, c.expect == Expect::AllJoin) << missed << " of " << rounds << " rounds missed";
    if (c.expect == Expect::Both) {
        EXPECT_LT(missed, rounds);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Streams, Steps,
    testing::Values(
        StepCase{"7-bit codes", [](std::mt19937& r) { return uniform(r, 400000, 128); }, Expect::SomeMiss},
        StepCase{"3-bit codes", [](std::mt19937& r) { return uniform(r, 400000, 8); }, Expect::SomeMiss},
        StepCase{"8-bit codes", [](std::mt19937& r) { return uniform(r, 400000, 256); }, Expect::AllJoin},
        // 64 symbols of 7 bits, then 128 of 8 bits: one tree, the
        // stream out of step in its first half only.
        StepCase{"statistics change halfway",
                 [](std::mt19937& r) {
                     Bytes a = uniform(r, 200000, 64);
                     Bytes b = uniform(r, 400000, 128, 64);
                     a.insert(a.end(), b.begin(), b.end());
                     return a;
                 },
                 Expect::Both}),
    th::case_name);

// Blocks that end inside lane 0 of a round, at every offset. Rounds size
// their lanes by the bits per byte of the last one, so a stretch of 1-bit
// codes after one of long codes runs lane 0 into the block's end; and
// there every lookup gives three bytes, as many as lane 0's room allows
// for, so its last steps come as close to the end as they can. The block
// is the test's own buffer, of exactly its size, so a lane that writes
// past its end shows (under AddressSanitizer, and in the bytes after it).
TEST(FastDecode, LanesStopAtTheEndOfBlocksOfEverySize) {
    std::mt19937 rng(23);
    Bytes text;
    while (text.size() < 60000) {
        Bytes rare = uniform(rng, 1 + rng() % 200, 200, 1);
        text.insert(text.end(), rare.begin(), rare.end());
        text.insert(text.end(), 1000 + rng() % 4000, std::uint8_t{0});
    }
    Bytes stream = pw::encode_after_tree(pw::huffman(text), text);
    const kz::RoundCounts before = seen;
    for (std::size_t size = 1; size <= 700; size++) {
        PipeInput in(stream, 0, 1);
        kz::interleaving = SMALL_LANES.lanes;
        kz::round_counts = {};
        kz::start_entry(true);
        for (std::size_t at = 0; at + size <= text.size(); at += size) {
            Bytes block(size);
            kz::getbytes(block);
            ASSERT_TRUE(
                std::equal(block.begin(), block.end(), text.begin() + static_cast<std::ptrdiff_t>(at)))
                << "blocks of " << size << ", at " << at;
        }
        seen.rounds += kz::round_counts.rounds;
        kz::interleaving = {};
    }
    EXPECT_GT(seen.rounds - before.rounds, 500u);
}

// ---------------------------------------------------------------------------
// Code tree against a bit-by-bit reader
// ---------------------------------------------------------------------------

// The tree as the format defines it, read through getbit one bit at a time:
// the nodes in preorder (-1 for an inner node, else the leaf's value), or
// nothing when the tree needs more than 512 nodes.
std::optional<std::vector<int>> tree_bit_by_bit() {
    std::vector<int> nodes;
    std::function<bool()> node = [&]() {
        if (nodes.size() == 512)
            return false;
        if (kz::getbit() == 1) {
            int v = 0;
            for (int i = 0; i < 8; i++)
                v = (v << 1) | kz::getbit();
            nodes.push_back(v);
            return true;
        }
        nodes.push_back(-1);
        return node() && node();
    };
    if (!node())
        return std::nullopt;
    return nodes;
}

std::vector<int> tree_as_read() {
    std::vector<int> nodes;
    for (int i = 0; i < kz::nodeptr; i++) {
        const kz::CodeNode& n = kz::nodelist[static_cast<std::size_t>(i)];
        nodes.push_back(n.leaf != 0 ? n.symbol : -1);
    }
    return nodes;
}

TEST(FastTree, ReadsWhatTheBitByBitReaderReads) {
    int compared = 0;
    for (unsigned seed = 1; seed <= 300; seed++) {
        std::mt19937 rng(seed);
        // Real trees, with the input cut anywhere in them or after them;
        // and random bytes, which read as trees of their own.
        Bytes stream;
        if (seed % 3 != 0) {
            const TreeCase& tc = tree_cases[seed % std::size(tree_cases)];
            stream = pw::encode_after_tree(tc.make(rng), {});
            stream.resize(rng() % (stream.size() + 3));
        }
        for (unsigned i = rng() % 24; i > 0; i--)
            stream.push_back(static_cast<std::uint8_t>(rng() % 4 == 0 ? 0 : rng()));
        unsigned skip = rng() % 8;  // bits read before the tree
        std::optional<std::vector<int>> ref;
        Outcome ref_state, fast_state;
        {
            PipeInput in(stream, 16, seed);
            for (unsigned i = 0; i < skip; i++)
                kz::getbit();
            ref = tree_bit_by_bit();
            ref_state = finish({});
        }
        if (!ref)
            continue;  // larger than the pool: refused, as the unit tests show
        {
            PipeInput in(stream, 16, seed);
            for (unsigned i = 0; i < skip; i++)
                kz::getbit();
            kz::start_entry(true);
            std::vector<int> nodes = tree_as_read();
            fast_state = finish({});
            ASSERT_EQ(nodes, *ref) << "seed " << seed;
        }
        ASSERT_EQ(fast_state, ref_state) << "seed " << seed;
        compared++;
    }
    EXPECT_GT(compared, 200);
}

// ---------------------------------------------------------------------------
// Plain bytes
// ---------------------------------------------------------------------------

TEST(FastStored, MatchesGetbyteIncludingTheEndOfInput) {
    for (unsigned seed = 1; seed <= 40; seed++) {
        std::mt19937 rng(seed);
        Bytes data(static_cast<std::size_t>(rng() % 70000));
        for (auto& b : data)
            b = static_cast<std::uint8_t>(rng());
        // Up to 25 bytes short of the end, or as many past it.
        std::size_t n = data.size() + rng() % 50 - std::min<std::size_t>(data.size(), 25);
        expect_all_ways_agree(data, n, seed, {{PLAIN, 300}, {PLAIN, 100000}}, "seed " + std::to_string(seed),
                              Body::Plain);
    }
}

TEST(FastStored, RealignedBytesMatchGetbyte) {
    Bytes data = {0xDE, 0xAD, 0xBE, 0xEF, 0x01};
    Outcome ref, fast;
    {
        PipeInput in(data, 2, 1);
        kz::getbit();
        Bytes out(6);
        for (auto& b : out)
            b = static_cast<std::uint8_t>(kz::getbyte());
        ref = finish(out);
    }
    {
        PipeInput in(data, 2, 1);
        kz::getbit();
        Bytes out(6);
        kz::getbytes(out);
        fast = finish(out);
    }
    EXPECT_EQ(fast, ref);
    EXPECT_EQ(ref.out, (Bytes{0xBD, 0x5B, 0x7D, 0xDE, 0x03, 0xFF}));
}

// ---------------------------------------------------------------------------
// CRC-16
// ---------------------------------------------------------------------------

struct CrcMethod {
    const char* what;
    int (*crc)(int, std::span<const std::uint8_t>);
    bool (*available)();  // whether this CPU runs the method itself
};

bool always() {
    return true;
}

class FastCrc : public testing::TestWithParam<CrcMethod> {};

TEST_P(FastCrc, MatchesTheBitwiseDefinitionAtManyLengthsAndAlignments) {
    const CrcMethod& m = GetParam();
    if (!m.available())
        GTEST_SKIP() << "this CPU lacks the instructions of the " << m.what << " method";
    std::mt19937 rng(11);
    Bytes buf(8192 + 64);
    for (auto& b : buf)
        b = static_cast<std::uint8_t>(rng());
    // Every threshold of every method, and a step past each: 16, 64 and
    // 256-byte blocks, and the tails after them.
    const std::size_t lengths[] = {0,    1,    2,    7,    8,    9,    15,   16,   17,  31,  32,
                                   33,   47,   48,   63,   64,   65,   79,   127,  128, 129, 255,
                                   256,  257,  271,  319,  320,  511,  512,  513,  767, 768, 1000,
                                   1023, 1024, 1025, 2047, 4095, 4096, 4097, 8191, 8192};
    for (std::size_t align = 0; align < 64; align += (align < 16 ? 1 : 7)) {
        for (std::size_t len : lengths) {
            auto start = static_cast<std::uint16_t>(rng());
            Bytes part(buf.begin() + static_cast<std::ptrdiff_t>(align),
                       buf.begin() + static_cast<std::ptrdiff_t>(align + len));
            std::span<const std::uint8_t> view = std::span(buf).subspan(align, len);
            ASSERT_EQ(m.crc(start, view), pw::crc16(part, start)) << "align " << align << " len " << len;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Methods, FastCrc,
                         testing::Values(CrcMethod{"sliced", kz::crc16_sliced, always},
                                         CrcMethod{"striped", kz::crc16_striped, always},
                                         CrcMethod{"folded", kz::crc16_folded, kz::have_clmul},
                                         CrcMethod{"folded4", kz::crc16_folded4, kz::have_clmul},
                                         CrcMethod{"vfolded", kz::crc16_vfolded, kz::have_vclmul},
                                         CrcMethod{"pmull", kz::crc16_pmull, kz::have_pmull},
                                         CrcMethod{"block", kz::crc16_block, always}),
                         [](const auto& info) { return std::string(info.param.what); });

// crc16_block takes, on this CPU, the method the features it reports give
// (CrcChoiceWithout below holds the choice for each set of features).
// Where the machine running the tests is known, KEZNO_EXPECT_CRC names the
// method it must take for long blocks (CI sets it for the CPUs it
// emulates), so that a detection that fails there fails the test rather
// than falling back.
TEST(CrcChoice, TakesTheMethodOfTheFeaturesTheCpuReports) {
    const kz::CrcFeatures cpu = kz::crc_cpu_features();
    EXPECT_EQ(cpu.clmul, kz::have_clmul());
    EXPECT_EQ(cpu.vclmul, kz::have_vclmul());
    EXPECT_EQ(cpu.pmull, kz::have_pmull());
    for (std::size_t n : {0, 63, 64, 255, 256, 1023, 1024, 4096, 1 << 20})
        EXPECT_EQ(kz::crc16_block_method(n), kz::crc16_block_method(n, cpu)) << n << " bytes";
    if (const char* expect = std::getenv("KEZNO_EXPECT_CRC")) {
        EXPECT_EQ(kz::crc16_block_method(1 << 20), std::string(expect)) << "KEZNO_EXPECT_CRC";
    }
}

// The choice on CPUs that lack a feature, which no CPU at hand may lack:
// each missing feature gives the next method down, and crc16_block as it
// runs there is exact (where this CPU has every feature of the case, so
// that its methods run here).
struct ChoiceCase {
    const char* what;
    kz::CrcFeatures f;
    std::array<const char*, 4> want;  // for 63, 64, 256 and 1024 bytes and more
};

class CrcChoiceWithout : public testing::TestWithParam<ChoiceCase> {};

TEST_P(CrcChoiceWithout, TakesTheNextMethodDownAndStaysExact) {
    const ChoiceCase& c = GetParam();
    const std::pair<std::size_t, std::size_t> sizes[] = {{0, 0},   {63, 0},   {64, 1},   {255, 1},
                                                         {256, 2}, {1023, 2}, {1024, 3}, {1 << 20, 3}};
    for (const auto& [n, column] : sizes)
        EXPECT_EQ(kz::crc16_block_method(n, c.f), std::string(c.want[column])) << n << " bytes";
    const kz::CrcFeatures cpu = kz::crc_cpu_features();
    if ((c.f.clmul && !cpu.clmul) || (c.f.vclmul && !cpu.vclmul) || (c.f.pmull && !cpu.pmull))
        GTEST_SKIP() << "this CPU lacks a feature of the case, so its methods cannot run here";
    std::mt19937 rng(5);
    Bytes buf(5000);
    for (auto& b : buf)
        b = static_cast<std::uint8_t>(rng());
    for (std::size_t len : {0, 1, 15, 16, 63, 64, 65, 255, 256, 257, 1000, 4096, 5000}) {
        auto start = static_cast<std::uint16_t>(rng());
        Bytes part(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(len));
        ASSERT_EQ(kz::crc16_block(start, part, c.f), pw::crc16(part, start)) << len << " bytes";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Features, CrcChoiceWithout,
    testing::Values(
        ChoiceCase{
            "x86-64 with everything", {true, true, false}, {"sliced", "folded4", "vfolded", "vfolded"}},
        ChoiceCase{
            "x86-64 without VPCLMULQDQ", {true, false, false}, {"sliced", "folded4", "folded4", "folded4"}},
        ChoiceCase{"Arm with PMULL", {false, false, true}, {"sliced", "pmull", "pmull", "pmull"}},
        ChoiceCase{"no carry-less multiplication (x86-64 without PCLMULQDQ, Arm without PMULL, others)",
                   {false, false, false},
                   {"sliced", "sliced", "sliced", "striped"}}),
    th::case_name);

}  // namespace
