#include "header.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "crc.hpp"
#include "dates.hpp"
#include "decode.hpp"
#include "output.hpp"
#include "system.hpp"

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

}  // namespace

std::int32_t get4(const std::uint8_t* p) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; i++)
        v = (v << 8) + p[i];
    return static_cast<std::int32_t>(v);
}

namespace {

// Copy n header bytes into the info record; nothing when n is 0 or negative.
void copy(std::uint8_t* dst, const std::uint8_t* src, int n) {
    if (n > 0)
        std::memcpy(dst, src, static_cast<std::size_t>(n));
}

}  // namespace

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

// ---------------------------------------------------------------------------
// The listing line on a terminal
// ---------------------------------------------------------------------------
//
// Names are outside input: printed raw to a terminal, a name can carry
// escape sequences, and Macintosh characters show as broken UTF-8. On a
// terminal (only there: scripts rely on the raw bytes) each byte is shown
// as a character: printable ASCII as it is, controls as '?', and bytes of
// 0x80 and above decoded from Mac OS Roman where the locale speaks UTF-8.

namespace {

// Mac OS Roman 0x80 to 0xFF as Unicode code points.
constexpr std::array<std::uint16_t, 128> mac_roman = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1,  // 80
    0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5, 0x00E7, 0x00E9, 0x00E8,  // 88
    0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3,  // 90
    0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC,  // 98
    0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6, 0x00DF,  // A0
    0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8,  // A8
    0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211,  // B0
    0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8,  // B8
    0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB,  // C0
    0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153,  // C8
    0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA,  // D0
    0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02,  // D8
    0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,  // E0
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4,  // E8
    0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC,  // F0
    0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,  // F8
};

// Appends text to a fixed buffer; the buffers are sized so it never fills.
struct Out {
    std::span<char> buf;
    std::size_t n = 0;
    void put(char c) {
        if (n + 1 < buf.size())
            buf[n++] = c;
    }
    void put(std::string_view s) {
        for (char c : s)
            put(c);
    }
};

// One archived byte as one displayed character.
void put_char(Out& o, unsigned char c, Display d) {
    if (c < 0x20 || c == 0x7F || (c >= 0x80 && d == Display::Ascii)) {
        o.put('?');
    } else if (c < 0x80) {
        o.put(static_cast<char>(c));
    } else {
        unsigned u = mac_roman[c - 0x80];
        if (u < 0x800) {
            o.put(static_cast<char>(0xC0 | (u >> 6)));
        } else {
            o.put(static_cast<char>(0xE0 | (u >> 12)));
            o.put(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
        }
        o.put(static_cast<char>(0x80 | (u & 0x3F)));
    }
}

// Four bytes the way %4.4s takes them (up to a NUL), in four characters.
void put_code(Out& o, const std::uint8_t* p, Display d) {
    int len = 0;
    while (len < 4 && p[len] != 0)
        len++;
    for (int i = len; i < 4; i++)
        o.put(' ');
    for (int i = 0; i < len; i++)
        put_char(o, p[i], d);
}

}  // namespace

Display listing_display() {
    static int found = -1;  // a plain variable: no guard, no C++ runtime
    if (found < 0) {
        Display d = Display::Raw;
        if (sys::stdout_is_terminal())
            d = sys::terminal_speaks_utf8() ? Display::Utf8 : Display::Ascii;
        found = static_cast<int>(d);
    }
    return static_cast<Display>(found);
}

std::size_t format_display(std::span<char> out, Display d) {
    Out o{out};
    o.put("name=\"");
    for (const char* p = text.data(); *p != '\0'; p++)
        put_char(o, static_cast<unsigned char>(*p), d);
    o.put("\", type=");
    put_code(o, &hdr[H_TYPE], d);
    o.put(", author=");
    put_code(o, &hdr[H_CREATOR], d);
    std::array<char, 64> lengths{};
    int n = std::snprintf(lengths.data(), lengths.size(), ", data=%ld, rsrc=%ld\n",
                          static_cast<long>(datalen), static_cast<long>(rsrclen));
    o.put(std::string_view(lengths.data(), n > 0 ? static_cast<std::size_t>(n) : 0));
    out[o.n] = '\0';
    return o.n;
}

