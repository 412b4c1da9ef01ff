// The one place where a run fails.
#pragma once

#include <initializer_list>
#include <string_view>

namespace kz {

// Writes the parts as one line to standard error and ends the process with
// status 1.
[[noreturn]] void fail(std::initializer_list<std::string_view> parts);

// perror form: "NAME: system text\n", or the system text alone for "".
[[noreturn]] void fail_errno(const char* name, int err);

// Null in a normal run. A driver that runs many archives in one process
// (the fuzzer) sets it to a routine that never returns (it jumps back to
// the driver), called by fail() with the message before anything is
// written.
extern void (*fail_hook)(std::initializer_list<std::string_view> parts);

}  // namespace kz
