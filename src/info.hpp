// The info record of the default mode: the entry's name and Finder
// information in 128 bytes laid out like a MacBinary header (see info.cpp),
// in NAME.info beside the forks.
#pragma once

#include <cstdint>
#include <span>

namespace kz {

// Clear the record, for a new entry.
void clear_info();

// The record's name, in every mode: the length `len` (capped already) and
// that many name bytes as the header has them, NULs kept.
void record_name(const std::uint8_t* name, int len);

// The rest of the record, from the header's fields as they lie there: its
// type, creator and Finder flags (10 bytes), and its two fork lengths and
// two dates (16 bytes).
void record_finder_info(std::span<const std::uint8_t, 10> finder,
                        std::span<const std::uint8_t, 16> lengths_dates);

// Write the record into f_info, dated `mdate`.
void write_info(std::uint32_t mdate);

}  // namespace kz
