// CRC-16 over a block: slicing by 8, and folding by carry-less
// multiplication where the CPU has it.
#include "crc.hpp"

namespace kz {

// ---------------------------------------------------------------------------
// Slicing by 8
// ---------------------------------------------------------------------------
//
// Slicing by 8: the CRC is linear, so the CRC after 8 bytes is the XOR of
// what each byte contributes, and byte i of the 8 contributes its own CRC
// pushed through 7 - i zero bytes: slice[7 - i][byte]. The running CRC
// enters through the first two bytes. One step costs 8 independent table
// loads instead of 8 dependent ones, which is why it is several times
// faster than the byte-wise loop.

namespace {

constexpr int SLICES = 8;

constexpr std::array<std::array<std::uint16_t, 256>, SLICES> make_slices() {
    std::array<std::array<std::uint16_t, 256>, SLICES> t{};
    t[0] = crc_table;
    for (int k = 1; k < SLICES; k++)
        for (int x = 0; x < 256; x++)
            t[k][x] = static_cast<std::uint16_t>(crc16_add(t[k - 1][x], 0));
    return t;
}

constexpr auto slices = make_slices();
static_assert(slices[1][1] == crc16_add(crc16_add(0, 1), 0));

}  // namespace

int crc16_sliced(int crc, std::span<const std::uint8_t> bytes) {
    const std::uint8_t* p = bytes.data();
    std::size_t n = bytes.size();
    auto c = static_cast<unsigned>(crc & 0xFFFF);
    for (; n >= SLICES; p += SLICES, n -= SLICES) {
        c = slices[7][p[0] ^ (c >> 8)] ^ slices[6][p[1] ^ (c & 0xFF)] ^ slices[5][p[2]] ^ slices[4][p[3]] ^
            slices[3][p[4]] ^ slices[2][p[5]] ^ slices[1][p[6]] ^ slices[0][p[7]];
    }
    int r = static_cast<int>(c);
    for (; n > 0; p++, n--)
        r = crc16_add(r, *p);
    return r;
}

// ---------------------------------------------------------------------------
// Folding by carry-less multiplication
// ---------------------------------------------------------------------------
//
// Read as a polynomial, 16 bytes X
// followed by 128 more bits Y stand for X * x^128 + Y; with X split into
// 64-bit halves, X * x^128 = Xhi * x^192 + Xlo * x^128, which is congruent
// modulo the CRC polynomial to Xhi * K192 + Xlo * K128, where Kn = x^n mod P
// has 16 bits. So two multiplications fold X into the next 16 bytes while
// keeping the value mod P, and the CRC of the 16 bytes left at the end,
// followed by the tail, is the CRC of the whole block. The running CRC
// enters as an XOR into the first two bytes, as in the byte-wise loop.

namespace {

constexpr std::uint64_t x_pow_mod_p(int n) {
    std::uint64_t r = 1;  // x^0
    for (int i = 0; i < n; i++) {
        r <<= 1;
        if ((r & 0x10000) != 0)
            r ^= 0x11021;
    }
    return r;
}
static_assert(x_pow_mod_p(16) == 0x1021);

// The running CRC as a fold takes it in: XOR-ed into the first two bytes
// of the first block, which are the top 16 bits of its high 64-bit half
// (unused where no fold is built).
[[maybe_unused]] constexpr std::uint64_t crc_in_top(int crc) {
    return static_cast<std::uint64_t>(crc & 0xFFFF) << 48;
}

// The shortest blocks the four- and sixteen-accumulator folds take (the
// PMULL fold has four); a shorter block goes to the method below.
constexpr std::size_t FOLD4_MIN = 64;
constexpr std::size_t VFOLD_MIN = 256;

}  // namespace

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
}  // namespace kz

#include <immintrin.h>

