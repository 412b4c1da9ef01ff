// The one place a run fails, and the output files: created without ever
// replacing the archive, written and closed with every error reported.
#pragma once

#include <initializer_list>
#include <span>
#include <string_view>

#include "state.hpp"

namespace kz {

// The one place where a run fails: writes the parts as one line to
// standard error and ends the process with status 1.
[[noreturn]] void fail(std::initializer_list<std::string_view> parts);

// Null in a normal run. A driver that runs many archives in one process
// (the fuzzer) sets it to a routine that never returns (it jumps back to
// the driver), called by fail() with the message before anything is
// written.
extern void (*fail_hook)(std::initializer_list<std::string_view> parts);

// The output file being written, or -1; a driver that leaves a run through
// fail_hook closes it.
extern int outfd;

// perror form: "NAME: system text\n", or the system text alone for "".
[[noreturn]] void fail_errno(const char* name, int err);

// Identity of the archive being read, so that no output file replaces it.
void note_input_identity(int fd);

// Create or truncate an output file. Refuses the archive itself and
// reports any failure in perror form with the file's name.
int create_output(const char* name);

// Write all bytes or fail in perror form with `name`.
void write_all(int fd, std::span<const std::uint8_t> bytes, const char* name);

// Close an output file; a failed close is reported like a failed write.
void close_output(int fd, const char* name);

}  // namespace kz
