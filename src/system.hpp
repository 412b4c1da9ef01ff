// What the program asks of the operating system where systems differ:
// opening the archive and the output files, reading, writing and closing
// them, reserving an output file's length, telling two files apart,
// dating a file, the local time zone and the terminal. system_posix.cpp
// answers for POSIX systems (Linux, macOS, the BSDs, and WASI, which has the
// part of POSIX used here), system_windows.cpp for Windows; a build takes
// one of them. A call that reports a failure by -1 sets errno, as POSIX
// does, and leaves the message to the caller; one that answers true or
// false says only whether it could.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <initializer_list>
#include <string_view>

namespace kz::sys {

// The standard streams' descriptors, the same on every system.
inline constexpr int STDIN = 0;
inline constexpr int STDOUT = 1;
inline constexpr int STDERR = 2;

// Called by main before anything else, with its arguments. On Windows it
// puts the arguments as UTF-8 in their place, as the system gives them
// as UTF-16, and makes the standard streams binary; under WASI, which has
// no current folder of its own, it goes to the one the host names in PWD;
// elsewhere it does nothing.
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

// Read or write up to n bytes, as read(2) and write(2) do (at least one,
// where n > 0, unless at the end of a file or failing); on a Windows
// console the bytes written are UTF-8 and go out as characters.
std::ptrdiff_t read(int fd, void* bytes, std::size_t n);
std::ptrdiff_t write(int fd, const void* bytes, std::size_t n);

// Close a descriptor: 0, or -1 with errno set.
int close(int fd);

// Reserving an output file's length before it is written, where that
// helps: a regular file (one just created is one) on a file system where a
// reservation pays (Linux, not tmpfs), and the reservation itself, which
// leaves the file's size as it is (FALLOC_FL_KEEP_SIZE). Elsewhere nothing
// is reserved.
bool reservation_helps(int fd, bool created);
bool reserve(int fd, std::int64_t length);

// The limit on a file's size (ulimit -f), or INT64_MAX for none: writing
// past it ends the run by a signal, so nothing is reserved past it.
std::int64_t file_size_limit();

// A file's size, and the file cut to a size, which also gives back the
// blocks reserved past it.
bool file_size(int fd, std::int64_t& size);
bool truncate(int fd, std::int64_t size);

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
