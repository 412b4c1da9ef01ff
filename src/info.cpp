// The info record.
#include "info.hpp"

#include <cstddef>
#include <cstring>

#include "dates.hpp"
#include "output.hpp"
#include "state.hpp"

namespace kz {

namespace {

// The record's layout, at the offsets of a MacBinary header; every other
// byte is 0. Multi-byte values are the header's, big-endian.
constexpr int I_NAMELEN = 1;   // 1 byte, 0 to NAMEMAX
constexpr int I_NAME = 2;      // NAMEMAX bytes
constexpr int I_TYPE = 65;     // type, creator and Finder flags, 10 bytes as the header has them
constexpr int I_FLAGS = 73;    // the first flag byte, within them
constexpr int I_DATALEN = 83;  // data and resource fork lengths, creation and modification dates, 16 bytes
static_assert(I_NAME + NAMEMAX == I_TYPE && I_DATALEN + 16 < INFOLEN);

// Bit 0 of the first flag byte, "on the desktop", which the record leaves
// out (bytes 81 and 82, where MacBinary keeps a protection flag, stay 0).
constexpr std::uint8_t FLAG_ONDESK = 0x01;

// Copy n header bytes into the record; nothing when n is 0 or negative.
void copy(std::uint8_t* dst, const std::uint8_t* src, int n) {
    if (n > 0)
        std::memcpy(dst, src, static_cast<std::size_t>(n));
}

}  // namespace

void clear_info() {
    info.fill(0);
}

void record_name(const std::uint8_t* name, int len) {
    info[I_NAMELEN] = static_cast<std::uint8_t>(len);
    copy(&info[I_NAME], name, len);
}

void record_finder_info(std::span<const std::uint8_t, 10> finder,
                        std::span<const std::uint8_t, 16> lengths_dates) {
    copy(&info[I_TYPE], finder.data(), static_cast<int>(finder.size()));
    info[I_FLAGS] &= static_cast<std::uint8_t>(~FLAG_ONDESK);
    copy(&info[I_DATALEN], lengths_dates.data(), static_cast<int>(lengths_dates.size()));
}

void write_info(std::uint32_t mdate) {
    int fd = create_output(f_info.data());
    write_all(fd, info, f_info.data());
    stamp(fd, f_info.data(), mdate);
    close_output(fd, f_info.data());
}

}  // namespace kz
