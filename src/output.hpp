// The output files: created without ever replacing the archive, written
// and closed with every error reported through fail().
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace kz {

// Where the fork that the mode does not want is written: the null device,
// or where the system has none by that name (WASI, Windows), a sink of the
// same name that takes every byte and keeps none.
inline constexpr std::string_view NULLDEV = "/dev/null";

// The output file being written, or -1; a driver that leaves a run through
// fail_hook closes it.
extern int outfd;

// Identity of the archive being read, so that no output file replaces it.
void note_input_identity(int fd);

// Create or truncate an output file. Refuses the archive itself and
// reports any failure in perror form with the file's name.
int create_output(const char* name);

// Reserve the first `length` bytes of an output file just created, where
// that helps and the file system can: see output.cpp. Nothing for a length
// of 0 or less.
void reserve_output(int fd, std::int64_t length);

// Write all bytes or fail in perror form with `name`; a failure first gives
// back what was reserved beyond the bytes written.
void write_all(int fd, std::span<const std::uint8_t> bytes, const char* name);

// Close an output file; a failed close is reported like a failed write.
void close_output(int fd, const char* name);

}  // namespace kz
