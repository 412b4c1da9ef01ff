// What the program asks of the operating system where systems differ:
// opening the archive and the output files, telling two files apart,
// dating a file, writing to a descriptor and asking about the terminal.
// system_posix.cpp answers for POSIX systems (Linux, macOS, the BSDs, and
// WASI, which has the part of POSIX used here), system_windows.cpp for
// Windows; a build takes one of them. Every call reports a failure the way
// POSIX does, by -1 or false with errno set, and leaves the message to the
// caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <initializer_list>
#include <string_view>

namespace kz::sys {

// Called by main before anything else, with its arguments. On Windows it
// puts the arguments as UTF-8 in their place, as the system gives them
// as UTF-16, and makes the standard streams binary; elsewhere it does
// nothing.
void start(int& argc, char**& argv);

// Whether the system has a null device named "/dev/null". Where it has
// none, the fork that a mode does not want goes to a sink that keeps
// nothing.
extern const bool have_null_device;

// The archive opened for reading and made standard input, where the system
// can move a descriptor: the descriptor to read it from, or -1.
int open_input(const char* name);

// An output file created new for writing: -1 with errno EEXIST if the name
// exists already.
int create_new(const char* name);

// An existing name opened for writing and truncated. Never waits: a FIFO
// that no process reads fails at once (ENXIO).
int open_existing(const char* name);

// What tells one file from another: the device and inode number on POSIX,
// the volume's serial number and the file's index on Windows.
struct FileId {
    std::uint64_t volume = 0;
    std::uint64_t file = 0;
    bool operator==(const FileId&) const = default;
};
bool identify(int fd, FileId& id);
bool identify(const char* name, FileId& id);

// How far this system's local time is ahead of UTC at the instant `t`
// (seconds since 1970 UTC), in seconds, by its time zone's rule for that
// instant, daylight saving included; false where the system cannot tell.
bool utc_offset(std::time_t t, std::int64_t& offset);

// Give an open file `t` as its modification and access time; a failure
// leaves the times the write set.
void set_times(int fd, std::time_t t);

// Write up to n bytes to a descriptor, as write(2) does; on a Windows
// console the bytes are UTF-8 and go out as characters.
std::ptrdiff_t write(int fd, const void* bytes, std::size_t n);

// The parts as one line on standard error, as far as it takes them.
void write_error(std::initializer_list<std::string_view> parts);

// Whether standard output is a terminal (on Windows, a console), and
// whether that terminal shows UTF-8.
bool stdout_is_terminal();
bool terminal_speaks_utf8();

// An output name made fit for the system's file names, in place, without
// making it longer: nothing on POSIX systems, where the safe-name rule is
// enough; on Windows, the rules of windows_names.hpp.
void fit_output_name(char* name);

}  // namespace kz::sys
