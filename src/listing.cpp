// The listing line: one for each entry, on standard output, as it goes.
#include "listing.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>

#include "output.hpp"
#include "system.hpp"

namespace kz {

std::size_t format_listing(std::span<char> out, const Listed& e) {
    // %4.4s reads at most 4 bytes, so the type and creator need no NUL.
    const char* type = reinterpret_cast<const char*>(e.type.data());
    const char* creator = reinterpret_cast<const char*>(e.creator.data());
    int n =
        std::snprintf(out.data(), out.size(), "name=\"%s\", type=%4.4s, author=%4.4s, data=%ld, rsrc=%ld\n",
                      e.name, type, creator, static_cast<long>(e.data), static_cast<long>(e.rsrc));
    return n < 0 ? 0 : std::min(static_cast<std::size_t>(n), out.size() - 1);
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

// Mac OS Roman 0x80 to 0xFF as Unicode code points; the tests hold this
// table, and the page's, to tests/mac_roman.txt.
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
void put_code(Out& o, std::span<const std::uint8_t, 4> p, Display d) {
    int len = 0;
    while (len < 4 && p[static_cast<std::size_t>(len)] != 0)
        len++;
    for (int i = len; i < 4; i++)
        o.put(' ');
    for (int i = 0; i < len; i++)
        put_char(o, p[static_cast<std::size_t>(i)], d);
}

}  // namespace

Display listing_display() {
    static int found = -1;  // asked once, and with no guard: the program has one thread
    if (found < 0) {
        Display d = Display::Raw;
        if (sys::stdout_is_terminal())
            d = sys::terminal_speaks_utf8() ? Display::Utf8 : Display::Ascii;
        found = static_cast<int>(d);
    }
    return static_cast<Display>(found);
}

std::size_t format_display(std::span<char> out, const Listed& e, Display d) {
    Out o{out};
    o.put("name=\"");
    for (const char* p = e.name; *p != '\0'; p++)
        put_char(o, static_cast<unsigned char>(*p), d);
    o.put("\", type=");
    put_code(o, e.type, d);
    o.put(", author=");
    put_code(o, e.creator, d);
    std::array<char, 64> lengths{};
    int n = std::snprintf(lengths.data(), lengths.size(), ", data=%ld, rsrc=%ld\n", static_cast<long>(e.data),
                          static_cast<long>(e.rsrc));
    o.put(std::string_view(lengths.data(), n > 0 ? static_cast<std::size_t>(n) : 0));
    out[o.n] = '\0';
    return o.n;
}

void print_listing(const Listed& e) {
    // Up to 3 bytes of UTF-8 for each displayed byte.
    static std::array<char, 512> line;
    static_assert(sizeof "name=\"\", type=    , author=    , data=-2147483648, rsrc=-2147483648\n" +
                      std::size_t{3} * (NAMEMAX + 8) <=
                  line.size());
    const Display d = listing_display();
    const std::size_t n = d == Display::Raw ? format_listing(line, e) : format_display(line, e, d);
    write_all(sys::STDOUT, std::span(reinterpret_cast<const std::uint8_t*>(line.data()), n),
              "standard output");
}

}  // namespace kz