namespace kz {
namespace {

// The fold constants for a distance of D bits: the high half of a 128-bit
// value is multiplied by x^(D+64) mod P, the low half by x^D mod P.
template <int D>
__attribute__((target("pclmul,ssse3"))) inline __m128i fold_k() {
    constexpr std::uint64_t hi = x_pow_mod_p(D + 64), lo = x_pow_mod_p(D);
    return _mm_set_epi64x(static_cast<long long>(hi), static_cast<long long>(lo));
}

// 16 bytes as one 128-bit number, the first byte most significant.
__attribute__((target("pclmul,ssse3"))) inline __m128i load_be128(const std::uint8_t* q) {
    const __m128i reverse = _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q)), reverse);
}

// x * x^d, reduced to 80 bits that are congruent to it modulo P.
__attribute__((target("pclmul,ssse3"))) inline __m128i fold(__m128i x, __m128i k) {
    return _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x11), _mm_clmulepi64_si128(x, k, 0x00));
}

// The running CRC enters as an XOR into the first two bytes.
__attribute__((target("pclmul,ssse3"))) inline __m128i with_init(__m128i x, int crc) {
    return _mm_xor_si128(x, _mm_set_epi64x(static_cast<long long>(crc_in_top(crc)), 0));
}

// Folds the 16-byte blocks that follow into x, then takes the CRC of x's
// 16 bytes followed by the last 0 to 15 bytes.
__attribute__((target("pclmul,ssse3"))) int finish_clmul(__m128i x, const std::uint8_t* p, std::size_t n) {
    const __m128i reverse = _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m128i k128 = fold_k<128>();
    for (; n >= 16; p += 16, n -= 16)
        x = _mm_xor_si128(fold(x, k128), load_be128(p));
    alignas(16) std::array<std::uint8_t, 16> rest;
    _mm_store_si128(reinterpret_cast<__m128i*>(rest.data()), _mm_shuffle_epi8(x, reverse));
    return crc16_sliced(crc16_sliced(0, rest), std::span(p, n));
}

// One accumulator: every fold waits for the one before (n >= 16).
__attribute__((target("pclmul,ssse3"))) int crc16_clmul(int crc, std::span<const std::uint8_t> bytes) {
    return finish_clmul(with_init(load_be128(bytes.data()), crc), bytes.data() + 16, bytes.size() - 16);
}

// Four accumulators over 64-byte steps (n >= 64): four independent chains
// of multiplications keep the multiplier busy, where one chain waits for
// each product in turn. At the end the four are folded into the last one
// by their distances from it: 48, 32 and 16 bytes.
__attribute__((target("pclmul,ssse3"))) int crc16_clmul4(int crc, std::span<const std::uint8_t> bytes) {
    const std::uint8_t* p = bytes.data();
    std::size_t n = bytes.size();
    const __m128i k512 = fold_k<512>();
    __m128i a0 = with_init(load_be128(p), crc), a1 = load_be128(p + 16), a2 = load_be128(p + 32),
            a3 = load_be128(p + 48);
    for (p += 64, n -= 64; n >= 64; p += 64, n -= 64) {
        a0 = _mm_xor_si128(fold(a0, k512), load_be128(p));
        a1 = _mm_xor_si128(fold(a1, k512), load_be128(p + 16));
        a2 = _mm_xor_si128(fold(a2, k512), load_be128(p + 32));
        a3 = _mm_xor_si128(fold(a3, k512), load_be128(p + 48));
    }
    __m128i x = _mm_xor_si128(_mm_xor_si128(fold(a0, fold_k<384>()), fold(a1, fold_k<256>())),
                              _mm_xor_si128(fold(a2, fold_k<128>()), a3));
    return finish_clmul(x, p, n);
}

// Sixteen accumulators in four 512-bit registers over 256-byte steps
// (n >= 256), by the 512-bit carry-less multiplication of AVX-512: each
// instruction folds four 16-byte blocks at once. The 64-byte registers are
// folded into the last by their distances (192, 128 and 64 bytes), then its
// four blocks as in the four-accumulator method.
__attribute__((target("avx512f,avx512bw,vpclmulqdq,pclmul,ssse3"))) inline __m512i load_be512(
    const std::uint8_t* q) {
    // Each 16-byte lane reversed: its last byte first.
    constexpr long long lo = 0x08090A0B0C0D0E0F, hi = 0x0001020304050607;
    const __m512i reverse = _mm512_set_epi64(hi, lo, hi, lo, hi, lo, hi, lo);
    return _mm512_shuffle_epi8(_mm512_loadu_si512(q), reverse);
}

