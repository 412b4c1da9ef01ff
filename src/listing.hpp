// The listing line: one for each entry, on standard output, before anything
// else is done for the entry, so that it always comes before a message
// about the same entry:
//
//   name="NAME", type=TYPE, author=CREATOR, data=LENGTH, rsrc=LENGTH
//
// with the name as it came (up to a NUL) and the type and creator as %4.4s
// prints them; on a terminal, each byte shown as a character (see
// listing.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "state.hpp"

namespace kz {

// What the line says of an entry.
struct Listed {
    const char* name;  // NUL-terminated, at most NAMEMAX bytes
    std::span<const std::uint8_t, 4> type;
    std::span<const std::uint8_t, 4> creator;
    std::int32_t data;
    std::int32_t rsrc;
};

// The line as printed where standard output is not a terminal: the bytes as
// they are. Returns its length in bytes.
std::size_t format_listing(std::span<char> out, const Listed& e);

// How the line shows the name, type and creator.
enum class Display {
    Raw,    // bytes as they are: standard output is not a terminal
    Utf8,   // a terminal in a UTF-8 locale: Mac OS Roman decoded, controls as '?'
    Ascii,  // another terminal: bytes of 0x80 and above and controls as '?'
};

// The display for this run's standard output, found once.
Display listing_display();

// The line for a terminal: as format_listing, but each byte of the name,
// type and creator shown as `d` wants, and the type and creator padded to
// four characters rather than four bytes.
std::size_t format_display(std::span<char> out, const Listed& e, Display d);

// The line written to standard output, as this run's display wants it.
void print_listing(const Listed& e);

}  // namespace kz
