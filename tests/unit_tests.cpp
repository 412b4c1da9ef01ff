// Unit tests of the parts with real logic: CRC-16, bit reader, byte source,
// code tree, safe name and listing line.
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "case_name.hpp"
#include "crc.hpp"
#include "decode.hpp"
#include "header.hpp"
#include "input.hpp"
#include "listing.hpp"
#include "names.hpp"
#include "packit_writer.hpp"
#include "state.hpp"
#include "temp_file.hpp"
#include "text_mode.hpp"
#include "windows_names.hpp"

namespace {

using th::PrintTo;

using pw::Bytes;

// Makes `b` the archive stream, with a fresh bit state.
class Input {
public:
    explicit Input(const Bytes& b) : f_(th::temp_file()) {
        if (!b.empty())  // an empty vector's data() may be null, which fwrite must not get
            std::fwrite(b.data(), 1, b.size(), f_);
        std::fflush(f_);
        lseek(fileno(f_), 0, SEEK_SET);
        kz::reset_input(fileno(f_));
        kz::bit = 0;
        kz::decode = 0;
        kz::nodeptr = 0;
    }
    ~Input() { std::fclose(f_); }
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;

private:
    std::FILE* f_;
};

Bytes decode_n(int n) {
    Bytes out;
    for (int i = 0; i < n; i++)
        out.push_back(static_cast<std::uint8_t>(kz::getbyte()));
    return out;
}

// ---------------------------------------------------------------------------
// CRC-16
// ---------------------------------------------------------------------------

TEST(Crc16, CheckValueOf123456789) {
    EXPECT_EQ(kz::crc16_block(0, pw::bytes("123456789")), 0x31C3);
    int crc = 0;
    for (char c : std::string("123456789"))
        crc = kz::crc16_add(crc, static_cast<unsigned char>(c));
    EXPECT_EQ(crc, 0x31C3);
}

// ---------------------------------------------------------------------------
// Bit reader and byte source
// ---------------------------------------------------------------------------

TEST(BitReader, HandsOutMostSignificantBitFirstAcrossBytes) {
    Input in({0xA5, 0x3C});
    std::string bits;
    for (int i = 0; i < 16; i++)
        bits += static_cast<char>('0' + kz::getbit());
    EXPECT_EQ(bits, "1010010100111100");
    EXPECT_EQ(kz::bit, 0);
}

TEST(BitReader, RealignedByteStraddlesTwoInputBytes) {
    Input in({0xA5, 0x3C, 0x77});
    EXPECT_EQ(kz::getbit(), 1);
    EXPECT_EQ(kz::getbit(), 0);
    EXPECT_EQ(kz::getbit(), 1);
    // Next 8 bits: 00101 from 0xA5, then 001 from 0x3C.
    EXPECT_EQ(kz::getbyte(), 0x29);
    EXPECT_EQ(kz::bit, 5);
    // Still unaligned: 11100 from 0x3C, then 011 from 0x77.
    EXPECT_EQ(kz::getbyte(), 0xE3);
}

TEST(BitReader, RawPathWhenNoBitsArePending) {
    Input in({0x12, 0x80, 0x34});
    EXPECT_EQ(kz::getbyte(), 0x12);
    EXPECT_EQ(kz::getbit(), 1);
    for (int i = 0; i < 7; i++)
        EXPECT_EQ(kz::getbit(), 0);
    EXPECT_EQ(kz::getbyte(), 0x34);  // bit is 0 again, so this is a whole byte
}

TEST(BitReader, PastTheEndBytesAreFFAndBitsAreOnes) {
    Input in({0x00});
    EXPECT_EQ(kz::getbyte(), 0x00);
    EXPECT_EQ(kz::getbyte(), 0xFF);
    EXPECT_EQ(kz::getbit(), 1);
    EXPECT_EQ(kz::rawbyte(), -1);
}

// The byte-wise refill, taken near the end of the input buffer, tops the
// buffer up from any count to REFILLED_BITS or more but never past
// MAX_BITS: a buffer holding 64 bits would make the next fast refill shift
// by 64. The bits it holds afterwards are the stream's, then filler.
TEST(BitReader, ByteWiseRefillStopsBelowAFullBuffer) {
    const Bytes stream = {0xC3, 0x5A, 0x96, 0x0F, 0xE1, 0x3C, 0x78, 0xA5,
                          0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE};
    for (unsigned held = 0; held <= kz::MAX_BITS; held++) {
        const std::size_t taken = (held + 7) / 8;  // bytes the held bits came from
        Bytes part(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(taken + 7));
        Input in(part);
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < taken; i++)
            v = (v << 8) | static_cast<std::uint64_t>(kz::rawbyte());
        kz::BitBuf b{{}, held == 0 ? 0 : v << (64 - held), held};
        ASSERT_LT(kz::inend - kz::inpos, kz::LOAD_BYTES) << held;  // the byte-wise path
        b.refill();
        ASSERT_GE(b.cnt, kz::REFILLED_BITS) << held;
        ASSERT_LE(b.cnt, kz::MAX_BITS) << held;
        // The next cnt bits of the stream, from bit 8 * taken - held on,
        // past its end as 1 bits.
        std::uint64_t want = 0;
        for (unsigned i = 0; i < b.cnt; i++) {
            std::size_t at = 8 * taken - held + i;
            unsigned bitv = at / 8 < part.size() ? (part[at / 8] >> (7 - at % 8)) & 1 : 1;
            want |= std::uint64_t{bitv} << (63 - i);
        }
        ASSERT_EQ(b.buf >> (64 - b.cnt), want >> (64 - b.cnt)) << held;
    }
}

