// The entry header: reading it, which drives everything that comes of it: the listing line (listing.hpp), the
// safe name and the output names (names.hpp) and the info record (info.hpp).
#pragma once

#include <cstdint>

#include "state.hpp"

namespace kz {

// Read the 92-byte header of the current entry through getbyte, print its
// listing line, choose the output names and, in MODE_FULL, write the info
// file. Returns the CRC-16 of the header bytes as read.
int read_hdr();

// Signed 32-bit big-endian value of the 4 bytes at p.
std::int32_t get4(const std::uint8_t* p);

// The entry's modification date, seconds since 1904 on its Macintosh's
// clock (0 for none).
std::uint32_t modification_date();

}  // namespace kz