// fold_k<D> in each of the four lanes.
template <int D>
__attribute__((target("avx512f,avx512bw,vpclmulqdq,pclmul,ssse3"))) inline __m512i fold_k512() {
    constexpr auto hi = static_cast<long long>(x_pow_mod_p(D + 64)),
                   lo = static_cast<long long>(x_pow_mod_p(D));
    return _mm512_set_epi64(hi, lo, hi, lo, hi, lo, hi, lo);
}

__attribute__((target("avx512f,avx512bw,vpclmulqdq,pclmul,ssse3"))) inline __m512i fold512(__m512i x,
                                                                                           __m512i k) {
    return _mm512_xor_si512(_mm512_clmulepi64_epi128(x, k, 0x11), _mm512_clmulepi64_epi128(x, k, 0x00));
}

__attribute__((target("avx512f,avx512bw,vpclmulqdq,pclmul,ssse3"))) int crc16_vclmul(
    int crc, std::span<const std::uint8_t> bytes) {
    const std::uint8_t* p = bytes.data();
    std::size_t n = bytes.size();
    const __m512i k2048 = fold_k512<2048>();
    __m512i z0 = _mm512_xor_si512(
        load_be512(p), _mm512_set_epi64(0, 0, 0, 0, 0, 0, static_cast<long long>(crc_in_top(crc)), 0));
    __m512i z1 = load_be512(p + 64), z2 = load_be512(p + 128), z3 = load_be512(p + 192);
    for (p += 256, n -= 256; n >= 256; p += 256, n -= 256) {
        z0 = _mm512_xor_si512(fold512(z0, k2048), load_be512(p));
        z1 = _mm512_xor_si512(fold512(z1, k2048), load_be512(p + 64));
        z2 = _mm512_xor_si512(fold512(z2, k2048), load_be512(p + 128));
        z3 = _mm512_xor_si512(fold512(z3, k2048), load_be512(p + 192));
    }
    __m512i z =
        _mm512_xor_si512(_mm512_xor_si512(fold512(z0, fold_k512<1536>()), fold512(z1, fold_k512<1024>())),
                         _mm512_xor_si512(fold512(z2, fold_k512<512>()), z3));
    __m128i x = _mm_xor_si128(_mm_xor_si128(fold(_mm512_maskz_extracti32x4_epi32(0xF, z, 0), fold_k<384>()),
                                            fold(_mm512_maskz_extracti32x4_epi32(0xF, z, 1), fold_k<256>())),
                              _mm_xor_si128(fold(_mm512_maskz_extracti32x4_epi32(0xF, z, 2), fold_k<128>()),
                                            _mm512_maskz_extracti32x4_epi32(0xF, z, 3)));
    const int crc_out = finish_clmul(x, p, n);
    // The 512-bit registers' upper halves cleared on the way out (g++ adds
    // no VZEROUPPER to a function that only its target attribute makes
    // AVX-512): left dirty, they slowed the SSE code that ran after it, the
    // text mode's CR to LF loop, 3.5 times.
    _mm256_zeroupper();
    return crc_out;
}

// Asked once; plain variables rather than function-local statics, whose
// guards would pull in the C++ runtime library and a megabyte of memory.
int clmul_state = -1;
int vclmul_state = -1;

void ask_cpu() {
    __builtin_cpu_init();
    clmul_state = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("ssse3") ? 1 : 0;
    vclmul_state = clmul_state == 1 && __builtin_cpu_supports("avx512f") &&
                           __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("vpclmulqdq")
                       ? 1
                       : 0;
}

}  // namespace

bool have_clmul() {
    if (clmul_state < 0)
        ask_cpu();
    return clmul_state == 1;
}

bool have_vclmul() {
    if (vclmul_state < 0)
        ask_cpu();
    return vclmul_state == 1;
}

int crc16_folded(int crc, std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 16 || !have_clmul())  // one accumulator: one 16-byte block
        return crc16_sliced(crc, bytes);
    return crc16_clmul(crc, bytes);
}

