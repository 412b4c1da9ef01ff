// The system's part on POSIX systems: Linux, macOS, the BSDs, and WASI.
#include <fcntl.h>
#include <langinfo.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>
#if defined(__linux__)
#include <linux/magic.h>
#include <sys/resource.h>
#include <sys/vfs.h>
#endif

#include <array>
#include <cerrno>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <ctime>

#include "calendar.hpp"
#include "system.hpp"

namespace kz::sys {

// A WASI program has no current folder of its own: it starts at the root
// of what it was given, where a host that gives it the whole file system
// gives the folder to start in as PWD, as a POSIX shell sets it. Names
// given relative are then taken from there, as by the native command.
void start(int& argc, char**& argv) {
    (void)argc;
    (void)argv;
#if defined(__wasi__)
    if (const char* pwd = std::getenv("PWD"); pwd != nullptr && pwd[0] == '/')
        (void)chdir(pwd);
#endif
}

// WASI has no device files: its programs see only the folders they are
// given.
#if defined(__wasi__)
const bool have_null_device = false;
#else
const bool have_null_device = true;
#endif

namespace {

int open_retrying(const char* name, int flags, mode_t perms = 0) {
    int fd;
    do
        fd = open(name, flags | O_CLOEXEC, perms);
    while (fd < 0 && errno == EINTR);
    return fd;
}

int open_for_writing(const char* name, int flags) {
    return open_retrying(name, O_WRONLY | O_CREAT | flags, 0666);
}

}  // namespace

int open_input(const char* name) {
    const int fd = open_retrying(name, O_RDONLY);
#if defined(__wasi__)
    // WASI cannot move a descriptor (it has no dup2): the archive is read
    // from the one it was opened on.
    return fd;
#else
    if (fd < 0 || fd == STDIN)
        return fd;
    const int in = dup2(fd, STDIN);
    ::close(fd);
    return in;
#endif
}

int create_new(const char* name) {
    return open_for_writing(name, O_EXCL);
}

// Without O_NONBLOCK, opening a FIFO that no process reads would wait for
// ever; with it, the open fails at once (ENXIO). On anything else the flag
// changes nothing at open, and it is cleared at once, so that writes to a
// FIFO that has a reader (or a terminal) wait for it as they would
// otherwise. A host that cannot clear it (a browser's WASI) leaves it on a
// regular file, where it changes nothing.
int open_existing(const char* name) {
    int fd = open_for_writing(name, O_TRUNC | O_NONBLOCK);
    if (fd < 0)
        return fd;
    const int fl = fcntl(fd, F_GETFL);
    if (fl != -1 && fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) != -1)
        return fd;
    const int err = errno;
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        return fd;
    ::close(fd);
    errno = err;
    return -1;
}

// With 32-bit sizes or inode numbers, stat fails (EOVERFLOW) for an archive
// over 2 GiB or on a file system with large inode numbers, and the archive
// would no longer be told apart from the output files.
static_assert(sizeof(off_t) >= 8 && sizeof(ino_t) >= 8, "stat needs 64-bit file sizes and inode numbers");

namespace {

FileId id_of(const struct stat& st) {
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

}  // namespace

bool identify(int fd, FileId& id) {
    struct stat st {};
    if (fstat(fd, &st) != 0)
        return false;
    id = id_of(st);
    return true;
}

bool identify(const char* name, FileId& id) {
    struct stat st {};
    if (stat(name, &st) != 0)
        return false;
    id = id_of(st);
    return true;
}

// The local time's fields at t, as seconds as if they were UTC, less t.
// (tm_gmtoff says the same where it exists; the fields are in every C
// library.)
bool utc_offset(std::time_t t, std::int64_t& offset) {
    std::tm tm{};
    if (localtime_r(&t, &tm) == nullptr)
        return false;
    offset = seconds_from_civil(std::int64_t{tm.tm_year} + 1900, static_cast<unsigned>(tm.tm_mon + 1),
                                static_cast<unsigned>(tm.tm_mday), tm.tm_hour, tm.tm_min, tm.tm_sec) -
             t;
    return true;
}

void set_times(int fd, std::time_t t) {
    std::array<timespec, 2> times{};
    times[0].tv_sec = times[1].tv_sec = t;
    futimens(fd, times.data());
}

std::ptrdiff_t read(int fd, void* bytes, std::size_t n) {
    return ::read(fd, bytes, n);
}

std::ptrdiff_t write(int fd, const void* bytes, std::size_t n) {
    return ::write(fd, bytes, n);
}

int close(int fd) {
    return ::close(fd);
}

#if defined(__linux__)
// On tmpfs reserving made writing 3-11% slower: it is left out there.
bool reservation_helps(int fd, bool created) {
    struct stat st {};
    if (!created && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)))
        return false;  // the null device, say
    struct statfs fs {};
    return fstatfs(fd, &fs) == 0 && fs.f_type != TMPFS_MAGIC;
}

bool reserve(int fd, std::int64_t length) {
    return fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, length) == 0;
}

std::int64_t file_size_limit() {
    rlimit r{};
    return getrlimit(RLIMIT_FSIZE, &r) == 0 && r.rlim_cur != RLIM_INFINITY
               ? static_cast<std::int64_t>(r.rlim_cur)
               : INT64_MAX;
}
#else
bool reservation_helps(int fd, bool created) {
    (void)fd;
    (void)created;
    return false;
}

bool reserve(int fd, std::int64_t length) {
    (void)fd;
    (void)length;
    return false;
}

std::int64_t file_size_limit() {
    return INT64_MAX;
}
#endif

bool file_size(int fd, std::int64_t& size) {
    struct stat st {};
    if (fstat(fd, &st) != 0)
        return false;
    size = st.st_size;
    return true;
}

bool truncate(int fd, std::int64_t size) {
    return ftruncate(fd, size) == 0;
}

void write_error(std::initializer_list<std::string_view> parts) {
    constexpr int MAXPARTS = 8;
    std::array<iovec, MAXPARTS> iov{};
    int n = 0;
    for (std::string_view p : parts) {
        if (n == MAXPARTS)
            break;
        // writev only reads through iov_base; the cast drops const for its API.
        iov[n++] = {const_cast<char*>(p.data()), p.size()};
    }
    while (writev(STDERR, iov.data(), n) < 0 && errno == EINTR) {
    }
}

bool stdout_is_terminal() {
    return isatty(STDOUT) == 1;
}

bool terminal_speaks_utf8() {
    // Only the character type is taken from the environment: numbers and
    // the system's error texts stay as in the C locale.
    if (std::setlocale(LC_CTYPE, "") == nullptr)
        return false;
    std::string_view cs = nl_langinfo(CODESET);
    return cs == "UTF-8" || cs == "utf8";
}

// The name stays as it is; the parameter is not const as Windows' answer
// changes it.
void fit_output_name(char* name) {  // NOLINT(readability-non-const-parameter)
    (void)name;
}

}  // namespace kz::sys
