// The decoder and the CRC alone, in memory: the plain table decoder against
// interleaved decoding on the same streams, both against the peers (the
// same bytes deflated by Huffman coding alone, decoded by libdeflate and
// ISA-L), and every CRC method.
//
//   decoder_bench [--benchmark_filter=REGEX] [other Google Benchmark flags]
//   decoder_bench --pairs A,B [--runs N]
//
// Each stream is a code tree and code words made by the test-side writer,
// held in a memory file and read through the program's own input buffer,
// decoded in blocks as write_file asks for them.
//
// --pairs times two ways of decoding in turn on the same streams, in one
// process, N times (default 31): A then B, then B then A, and so on. Each
// pair gives the ratio of A's time to B's, taken a moment apart and so in
// the same state of a machine whose speed changes under it; the median of
// those ratios is the figure to quote (B's speed-up over A). The ways are
// "plain" (the table decoder alone), "groups" (interleaved lanes taking
// whole groups one after another) and "lanes" (one lookup of each lane in
// turn, as kezno decodes), and, in a build configured with
// -DKEZNO_BENCH_BASELINE=DIR (the source tree of another version),
// "base-plain" and "base-lanes": that version's decoder, linked beside this
// one; with the peers' libraries, "libdeflate" and "isal", which decode from
// memory, while kezno's decoder reads its stream through its input buffer.
// "read" is those reads alone; a pair of a way that reads and one that does
// not also times them beside each pair and gives the ratio without them.
#include <benchmark/benchmark.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "crc.hpp"
#include "decode_stream.hpp"
#include "packit_writer.hpp"
#ifdef KEZNO_BENCH_PEERS
#include "peers.hpp"
#endif

#ifdef KEZNO_BENCH_BASELINE
namespace bench_baseline {
void decode(int fd, std::size_t size, bool interleaved);
}
#endif

namespace {

using pw::Bytes;

constexpr std::size_t STREAM = std::size_t{32} << 20;  // decoded bytes per stream

// A coded stream in a memory file, and how many bytes it decodes to; with
// the peers, the same bytes as a Huffman-only deflate stream in memory.
struct Stream {
    int fd = -1;
    std::size_t size = 0;
    std::size_t coded = 0;  // bytes of the Packit stream
    Bytes deflated;
};

// A file in memory where the system has them (Linux), else an unlinked
// temporary file, which the page cache keeps in memory all the same.
int memory_file() {
#ifdef __linux__
    return memfd_create("kezno-bench", 0);
#else
    FILE* f = std::tmpfile();
    return f == nullptr ? -1 : dup(fileno(f));
#endif
}

Stream make_stream(const Bytes& text) {
    Bytes coded = pw::encode_after_tree(pw::huffman(text), text);
    int fd = memory_file();
    if (fd < 0 || write(fd, coded.data(), coded.size()) != static_cast<ssize_t>(coded.size()))
        throw std::runtime_error("memory file");
    Stream s{fd, text.size(), coded.size(), {}};
#ifdef KEZNO_BENCH_PEERS
    s.deflated = peers::deflate_huffman_only(text, false);
    // Once, that the peers give the very bytes.
    Bytes check(text.size());
    peers::inflate_libdeflate(s.deflated, check);
    if (check != text)
        throw std::runtime_error("libdeflate decoded other bytes");
    peers::inflate_isal(s.deflated, check);
    if (check != text)
        throw std::runtime_error("ISA-L decoded other bytes");
#endif
    return s;
}

// Where the peers decode to: the whole stream, in memory.
std::span<std::uint8_t> peer_out(std::size_t size) {
    static Bytes out(STREAM);
    return std::span(out).first(size);
}

constexpr int STREAMS = 3;
const char* const names[STREAMS] = {"text-like", "near-random", "never in step"};

const Stream& stream(int which) {
    static std::mt19937_64 rng(1);
    static const Stream streams[STREAMS] = {
        make_stream(pw::text_like(STREAM, rng)),
        make_stream(pw::uniform(STREAM, 256, rng)),
        // Seven-bit codes: boundaries every 7 bits, never met by lanes a
        // multiple of 8 bits apart unless that is also a multiple of 7.
        make_stream(pw::uniform(STREAM, 128, rng)),
    };
    return streams[which];
}

// ---------------------------------------------------------------------------
// Google Benchmark cases
// ---------------------------------------------------------------------------

kz::Interleaving lanes(bool on, bool in_turn = true) {
    kz::Interleaving how;
    how.on = on;
    how.in_turn = in_turn;
    return how;
}

void decode(benchmark::State& state, bool interleaved) {
    const Stream& s = stream(static_cast<int>(state.range(0)));
    state.SetLabel(names[state.range(0)]);
    const kz::Interleaving how = lanes(interleaved);
    for (auto _ : state)
        decode_stream(s.fd, s.size, how);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.size));
}

