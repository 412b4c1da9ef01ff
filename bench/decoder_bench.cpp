// The decoder and the CRC alone, in memory: the plain table decoder against
// interleaved decoding on the same streams, and every CRC method.
//
//   decoder_bench [--benchmark_filter=REGEX] [other Google Benchmark flags]
//
// Each stream is a code tree and code words made by the test-side writer,
// held in a memory file and read through the program's own input buffer,
// decoded in 1 MiB blocks as write_file asks for them.
#include <benchmark/benchmark.h>
#include <sys/mman.h>
#include <unistd.h>

#include <random>
#include <stdexcept>

#include "crc.hpp"
#include "decode.hpp"
#include "packit_writer.hpp"
#include "state.hpp"

namespace {

using pw::Bytes;

constexpr std::size_t STREAM = std::size_t{32} << 20;  // decoded bytes per stream

// A coded stream in a memory file, and how many bytes it decodes to.
struct Stream {
    int fd = -1;
    std::size_t size = 0;
};

Stream make_stream(const Bytes& text) {
    Bytes coded = pw::encode_after_tree(pw::huffman(text), text);
    int fd = memfd_create("kezno-bench", 0);
    if (fd < 0 || write(fd, coded.data(), coded.size()) != static_cast<ssize_t>(coded.size()))
        throw std::runtime_error("memory file");
    return {fd, text.size()};
}

const Stream& stream(int which) {
    static std::mt19937_64 rng(1);
    static const Stream streams[] = {
        make_stream(pw::text_like(STREAM, rng)),
        make_stream(pw::uniform(STREAM, 256, rng)),
        // Seven-bit codes: boundaries every 7 bits, never met by lanes a
        // multiple of 8 bits apart unless that is also a multiple of 7.
        make_stream(pw::uniform(STREAM, 128, rng)),
    };
    return streams[which];
}

const char* const names[] = {"text-like", "near-random", "never in step"};

void decode(benchmark::State& state, bool interleaved) {
    const Stream& s = stream(static_cast<int>(state.range(0)));
    state.SetLabel(names[state.range(0)]);
    kz::interleaving.on = interleaved;
    for (auto _ : state) {
        lseek(s.fd, 0, SEEK_SET);
        kz::reset_input(s.fd);
        kz::bit = 0;
        kz::decode = 0;
        kz::nodeptr = 0;
        kz::read_tree();
        kz::decode = 1;
        for (std::size_t left = s.size; left > 0;) {
            std::span<const std::uint8_t> block = kz::getblock(left);
            benchmark::DoNotOptimize(block.data());
            left -= block.size();
        }
    }
    kz::interleaving = {};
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

template <int (*Crc)(int, std::span<const std::uint8_t>)>
void CrcMethod(benchmark::State& state) {
    static Bytes block(std::size_t{1} << 20, 0x5A);
    auto n = static_cast<std::size_t>(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(Crc(0, std::span(block).first(n)));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * n));
}
BENCHMARK(CrcMethod<kz::crc16_sliced>)->Arg(64)->Arg(1 << 20);
BENCHMARK(CrcMethod<kz::crc16_folded>)->Arg(64)->Arg(1 << 20);
BENCHMARK(CrcMethod<kz::crc16_folded4>)->Arg(64)->Arg(1 << 20);
BENCHMARK(CrcMethod<kz::crc16_vfolded>)->Arg(256)->Arg(4096)->Arg(1 << 20);
BENCHMARK(CrcMethod<kz::crc16_block>)->Arg(64)->Arg(256)->Arg(4096)->Arg(1 << 20);

}  // namespace

BENCHMARK_MAIN();
