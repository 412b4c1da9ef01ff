// The entry header: reading it, the listing line, the safe file name, the
// output names for the mode and the info record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "state.hpp"

namespace kz {

// Read the 92-byte header of the current entry through getbyte, print its
// listing line, choose the output names and, in MODE_FULL, write the info
// file. Returns the CRC-16 of the header bytes as read.
int read_hdr();

// Signed 32-bit big-endian value of the 4 bytes at p.
std::int32_t get4(const std::uint8_t* p);

// The listing line of the header in hdr and the name in text, as printed.
// Returns its length in bytes.
std::size_t format_listing(std::span<char> out);

// How the listing line shows the name, type and creator.
enum class Display {
    Raw,    // bytes as they are: standard output is not a terminal
    Utf8,   // a terminal in a UTF-8 locale: Mac OS Roman decoded, controls as '?'
    Ascii,  // another terminal: bytes of 0x80 and above and controls as '?'
};

// The display for this run's standard output, found once.
Display listing_display();

// The listing line for a terminal: as format_listing, but each byte of the
// name, type and creator shown as `d` wants, and the type and creator padded
// to four characters rather than four bytes.
std::size_t format_display(std::span<char> out, Display d);

// The entry's modification date, seconds since 1904 on its Macintosh's
// clock (0 for none).
std::uint32_t modification_date();

// Turn a NUL-terminated name into one that is safe as a file name in the
// current directory: only printable ASCII other than '/' stays, every other
// byte becomes '_'.
void make_safe(char* name);

}  // namespace kz