void Plain(benchmark::State& state) {
    decode(state, false);
}
void Interleaved(benchmark::State& state) {
    decode(state, true);
}
BENCHMARK(Plain)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(Interleaved)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

#ifdef KEZNO_BENCH_PEERS
// The same bytes deflated by Huffman coding alone, decoded by the peers
// from memory into memory.
template <void (*Inflate)(const Bytes&, std::span<std::uint8_t>)>
void Peer(benchmark::State& state) {
    const Stream& s = stream(static_cast<int>(state.range(0)));
    state.SetLabel(names[state.range(0)]);
    for (auto _ : state)
        Inflate(s.deflated, peer_out(s.size));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.size));
}
BENCHMARK(Peer<peers::inflate_libdeflate>)
    ->Name("Libdeflate")
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(Peer<peers::inflate_isal>)->Name("Isal")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
#endif

template <int (*Crc)(int, std::span<const std::uint8_t>)>
void CrcMethod(benchmark::State& state) {
    static Bytes block(std::size_t{1} << 20, 0x5A);
    auto n = static_cast<std::size_t>(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(Crc(0, std::span(block).first(n)));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * n));
}
BENCHMARK(CrcMethod<kz::crc16_sliced>)->Arg(64)->Arg(1 << 20);
BENCHMARK(CrcMethod<kz::crc16_striped>)->Arg(1024)->Arg(1 << 20);
BENCHMARK(CrcMethod<kz::crc16_folded>)->Arg(64)->Arg(1 << 20);
BENCHMARK(CrcMethod<kz::crc16_folded4>)->Arg(64)->Arg(1 << 20);
BENCHMARK(CrcMethod<kz::crc16_vfolded>)->Arg(256)->Arg(4096)->Arg(1 << 20);
#if defined(__aarch64__)
BENCHMARK(CrcMethod<kz::crc16_pmull>)->Arg(64)->Arg(4096)->Arg(1 << 20);
#endif
BENCHMARK(CrcMethod<kz::crc16_block>)->Arg(64)->Arg(256)->Arg(4096)->Arg(1 << 20);

// ---------------------------------------------------------------------------
// Pairs in turn
// ---------------------------------------------------------------------------

// Only the reads that decode_stream makes of a coded stream, from its
// memory file into the input buffer, with nothing decoded: what kezno's
// ways pay that the peers, which decode from memory, do not.
void read_stream(const Stream& s) {
    lseek(s.fd, 0, SEEK_SET);
    kz::reset_input(s.fd);
    do
        kz::inpos = kz::inend;
    while (kz::refill(kz::INBUF));
}

struct Way {
    std::string_view name;
    void (*run)(const Stream& s);
    bool reads;  // reads its stream through the input buffer, as kezno does
};

const Way ways[] = {
    {"plain", [](const Stream& s) { decode_stream(s.fd, s.size, lanes(false)); }, true},
    {"groups", [](const Stream& s) { decode_stream(s.fd, s.size, lanes(true, false)); }, true},
    {"lanes", [](const Stream& s) { decode_stream(s.fd, s.size, lanes(true)); }, true},
    {"read", read_stream, false},
#ifdef KEZNO_BENCH_BASELINE
    {"base-plain", [](const Stream& s) { bench_baseline::decode(s.fd, s.size, false); }, true},
    {"base-lanes", [](const Stream& s) { bench_baseline::decode(s.fd, s.size, true); }, true},
#endif
#ifdef KEZNO_BENCH_PEERS
    {"libdeflate", [](const Stream& s) { peers::inflate_libdeflate(s.deflated, peer_out(s.size)); }, false},
    {"isal", [](const Stream& s) { peers::inflate_isal(s.deflated, peer_out(s.size)); }, false},
#endif
};

