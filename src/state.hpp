// Shared state of one kezno run: the extraction mode, the entry being
// unpacked, the bit reader and code tree, and the CRC-16 of one byte.
//
// Everything is static and of fixed size. Each entry overwrites what the
// previous entry left; only `mode` and the archive position carry over.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace kz {

// ---------------------------------------------------------------------------
// Modes and sizes
// ---------------------------------------------------------------------------

// What is extracted; chosen by the command line, fixed for the run.
enum Mode : int {
    MODE_TEXT = 0,  // "-u": data fork as NAME, CR turned into LF
    MODE_DATA = 1,  // "-d": data fork as NAME
    MODE_RSRC = 2,  // "-r": resource fork as NAME.rsrc
    MODE_FULL = 3,  // default: NAME.info, NAME.data, NAME.rsrc
};

constexpr int HDRLEN = 92;    // entry header, as stored in the archive
constexpr int NAMEMAX = 63;   // longest archived name
constexpr int INFOLEN = 128;  // info record, laid out like a MacBinary header
constexpr int NODES = 512;    // code tree pool

// An output name: 63 name characters, a five-character suffix, the NUL.
constexpr int FNAMELEN = NAMEMAX + 5 + 1;
static_assert(FNAMELEN == 69);

// ---------------------------------------------------------------------------
// Entry state
// ---------------------------------------------------------------------------

extern Mode mode;
extern int txtmode;  // 1 only while a MODE_TEXT data fork is written

extern std::array<std::uint8_t, HDRLEN> hdr;
extern std::array<char, NAMEMAX + 1> text;  // the name; later its safe form
extern std::int32_t datalen;
extern std::int32_t rsrclen;
extern std::array<char, FNAMELEN> f_info;
extern std::array<char, FNAMELEN> f_data;
extern std::array<char, FNAMELEN> f_rsrc;
extern std::array<std::uint8_t, INFOLEN> info;

// ---------------------------------------------------------------------------
// Bit reader and code tree
// ---------------------------------------------------------------------------

extern int decode;            // a flag, not the decoder: 1 while getbyte returns decoded symbols
extern int bit;               // bits of bitbyte not yet handed out, 0 to 7
extern std::uint8_t bitbyte;  // the byte whose bits getbit hands out

// One node of a code tree. An inner node always has both children, a leaf
// neither. Children are indexes into nodelist.
struct CodeNode {
    std::int32_t leaf;    // 1 for a leaf, 0 for an inner node
    std::int32_t symbol;  // byte value of a leaf, 0 to 255
    std::uint16_t one;    // child taken on a 1 bit
    std::uint16_t zero;   // child taken on a 0 bit
};
static_assert(NODES - 1 <= UINT16_MAX, "child indexes must fit a node reference");

extern std::array<CodeNode, NODES> nodelist;  // node 0 is the root
extern int nodeptr;                           // next free node while reading a tree

// ---------------------------------------------------------------------------
// CRC-16/XMODEM: polynomial 0x1021, initial 0, no reflection, no final XOR
// ---------------------------------------------------------------------------

constexpr std::uint16_t crc16_bitwise(std::uint16_t crc, std::uint8_t b) {
    unsigned c = crc ^ (unsigned{b} << 8);
    for (int i = 0; i < 8; i++)
        c = (c & 0x8000) ? (c << 1) ^ 0x1021 : c << 1;
    return static_cast<std::uint16_t>(c);
}

constexpr std::array<std::uint16_t, 256> make_crc_table() {
    std::array<std::uint16_t, 256> t{};
    for (unsigned i = 0; i < 256; i++)
        t[i] = crc16_bitwise(0, static_cast<std::uint8_t>(i));
    return t;
}

inline constexpr std::array<std::uint16_t, 256> crc_table = make_crc_table();

// Fold one byte (0 to 255) into a running CRC; the result is 0 to 65535.
constexpr int crc16_add(int crc, int b) {
    return ((crc << 8) ^ crc_table[((crc >> 8) ^ b) & 0xFF]) & 0xFFFF;
}

static_assert(crc16_add(0, 0) == 0);
static_assert(crc16_add(0, 1) == 0x1021);

}  // namespace kz
