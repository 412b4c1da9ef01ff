// The dates the output files are given: an entry's modification date, which
// is the time its Macintosh's clock showed, read as a local time of this
// system's time zone.
#pragma once

#include <cstdint>
#include <ctime>

namespace kz {

// The instant `t`, in seconds since 1970 UTC, at which a clock in this
// system's time zone showed `clock` (the clock's fields as seconds since
// 1970, as if it showed UTC); false where the system cannot tell. The zone's offset from
// UTC is taken at that instant, so a date in summer gets summer time
// whatever the season of the date before it. Where the clocks are changed,
// a time that never showed (put forward past it) or that showed twice (put
// back over it) is read with the offset from before the change: 02:30 on a
// day the clocks go from 02:00 to 03:00 is the instant that 03:30 names
// after the change, and 01:30 on a day they go back from 02:00 to 01:00 is
// the first of the two.
bool local_to_utc(std::int64_t clock, std::time_t& t);

// Give an output file the modification date `mdate` (seconds since 1904 on
// the Macintosh's clock) as its modification and access time, unless the
// date is 0 or the file is the null device; a failure leaves the time the
// write set.
void stamp(int fd, const char* name, std::uint32_t mdate);

}  // namespace kz