TEST(BitReader, GetcrcTakesTheHighByteFirst) {
    Input in({0x31, 0xC3});
    EXPECT_EQ(kz::getcrc(), 0x31C3);
}

// ---------------------------------------------------------------------------
// Code tree
// ---------------------------------------------------------------------------

TEST(ReadTree, WorkedExampleDecodesABBA) {
    Input in({0x50, 0x68, 0x4C});
    kz::CodeNode& root = kz::read_tree();
    EXPECT_EQ(&root, &kz::nodelist[0]);
    ASSERT_EQ(root.leaf, 0);
    EXPECT_EQ(kz::nodelist[root.zero].symbol, 0x41);
    EXPECT_EQ(kz::nodelist[root.one].symbol, 0x42);
    EXPECT_EQ(kz::nodeptr, 3);
    kz::decode = 1;
    EXPECT_EQ(decode_n(4), (Bytes{0x41, 0x42, 0x42, 0x41}));
    EXPECT_EQ(kz::bit, 1);  // the last bit of 0x4C would begin the next word
}

TEST(ReadTree, ZeroSubtreeIsReadFirst) {
    // ((A B) C): codes 00, 01, 1.
    pw::Tree t = pw::inner(pw::inner(pw::leaf('A'), pw::leaf('B')), pw::leaf('C'));
    Input in(pw::encode_after_tree(t, pw::bytes("CABAC")));
    kz::start_entry(true);
    EXPECT_EQ(decode_n(5), pw::bytes("CABAC"));
}

TEST(ReadTree, SingleLeafReadsNoBitsAfterTheTree) {
    Input in({0x80, 0x00, 0x55});
    kz::start_entry(true);
    EXPECT_EQ(kz::nodelist[0].leaf, 1);
    EXPECT_EQ(decode_n(100), Bytes(100, 0x00));
    EXPECT_EQ(kz::bit, 7);
    kz::decode = 0;
    kz::bit = 0;
    EXPECT_EQ(kz::getbyte(), 0x55);  // the realigned stream goes on after the tree
}

TEST(ReadTree, DeepestPossibleTreeFitsThePool) {
    Bytes all;
    for (int s = 0; s < 256; s++)
        all.push_back(static_cast<std::uint8_t>(s));
    pw::Tree t = pw::chain(all);  // 511 nodes, codes up to 255 bits
    Bytes text = {255, 0, 254, 128, 1};
    Input in(pw::encode_after_tree(t, text));
    kz::start_entry(true);
    EXPECT_EQ(kz::nodeptr, 511);
    EXPECT_EQ(decode_n(5), text);
}

TEST(ReadTree, EndOfInputBeforeTheTreeGivesALeafOfFF) {
    Input in({});
    kz::start_entry(true);
    EXPECT_EQ(kz::nodelist[0].leaf, 1);
    EXPECT_EQ(kz::nodelist[0].symbol, 0xFF);
}

