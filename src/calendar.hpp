// Days and dates of the proleptic Gregorian calendar, without the C
// library: its conversions stop at 1970 on some systems (Windows), and a
// Macintosh date starts in 1904.
#pragma once

#include <cstdint>

namespace kz {

// Seconds from the start of 1904, where Macintosh dates begin, to the start
// of 1970, where the system's times begin.
inline constexpr std::int64_t MAC_TO_UNIX = 2082844800;

inline constexpr std::int64_t DAY = 86400;

// The day of `year`-`month`-`day` as days since 1970-01-01, counted on days
// since 1 March of the year 0, where the leap day ends its year (Howard
// Hinnant's days_from_civil).
constexpr std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day) {
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yoe = static_cast<unsigned>(year - era * 400);
    const unsigned doy = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

static_assert(days_from_civil(1970, 1, 1) == 0);
static_assert(days_from_civil(1904, 1, 1) * DAY == -MAC_TO_UNIX);
static_assert(days_from_civil(2000, 3, 1) - days_from_civil(2000, 2, 28) == 2, "2000 is a leap year");
static_assert(days_from_civil(1900, 3, 1) - days_from_civil(1900, 2, 28) == 1, "1900 is not");

// Seconds since 1970 of a clock's fields, as if the clock showed UTC.
constexpr std::int64_t seconds_from_civil(std::int64_t year, unsigned month, unsigned day, std::int64_t hour,
                                          std::int64_t minute, std::int64_t second) {
    return days_from_civil(year, month, day) * DAY + hour * 3600 + minute * 60 + second;
}

}  // namespace kz
