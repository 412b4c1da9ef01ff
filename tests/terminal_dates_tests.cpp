// What a person at a terminal sees, and the dates the files are given.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <ctime>

#include "case_name.hpp"
#include "harness.hpp"
#include "packit_writer.hpp"

namespace {

using th::PrintTo;

using pw::Bytes;

pw::Entry entry_named(const Bytes& name) {
    pw::Entry e;
    e.name = name;
    e.data = pw::bytes("d");
    e.rsrc = pw::bytes("r");
    return e;
}

// ---------------------------------------------------------------------------
// Listing on a terminal
// ---------------------------------------------------------------------------

struct ScreenCase {
    const char* what;
    std::string locale;
    Bytes name;
    std::array<std::uint8_t, 4> type, creator;
    std::string shown;  // the whole line as the terminal receives it
};

class Terminal : public testing::TestWithParam<ScreenCase> {};

// What a program wrote to a Windows console, as Wine draws the console on a
// terminal: the cursor hidden while it draws and shown again, and each line
// ended by CR LF.
std::string console_text(std::string drawn) {
    for (const std::string_view frame : {"\x1b[?25l", "\x1b[?25h"}) {
        for (std::size_t at; (at = drawn.find(frame)) != std::string::npos;)
            drawn.erase(at, frame.size());
    }
    for (std::size_t at; (at = drawn.find("\r\n")) != std::string::npos;)
        drawn.erase(at, 1);
    return drawn;
}

TEST_P(Terminal, ShowsNamesSafelyAndReadably) {
    const ScreenCase& c = GetParam();
    if (th::WINDOWS && c.locale != "C.UTF-8")
        GTEST_SKIP()
            << "a Windows console is written in UTF-16, which shows every character whatever the locale";
    th::ScratchDir d;
    pw::Entry e = entry_named(c.name);
    e.type = c.type;
    e.creator = c.creator;
    d.put("arc", pw::archive({e}));
    th::Run r;
    r.args = {"-d", "arc"};
    r.stdout_to = th::Stdout::Terminal;
    r.env = {"LC_ALL=" + c.locale};
    th::Result res = th::run(d.path(), r);
    EXPECT_EQ(res.status, 0) << res.err;
    EXPECT_EQ(th::WINDOWS ? console_text(res.out) : res.out, c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Terminal,
    testing::Values(ScreenCase{"plain ASCII unchanged",
                               "C.UTF-8",
                               pw::bytes("Read Me"),
                               {'T', 'E', 'X', 'T'},
                               {'t', 't', 'x', 't'},
                               "name=\"Read Me\", type=TEXT, author=ttxt, data=1, rsrc=1\n"},
                    ScreenCase{"Mac OS Roman as UTF-8",
                               "C.UTF-8",
                               pw::bytes("Caf\x8e \xa5 \xdb\xca!"),
                               {0xA9, 'x', 'y', 'z'},
                               {'A', 0xF0, 0xFF, 'B'},
                               "name=\"Caf\xc3\xa9 \xe2\x80\xa2 \xe2\x82\xac\xc2\xa0!\", type=\xc2\xa9xyz, "
                               "author=A\xef\xa3\xbf\xcb\x87"
                               "B, data=1, rsrc=1\n"},
                    ScreenCase{"width counts characters",
                               "C.UTF-8",
                               pw::bytes("x"),
                               {0x8E, 0, 0, 0},
                               {0x80, 0x81, 0, 'z'},
                               "name=\"x\", type=   \xc3\xa9, author=  \xc3\x84\xc3\x85, data=1, rsrc=1\n"},
                    ScreenCase{"escape sequences defused",
                               "C.UTF-8",
                               pw::bytes("a\x1b]0;owned\x07\x1b[2Jb\x7f"),
                               {'\t', 'E', 'X', 'T'},
                               {'t', 't', 'x', 0x1B},
                               "name=\"a?]0;owned??[2Jb?\", type=?EXT, author=ttx?, data=1, rsrc=1\n"},
                    ScreenCase{"not a UTF-8 locale",
                               "C",
                               pw::bytes("Caf\x8e\x1b"),
                               {'T', 0xA5, 'X', 'T'},
                               {'t', 't', 'x', 't'},
                               "name=\"Caf??\", type=T?XT, author=ttxt, data=1, rsrc=1\n"}));

TEST(Pipe, ListingKeepsRawBytesWhenNotATerminal) {
    th::ScratchDir d;
    pw::Entry e = entry_named(pw::bytes("Caf\x8e\x1b[0m"));
    d.put("arc", pw::archive({e}));
    th::Run r;
    r.args = {"-d", "arc"};
    r.env = {"LC_ALL=C.UTF-8"};
    th::Result res = th::run(d.path(), r);
    EXPECT_EQ(res.out, "name=\"Caf\x8e\x1b[0m\", type=TEXT, author=ttxt, data=1, rsrc=1\n");
}

// ---------------------------------------------------------------------------
// Modification dates
// ---------------------------------------------------------------------------

constexpr std::int64_t MAC_TO_UNIX = 2082844800;  // seconds from 1904 to 1970

std::int64_t mtime(const th::fs::path& p) {
    struct stat st {};
    if (stat(p.c_str(), &st) != 0)
        return -1;
    return st.st_mtim.tv_sec;
}

std::int64_t atime(const th::fs::path& p) {
    struct stat st {};
    if (stat(p.c_str(), &st) != 0)
        return -1;
    return st.st_atim.tv_sec;
}

struct DateCase {
    const char* what;
    std::string tz;
    std::vector<std::string> opts;
    std::vector<std::string> files;
    std::int64_t offset;               // seconds the zone is behind UTC
    std::uint32_t mdate = 0xB0001000;  // 1997-07-26 20:35:12 on the Macintosh's clock
};

class Dates : public testing::TestWithParam<DateCase> {};

TEST_P(Dates, FilesTakeTheEntrysModificationDateInLocalTime) {
    const DateCase& c = GetParam();
#ifdef KEZNO_TEST_WASI
    if (c.offset != 0)
        GTEST_SKIP() << "WASI has no time zones: dates are read as UTC";
#endif
    th::ScratchDir d;
    pw::Entry e = entry_named(pw::bytes("Dated"));
    e.cdate = 0xA0000000;
    e.mdate = c.mdate;
    d.put("arc", pw::archive({e}));
    th::Run r;
    r.args = c.opts;
    r.args.push_back("arc");
    r.env = {"TZ=" + c.tz};
    th::Result res = th::run(d.path(), r);
    ASSERT_EQ(res.status, 0) << res.err;
    std::int64_t want = std::int64_t{c.mdate} - MAC_TO_UNIX + c.offset;
    for (const auto& f : c.files) {
        EXPECT_EQ(mtime(d.path() / f), want) << f;
        EXPECT_EQ(atime(d.path() / f), want) << f;
    }
    EXPECT_NE(mtime("/dev/null"), want);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Dates,
    testing::Values(
        DateCase{"default mode, UTC", "UTC0", {}, {"Dated.info", "Dated.data", "Dated.rsrc"}, 0},
        DateCase{"data mode, five hours west", "EST5", {"-d"}, {"Dated"}, 5 * 3600},
        DateCase{"text mode, two hours east", "XYZ-2", {"-u"}, {"Dated"}, -2 * 3600},
        DateCase{"resource mode", "UTC0", {"-r"}, {"Dated.rsrc"}, 0},
        // Past January 2038, where a 32-bit time_t ends: the
        // last date there is, 2040-02-06 06:28:15.
        DateCase{"the last date, UTC", "UTC0", {}, {"Dated.info", "Dated.data", "Dated.rsrc"}, 0, 0xFFFFFFFF},
        DateCase{"the last date, five hours west", "EST5", {"-d"}, {"Dated"}, 5 * 3600, 0xFFFFFFFF}));

// Where the clocks change. An entry's date is what its Macintosh's clock
// showed, so the offset is the zone's at that instant: noon on the day the
// clocks go forward is already summer time. A time that never showed (in
// the hour skipped) or that showed twice (in the hour gone over again) is
// read with the offset from before the change. One zone in each hemisphere.
struct ClockCase {
    const char* what;
    const char* tz;
    std::tm clock;  // as the Macintosh's clock showed it: year - 1900, month - 1, ...
    std::tm utc;    // the instant it was, in UTC
};

std::tm civil(int year, int month, int day, int hour, int minute, int second = 0) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
}

class ClockChanges : public testing::TestWithParam<ClockCase> {};

TEST_P(ClockChanges, DatesTakeTheOffsetOfTheirOwnInstant) {
    const ClockCase& c = GetParam();
    if (th::WASI)
        GTEST_SKIP() << "WASI has no time zones: dates are read as UTC";
    std::tm clock = c.clock;
    std::tm utc = c.utc;
    // The clock's fields as seconds, as timegm counts them; both are UTC
    // for the purpose.
    const std::int64_t mdate = timegm(&clock) + MAC_TO_UNIX;
    const std::int64_t want = timegm(&utc);
    th::ScratchDir d;
    pw::Entry e = entry_named(pw::bytes("Dated"));
    e.mdate = static_cast<std::uint32_t>(mdate);
    d.put("arc", pw::archive({e}));
    th::Run r;
    r.args = {"-d", "arc"};
    r.env = {std::string("TZ=") + c.tz};
    th::Result res = th::run(d.path(), r);
    ASSERT_EQ(res.status, 0) << res.err;
    EXPECT_EQ(mtime(d.path() / "Dated"), want) << "off by " << mtime(d.path() / "Dated") - want << " s";
}

constexpr const char* NEW_YORK = "America/New_York";
constexpr const char* SYDNEY = "Australia/Sydney";

INSTANTIATE_TEST_SUITE_P(Cases, ClockChanges,
                         testing::Values(
                             // 2021: forward at 02:00 EST on 14 March, back at 02:00 EDT on 7 November.
                             ClockCase{"New York, noon of a summer day", NEW_YORK, civil(2021, 6, 1, 12, 0),
                                       civil(2021, 6, 1, 16, 0)},
                             ClockCase{"New York, noon of the day the clocks go forward", NEW_YORK,
                                       civil(2021, 3, 14, 12, 0), civil(2021, 3, 14, 16, 0)},
                             ClockCase{"New York, noon of the day the clocks go back", NEW_YORK,
                                       civil(2021, 11, 7, 12, 0), civil(2021, 11, 7, 17, 0)},
                             ClockCase{"New York, the last second before going forward", NEW_YORK,
                                       civil(2021, 3, 14, 1, 59, 59), civil(2021, 3, 14, 6, 59, 59)},
                             ClockCase{"New York, in the hour skipped", NEW_YORK, civil(2021, 3, 14, 2, 30),
                                       civil(2021, 3, 14, 7, 30)},
                             ClockCase{"New York, the first second after going forward", NEW_YORK,
                                       civil(2021, 3, 14, 3, 0), civil(2021, 3, 14, 7, 0)},
                             ClockCase{"New York, in the hour that shows twice", NEW_YORK,
                                       civil(2021, 11, 7, 1, 30), civil(2021, 11, 7, 5, 30)},
                             ClockCase{"New York, the hour after it", NEW_YORK, civil(2021, 11, 7, 2, 0),
                                       civil(2021, 11, 7, 7, 0)},
                             // The rule of the date's own year: until 2006 the clocks went forward
                             // on the first Sunday of April and back on the last of October, where
                             // today's rule has the second Sunday of March and the first of
                             // November. (Windows knows the rules of the years its registry lists
                             // for the zone: Wine's lists New York's for 2000 to 2007.)
                             ClockCase{"New York, March of a year of the old rule", NEW_YORK,
                                       civil(2006, 3, 20, 12, 0), civil(2006, 3, 20, 17, 0)},
                             ClockCase{"New York, after the old rule's end", NEW_YORK,
                                       civil(2006, 10, 30, 12, 0), civil(2006, 10, 30, 17, 0)},
                             // 2021: back at 03:00 AEDT on 4 April, forward at 02:00 AEST on 3 October.
                             ClockCase{"Sydney, noon of the day the clocks go back", SYDNEY,
                                       civil(2021, 4, 4, 12, 0), civil(2021, 4, 4, 2, 0)},
                             ClockCase{"Sydney, noon of the day the clocks go forward", SYDNEY,
                                       civil(2021, 10, 3, 12, 0), civil(2021, 10, 3, 1, 0)},
                             ClockCase{"Sydney, in the hour skipped", SYDNEY, civil(2021, 10, 3, 2, 30),
                                       civil(2021, 10, 2, 16, 30)},
                             ClockCase{"Sydney, in the hour that shows twice", SYDNEY,
                                       civil(2021, 4, 4, 2, 30), civil(2021, 4, 3, 15, 30)},
                             ClockCase{"Sydney, a winter day", SYDNEY, civil(2021, 7, 1, 12, 0),
                                       civil(2021, 7, 1, 2, 0)}),
                         th::case_name);

TEST(DatesMany, EveryEntryKeepsItsOwnDate) {
    // Dates repeat and change from entry to entry, and one is 0.
    const std::uint32_t dates[] = {0xB0001000, 0xA0000000, 0xB0001000, 0, 0xC1234567};
    std::vector<pw::Entry> entries;
    for (std::size_t i = 0; i < std::size(dates); i++) {
        entries.push_back(entry_named(pw::bytes(std::string("e").append(std::to_string(i)))));
        entries.back().mdate = dates[i];
    }
    th::ScratchDir d;
    d.put("arc", pw::archive(entries));
    th::Run r;
    r.args = {"arc"};
#ifdef KEZNO_TEST_WASI
    const std::int64_t west = 0;  // WASI has no time zones: dates are read as UTC
    r.env = {"TZ=UTC0"};
#else
    const std::int64_t west = 5 * 3600;
    r.env = {"TZ=EST5"};
#endif
    std::int64_t before = std::time(nullptr);
    th::Result res = th::run(d.path(), r);
    ASSERT_EQ(res.status, 0) << res.err;
    for (std::size_t i = 0; i < std::size(dates); i++) {
        for (const char* ext : {".info", ".data", ".rsrc"}) {
            std::string f = std::string("e").append(std::to_string(i)).append(ext);
            if (dates[i] == 0)
                EXPECT_GE(mtime(d.path() / f), before - 1) << f;
            else
                EXPECT_EQ(mtime(d.path() / f), dates[i] - MAC_TO_UNIX + west) << f;
        }
    }
}

TEST(DatesZero, LeaveTheTimeOfTheWrite) {
    th::ScratchDir d;
    pw::Entry e = entry_named(pw::bytes("Undated"));
    d.put("arc", pw::archive({e}));
    std::int64_t before = std::time(nullptr);
    th::Result res = th::run(d.path(), {"arc"});
    ASSERT_EQ(res.status, 0);
    for (const char* f : {"Undated.info", "Undated.data", "Undated.rsrc"})
        EXPECT_GE(mtime(d.path() / f), before - 1) << f;
}

TEST(DatesDamaged, FilesWrittenBeforeAFailureAreDatedToo) {
    th::ScratchDir d;
    pw::Entry e = entry_named(pw::bytes("Bad"));
    e.mdate = 0xB0001000;
    e.bad_fork_crc = true;
    d.put("arc", pw::archive({e}));
    th::Run r;
    r.args = {"arc"};
    r.env = {"TZ=UTC0"};
    th::Result res = th::run(d.path(), r);
    ASSERT_EQ(res.status, 1);
    EXPECT_EQ(mtime(d.path() / "Bad.data"), 0xB0001000 - MAC_TO_UNIX);
}

}  // namespace
