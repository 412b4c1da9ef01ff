// CRC-16 by folding with carry-less multiplication on x86-64: PCLMULQDQ
// with one accumulator or four, and the 512-bit VPCLMULQDQ of AVX-512 with
// sixteen, each taken only where the CPU has it (asked at run time), and
// slicing where not. Elsewhere the methods are slicing.
//
// Read as a polynomial, 16 bytes X followed by 128 more bits Y stand for
// X * x^128 + Y; with X split into 64-bit halves, X * x^128 = Xhi * x^192 +
// Xlo * x^128, which is congruent modulo the CRC polynomial to Xhi * K192 +
// Xlo * K128, where Kn = x^n mod P has 16 bits. So two multiplications fold
// X into the next 16 bytes while keeping the value mod P, and the CRC of the
// 16 bytes left at the end, followed by the tail, is the CRC of the whole
// block. The running CRC enters as an XOR into the first two bytes, as in
// the byte-wise loop.
#include "crc.hpp"
#include "crc_fold.hpp"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))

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

// 64 bytes as four 128-bit numbers, each with its first byte most
// significant.
__attribute__((target("avx512f,avx512bw,vpclmulqdq,pclmul,ssse3"))) inline __m512i load_be512(
    const std::uint8_t* q) {
    // Each 16-byte lane reversed.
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

// fold in each of the four lanes.
__attribute__((target("avx512f,avx512bw,vpclmulqdq,pclmul,ssse3"))) inline __m512i fold512(__m512i x,
                                                                                           __m512i k) {
    return _mm512_xor_si512(_mm512_clmulepi64_epi128(x, k, 0x11), _mm512_clmulepi64_epi128(x, k, 0x00));
}

// Sixteen accumulators in four 512-bit registers over 256-byte steps
// (n >= 256), by the 512-bit carry-less multiplication of AVX-512: each
// instruction folds four 16-byte blocks at once. The 64-byte registers are
// folded into the last by their distances (192, 128 and 64 bytes), then its
// four blocks as in the four-accumulator method.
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

// Asked once, into plain variables: a function-local static set by a call
// would be guarded against threads, which this program has not.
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

}  // namespace kz

#else

namespace kz {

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

}  // namespace kz

#endif