const Way* find_way(std::string_view name) {
    for (const Way& w : ways)
        if (w.name == name)
            return &w;
    return nullptr;
}

double seconds(const Way& w, const Stream& s) {
    auto t0 = std::chrono::steady_clock::now();
    w.run(s);
    auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(t1 - t0).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

[[noreturn]] void pairs_usage(const char* why) {
    std::fprintf(stderr, "decoder_bench: %s\nusage: decoder_bench --pairs A,B [--runs N]\nways:", why);
    for (const Way& w : ways)
        std::fprintf(stderr, " %.*s", static_cast<int>(w.name.size()), w.name.data());
    std::fprintf(stderr, "\n");
    std::exit(2);
}

int run_pairs(int argc, char** argv) {
    std::string_view pair;
    int runs = 31;
    for (int i = 1; i < argc; i++) {
        std::string_view a = argv[i];
        if (a == "--pairs" && i + 1 < argc)
            pair = argv[++i];
        else if (a == "--runs" && i + 1 < argc)
            runs = std::atoi(argv[++i]);
        else
            pairs_usage("unknown argument in pair mode");
    }
    const std::size_t comma = pair.find(',');
    const Way* a = comma == std::string_view::npos ? nullptr : find_way(pair.substr(0, comma));
    const Way* b = comma == std::string_view::npos ? nullptr : find_way(pair.substr(comma + 1));
    if (a == nullptr || b == nullptr)
        pairs_usage("--pairs wants two ways, A,B");
    if (runs < 1)
        pairs_usage("--runs wants a count of 1 or more");
    std::printf("%d pairs per stream, in turn; ratio = %.*s time / %.*s time\n", runs,
                static_cast<int>(a->name.size()), a->name.data(), static_cast<int>(b->name.size()),
                b->name.data());
    std::printf("%-14s %10s %10s %8s %8s %8s\n", "stream", "A ms", "B ms", "ratio", "min", "max");
    for (int which = 0; which < STREAMS; which++) {
        const Stream& s = stream(which);
        if (!s.deflated.empty())
            std::printf("%s: %.3f bits a byte as a Packit fork, %.3f deflated by Huffman coding alone\n",
                        names[which], 8.0 * static_cast<double>(s.coded) / static_cast<double>(s.size),
                        8.0 * static_cast<double>(s.deflated.size()) / static_cast<double>(s.size));
        seconds(*a, s);  // warm both up: tables, caches, the page cache
        seconds(*b, s);
        // Where one way reads its stream through the input buffer and the
        // other does not, the reads alone are timed beside each pair, and
        // the ratio is given again with them taken from the way that reads.
        const Way* reader = a->reads != b->reads ? find_way("read") : nullptr;
        std::vector<double> ta, tb, tr, r, rr;
        for (int i = 0; i < runs; i++) {
            double x, y, z = 0;
            if (i % 2 == 0) {
                x = seconds(*a, s);
                y = seconds(*b, s);
                z = reader != nullptr ? seconds(*reader, s) : 0;
            } else {
                z = reader != nullptr ? seconds(*reader, s) : 0;
                y = seconds(*b, s);
                x = seconds(*a, s);
            }
            ta.push_back(x);
            tb.push_back(y);
            r.push_back(x / y);
            tr.push_back(z);
            rr.push_back((x - (a->reads ? z : 0)) / (y - (b->reads ? z : 0)));
        }
        std::printf("%-14s %10.2f %10.2f %8.3f %8.3f %8.3f\n", names[which], median(ta) * 1e3,
                    median(tb) * 1e3, median(r), *std::min_element(r.begin(), r.end()),
                    *std::max_element(r.begin(), r.end()));
        std::printf("  pairs:");
        for (double x : r)
            std::printf(" %.3f", x);
        std::printf("\n");
        if (reader != nullptr)
            std::printf(
                "  reads alone %.2f ms (%.2f GB/s of coded stream); ratio without them %.3f (%.3f-%.3f)\n",
                median(tr) * 1e3, static_cast<double>(s.coded) / median(tr) / 1e9, median(rr),
                *std::min_element(rr.begin(), rr.end()), *std::max_element(rr.begin(), rr.end()));
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string_view(argv[1]) == "--pairs")
        return run_pairs(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
