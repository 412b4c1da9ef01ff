// The dates the output files are given.
#include "dates.hpp"

#include <string_view>

#include "calendar.hpp"
#include "output.hpp"
#include "system.hpp"

namespace kz {

// A Macintosh date reaches 2040; a 32-bit time_t ends in January 2038.
static_assert(sizeof(std::time_t) >= 8, "dates after 2038 need a 64-bit time_t");

// A clock reading names the instant `clock - offset` for an offset the zone
// has at that very instant. Near a change of the clocks there are two
// offsets, the zone's a day before the reading and a day after it (changes
// are far more than two days apart). The one from before is taken where it
// holds: before the change, and for the first of two readings where the
// clocks went back. Else the one from after, where it holds: after the
// change. In the gap where the clocks went forward neither holds, and the
// one from before is taken.
bool local_to_utc(std::int64_t clock, std::time_t& t) {
    std::int64_t before = 0;
    std::int64_t after = 0;
    if (!sys::utc_offset(clock - DAY, before) || !sys::utc_offset(clock + DAY, after))
        return false;
    t = clock - before;
    std::int64_t at = 0;
    if (before != after && sys::utc_offset(clock - before, at) && at != before &&
        sys::utc_offset(clock - after, at) && at == after)
        t = clock - after;
    return true;
}

namespace {

// The last date converted and its time. A conversion asks for the zone's
// offset three or four times (on Windows each new year reads the registry),
// and the files of one entry share its date: each entry converts it once,
// and entries with the same date share that too.
std::uint32_t converted_date = 0;
bool converted = false;
std::time_t converted_time = 0;

bool mac_local_time(std::uint32_t mdate, std::time_t& t) {
    if (mdate != converted_date) {
        converted = local_to_utc(std::int64_t{mdate} - MAC_TO_UNIX, converted_time);
        converted_date = mdate;
    }
    t = converted_time;
    return converted;
}

}  // namespace

void stamp(int fd, const char* name, std::uint32_t mdate) {
    if (mdate == 0 || std::string_view(name) == NULLDEV)
        return;
    std::time_t t = 0;
    if (mac_local_time(mdate, t))
        sys::set_times(fd, t);
}

}  // namespace kz