TEST(ReadTree, EndOfInputInsideTheTreeCompletesEveryBegunNode) {
    // Eight inner nodes begun, then the input ends: each gets a 1-leaf of
    // 0xFF, and the innermost also a 0-leaf.
    Input in({0x00});
    kz::start_entry(true);
    EXPECT_EQ(kz::nodeptr, 17);
    int inner = 0;
    for (int i = 0; i < 17; i++) {
        const kz::CodeNode& n = kz::nodelist[static_cast<std::size_t>(i)];
        if (n.leaf == 0)
            inner++;
        else
            EXPECT_EQ(n.symbol, 0xFF);
    }
    EXPECT_EQ(inner, 8);
}

TEST(ReadTree, LeafValueCutByTheEndTakesOnes) {
    // A single leaf whose value has only seven real bits: 1, 0100000, end.
    Input in({0xA0});
    kz::start_entry(true);
    EXPECT_EQ(kz::nodelist[0].symbol, 0x41);  // 0100000 then one filler 1 bit
}

TEST(ReadTree, EndOfInputInsideACodeWordFollowsOnes) {
    // ((A B) C) takes 29 bits; 1 1 0 then the end: C, C, then the word that
    // begun with the real 0 takes a 1 (B), and every later word is C.
    pw::Tree t = pw::inner(pw::inner(pw::leaf('A'), pw::leaf('B')), pw::leaf('C'));
    Bytes b = pw::encode_after_tree(t, pw::bytes("CC"));
    ASSERT_EQ(b.size(), 4u);
    b[3] &= 0xFE;  // the 32nd bit, a real 0
    Input in(b);
    kz::start_entry(true);
    EXPECT_EQ(decode_n(5), pw::bytes("CCBCC"));
}

TEST(ReadTreeDeathTest, TreeLargerThanThePoolIsRefused) {
    // 64 zero bytes: 512 inner nodes in a chain before any leaf.
    EXPECT_EXIT(
        {
            Input in(Bytes(64, 0));
            kz::start_entry(true);
        },
        testing::ExitedWithCode(1), "^Code tree too large\n$");
}

// ---------------------------------------------------------------------------
// Safe name and listing line
// ---------------------------------------------------------------------------

TEST(SafeName, KeepsOnlyPrintableAsciiOtherThanSlash) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"My File/1", "My_File_1"},
        {"..", ".."},
        {"a\x7f"
         "b\x80"
         "c\xff"
         "d\x01"
         "e",
         "a_b_c_d_e"},
        {"~!#$%&()*+,-.09:;<=>?@AZ[\\]^_`az{|}", "~!#$%&()*+,-.09:;<=>?@AZ[\\]^_`az{|}"},
        {"tab\there", "tab_here"},
        {"", ""},
    };
    for (const auto& c : cases) {
        std::string s = c.in;
        kz::make_safe(s.data());
        EXPECT_EQ(s, c.out) << c.in;
    }
}

// Each line of a table file of the tests (a name, a tab, what it becomes),
// its comments and empty lines left out.
std::vector<std::pair<std::string_view, std::string_view>> table_rows(std::string_view table) {
    std::vector<std::pair<std::string_view, std::string_view>> rows;
    for (std::size_t at = 0; at < table.size();) {
        std::size_t end = table.find('\n', at);
        if (end == std::string_view::npos)
            end = table.size();
        const std::string_view line = table.substr(at, end - at);
        at = end + 1;
        if (line.empty() || line[0] == '#')
            continue;
        const std::size_t tab = line.find('\t');
        EXPECT_NE(tab, std::string_view::npos) << line;
        if (tab != std::string_view::npos)
            rows.emplace_back(line.substr(0, tab), line.substr(tab + 1));
    }
    return rows;
}

// Windows' rules, from the table the browser page's tests read too, so
// that kezno.exe and the page's .zip files give the same names. A name
// never grows.
std::string unescape(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); i++) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            i++;
            out += s[i] == 't' ? '\t' : s[i];
        } else {
            out += s[i];
        }
    }
    return out;
}

TEST(WindowsName, KeepsNamesFromDevicesStreamsAndDroppedDots) {
    constexpr std::string_view table =
#include "windows_names.inc"
        ;
    const auto rows = table_rows(table);
    for (const auto& [from, to] : rows) {
        const std::string in = unescape(from);
        const std::string out = unescape(to);
        std::string s = in;
        kz::fit_windows_name(s.data());
        EXPECT_EQ(s, out) << in;
        EXPECT_EQ(std::string(s.c_str()).size(), in.size()) << in;
    }
    EXPECT_GT(rows.size(), 0u) << "no case read from the table";
}

