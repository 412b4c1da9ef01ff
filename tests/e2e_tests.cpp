// End-to-end tests: the built kezno runs in a fresh directory; standard
// output, standard error, exit status and the exact files left are compared.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <random>
#include <thread>

#include "case_name.hpp"
#include "harness.hpp"
#include "packit_writer.hpp"

namespace {

using th::PrintTo;

using pw::Bytes;
using pw::Entry;
using pw::make_entry;
using Files = std::map<std::string, std::string>;
using th::str;

// The expected error texts are whole, with their line ends, because the tests compare standard
// error for equality. A change of one character in a message fails every test that expects it.
const std::string USAGE = "usage: kezno [-rdu] filename\n";
const std::string UNRECOGNIZED = "Unrecognized Packit format\n";
const std::string HDR_CRC = "File header CRC mismatch\n";
const std::string FORK_CRC = "File data/rsrc CRC mismatch\n";

// Big-endian: 0x01020304 gives the bytes 01 02 03 04. The braces build the string from four chars,
// not from a C string, so zero bytes are kept and the result has four bytes for any value. The
// replace calls in info_record rely on that.
std::string be32(std::uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
            static_cast<char>(v)};
}

// The info record as the format lays it out, built here from the fields.
std::string info_record(const Entry& e) {
    // Bytes that nothing below sets stay zero, which is also what the tests expect of the unused
    // parts of a record.
    std::string r(128, '\0');
    // A length given in name_len wins over the real one, and either is capped at 63: a length byte
    // of 70 or 200 is recorded as 63. Without name_len the length is the name's own.
    std::size_t len =
        std::min<std::size_t>(e.name_len.value_or(static_cast<std::uint8_t>(e.name.size())), 63);
    r[1] = static_cast<char>(len);
    // The declared length can exceed the bytes the test gave the name. The second condition then
    // stops the copy at the name's end and leaves zeros after it. A NUL inside the name is copied
    // like any other byte.
    for (std::size_t i = 0; i < len && i < e.name.size(); i++)
        r[2 + i] = static_cast<char>(e.name[i]);
    // The name field has room for 63 bytes from offset 2, so it ends just before offset 65, where
    // the type starts. Each replace puts four bytes in place of four, which keeps the record at
    // 128.
    r.replace(65, 4, str(Bytes(e.type.begin(), e.type.end())));
    r.replace(69, 4, str(Bytes(e.creator.begin(), e.creator.end())));
    // The mask clears bit 0 of the first flag byte, so flags of 0x2140 are recorded as 0x20 and
    // 0x40. The second byte goes in whole.
    r[73] = static_cast<char>((e.flags >> 8) & 0xFE);
    r[74] = static_cast<char>(e.flags & 0xFF);
    // As with the name, a length set by hand is recorded in place of the fork's real size. An
    // entry that claims 0x80000000 bytes but holds none has 80 00 00 00 here.
    r.replace(83, 4, be32(e.datalen.value_or(static_cast<std::uint32_t>(e.data.size()))));
    r.replace(87, 4, be32(e.rsrclen.value_or(static_cast<std::uint32_t>(e.rsrc.size()))));
    r.replace(91, 4, be32(e.cdate));
    r.replace(95, 4, be32(e.mdate));
    return r;
}

// The lengths are signed and wider than 32 bits, so a test can expect both -2147483648 and
// 1073741824 as they are printed.
std::string listing(const std::string& name, std::int64_t data, std::int64_t rsrc,
                    const std::string& type = "TEXT", const std::string& creator = "ttxt") {
    return "name=\"" + name + "\", type=" + type + ", author=" + creator + ", data=" + std::to_string(data) +
           ", rsrc=" + std::to_string(rsrc) + "\n";
}

// Takes the real sizes of the forks and the whole name and type. An entry with lengths set by
// hand, a NUL in its name or zero bytes in its type is listed differently, and its test has to
// spell the line out or use the other overload.
std::string listing(const Entry& e) {
    return listing(str(e.name), static_cast<std::int64_t>(e.data.size()),
                   static_cast<std::int64_t>(e.rsrc.size()), str(Bytes(e.type.begin(), e.type.end())),
                   str(Bytes(e.creator.begin(), e.creator.end())));
}

// Files of one entry in the default mode.
Files full_files(const Entry& e, const std::string& safe) {
    // The caller gives the safe name; it is not worked out from the entry. The expected file names
    // thus stay independent of the rule under test.
    return {{safe + ".info", info_record(e)}, {safe + ".data", str(e.data)}, {safe + ".rsrc", str(e.rsrc)}};
}

// On a name held by both maps the contents from `b` win, just as a later entry's file replaces an
// earlier one. `a` is a copy, so the caller's map stays as it was.
Files merged(Files a, const Files& b) {
    for (const auto& [k, v] : b)
        a[k] = v;
    return a;
}

using th::case_name;

// GoogleTest makes a new fixture object for each test, so each has a scratch folder of its own and
// no test sees files left by another.
class Kezno : public testing::Test {
protected:
    th::ScratchDir dir;
    void put(const std::string& name, const Bytes& b) const { dir.put(name, b); }
    th::Result run(std::vector<std::string> args) const { return th::run(dir.path(), std::move(args)); }
    // The map goes from file name to contents. What is not a regular file appears with a marker in
    // place of its bytes, such as "<dir>", "<link>" or "<other>", so an equality check on the map
    // covers the kinds of file too.
    Files files() const { return th::files(dir.path()); }
};

// ---------------------------------------------------------------------------
// Command line
// ---------------------------------------------------------------------------

struct CliCase {
    // Also the test's name, by way of case_name: "no arguments" becomes no_arguments. GoogleTest
    // wants these names unique within a suite, so two descriptions must differ in more than
    // punctuation.
    const char* what;
    std::vector<std::string> args;
    int status;
    std::string err;
    // An "a.info" entry here is only a mark that the file is expected. Its contents are left empty
    // in the table and filled in by the test.
    Files extracted;  // besides the archive "arc"
};

class CommandLine : public Kezno, public testing::WithParamInterface<CliCase> {};

