// The entry header.
#include "header.hpp"

#include <algorithm>
#include <span>

#include "crc.hpp"
#include "decode.hpp"
#include "info.hpp"
#include "listing.hpp"
#include "names.hpp"

namespace kz {

namespace {

// The header's layout (all values big-endian), HDRLEN bytes.
constexpr int H_NAMELEN = 0;   // 1 byte, capped at NAMEMAX
constexpr int H_NAME = 1;      // NAMEMAX bytes
constexpr int H_TYPE = 64;     // 4 characters
constexpr int H_CREATOR = 68;  // 4 characters
constexpr int H_FLAGS = 72;    // 2 bytes of Finder flags
// 74 and 75: 2 bytes the header CRC covers, of no use
constexpr int H_DATALEN = 76;  // 4 bytes
constexpr int H_RSRCLEN = 80;  // 4 bytes
constexpr int H_CDATE = 84;    // 4 bytes, seconds since 1904
constexpr int H_MDATE = 88;    // 4 bytes, seconds since 1904
static_assert(H_NAME + NAMEMAX == H_TYPE && H_MDATE + 4 == HDRLEN);

}  // namespace

// The info record takes the type, creator and flags, and the lengths and
// dates, as they lie in the header.
static_assert(H_CREATOR == H_TYPE + 4 && H_FLAGS == H_CREATOR + 4 && H_RSRCLEN == H_DATALEN + 4 &&
              H_CDATE == H_RSRCLEN + 4 && H_MDATE == H_CDATE + 4);

std::int32_t get4(const std::uint8_t* p) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; i++)
        v = (v << 8) + p[i];
    return static_cast<std::int32_t>(v);
}

std::uint32_t modification_date() {
    return static_cast<std::uint32_t>(get4(&hdr[H_MDATE]));
}

namespace {

// The archived name into text, the way a bounded string copy takes it: a
// NUL inside the name ends it there.
void take_name(int len) {
    text.fill('\0');
    for (int i = 0; i < len && hdr[H_NAME + i] != 0; i++)
        text[static_cast<std::size_t>(i)] = static_cast<char>(hdr[H_NAME + i]);
}

}  // namespace

int read_hdr() {
    clear_info();
    getbytes(hdr);
    const int crc = crc16_block(0, hdr);
    const int len = std::min<int>(hdr[H_NAMELEN], NAMEMAX);
    record_name(&hdr[H_NAME], len);
    take_name(len);
    datalen = get4(&hdr[H_DATALEN]);
    rsrclen = get4(&hdr[H_RSRCLEN]);
    print_listing({text.data(), std::span(hdr).subspan<H_TYPE, 4>(), std::span(hdr).subspan<H_CREATOR, 4>(),
                   datalen, rsrclen});
    make_safe(text.data());
    name_outputs();
    if (mode == MODE_FULL) {
        record_finder_info(std::span(hdr).subspan<H_TYPE, 10>(), std::span(hdr).subspan<H_DATALEN, 16>());
        write_info(modification_date());
    }
    return crc & 0xFFFF;
}

}  // namespace kz
