// CRC-16 over a block, by the portable methods (slicing by 8, alone and in
// four stripes), and the choice of the fastest method the CPU has, the
// folds of crc_x86.cpp and crc_arm.cpp among them.
#include "crc.hpp"

#include "crc_fold.hpp"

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

// Slicing's step: the CRC c after the 8 bytes at p.
unsigned slice_step(unsigned c, const std::uint8_t* p) {
    return slices[7][p[0] ^ (c >> 8)] ^ slices[6][p[1] ^ (c & 0xFF)] ^ slices[5][p[2]] ^ slices[4][p[3]] ^
           slices[3][p[4]] ^ slices[2][p[5]] ^ slices[1][p[6]] ^ slices[0][p[7]];
}

}  // namespace

int crc16_sliced(int crc, std::span<const std::uint8_t> bytes) {
    const std::uint8_t* p = bytes.data();
    std::size_t n = bytes.size();
    auto c = static_cast<unsigned>(crc & 0xFFFF);
    for (; n >= SLICES; p += SLICES, n -= SLICES)
        c = slice_step(c, p);
    int r = static_cast<int>(c);
    for (; n > 0; p++, n--)
        r = crc16_add(r, *p);
    return r;
}

// ---------------------------------------------------------------------------
// Slicing by 8 in four stripes
// ---------------------------------------------------------------------------
//
// Each step of slicing waits for the CRC of the step before: its table
// loads are independent of each other, not of the last step. Four stripes
// of a group of bytes, each with a CRC of its own, make four chains that
// the CPU runs side by side; then the CRC of the group is each stripe's
// CRC carried past the stripes after it and XOR-ed in (the CRC is linear,
// and a CRC carried past n bytes is the CRC of those n bytes from it less
// theirs from 0, which is the CRC times x^8n mod P). The carry past one
// stripe is a multiplication by a constant, so it is two table loads.
// Where no carry-less multiplication is at hand (WebAssembly, 32-bit x86
// and Arm, s390x), this runs 1.6 times as fast as slicing alone in
// WebAssembly under Node and twice as fast on x86-64, measured on 16 MiB,
// with stripes of 256 bytes (in WebAssembly 512 and 1024 were slower, and
// 2048 and more no faster).

namespace {

constexpr std::size_t STRIPE = 256;
constexpr std::size_t STRIPES = 4;

// The product of two polynomials of degree below 16, modulo P.
constexpr unsigned mul_mod_p(unsigned a, unsigned b) {
    unsigned r = 0;
    for (int i = 15; i >= 0; i--) {
        r <<= 1;
        if ((r & 0x10000) != 0)
            r ^= 0x11021;
        if (((b >> i) & 1) != 0)
            r ^= a;
    }
    return r;
}
static_assert(mul_mod_p(1, 0x1234) == 0x1234 && mul_mod_p(0x8000, 2) == 0x1021);

// A CRC carried past one stripe: times x^(8 * STRIPE) mod P, by its high
// byte and its low byte.
constexpr std::array<std::array<std::uint16_t, 256>, 2> make_carry() {
    constexpr auto k = static_cast<unsigned>(x_pow_mod_p(8 * static_cast<int>(STRIPE)));
    std::array<std::array<std::uint16_t, 256>, 2> t{};
    for (unsigned x = 0; x < 256; x++) {
        t[0][x] = static_cast<std::uint16_t>(mul_mod_p(x << 8, k));
        t[1][x] = static_cast<std::uint16_t>(mul_mod_p(x, k));
    }
    return t;
}

constexpr auto carry = make_carry();

unsigned past_stripe(unsigned c) {
    return carry[0][c >> 8] ^ carry[1][c & 0xFF];
}

}  // namespace

int crc16_striped(int crc, std::span<const std::uint8_t> bytes) {
    const std::uint8_t* p = bytes.data();
    std::size_t n = bytes.size();
    auto c = static_cast<unsigned>(crc & 0xFFFF);
    for (; n >= STRIPED_MIN; p += STRIPED_MIN, n -= STRIPED_MIN) {
        unsigned c0 = c, c1 = 0, c2 = 0, c3 = 0;
        for (std::size_t i = 0; i < STRIPE; i += SLICES) {
            c0 = slice_step(c0, p + i);
            c1 = slice_step(c1, p + STRIPE + i);
            c2 = slice_step(c2, p + 2 * STRIPE + i);
            c3 = slice_step(c3, p + 3 * STRIPE + i);
        }
        c = past_stripe(past_stripe(past_stripe(c0) ^ c1) ^ c2) ^ c3;
    }
    return crc16_sliced(static_cast<int>(c), std::span(p, n));
}
static_assert(STRIPED_MIN == STRIPES * STRIPE && STRIPE % SLICES == 0);

// ---------------------------------------------------------------------------
// Choosing a method
// ---------------------------------------------------------------------------
//
// Measured on x86-64 with AVX-512: below 64 bytes the set-up of folding
// costs more than slicing (2.3 GB/s); four accumulators reach 5 GB/s at 64
// bytes and 8.7 GB/s on long blocks; the 512-bit fold 9 GB/s at 256 bytes
// and 31 GB/s from 4 KiB on. On Arm, PMULL is taken from 64 bytes on too.
// Without folding, four stripes from a block of STRIPED_MIN bytes on.

namespace {

enum class Method { Sliced, Striped, Folded4, Vfolded, Pmull };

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
    return n >= STRIPED_MIN ? Method::Striped : Method::Sliced;
}

// Asked once, into plain variables: a function-local static set by a call
// would be guarded against threads, which this program has not.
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
    case Method::Striped: return "striped";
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
    case Method::Striped: return crc16_striped(crc, bytes);
    default: return crc16_sliced(crc, bytes);
    }
}

int crc16_block(int crc, std::span<const std::uint8_t> bytes) {
    return crc16_block(crc, bytes, crc_cpu_features());
}

}  // namespace kz