std::uint32_t modification_date() {
    return static_cast<std::uint32_t>(get4(&hdr[H_MDATE]));
}

namespace {

// The line goes out at once, before anything else happens for the entry,
// so that it always precedes a message about the same entry.
void print_listing() {
    // Up to 3 bytes of UTF-8 for each displayed byte.
    static std::array<char, 512> line;
    static_assert(sizeof "name=\"\", type=    , author=    , data=-2147483648, rsrc=-2147483648\n" +
                      std::size_t{3} * (NAMEMAX + 8) <=
                  line.size());
    Display d = listing_display();
    std::size_t n = d == Display::Raw ? format_listing(line) : format_display(line, d);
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

// The output names for the mode, from the safe name in text.
void name_outputs() {
    const std::string_view name(text.data());
    switch (mode) {
    case MODE_FULL:
        set_name(f_info, name, ".info");
        set_name(f_data, name, ".data");
        set_name(f_rsrc, name, ".rsrc");
        sys::fit_output_name(f_info.data());
        sys::fit_output_name(f_data.data());
        sys::fit_output_name(f_rsrc.data());
        break;
    case MODE_RSRC:
        set_name(f_data, NULLDEV, "");
        set_name(f_rsrc, name, ".rsrc");
        sys::fit_output_name(f_rsrc.data());
        break;
    default:  // MODE_DATA and MODE_TEXT
        set_name(f_data, name, "");
        set_name(f_rsrc, NULLDEV, "");
        sys::fit_output_name(f_data.data());
        break;
    }
}

// The info record's name, in every mode: its length, capped, and that many
// name bytes as they are.
void record_name(int len) {
    info[I_NAMELEN] = static_cast<std::uint8_t>(len);
    copy(&info[I_NAME], &hdr[H_NAME], len);
}

// The rest of the info record, in the default mode: the Finder information,
// the declared lengths and the dates, as the header has them.
void record_finder_info() {
    copy(&info[I_TYPE], &hdr[H_TYPE], 4);
    copy(&info[I_CREATOR], &hdr[H_CREATOR], 4);
    copy(&info[I_FLAGS], &hdr[H_FLAGS], 2);
    info[I_FLAGS] &= static_cast<std::uint8_t>(~FLAG_ONDESK);
    // Bytes 81 and 82 stay 0: no protection flag is known for an entry.
    copy(&info[I_DATALEN], &hdr[H_DATALEN], 4);
    copy(&info[I_RSRCLEN], &hdr[H_RSRCLEN], 4);
    copy(&info[I_CDATE], &hdr[H_CDATE], 4);
    copy(&info[I_MDATE], &hdr[H_MDATE], 4);
}

void write_info() {
    int fd = create_output(f_info.data());
    write_all(fd, info, f_info.data());
    stamp(fd, f_info.data(), modification_date());
    close_output(fd, f_info.data());
}

// The archived name into text, the way a bounded string copy takes it: a
// NUL inside the name ends it there.
void take_name(int len) {
    text.fill('\0');
    for (int i = 0; i < len && hdr[H_NAME + i] != 0; i++)
        text[static_cast<std::size_t>(i)] = static_cast<char>(hdr[H_NAME + i]);
}

}  // namespace

// ---------------------------------------------------------------------------
// The header of one entry
// ---------------------------------------------------------------------------

int read_hdr() {
    info.fill(0);
    getbytes(hdr);
    const int crc = crc16_block(0, hdr);
    const int len = std::min<int>(hdr[H_NAMELEN], NAMEMAX);
    record_name(len);
    take_name(len);
    datalen = get4(&hdr[H_DATALEN]);
    rsrclen = get4(&hdr[H_RSRCLEN]);
    print_listing();
    make_safe(text.data());
    name_outputs();
    if (mode == MODE_FULL) {
        record_finder_info();
        write_info();
    }
    return crc & 0xFFFF;
}

}  // namespace kz
