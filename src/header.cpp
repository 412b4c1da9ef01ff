#include "header.hpp"

#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "decode.hpp"

namespace kz {

// ---------------------------------------------------------------------------
// Header layout (all values big-endian)
// ---------------------------------------------------------------------------

namespace {

constexpr int H_NAMELEN = 0;   // 1 byte, capped at NAMEMAX
constexpr int H_NAME = 1;      // NAMEMAX bytes
constexpr int H_TYPE = 64;     // 4 characters
constexpr int H_CREATOR = 68;  // 4 characters
constexpr int H_FLAGS = 72;    // 2 bytes of Finder flags
constexpr int H_DATALEN = 76;  // 4 bytes
constexpr int H_RSRCLEN = 80;  // 4 bytes
constexpr int H_CDATE = 84;    // 4 bytes, seconds since 1904
constexpr int H_MDATE = 88;    // 4 bytes, seconds since 1904
static_assert(H_NAME + NAMEMAX == H_TYPE && H_MDATE + 4 == HDRLEN);

// Info record layout, at the offsets of a MacBinary header.
constexpr int I_NAMELEN = 1;
constexpr int I_NAME = 2;
constexpr int I_TYPE = 65;
constexpr int I_CREATOR = 69;
constexpr int I_FLAGS = 73;
constexpr int I_DATALEN = 83;
constexpr int I_RSRCLEN = 87;
constexpr int I_CDATE = 91;
constexpr int I_MDATE = 95;
static_assert(I_NAME + NAMEMAX == I_TYPE && I_MDATE + 4 < INFOLEN);

constexpr std::uint8_t FLAG_ONDESK = 0x01;  // bit 0 of the first flag byte

// Where the fork that the mode does not want is written.
constexpr std::string_view NULLDEV = "/dev/null";

}  // namespace

std::int32_t get4(const std::uint8_t* p) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; i++)
        v = (v << 8) + p[i];
    return static_cast<std::int32_t>(v);
}

void copy(std::uint8_t* dst, const std::uint8_t* src, int n) {
    if (n > 0)
        std::memcpy(dst, src, static_cast<std::size_t>(n));
}

// ---------------------------------------------------------------------------
// Listing line and names
// ---------------------------------------------------------------------------

std::size_t format_listing(std::span<char> out) {
    // %4.4s reads at most 4 bytes, so the type and creator need no NUL.
    const char* type = reinterpret_cast<const char*>(&hdr[H_TYPE]);
    const char* creator = reinterpret_cast<const char*>(&hdr[H_CREATOR]);
    int n =
        std::snprintf(out.data(), out.size(), "name=\"%s\", type=%4.4s, author=%4.4s, data=%ld, rsrc=%ld\n",
                      text.data(), type, creator, static_cast<long>(datalen), static_cast<long>(rsrclen));
    return n < 0 ? 0 : std::min(static_cast<std::size_t>(n), out.size() - 1);
}

void make_safe(char* name) {
    for (; *name != '\0'; name++) {
        auto c = static_cast<unsigned char>(*name);
        if (c <= 0x20 || c >= 0x7F || c == '/')
            *name = '_';
    }
}

namespace {

// The line goes out at once, before anything else happens for the entry,
// so that it always precedes a message about the same entry.
void print_listing() {
    static std::array<char, 256> line;
    static_assert(sizeof "name=\"\", type=    , author=    , data=-2147483648, rsrc=-2147483648\n" +
                      NAMEMAX <=
                  line.size());
    std::size_t n = format_listing(line);
    write_all(STDOUT_FILENO, std::span(reinterpret_cast<const std::uint8_t*>(line.data()), n),
              "standard output");
}

// dst = a followed by b; both always fit, by the sizes of text and FNAMELEN.
void set_name(std::array<char, FNAMELEN>& dst, std::string_view a, std::string_view b) {
    dst.fill('\0');
    std::copy(a.begin(), a.end(), dst.begin());
    std::copy(b.begin(), b.end(), dst.begin() + static_cast<std::ptrdiff_t>(a.size()));
}
static_assert(NAMEMAX + sizeof ".info" <= FNAMELEN);

void write_info() {
    copy(&info[I_TYPE], &hdr[H_TYPE], 4);
    copy(&info[I_CREATOR], &hdr[H_CREATOR], 4);
    copy(&info[I_FLAGS], &hdr[H_FLAGS], 2);
    info[I_FLAGS] &= static_cast<std::uint8_t>(~FLAG_ONDESK);
    // Bytes 81 and 82 stay 0: no protection flag is known for an entry.
    copy(&info[I_DATALEN], &hdr[H_DATALEN], 4);
    copy(&info[I_RSRCLEN], &hdr[H_RSRCLEN], 4);
    copy(&info[I_CDATE], &hdr[H_CDATE], 4);
    copy(&info[I_MDATE], &hdr[H_MDATE], 4);
    int fd = create_output(f_info.data());
    write_all(fd, info, f_info.data());
    close_output(fd, f_info.data());
}

}  // namespace

// ---------------------------------------------------------------------------
// The header of one entry
// ---------------------------------------------------------------------------

int read_hdr() {
    info.fill(0);
    for (auto& b : hdr)
        b = static_cast<std::uint8_t>(getbyte());
    int crc = crc16_block(0, hdr);

    int len = std::min<int>(hdr[H_NAMELEN], NAMEMAX);
    info[I_NAMELEN] = static_cast<std::uint8_t>(len);
    copy(&info[I_NAME], &hdr[H_NAME], len);

    // Like a bounded string copy: a NUL inside the name ends it there.
    text.fill('\0');
    for (int i = 0; i < len && hdr[H_NAME + i] != 0; i++)
        text[static_cast<std::size_t>(i)] = static_cast<char>(hdr[H_NAME + i]);

    datalen = get4(&hdr[H_DATALEN]);
    rsrclen = get4(&hdr[H_RSRCLEN]);

    print_listing();
    make_safe(text.data());

    const std::string_view name(text.data());
    switch (mode) {
    case MODE_FULL:
        set_name(f_info, name, ".info");
        set_name(f_data, name, ".data");
        set_name(f_rsrc, name, ".rsrc");
        write_info();
        break;
    case MODE_RSRC:
        set_name(f_data, NULLDEV, "");
        set_name(f_rsrc, name, ".rsrc");
        break;
    default:  // MODE_DATA and MODE_TEXT
        set_name(f_data, name, "");
        set_name(f_rsrc, NULLDEV, "");
        break;
    }
    return crc & 0xFFFF;
}

}  // namespace kz