// The data fork ends in CR so that the modes can be told apart: -d leaves "D\r" and -u leaves
// "D\n". The resource fork "R" shows up only where it is written.
TEST_P(CommandLine, ChoosesNameAndModeOrRefuses) {
    const CliCase& c = GetParam();
    Entry e = make_entry("a", "D\r", "R");
    Bytes arc = pw::archive({e});
    put("arc", arc);
    th::Result r = run(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    // A refused command line must print nothing on standard output, not even a first listing line.
    EXPECT_EQ(r.out, c.status == 0 ? listing(e) : "");
    Files want = c.extracted;
    // count() looks without adding. Using operator[] for the test would insert an "a.info" into
    // the expected files of rows that want none.
    if (want.count("a.info"))
        want["a.info"] = info_record(e);  // its bytes depend on the entry: made from it here
    // Comparing the whole folder also proves that the archive is unchanged and that a refused run
    // left no file behind.
    EXPECT_EQ(files(), merged({{"arc", str(arc)}}, want));
}

// Several rows fix an order of events. An unknown letter gives the usage line even though the
// archive "nope" is missing, so the options are checked before the archive is opened. Of two
// names, or of two options, the later one counts, and an empty last argument counts as no name at
// all.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLine,
    testing::Values(
        CliCase{"no arguments", {}, 1, USAGE, {}}, CliCase{"only an option", {"-d"}, 1, USAGE, {}},
        CliCase{"unknown letter first", {"-x", "arc"}, 1, USAGE, {}},
        CliCase{"unknown letter after the name", {"arc", "-x"}, 1, USAGE, {}},
        CliCase{"upper case letter", {"-D", "arc"}, 1, USAGE, {}},
        CliCase{"double dash", {"--", "arc"}, 1, USAGE, {}},
        CliCase{"unknown letter before a missing archive", {"nope", "-q"}, 1, USAGE, {}},
        CliCase{"empty argument replaces the name", {"arc", ""}, 1, USAGE, {}},
        CliCase{"missing archive", {"nope"}, 1, "Can't open input file \"nope\"\n", {}},
        CliCase{"default mode", {"arc"}, 0, "", {{"a.info", ""}, {"a.data", "D\r"}, {"a.rsrc", "R"}}},
        CliCase{
            "last name counts", {"nope", "arc"}, 0, "", {{"a.info", ""}, {"a.data", "D\r"}, {"a.rsrc", "R"}}},
        CliCase{"data mode", {"-d", "arc"}, 0, "", {{"a", "D\r"}}},
        CliCase{"text mode", {"arc", "-u"}, 0, "", {{"a", "D\n"}}},
        CliCase{"resource mode", {"-r", "arc"}, 0, "", {{"a.rsrc", "R"}}},
        CliCase{"later option replaces earlier", {"-d", "-r", "arc"}, 0, "", {{"a.rsrc", "R"}}},
        CliCase{"only the second character counts", {"-dr", "arc"}, 0, "", {{"a", "D\r"}}},
        CliCase{"trailing letters ignored", {"-uxyz", "arc"}, 0, "", {{"a", "D\n"}}}),
    case_name);