int crc16_folded4(int crc, std::span<const std::uint8_t> bytes) {
    if (bytes.size() < FOLD4_MIN || !have_clmul())
        return crc16_folded(crc, bytes);
    return crc16_clmul4(crc, bytes);
}

int crc16_vfolded(int crc, std::span<const std::uint8_t> bytes) {
    if (bytes.size() < VFOLD_MIN || !have_vclmul())
        return crc16_folded4(crc, bytes);
    return crc16_vclmul(crc, bytes);
}

#else
bool have_clmul() {
    return false;
}
bool have_vclmul() {
    return false;
}
int crc16_folded(int crc, std::span<const std::uint8_t> bytes) {
    return crc16_sliced(crc, bytes);
}
int crc16_folded4(int crc, std::span<const std::uint8_t> bytes) {
    return crc16_sliced(crc, bytes);
}
int crc16_vfolded(int crc, std::span<const std::uint8_t> bytes) {
    return crc16_sliced(crc, bytes);
}
#endif

// ---------------------------------------------------------------------------
// Folding by carry-less multiplication on Arm
// ---------------------------------------------------------------------------
//
// The same folds by PMULL, the 64-bit carry-less multiplication of the
// ARMv8 cryptographic extension (vmull_p64): four accumulators over 64-byte
// steps, as crc16_clmul4 takes them. A 128-bit value is held with its low
// 64 bits in lane 0 and its high ones in lane 1, as PMULL leaves a product,
// so a block loaded in memory order has its bytes reversed within each
// lane and the lanes swapped. Little-endian Arm only: a big-endian one
// takes slicing.

#if defined(__aarch64__) && !defined(__AARCH64EB__) && (defined(__GNUC__) || defined(__clang__))
}  // namespace kz

#include <arm_neon.h>
#if defined(__linux__)
#include <sys/auxv.h>
#endif

// The extension the functions below use, as each compiler names it.
#if defined(__clang__)
#define KZ_PMULL __attribute__((target("aes")))
#else
#define KZ_PMULL __attribute__((target("+crypto")))
#endif