// A code point in UTF-8.
std::string utf8(char32_t c) {
    std::string s;
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

// Every byte of 0x80 and above, in a name shown on a UTF-8 terminal, as the
// Mac OS Roman table the page's tests read too says.
TEST(Listing, ShowsEveryMacRomanByteAsTheTableSays) {
    constexpr std::string_view table =
#include "mac_roman.inc"
        ;
    const auto rows = table_rows(table);
    ASSERT_EQ(rows.size(), 128u);
    const std::array<std::uint8_t, 4> type{'T', 'E', 'X', 'T'};
    for (const auto& [byte, point] : rows) {
        const auto b = static_cast<char>(std::stoi(std::string(byte), nullptr, 16));
        const auto c = static_cast<char32_t>(std::stoul(std::string(point.substr(2)), nullptr, 16));
        const char name[] = {b, 0};
        std::array<char, 256> buf{};
        const std::size_t n = kz::format_display(buf, {name, type, type, 0, 0}, kz::Display::Utf8);
        EXPECT_EQ(std::string(buf.data(), n),
                  "name=\"" + utf8(c) + "\", type=TEXT, author=TEXT, data=0, rsrc=0\n")
            << byte;
    }
}

struct ListingCase {
    const char* what;
    std::string name;
    std::array<std::uint8_t, 4> type, creator;
    std::int32_t data, rsrc;
    std::string line;
};

class Listing : public testing::TestWithParam<ListingCase> {};

TEST_P(Listing, FormatsTypeCreatorAndSignedLengths) {
    const ListingCase& c = GetParam();
    std::array<char, 256> buf{};
    std::size_t n = kz::format_listing(buf, {c.name.c_str(), c.type, c.creator, c.data, c.rsrc});
    EXPECT_EQ(std::string(buf.data(), n), c.line);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, Listing,
    testing::Values(ListingCase{"plain",
                                "Read Me",
                                {'T', 'E', 'X', 'T'},
                                {'t', 't', 'x', 't'},
                                12,
                                0,
                                "name=\"Read Me\", type=TEXT, author=ttxt, data=12, rsrc=0\n"},
                    ListingCase{"NULs and negative lengths",
                                "",
                                {'T', 'E', 0, 'X'},
                                {0, 'a', 'b', 'c'},
                                -1,
                                INT32_MIN,
                                "name=\"\", type=  TE, author=    , data=-1, rsrc=-2147483648\n"},
                    ListingCase{"raw bytes and the largest length",
                                "caf\x8e",
                                {'A', 0, 0, 0},
                                {0x8e, 'x', 'y', 'z'},
                                INT32_MAX,
                                5,
                                "name=\"caf\x8e\", type=   A, author=\x8exyz, data=2147483647, rsrc=5\n"}),
    th::case_name);

TEST(Header, Get4IsSignedBigEndian) {
    const std::uint8_t a[] = {0x12, 0x34, 0x56, 0x78};
    const std::uint8_t b[] = {0xFF, 0xFF, 0xFF, 0xFE};
    EXPECT_EQ(kz::get4(a), 0x12345678);
    EXPECT_EQ(kz::get4(b), -2);
}

// The vectorised conversion against the plain one, at every length around
// its chunks of 32 bytes and at every alignment, with CRs at the edges of
// each chunk, alone and in CR LF pairs.
TEST(TextMode, CrToLfMatchesTheSimpleConversion) {
    std::mt19937 rng(7);
    std::vector<std::uint8_t> buf(300);
    for (auto& b : buf)
        b = "\r\n\ra"[rng() % 4];
    for (std::size_t at = 0; at < 40; at++) {
        for (std::size_t len : {0, 1, 31, 32, 33, 63, 64, 65, 255}) {
            std::vector<std::uint8_t> got(buf.begin() + static_cast<std::ptrdiff_t>(at),
                                          buf.begin() + static_cast<std::ptrdiff_t>(at + len));
            std::vector<std::uint8_t> want = got;
            std::replace(want.begin(), want.end(), std::uint8_t{'\r'}, std::uint8_t{'\n'});
            kz::cr_to_lf(got);
            ASSERT_EQ(got, want) << "at " << at << " length " << len;
        }
    }
}

}  // namespace
