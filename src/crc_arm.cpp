// CRC-16 by folding with carry-less multiplication on 64-bit Arm: the folds
// of crc_x86.cpp by PMULL, the 64-bit carry-less multiplication of the
// ARMv8 cryptographic extension (vmull_p64): four accumulators over 64-byte
// steps, as crc16_clmul4 takes them. A 128-bit value is held with its low
// 64 bits in lane 0 and its high ones in lane 1, as PMULL leaves a product,
// so a block loaded in memory order has its bytes reversed within each
// lane and the lanes swapped. Little-endian Arm only: a big-endian one
// takes slicing.

#include "crc.hpp"
#include "crc_fold.hpp"

#if defined(__aarch64__) && !defined(__AARCH64EB__) && (defined(__GNUC__) || defined(__clang__))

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

}  // namespace kz

#else

namespace kz {

bool have_pmull() {
    return false;
}
int crc16_pmull(int crc, std::span<const std::uint8_t> bytes) {
    return crc16_sliced(crc, bytes);
}

}  // namespace kz

#endif