// A lone "-" has no option letter after the dash. It is opened as a file of that name, not refused
// as an option and not taken for standard input.
TEST_F(Kezno, DashAloneIsAFileName) {
    Entry e = make_entry("x", "1", "2");
    put("-", pw::archive({e}));
    th::Result r = run({"-d", "-"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(files()["x"], "1");
}

TEST_F(Kezno, EmptyArgumentVectorGivesUsage) {
#ifdef KEZNO_EMULATOR
    // An empty argument vector reaches kezno only through execve itself: an
    // emulator would need the program's name among its own arguments.
    GTEST_SKIP() << "an empty argument vector cannot pass through " KEZNO_EMULATOR;
#endif
    // This differs from the "no arguments" row, where the program still gets its own name as
    // argv[0]. Here argc is 0, so code that starts at argv[1] or prints argv[0] would go past the
    // end of the vector.
    th::Run r;
    r.no_argv0 = true;
    th::Result res = th::run(dir.path(), r);
    EXPECT_EQ(res.status, 1);
    EXPECT_EQ(res.err, USAGE);
    EXPECT_EQ(res.out, "");
}

// ---------------------------------------------------------------------------
// Modes and fork contents
// ---------------------------------------------------------------------------

struct ModeCase {
    // Given without the archive's name, which the test appends.
    std::vector<std::string> opts;
    // As in CliCase, an info file is listed with empty contents and filled in by the test, since
    // its bytes come from the entry.
    Files files;
};

// ModeCase has no `what`, so the template in th does not accept it. This overload is found by
// argument lookup because it stands in the same namespace as the type.
void PrintTo(const ModeCase& c, std::ostream* os) {
    *os << "options " << testing::PrintToString(c.opts);
}

// The bool of the tuple says whether the entry is compressed. What a mode writes must not depend
// on it, so both values share one table of expected files.
class Modes : public Kezno, public testing::WithParamInterface<std::tuple<ModeCase, bool>> {};

TEST_P(Modes, WriteTheWantedForksWithTheirBytes) {
    const auto& [c, compressed] = GetParam();
    // Both forks hold a lone CR and a CR LF pair. Text mode must turn the data fork into
    // "a\nb\n\nc\n", where the pair gives two line ends, while the other modes leave the CRs in
    // place.
    Entry e = make_entry("Note", "a\rb\r\nc\r", "r\rs\r\n", compressed);
    // 0x2140 has the bit that the info record drops, so the record must show 0x20 where the
    // archive holds 0x21. The two dates differ in every byte, which would expose a swap or a wrong
    // byte order.
    e.flags = 0x2140;
    e.cdate = 0x01020304;
    e.mdate = 0xA1B2C3D4;
    Bytes arc = pw::archive({e});
    put("arc", arc);
    std::vector<std::string> args = c.opts;
    args.push_back("arc");
    th::Result r = run(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, listing(e));
    Files want = c.files;
    if (want.count("Note.info"))
        want["Note.info"] = info_record(e);
    EXPECT_EQ(files(), merged({{"arc", str(arc)}}, want));
}

// Four modes, each stored and compressed, make eight tests. Under -d and -u the file takes the
// bare name with no suffix, and the resource fork is not written. Under -r the CRs stay as they
// are.
INSTANTIATE_TEST_SUITE_P(StoredAndCompressed, Modes,
                         testing::Combine(testing::Values(ModeCase{{},
                                                                   {{"Note.info", ""},
                                                                    {"Note.data", "a\rb\r\nc\r"},
                                                                    {"Note.rsrc", "r\rs\r\n"}}},
                                                          ModeCase{{"-d"}, {{"Note", "a\rb\r\nc\r"}}},
                                                          ModeCase{{"-u"}, {{"Note", "a\nb\n\nc\n"}}},
                                                          ModeCase{{"-r"}, {{"Note.rsrc", "r\rs\r\n"}}}),
                                          testing::Bool()));

// Neither fork contents nor failures vary between runs, because the bytes come from a generator
// with a fixed start value.
TEST_F(Kezno, LargeForksCrossEveryBufferBoundary) {
    Entry stored = make_entry("big", "", "");
    Entry packed = make_entry("packed", "", "", true);
    std::uint32_t x = 12345;
    for (int i = 0; i < 300000; i++) {
        // The product wraps modulo 2^32, which is defined for unsigned values. The low bits of
        // such a generator repeat after short periods, so the lines below take their bytes from
        // higher up.
        x = x * 1103515245 + 12345;
        stored.data.push_back(static_cast<std::uint8_t>(x >> 16));
        // Out of eight picks, "a" has four, "b" two, and "c" and CR one each. The uneven counts
        // give the code tree codes of different lengths, so codes start at changing bit positions.
        // The index stays below 8 and does not reach the literal's closing NUL.
        packed.data.push_back(static_cast<std::uint8_t>("aaaabbc\r"[(x >> 20) % 8]));
        // One byte in three makes a fork of 100000 bytes, a third of the data fork's size, so the
        // two forks end at different places in a buffer.
        if (i % 3 == 0)
            packed.rsrc.push_back(static_cast<std::uint8_t>(x >> 8));
    }
    stored.rsrc = packed.data;
    // The stored entry comes again after the compressed one. Reading it needs the input to be back
    // at a whole byte after the last code, with nothing lost that was read ahead. Its files
    // replace the first copy's with the same bytes.
    Bytes arc = pw::archive({stored, packed, stored});
    put("arc", arc);
    th::Result r = run({"arc"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(files(),
              merged({{"arc", str(arc)}}, merged(full_files(stored, "big"), full_files(packed, "packed"))));
}

TEST_F(Kezno, TextModeConvertsLargeForksInEveryBlock) {
    // Several blocks each, stored and compressed, with CR at block ends too.
    Entry stored = make_entry("plain", "", "\r\r");
    // Both entries have CRs in their resource forks as well. Text mode writes no such fork, and
    // the comparison of the whole folder would show one.
    Entry packed = make_entry("packed", "", "\r", true);
    std::uint32_t x = 99;
    // Two and a half million bytes per data fork span 38 full blocks of 64 KiB and a part of
    // another.
    for (int i = 0; i < 2'500'000; i++) {
        x = x * 1103515245 + 12345;
        // A CR is forced at the last byte of each 64 KiB, at positions 65535, 131071 and so on,
        // where a conversion that stops one byte early would miss it. The other bytes are
        // arbitrary and hold CRs of their own.
        stored.data.push_back(static_cast<std::uint8_t>(i % 65536 == 65535 ? '\r' : x >> 16));
        // The literal has twelve characters, so the index stays within it. Two of them are CR and
        // one is LF; an LF that is already there must pass through unchanged.
        packed.data.push_back(static_cast<std::uint8_t>("text\r\n line\r"[(x >> 20) % 12]));
    }
    Bytes arc = pw::archive({stored, packed});
    put("arc", arc);
    th::Result r = run({"-u", "arc"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // The expected bytes come from a plain std::replace over the whole fork, so they do not depend
    // on how the program cuts it into blocks. The argument is a copy, which leaves the entry as it
    // is.
    auto unix_lines = [](Bytes b) {
        std::replace(b.begin(), b.end(), std::uint8_t{'\r'}, std::uint8_t{'\n'});
        return str(b);
    };
    EXPECT_EQ(
        files(),
        (Files{{"arc", str(arc)}, {"plain", unix_lines(stored.data)}, {"packed", unix_lines(packed.data)}}));
}

// The order gives compressed to stored, stored to compressed, and compressed after compressed.
// Only the data forks are written, yet the run must still get past "R2", "yyyy" and "w" to find
// the next marker. Entry "two" comes twice: it is listed twice but leaves one file.
TEST_F(Kezno, StoredAndCompressedEntriesFollowEachOtherInAnyOrder) {
    Entry a = make_entry("one", "first", "", true);
    Entry b = make_entry("two", "second", "R2");
    Entry c = make_entry("three", "x", "yyyy", true);
    Entry d = make_entry("four", "zz", "w", true);
    Bytes arc = pw::archive({a, b, c, d, b});
    put("arc", arc);
    th::Result r = run({"-d", "arc"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, listing(a) + listing(b) + listing(c) + listing(d) + listing(b));
    EXPECT_EQ(
        files(),
        (Files{{"arc", str(arc)}, {"one", "first"}, {"two", "second"}, {"three", "x"}, {"four", "zz"}}));
}

TEST_F(Kezno, DeepChainTreeDecodes) {
    Bytes all;
    // The symbols run from 255 down to 0, each once, so every byte value has a place in the chain.
    for (int s = 0; s < 256; s++)
        all.push_back(static_cast<std::uint8_t>(255 - s));
    Entry e = make_entry("deep", "", "", true);
    e.tree = pw::chain(all);  // 255-bit codes for the rarest symbols
    // Since 7 is odd, i * 7 modulo 256 takes all 256 values before it repeats. Over 2000 bytes
    // each value is decoded at least seven times, the ones with the longest codes included.
    for (int i = 0; i < 2000; i++)
        e.data.push_back(static_cast<std::uint8_t>(i * 7));
    e.rsrc = all;
    Bytes arc = pw::archive({e});
    put("arc", arc);
    th::Result r = run({"arc"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(files(), merged({{"arc", str(arc)}}, full_files(e, "deep")));
}

// "PMa4" 80 00: a tree of one leaf of value 0, so every byte of the entry
// is 0 and no further bit is read: an empty name and two empty forks.
struct LeafCase {
    // Empty for the default mode, in which case no option is passed at all.
    std::string opt;
    int status;
    std::string err;
    Files files;
};

void PrintTo(const LeafCase& c, std::ostream* os) {
    *os << "mode " << c.opt;
}

class SingleLeafArchive : public Kezno, public testing::WithParamInterface<LeafCase> {};

// The hand-made archive is the smallest compressed entry: a marker, a tree of two bytes, and the
// end marker straight after it. Decoding must take no bits for the header, the forks or their
// CRCs, or "PEnd" would not be found.
TEST_P(SingleLeafArchive, IsCompleteInEveryMode) {
    const LeafCase& c = GetParam();
    Bytes arc = pw::bytes("PMa4");
    arc.push_back(0x80);
    arc.push_back(0x00);
    for (char ch : std::string("PEnd"))
        arc.push_back(static_cast<std::uint8_t>(ch));
    put("arc", arc);
    std::vector<std::string> args;
    if (!c.opt.empty())
        args.push_back(c.opt);
    args.push_back("arc");
    th::Result r = run(args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    // The type and the creator are four zero bytes each and are shown as four spaces.
    EXPECT_EQ(r.out, "name=\"\", type=    , author=    , data=0, rsrc=0\n");
    EXPECT_EQ(files(), merged({{"arc", str(arc)}}, c.files));
}

// The entry's name is empty. A suffix still makes a usable file name such as ".rsrc", but -d and
// -u add none, and opening an empty name fails. The message then has no "name: " in front, because
// there is no name to show. The line in the listing is printed before that failure.
INSTANTIATE_TEST_SUITE_P(
    Modes, SingleLeafArchive,
    testing::Values(LeafCase{"", 0, "", {{".info", std::string(128, '\0')}, {".data", ""}, {".rsrc", ""}}},
                    LeafCase{"-r", 0, "", {{".rsrc", ""}}},
                    LeafCase{"-d", 1, "No such file or directory\n", {}},
                    LeafCase{"-u", 1, "No such file or directory\n", {}}));

// ---------------------------------------------------------------------------
// Archive framing and damage
// ---------------------------------------------------------------------------

struct DamageCase {
    // Becomes the test's name through case_name, so it has to be unique in the table.
    const char* what;
    std::vector<std::string> opts;
    Bytes archive;
    int status;
    // Expected even where the status is 1: the lines of entries reached before the damage stay on
    // standard output.
    std::string out;
    std::string err;
    Files files;  // besides the archive
};

class Damage : public Kezno, public testing::WithParamInterface<DamageCase> {};

// Nothing is cleaned up after an error. The expected files are therefore the exact state at the
// moment the run stopped, partly filled files included.
TEST_P(Damage, EndsWithTheRightMessageAndKeepsWhatWasWritten) {
    const DamageCase& c = GetParam();
    put("arc", c.archive);
    std::vector<std::string> args = c.opts;
    args.push_back("arc");
    th::Result r = run(args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(files(), merged({{"arc", str(c.archive)}}, c.files));
}

Bytes cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A stored entry whose header CRC (or fork CRC) has 0xFF as its low byte:
// cut right after that CRC's first byte, the filler byte read in place of
// the second is what was there, and the check passes. One name in 256 or
// so gives such a CRC; the first of "h0", "h1" and on that does is taken.
Entry crc_low_byte_ff(bool fork_crc) {
    // There is no upper bound; the loop ends at the first name that fits. The search is the same
    // on each run, so the chosen entry is too.
    for (int i = 0;; i++) {
        const std::string n = std::to_string(i);
        // For the header search only the name changes, which is enough to change the header's CRC.
        // For the fork search the data has to change as well, since the name is not part of that
        // CRC.
        Entry e = make_entry("h" + n, fork_crc ? "data " + n : "xyz", "");
        // The resource fork is empty, so the CRC of the data alone is the fork CRC.
        const std::uint16_t crc = fork_crc ? pw::crc16(e.data) : pw::crc16(pw::header(e));
        if ((crc & 0xFF) == 0xFF)
            return e;
    }
}

// The first `keep` bytes of an entry and nothing after.
Bytes cut_entry(const Entry& e, std::size_t keep) {
    // `keep` must not exceed the entry's size, as resize would then add zero bytes instead of
    // cutting.
    Bytes b = pw::entry(e);
    b.resize(keep);
    return b;
}

// A function and not a literal table, because many rows are derived from built entries: their
// CRCs, their sizes and the place where they are cut.
std::vector<DamageCase> damage_cases() {
    Entry a = make_entry("a", "data", "rsrc");
    Entry z = make_entry("z", "zz", "", true);
    Entry badh = a;
    // Only the CRC is spoiled. The fields stay valid, so the listing line and the info file are
    // those of the good entry.
    badh.bad_header_crc = true;
    Entry badf = a;
    badf.bad_fork_crc = true;
    Entry badfz = z;
    badfz.bad_fork_crc = true;
    Entry neg = make_entry("neg", "", "");
    // Read as signed 32-bit numbers these are -2147483648 and -1. The entry holds no fork bytes,
    // so a reader that took them as unsigned would run past the end of the archive looking for
    // gigabytes.
    neg.datalen = 0x80000000u;
    neg.rsrclen = 0xFFFFFFFFu;
    Entry zero = make_entry("zero", "", "");
    Bytes trunc_stored = pw::entry(make_entry("cut", "0123456789", "abc"));
    // The cut leaves 104 bytes. Six of the ten data bytes are there; the other four, the three of
    // the resource fork and the fork CRC are read past the end of the file.
    trunc_stored.resize(4 + 92 + 2 + 6);  // header, its CRC and 6 data bytes
    Bytes full_a = pw::archive({a});
    const Files files_a = full_files(a, "a");
    // Both CRCs' coincidences: the header passes and the forks are filler
    // (FF FF FF, whose CRC 0xD26C is not the filler read in place of the
    // fork CRC); the forks pass and the next marker is missing.
    const Entry hdr_ff = crc_low_byte_ff(false);
    // With the archive cut inside the header CRC, all three data bytes are read past the end, so
    // the expected file holds FF FF FF and nothing of "xyz".
    const Bytes filler_data(hdr_ff.data.size(), 0xFF);
    const Entry fork_ff = crc_low_byte_ff(true);

    // The rows show how far a run gets. The listing line and the info file come before the check
    // of the header CRC, and the forks are written before theirs is checked. So a bad header
    // leaves at most the info file, while a bad fork CRC leaves all files of the mode. A missing
    // or unknown marker is found only when the next entry is due, after the earlier ones are
    // complete.
    return {
        {"only the end marker", {}, pw::bytes("PEnd"), 0, "", "", {}},
        {"empty archive", {}, {}, 1, "", UNRECOGNIZED, {}},
        {"three bytes", {}, pw::bytes("PEn"), 1, "", UNRECOGNIZED, {}},
        {"unknown marker", {}, pw::bytes("PMaX....."), 1, "", UNRECOGNIZED, {}},
        {"lower case end marker", {}, pw::bytes("pEnd"), 1, "", UNRECOGNIZED, {}},
        {"no end marker", {}, pw::archive({a}, false), 1, listing(a), UNRECOGNIZED, files_a},
        {"end marker cut short",
         {},
         Bytes(full_a.begin(), full_a.end() - 1),
         1,
         listing(a),
         UNRECOGNIZED,
         files_a},
        {"bytes after the end marker",
         {},
         cat(full_a, pw::bytes("garbage PMag\xff")),
         0,
         listing(a),
         "",
         files_a},
        {"unknown marker after an entry",
         {"-d"},
         cat(pw::archive({a}, false), pw::bytes("PMa5")),
         1,
         listing(a),
         UNRECOGNIZED,
         {{"a", "data"}}},
        {"bad header CRC", {}, pw::archive({a, badh}), 1, listing(a) + listing(a), HDR_CRC, files_a},
        {"bad header CRC keeps only the info file",
         {},
         pw::archive({badh}),
         1,
         listing(a),
         HDR_CRC,
         {{"a.info", info_record(a)}}},
        {"bad header CRC in resource mode", {"-r"}, pw::archive({badh}), 1, listing(a), HDR_CRC, {}},
        {"bad fork CRC keeps both forks", {}, pw::archive({badf}), 1, listing(a), FORK_CRC, files_a},
        {"bad fork CRC in data mode", {"-d"}, pw::archive({badf}), 1, listing(a), FORK_CRC, {{"a", "data"}}},
        {"bad fork CRC compressed", {"-r"}, pw::archive({badfz}), 1, listing(z), FORK_CRC, {{"z.rsrc", ""}}},
        {"negative fork lengths read nothing",
         {},
         pw::archive({neg}),
         0,
         "name=\"neg\", type=TEXT, author=ttxt, data=-2147483648, rsrc=-1\n",
         "",
         {{"neg.info", info_record(neg)}, {"neg.data", ""}, {"neg.rsrc", ""}}},
        {"zero fork lengths", {"-d"}, pw::archive({zero}), 0, listing(zero), "", {{"zero", ""}}},
        {"truncated stored fork is filled with FF",
         {},
         trunc_stored,
         1,
         listing("cut", 10, 3),
         FORK_CRC,
         {{"cut.info", info_record(make_entry("cut", "0123456789", "abc"))},
          {"cut.data", "012345\xff\xff\xff\xff"},
          {"cut.rsrc", "\xff\xff\xff"}}},
        {"truncated in a header CRC whose low byte is FF passes the header",
         {},
         cut_entry(hdr_ff, 4 + 92 + 1),
         1,
         listing(hdr_ff),
         FORK_CRC,
         {{str(hdr_ff.name) + ".info", info_record(hdr_ff)},
          {str(hdr_ff.name) + ".data", str(filler_data)},
          {str(hdr_ff.name) + ".rsrc", ""}}},
        {"truncated in a fork CRC whose low byte is FF passes the forks",
         {"-d"},
         cut_entry(fork_ff, pw::entry(fork_ff).size() - 1),
         1,
         listing(fork_ff),
         UNRECOGNIZED,
         {{str(fork_ff.name), str(fork_ff.data)}}},
    };
}

INSTANTIATE_TEST_SUITE_P(Cases, Damage, testing::ValuesIn(damage_cases()), case_name);

// With two separate captures the order of the two streams could not be seen. C streams usually
// hold back output that does not go to a terminal, so without a flush before the message the
// listing line could come after it.
TEST_F(Kezno, ListingLineComesBeforeTheMessage) {
    Entry e = make_entry("x", "1", "2");
    e.bad_header_crc = true;
    put("arc", pw::archive({e}));
    th::Run r;
    r.args = {"arc"};
    r.stdout_to = th::Stdout::SameAsStderr;
    th::Result res = th::run(dir.path(), r);
    EXPECT_EQ(res.status, 1);
    // Both streams went to one place, so this one string holds the listing line and then the
    // message.
    EXPECT_EQ(res.err, listing(e) + HDR_CRC);
}

TEST_F(Kezno, TruncatedDeepTreeWithAHugeForkEndsSoon) {
    // Past the end every code word is the 255 ones to the deepest leaf; a
    // gigabyte of them must still take moments, not hours.
    Bytes all;
    // Ascending order here, the reverse of DeepChainTreeDecodes, so the long codes go to other
    // symbols.
    for (int s = 0; s < 256; s++)
        all.push_back(static_cast<std::uint8_t>(s));
    Entry e = make_entry("deep", "data", "", true);
    e.tree = pw::chain(all);
    // Claims a gigabyte for a fork that has no bytes. Under -d the fork is not written, but it
    // still has to be decoded, because its bytes count towards the fork CRC.
    e.rsrclen = 1u << 30;
    Bytes arc = pw::entry(e);
    arc.resize(arc.size() - 40);  // inside the data fork
    put("arc", arc);
    th::Run r;
    r.args = {"-d", "arc"};
    // The limit is what tests the speed: a decoder that walks 255 tree levels for each byte of the
    // gigabyte would not finish in time.
    r.timeout_seconds = 30;
    th::Result res = th::run(dir.path(), r);
    EXPECT_EQ(res.status, 1);
    EXPECT_EQ(res.out, listing("deep", 4, 1 << 30));
    EXPECT_EQ(res.err, FORK_CRC);
    // Only the first byte is compared. Where the cut falls within the later codes depends on their
    // lengths, so the rest of the file may be filler.
    EXPECT_EQ(files()["deep"].substr(0, 1), "d");
}

TEST_F(Kezno, TreeLargerThanThePoolEndsTheRun) {
    Entry a = make_entry("a", "data", "rsrc", true);
    // After a good entry comes a compressed one whose tree is 64 zero bytes. It is refused while
    // the tree is being read, before the name is known, so there is no second listing line and the
    // first entry's files stay.
    Bytes arc = cat(pw::archive({a}, false), cat(pw::bytes("PMa4"), Bytes(64, 0)));
    put("arc", arc);
    th::Result r = run({"arc"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, listing(a));
    EXPECT_EQ(r.err, "Code tree too large\n");
    EXPECT_EQ(files(), merged({{"arc", str(arc)}}, full_files(a, "a")));
}

// ---------------------------------------------------------------------------
// Names
// ---------------------------------------------------------------------------

struct NameCase {
    const char* what;
    Bytes name;
    // The length byte to store in the archive when it should differ from the name's real length.
    // Left empty, the real length is used.
    std::optional<std::uint8_t> name_len;
    std::vector<std::string> opts;
    int status;
    std::string shown;              // the name in the listing line
    // In any order, since the test sorts a copy before comparing.
    std::vector<std::string> made;  // files besides the archive
    std::string err;
    bool unix_only = false;  // a name Windows' own rule makes otherwise (WindowsNames)
};

class Names : public Kezno, public testing::WithParamInterface<NameCase> {};

TEST_P(Names, MakeSafeFileNamesAndShowTheNameAsItCame) {
    const NameCase& c = GetParam();
    if (th::WINDOWS && c.unix_only)
        GTEST_SKIP() << "Windows drops trailing dots: the Windows name rule makes this name otherwise";
    // make_entry gets an empty name, and the raw bytes are put in afterwards, together with the
    // length byte of the row. The forks are one byte each, hence the sizes 1 and 1 in the expected
    // line.
    Entry e = make_entry("", "d", "r");
    e.name = c.name;
    e.name_len = c.name_len;
    put("arc", pw::archive({e}));
    std::vector<std::string> args = c.opts;
    args.push_back("arc");
    th::Result r = run(args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, listing(c.shown, 1, 1));
    std::vector<std::string> got;
    // The map hands out its keys in sorted order, so `got` is sorted as it is built. The expected
    // names need the sort below to match.
    for (const auto& [k, v] : files())
        if (k != "arc")
            got.push_back(k);
    std::vector<std::string> want = c.made;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
    for (const auto& f : c.made) {
        // The size is checked first because f.size() - 5 would wrap around for a shorter name such
        // as "..", and compare throws on a start beyond the end.
        if (f.size() > 5 && f.compare(f.size() - 5, 5, ".info") == 0) {
            // The record keeps the name as it came, not the safe one. For "abcd", a NUL and "efg"
            // the file is called abcd.info, but the record holds all eight bytes and the length 8.
            EXPECT_EQ(files()[f], info_record(e)) << f;
        }
    }
}

// The longest name that counts in full. A name with more bytes, or a larger length byte, is cut to
// this.
const std::string N63(63, 'n');

// Each replaced character gives one '_', so "../../etc/x" becomes ".._.._etc_x" and stays in the
// folder. Dots are kept: with a suffix ".." is the ordinary file "...data", but bare under -d or
// -u it is the parent folder, and the system refuses to open it for writing. The listing prints
// control characters and Macintosh bytes unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, Names,
    testing::Values(
        NameCase{"space and slash",
                 pw::bytes("My File/1"),
                 {},
                 {},
                 0,
                 "My File/1",
                 {"My_File_1.info", "My_File_1.data", "My_File_1.rsrc"},
                 ""},
        NameCase{"empty name", {}, {}, {}, 0, "", {".info", ".data", ".rsrc"}, ""},
        NameCase{"empty name in data mode", {}, {}, {"-d"}, 1, "", {}, "No such file or directory\n"},
        NameCase{"empty name in text mode", {}, {}, {"-u"}, 1, "", {}, "No such file or directory\n"},
        NameCase{"length 70 counts as 63", pw::bytes(N63 + "xyz"), 70, {"-d"}, 0, N63, {N63}, ""},
        NameCase{"length 200 counts as 63",
                 pw::bytes(N63),
                 200,
                 {},
                 0,
                 N63,
                 {N63 + ".info", N63 + ".data", N63 + ".rsrc"},
                 ""},
        NameCase{
            "length byte shorter than the name", pw::bytes("abcdef"), 3, {"-r"}, 0, "abc", {"abc.rsrc"}, ""},
        NameCase{"NUL ends the name",
                 pw::bytes(std::string("abcd\0efg", 8)),
                 {},
                 {},
                 0,
                 "abcd",
                 {"abcd.info", "abcd.data", "abcd.rsrc"},
                 ""},
        NameCase{
            "Macintosh characters", pw::bytes("Caf\x8e \xa5"), {}, {"-d"}, 0, "Caf\x8e \xa5", {"Caf___"}, ""},
        NameCase{"control characters",
                 pw::bytes("a\tb\x1b[2Jc\x7f"),
                 {},
                 {"-d"},
                 0,
                 "a\tb\x1b[2Jc\x7f",
                 {"a_b_[2Jc_"},
                 ""},
        NameCase{"dot", pw::bytes("."), {}, {}, 0, ".", {"..info", "..data", "..rsrc"}, ""},
        NameCase{"dot dot", pw::bytes(".."), {}, {}, 0, "..", {"...info", "...data", "...rsrc"}, ""},
        NameCase{"dot in data mode", pw::bytes("."), {}, {"-d"}, 1, ".", {}, ".: Is a directory\n", true},
        NameCase{
            "dot dot in text mode", pw::bytes(".."), {}, {"-u"}, 1, "..", {}, "..: Is a directory\n", true},
        NameCase{"parent path is flattened",
                 pw::bytes("../../etc/x"),
                 {},
                 {"-d"},
                 0,
                 "../../etc/x",
                 {".._.._etc_x"},
                 ""}),
    case_name);

// Both the space and the slash become '_', so the two entries share the name x_y. The later forks
// are shorter: "2nd" must stand alone, without the tail of "first data" behind it.
TEST_F(Kezno, LaterEntryWithTheSameSafeNameReplacesTheEarlier) {
    Entry a = make_entry("x y", "first data", "first rsrc");
    Entry b = make_entry("x/y", "2nd", "", true);
    put("arc", pw::archive({a, b}));
    th::Result r = run({"arc"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, listing(a) + listing(b));
    Files f = files();
    EXPECT_EQ(f["x_y.data"], "2nd");
    EXPECT_EQ(f["x_y.rsrc"], "");
    // The record still tells the two apart, because it holds the original name "x/y".
    EXPECT_EQ(f["x_y.info"], info_record(b));
}

// Windows' own rule on top of the safe-name rule: characters it refuses
// (':' would name an alternate data stream of another file), device names,
// which would take the bytes and keep none, and trailing dots, which it
// drops. The listing still shows each name as it came.
struct WindowsNameCase {
    const char* what;
    std::string name;
    std::vector<std::string> opts;
    std::vector<std::string> made;  // files besides the archive
};

class WindowsNames : public Kezno, public testing::WithParamInterface<WindowsNameCase> {};

TEST_P(WindowsNames, KeepBytesOutOfDevicesAndStreams) {
    if (!th::WINDOWS)
        GTEST_SKIP()
            << "the Windows build's rule; elsewhere these names stay as the safe-name rule makes them";
    const WindowsNameCase& c = GetParam();
    // The data has no CR, so a row with -u expects the same bytes as one without.
    Entry e = make_entry(c.name, "the data", "the rsrc");
    Bytes arc = pw::archive({e});
    put("arc", arc);
    std::vector<std::string> args = c.opts;
    args.push_back("arc");
    th::Result r = run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, listing(e));
    Files want{{"arc", str(arc)}};
    for (const std::string& f : c.made) {
        // The suffix decides which bytes a file must hold. A name without .info or .rsrc, the bare
        // "__" included, must hold the data fork. The size check keeps substr from starting past
        // the end of a short name.
        const std::string ext = f.size() > 5 ? f.substr(f.size() - 5) : "";
        want[f] = ext == ".info" ? info_record(e) : ext == ".rsrc" ? "the rsrc" : "the data";
    }
    EXPECT_EQ(files(), want);
}

INSTANTIATE_TEST_SUITE_P(Cases, WindowsNames,
                         // The rules themselves are the unit tests' (a table kezno.exe and the
                         // browser page share); these show that the Windows build applies them
                         // to every output name, in the default mode and in one of a fork.
                         testing::Values(WindowsNameCase{"a colon",
                                                         "Disk 1: Notes",
                                                         {},
                                                         {"Disk_1__Notes.info", "Disk_1__Notes.data",
                                                          "Disk_1__Notes.rsrc"}},
                                         WindowsNameCase{"dot dot in text mode", "..", {"-u"}, {"__"}}),
                         case_name);

// On Windows' usual file systems names that differ only in case are one
// file: the later entry's files replace the earlier one's, under the name
// the earlier one gave them, as two entries with one safe name do
// everywhere. Elsewhere each keeps its own files.
TEST_F(Kezno, NamesThatDifferOnlyInCase) {
    Entry a = make_entry("ReadMe", "first data", "first rsrc");
    Entry b = make_entry("README", "2nd", "");
    Bytes arc = pw::archive({a, b});
    put("arc", arc);
    th::Result r = run({"arc"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, listing(a) + listing(b));
    const Files both = merged(full_files(a, "ReadMe"), full_files(b, "README"));
    // Where the names are one file, its name is that of the first entry and its contents are those
    // of the second. The info record in ReadMe.info therefore names README.
    EXPECT_EQ(files(), merged({{"arc", str(arc)}}, th::WINDOWS ? full_files(b, "ReadMe") : both));
}

// A zero byte ends the text and spaces fill it up from the left. The type A, B, 0, D is shown as
// two spaces and "AB", and the creator, which starts with the zero, as four spaces.
TEST_F(Kezno, TypeAndCreatorAreShownFourCharactersWide) {
    Entry e = make_entry("t", "", "");
    e.type = {'A', 'B', 0, 'D'};
    e.creator = {0, 'x', 'y', 'z'};
    put("arc", pw::archive({e}));
    th::Result r = run({"-r", "arc"});
    EXPECT_EQ(r.out, "name=\"t\", type=  AB, author=    , data=0, rsrc=0\n");
}

// ---------------------------------------------------------------------------
// Info record
// ---------------------------------------------------------------------------

struct FlagCase {
    const char* what;
    std::uint16_t flags;
    std::uint8_t b73, b74;  // the flag bytes as recorded
};

class InfoRecord : public Kezno, public testing::WithParamInterface<FlagCase> {};

// The name has a NUL in it: the file is called N.info after the part before it, while the record
// must hold all four bytes.
TEST_P(InfoRecord, KeepsTheLayoutAndClearsOnlyBitZeroOfTheFirstFlagByte) {
    const FlagCase& c = GetParam();
    Entry e = make_entry(std::string("N\0me", 4), "abc", "de");
    e.type = {'A', 'P', 'P', 'L'};
    e.creator = {'W', 'I', 'L', 'D'};
    e.flags = c.flags;
    e.spare = 0x5A5A;  // not copied anywhere
    e.cdate = 0x11223344;
    e.mdate = 0x55667788;
    put("arc", pw::archive({e}));
    th::Result r = run({"arc"});
    ASSERT_EQ(r.status, 0);
    std::string rec = files()["N.info"];
    // An ASSERT, because the checks below take pieces by offset, and substr throws if the record
    // is too short.
    ASSERT_EQ(rec.size(), 128u);
    // Other tests trust info_record for their expected bytes. The literal checks that follow do
    // not use it, so a mistake made in both it and the program would still show.
    EXPECT_EQ(rec, info_record(e));
    // The fixed points of the layout, spelled out.
    EXPECT_EQ(rec.substr(0, 6), std::string("\0\4N\0me", 6));
    EXPECT_EQ(rec.substr(65, 8), "APPLWILD");
    EXPECT_EQ(static_cast<std::uint8_t>(rec[73]), c.b73);
    EXPECT_EQ(static_cast<std::uint8_t>(rec[74]), c.b74);
    EXPECT_EQ(rec.substr(75, 8), std::string(8, '\0'));
    // Data length 3, resource length 2, then the two dates, four bytes each with the highest
    // first. They fill offsets 83 to 98.
    EXPECT_EQ(rec.substr(83, 16), std::string("\0\0\0\3\0\0\0\2\x11\x22\x33\x44\x55\x66\x77\x88", 16));
    // The zeros from offset 99 to the end at 128.
    EXPECT_EQ(rec.substr(99), std::string(29, '\0'));
}

// 0x0100 sets just the bit that is dropped, so both bytes come out as 0. 0xFFFF loses only that
// bit and gives FE FF. 0x0001 has its bit 0 in the second byte, where it is kept.
INSTANTIATE_TEST_SUITE_P(Flags, InfoRecord,
                         testing::Values(FlagCase{"on desk", 0x0100, 0x00, 0x00},
                                         FlagCase{"on desk among others", 0x2140, 0x20, 0x40},
                                         FlagCase{"all set", 0xFFFF, 0xFE, 0xFF},
                                         FlagCase{"second byte only", 0x0001, 0x00, 0x01}),
                         case_name);

// ---------------------------------------------------------------------------
// Output failures
// ---------------------------------------------------------------------------

struct FullCase {
    std::string link;  // the output name that leads to /dev/full
    std::vector<std::string> opts;
    Files kept;  // what remains besides the archive and the link
};

// FullCase has no `what` either; the link's name serves as the description, since each failure is
// about that file.
void PrintTo(const FullCase& c, std::ostream* os) {
    *os << c.link;
}

class DiskFull : public Kezno, public testing::WithParamInterface<FullCase> {};

TEST_P(DiskFull, IsReportedWithTheFileName) {
    const FullCase& c = GetParam();
    // A first entry that succeeds shows that the files of earlier entries survive a failure in a
    // later one.
    Entry first = make_entry("First", "1", "2");
    Entry e = make_entry("Read_Me", "data", "rsrc");
    Bytes arc = pw::archive({first, e});
    put("arc", arc);
    // The link must be there before the run. The program opens it by its output name and lands on
    // /dev/full, which opens normally but fails each write with ENOSPC.
    ASSERT_EQ(symlink("/dev/full", (dir.path() / c.link).c_str()), 0);
    std::vector<std::string> args = c.opts;
    args.push_back("arc");
    th::Result r = run(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, listing(first) + listing(e));
    // The name in the message is the output name, not the device that the link leads to.
    EXPECT_EQ(r.err, c.link + ": No space left on device\n");
    EXPECT_EQ(files(), merged({{"arc", str(arc)}, {c.link, "<link>"}}, c.kept));
}

// The files that are kept show the order of writing: info, then data, then resource. A full disk
// at the data file leaves the info file, and one at the resource file leaves both others.
INSTANTIATE_TEST_SUITE_P(
    Files, DiskFull,
    testing::Values(FullCase{"Read_Me.info", {}, full_files(make_entry("First", "1", "2"), "First")},
                    FullCase{"Read_Me.data",
                             {},
                             merged(full_files(make_entry("First", "1", "2"), "First"),
                                    {{"Read_Me.info", info_record(make_entry("Read_Me", "data", "rsrc"))}})},
                    FullCase{"Read_Me.rsrc",
                             {},
                             merged(full_files(make_entry("First", "1", "2"), "First"),
                                    {{"Read_Me.info", info_record(make_entry("Read_Me", "data", "rsrc"))},
                                     {"Read_Me.data", "data"}})},
                    FullCase{"Read_Me", {"-u"}, {{"First", "1"}}},
                    FullCase{"Read_Me.rsrc", {"-r"}, {{"First.rsrc", "2"}}}));

// A FIFO at an output name: with no process reading it, opening it for
// writing would wait for ever, so the run ends at once with the system's
// message; with a reader, the fork goes to the reader as to any file.
struct FifoCase {
    const char* what;
    std::string fifo;
    std::vector<std::string> opts;
    Files kept;  // what remains besides the archive and the FIFO
};

class FifoWithoutReader : public Kezno, public testing::WithParamInterface<FifoCase> {};

TEST_P(FifoWithoutReader, EndsTheRunAtOnce) {
    if (th::WINDOWS)
        GTEST_SKIP() << "Windows has no FIFOs in its file systems (under Wine a FIFO of the host opens for "
                        "reading too)";
    const FifoCase& c = GetParam();
    Entry e = make_entry("Read_Me", "data", "rsrc");
    Bytes arc = pw::archive({e});
    put("arc", arc);
    ASSERT_EQ(mkfifo((dir.path() / c.fifo).c_str(), 0644), 0);
    th::Run r;
    r.args = c.opts;
    r.args.push_back("arc");
    // If the open did wait for a reader, this limit would end the test instead of letting it hang.
    r.timeout_seconds = 20;
    th::Result res = th::run(dir.path(), r);
    EXPECT_EQ(res.status, 1);
    EXPECT_EQ(res.out, listing(e));
    // The text of ENXIO, which a non-blocking open for writing gets from a FIFO that nobody reads.
    EXPECT_EQ(res.err, c.fifo + ": No such device or address\n");
    EXPECT_EQ(files(), merged({{"arc", str(arc)}, {c.fifo, "<other>"}}, c.kept));
}

// In the second row the info file is complete before the FIFO is reached, so it stays. In the
// others the FIFO is the first output of the run.
INSTANTIATE_TEST_SUITE_P(Names, FifoWithoutReader,
                         testing::Values(FifoCase{"info file", "Read_Me.info", {}, {}},
                                         FifoCase{"data file",
                                                  "Read_Me.data",
                                                  {},
                                                  {{"Read_Me.info",
                                                    info_record(make_entry("Read_Me", "data", "rsrc"))}}},
                                         FifoCase{"data file under -d", "Read_Me", {"-d"}, {}},
                                         FifoCase{"resource file under -r", "Read_Me.rsrc", {"-r"}, {}}),
                         case_name);

TEST_F(Kezno, FifoWithAReaderGetsTheWholeFork) {
    if (th::WINDOWS)
        GTEST_SKIP() << "Windows has no FIFOs in its file systems";
    // Larger than a pipe holds, so that the writes have to wait for the reader.
    std::mt19937_64 rng(7);
    Entry e = make_entry("Big", "", "r");
    e.data = pw::text_like(std::size_t{1} << 20, rng);
    Bytes arc = pw::archive({e});
    put("arc", arc);
    const std::string fifo = (dir.path() / "Big").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    // The reader opens first, and holds a write end of its own, so that it
    // sees no end of file before kezno has opened the FIFO.
    const int rd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(rd, 0);
    // This open does not wait, since a reader exists by now.
    const int hold = open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(hold, 0);
    // Back to blocking reads. Otherwise a read from the still empty FIFO would fail with EAGAIN,
    // and the loop would take that for the end.
    ASSERT_EQ(fcntl(rd, F_SETFL, fcntl(rd, F_GETFL) & ~O_NONBLOCK), 0);
    std::string got;
    // The reader has to run beside the program: run() returns only when the program ends, and the
    // program cannot end until someone empties the pipe.
    std::thread reader([&] {
        std::array<char, 65536> buf;
        // Stops by count, not at end of file: while `hold` is open the FIFO has a writer, and one
        // read too many would wait.
        while (got.size() < e.data.size()) {
            ssize_t n = read(rd, buf.data(), buf.size());
            if (n <= 0)
                break;
            got.append(buf.data(), static_cast<std::size_t>(n));
        }
    });
    th::Result r = run({"-d", "arc"});
    // Closed before the join. If the program wrote too little, the reader now sees end of file and
    // the join returns instead of waiting for ever.
    close(hold);
    reader.join();
    close(rd);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, listing(e));
    // A plain comparison inside EXPECT_TRUE keeps a failure from printing two strings of a
    // megabyte.
    EXPECT_TRUE(got == str(e.data)) << "the reader got " << got.size() << " of " << e.data.size() << " bytes";
}

TEST_F(Kezno, FullStandardOutputEndsTheRun) {
    Entry e = make_entry("a", "1", "2");
    put("arc", pw::archive({e, e}));
    th::Run r;
    r.args = {"-d", "arc"};
    r.stdout_to = th::Stdout::DevFull;
    th::Result res = th::run(dir.path(), r);
    EXPECT_EQ(res.status, 1);
    EXPECT_EQ(res.err, "standard output: No space left on device\n");
    // The failed listing line must end the run before the output file is created. With the line
    // held in a buffer, the error would come to light only after files had been written.
    EXPECT_EQ(files().count("a"), 0u);
}

// A POSIX system opens a folder for reading, which then reads as empty;
// Windows refuses to open it.
TEST_F(Kezno, ArchiveThatIsADirectoryReadsAsEmpty) {
    // Reading a folder yields no bytes, so the run ends like that of the empty archive in the
    // damage table.
    std::filesystem::create_directory(dir.path() / "folder");
    th::Result r = run({"folder"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, th::WINDOWS ? "Can't open input file \"folder\"\n" : UNRECOGNIZED);
    EXPECT_EQ(files(), (Files{{"folder", "<dir>"}}));
}

TEST_F(Kezno, UnreadableArchiveCannotBeOpened) {
    if (th::WINDOWS)
        GTEST_SKIP()
            << "POSIX permission bits and the user nobody: Windows has access control lists of its own";
    // Root reads any file, so as root the run drops to the user nobody; it
    // runs a copy of kezno that nobody may execute, wherever the build is
    // (under WASI, with the module and the runner that kezno-node finds
    // beside itself).
    namespace fs = std::filesystem;
    th::ScratchDir bin;
    const fs::path program = KEZNO_PATH;
    fs::copy_file(program, bin.path() / "kezno");
    if (th::WASI)
        for (const char* part : {"kezno.wasm", "wasi_run.cjs"})
            fs::copy_file(program.parent_path() / part, bin.path() / part);
    // Read and enter for everyone, write for the owner only: mode 0755. The user nobody needs it
    // on both folders, to start the copied program in one and to reach the archive in the other.
    // The refusal then comes from the archive's own permissions.
    const auto open_to_all = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec;
    fs::permissions(bin.path(), open_to_all);
    fs::permissions(dir.path(), open_to_all);
    put("locked", pw::archive({make_entry("a", "1", "2")}));
    // Set last, after the archive is written and the folder opened, so that this file alone is
    // closed.
    fs::permissions(dir.path() / "locked", fs::perms::none);
    th::Run r;
    r.args = {"locked"};
    r.unprivileged = true;
    r.program = (bin.path() / "kezno").string();
    th::Result res = th::run(dir.path(), r);
    EXPECT_EQ(res.status, 1);
    EXPECT_EQ(res.err, "Can't open input file \"locked\"\n");
    EXPECT_EQ(res.out, "");
    EXPECT_EQ(files(), (Files{{"locked", str(pw::archive({make_entry("a", "1", "2")}))}}));
}

// An archive's name may hold any character the system's names do: as
// bytes on a POSIX system, as UTF-16 on Windows, where kezno takes its
// arguments in UTF-16 and opens by them; a message shows the name as given.
TEST_F(Kezno, ArchiveNamedOutsideAsciiOpens) {
    Entry e = make_entry("Read Me", "the data", "");
    // UTF-8 with sequences of two and of three bytes, and with spaces. None of it passes the
    // safe-name rule, which must apply to output names only and not to the archive's name.
    const std::string name = "Caf\xc3\xa9 \xe2\x98\x95 \xe6\x97\xa5\xe6\x9c\xac.pit";
    put(name, pw::archive({e}));
    th::Result r = run({"-d", name});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, listing(e));
    EXPECT_EQ(files()["Read_Me"], "the data");
    const std::string missing = "\xe2\x98\x95 missing.pit";
    r = run({missing});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Can't open input file \"" + missing + "\"\n");
}

// A name is taken, and shown, as it was given, wherever it leads.
TEST_F(Kezno, ArchiveAboveTheFolderIsNamedAsGiven) {
    namespace fs = std::filesystem;
    Entry e = make_entry("Up", "from above", "");
    put("arc", pw::archive({e}));
    fs::create_directory(dir.path() / "below");
    // The working folder is "below", and the archive lies one level up.
    th::Result r = th::run(dir.path() / "below", {"-d", "../arc"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The output goes to the working folder, not beside the archive.
    EXPECT_EQ(th::read_file(dir.path() / "below" / "Up"), pw::bytes("from above"));
    r = th::run(dir.path() / "below", {"../missing.pit"});
    EXPECT_EQ(r.err, "Can't open input file \"../missing.pit\"\n");
}

TEST_F(Kezno, ArchiveBehindAFileIsMissing) {
    // Here "plain" is a file and not a folder, so the path fails with another error than a missing
    // file does. The message is the same for both.
    put("plain", {});
    th::Result r = run({"plain/arc"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Can't open input file \"plain/arc\"\n");
    EXPECT_EQ(r.out, "");
}

TEST_F(Kezno, OutputDirectoryIsReported) {
    Entry e = make_entry("a", "1", "2");
    Bytes arc = pw::archive({e});
    put("arc", arc);
    // The folder stands where the third file of the entry should go, so the info and data files
    // are written before the error.
    std::filesystem::create_directory(dir.path() / "a.rsrc");
    th::Result r = run({"arc"});
    EXPECT_EQ(r.status, 1);
    // Windows refuses to open a folder for writing as it refuses access.
    EXPECT_EQ(r.err, th::WINDOWS ? "a.rsrc: Permission denied\n" : "a.rsrc: Is a directory\n");
    Files f = files();
    EXPECT_EQ(f["a.data"], "1");
    EXPECT_EQ(f["a.rsrc"], "<dir>");
}

struct VictimCase {
    const char* what;
    // Chosen to equal an output name in some rows, so that the run would write over the very file
    // it is reading.
    std::string archive;  // the name the archive is given
    std::string link;     // a hard link to it, or ""
    std::vector<std::string> opts;
    std::string victim;  // the output name that is the archive
};

class ArchiveIs : public Kezno, public testing::WithParamInterface<VictimCase> {};

// Opening the archive as an output would empty it before its entries were read. The check has to
// come before that, as the last line shows: the archive still has all its bytes.
TEST_P(ArchiveIs, NeverAnOutputFile) {
    const VictimCase& c = GetParam();
    Entry e = make_entry("Notes", "the data", "the rsrc");
    Bytes arc = pw::archive({e});
    put(c.archive, arc);
    if (!c.link.empty()) {
        // A hard link is a second name for the same file, so comparing names would not find it.
        // The two have to be recognised as one file by their identity in the file system.
        ASSERT_EQ(link((dir.path() / c.archive).c_str(), (dir.path() / c.link).c_str()), 0);
    }
    std::vector<std::string> args = c.opts;
    args.push_back(c.archive);
    th::Result r = run(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Output file \"" + c.victim + "\" is the input archive\n");
    EXPECT_EQ(files()[c.victim], str(arc));
}

// The victims cover the bare name and each of the three suffixes. In the two hard link rows the
// archive's own name, "arc", is no output name at all.
INSTANTIATE_TEST_SUITE_P(
    Names, ArchiveIs,
    testing::Values(VictimCase{"the data file in data mode", "Notes", "", {"-d"}, "Notes"},
                    VictimCase{"the data file", "Notes.data", "", {}, "Notes.data"},
                    VictimCase{"a hard link at the resource file", "arc", "Notes.rsrc", {"-r"}, "Notes.rsrc"},
                    VictimCase{"a hard link at the info file", "arc", "Notes.info", {}, "Notes.info"}),
    case_name);

// ---------------------------------------------------------------------------
// Bundled sample
// ---------------------------------------------------------------------------

TEST(Sample, CommittedArchiveIsWhatTheWriterMakes) {
    // The sample in the source tree has to be made anew whenever the writer's sample changes, or
    // this test fails.
    EXPECT_EQ(th::read_file(std::string(KEZNO_SOURCE_DIR) + "/sample/sample.pit"), pw::sample_archive());
}

TEST_F(Kezno, SampleUnpacks) {
    // Uses the writer's bytes and not the committed file, so this test works without the source
    // tree.
    put("sample.pit", pw::sample_archive());
    th::Result r = run({"sample.pit"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out,
              "name=\"Read Me\", type=TEXT, author=ttxt, data=129, rsrc=0\n"
              "name=\"My File/1\", type=TEXT, author=R*ch, data=2110, rsrc=70\n"
              "name=\"Icon\", type=APPL, author=kezn, data=0, rsrc=256\n");
    // Three entries with three files each in the default mode, and the archive itself. Empty forks
    // get a file too, as with the resource fork of "Read Me".
    EXPECT_EQ(files().size(), 10u);
}

}  // namespace
