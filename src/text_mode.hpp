// The text mode's conversion of line ends: the Macintosh's CR into the LF
// of Unix, each CR alone (a CR LF pair gives LF LF).
#pragma once

#include <cstdint>
#include <span>

namespace kz {

// Every CR of `bytes` turned into LF, in place.
void cr_to_lf(std::span<std::uint8_t> bytes);

}  // namespace kz