namespace kz {
namespace {

// fold_k<D> with the low constant in lane 0.
template <int D>
KZ_PMULL inline uint64x2_t pmull_k() {
    return vcombine_u64(vcreate_u64(x_pow_mod_p(D)), vcreate_u64(x_pow_mod_p(D + 64)));
}

// 16 bytes as one 128-bit number, the first byte most significant.
KZ_PMULL inline uint64x2_t pmull_load(const std::uint8_t* q) {
    const uint64x2_t v = vreinterpretq_u64_u8(vrev64q_u8(vld1q_u8(q)));
    return vextq_u64(v, v, 1);
}

// x * x^d, reduced to 80 bits that are congruent to it modulo P.
KZ_PMULL inline uint64x2_t pmull_fold(uint64x2_t x, uint64x2_t k) {
    const poly128_t hi = vmull_high_p64(vreinterpretq_p64_u64(x), vreinterpretq_p64_u64(k));
    const poly128_t lo = vmull_p64(vgetq_lane_u64(x, 0), vgetq_lane_u64(k, 0));
    return veorq_u64(vreinterpretq_u64_p128(hi), vreinterpretq_u64_p128(lo));
}

// Four accumulators over 64-byte steps (n >= 64), then single folds over the
// 16-byte blocks left, then the CRC of the 16 bytes and the last 0 to 15.
KZ_PMULL int crc16_pmull4(int crc, std::span<const std::uint8_t> bytes) {
    const std::uint8_t* p = bytes.data();
    std::size_t n = bytes.size();
    const uint64x2_t k512 = pmull_k<512>(), k128 = pmull_k<128>();
    uint64x2_t a0 = veorq_u64(pmull_load(p), vcombine_u64(vcreate_u64(0), vcreate_u64(crc_in_top(crc))));
    uint64x2_t a1 = pmull_load(p + 16), a2 = pmull_load(p + 32), a3 = pmull_load(p + 48);
    for (p += 64, n -= 64; n >= 64; p += 64, n -= 64) {
        a0 = veorq_u64(pmull_fold(a0, k512), pmull_load(p));
        a1 = veorq_u64(pmull_fold(a1, k512), pmull_load(p + 16));
        a2 = veorq_u64(pmull_fold(a2, k512), pmull_load(p + 32));
        a3 = veorq_u64(pmull_fold(a3, k512), pmull_load(p + 48));
    }
    uint64x2_t x = veorq_u64(veorq_u64(pmull_fold(a0, pmull_k<384>()), pmull_fold(a1, pmull_k<256>())),
                             veorq_u64(pmull_fold(a2, k128), a3));
    for (; n >= 16; p += 16, n -= 16)
        x = veorq_u64(pmull_fold(x, k128), pmull_load(p));
    std::array<std::uint8_t, 16> rest;
    vst1q_u8(rest.data(), vrev64q_u8(vreinterpretq_u8_u64(vextq_u64(x, x, 1))));
    return crc16_sliced(crc16_sliced(0, rest), std::span(p, n));
}

}  // namespace

bool have_pmull() {
#if defined(__ARM_FEATURE_AES) || defined(__APPLE__)
    return true;  // built for it, or always there (Apple's Arm CPUs)
#elif defined(__linux__)
    static_assert(HWCAP_PMULL != 0);
    return (getauxval(AT_HWCAP) & HWCAP_PMULL) != 0;
#else
    return false;
#endif
}

int crc16_pmull(int crc, std::span<const std::uint8_t> bytes) {
    if (bytes.size() < FOLD4_MIN || !have_pmull())
        return crc16_sliced(crc, bytes);
    return crc16_pmull4(crc, bytes);
}

#else
bool have_pmull() {
    return false;
}
int crc16_pmull(int crc, std::span<const std::uint8_t> bytes) {
    return crc16_sliced(crc, bytes);
}
#endif

// ---------------------------------------------------------------------------
// Choosing a method
// ---------------------------------------------------------------------------
//
// Measured on x86-64 with AVX-512: below 64 bytes the set-up of folding
// costs more than slicing (2.3 GB/s); four accumulators reach 5 GB/s at 64
// bytes and 8.7 GB/s on long blocks; the 512-bit fold 9 GB/s at 256 bytes
// and 31 GB/s from 4 KiB on. On Arm, PMULL is taken from 64 bytes on too.

namespace {

enum class Method { Sliced, Folded4, Vfolded, Pmull };

// The fastest method for n bytes that a CPU with features f runs.
Method choose(std::size_t n, CrcFeatures f) {
    if (n < FOLD4_MIN)
        return Method::Sliced;
    if (n >= VFOLD_MIN && f.vclmul)
        return Method::Vfolded;
    if (f.clmul)
        return Method::Folded4;
    if (f.pmull)
        return Method::Pmull;
    return Method::Sliced;
}

// Asked once; a plain variable rather than a function-local static (see
// ask_cpu).
CrcFeatures cpu = {};
bool cpu_known = false;

}  // namespace

CrcFeatures crc_cpu_features() {
    if (!cpu_known) {
        cpu = {have_clmul(), have_vclmul(), have_pmull()};
        cpu_known = true;
    }
    return cpu;
}

const char* crc16_block_method(std::size_t n, CrcFeatures f) {
    switch (choose(n, f)) {
    case Method::Folded4: return "folded4";
    case Method::Vfolded: return "vfolded";
    case Method::Pmull: return "pmull";
    default: return "sliced";
    }
}

const char* crc16_block_method(std::size_t n) {
    return crc16_block_method(n, crc_cpu_features());
}

int crc16_block(int crc, std::span<const std::uint8_t> bytes, CrcFeatures f) {
    switch (choose(bytes.size(), f)) {
    case Method::Folded4: return crc16_folded4(crc, bytes);
    case Method::Vfolded: return crc16_vfolded(crc, bytes);
    case Method::Pmull: return crc16_pmull(crc, bytes);
    default: return crc16_sliced(crc, bytes);
    }
}

int crc16_block(int crc, std::span<const std::uint8_t> bytes) {
    return crc16_block(crc, bytes, crc_cpu_features());
}

}  // namespace kz
