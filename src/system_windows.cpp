// The system's part on Windows. Names inside the program are UTF-8, as on
// other systems: the arguments are taken from the system as UTF-16 and
// turned into UTF-8, and every name is turned back into UTF-16 to be
// opened, so that an archive's name may hold any character but a lone
// surrogate (half of a pair, which UTF-8 cannot hold: it becomes U+FFFD,
// and such a name cannot be opened). Files are
// opened in binary mode (the C library would otherwise turn LF into CR LF
// on the way out), the standard streams too, so that the listing lines and
// messages have the bytes they have elsewhere; on a console they go out as
// characters instead. Descriptors are the C library's, over the system's
// handles.
// windows.h first: shellapi.h needs its types.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "calendar.hpp"
#include "system.hpp"
#include "windows_names.hpp"

namespace kz::sys {

namespace {

// A command line holds at most 32767 UTF-16 units, and each takes at most
// three bytes of UTF-8 (a pair of surrogates takes four for two).
constexpr int LINE_UNITS = 32768;
std::array<char, 3 * LINE_UNITS + LINE_UNITS> utf8_args;  // each with its NUL
std::array<char*, LINE_UNITS / 2 + 1> utf8_argv;

// A UTF-8 name as UTF-16, in one static buffer: names are opened one at a
// time. Longer names than a path can be are refused (ENAMETOOLONG).
std::array<wchar_t, LINE_UNITS> wide_name;

const wchar_t* wide(const char* name) {
    if (MultiByteToWideChar(CP_UTF8, 0, name, -1, wide_name.data(), static_cast<int>(wide_name.size())) ==
        0) {
        errno = ENAMETOOLONG;
        return nullptr;
    }
    return wide_name.data();
}

HANDLE handle_of(int fd) {
    return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

bool is_console(int fd) {
    DWORD mode = 0;
    return GetConsoleMode(handle_of(fd), &mode) != 0;
}

int open_wide(const char* name, int flags) {
    const wchar_t* w = wide(name);
    return w == nullptr ? -1 : _wopen(w, flags | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
}

FileId id_of(const BY_HANDLE_FILE_INFORMATION& info) {
    return {info.dwVolumeSerialNumber, std::uint64_t{info.nFileIndexHigh} << 32 | info.nFileIndexLow};
}

}  // namespace

void start(int& argc, char**& argv) {
    for (int fd = 0; fd <= 2; fd++)
        _setmode(fd, _O_BINARY);
    int n = 0;
    wchar_t** wargv = CommandLineToArgvW(GetCommandLineW(), &n);
    if (wargv == nullptr)
        return;  // the C library's own arguments, then
    std::size_t used = 0;
    int i = 0;
    for (; i < n && i + 1 < static_cast<int>(utf8_argv.size()); i++) {
        const int room = static_cast<int>(utf8_args.size() - used);
        const int len =
            WideCharToMultiByte(CP_UTF8, 0, wargv[i], -1, &utf8_args[used], room, nullptr, nullptr);
        if (len == 0)
            break;
        utf8_argv[static_cast<std::size_t>(i)] = &utf8_args[used];
        used += static_cast<std::size_t>(len);
    }
    LocalFree(wargv);
    utf8_argv[static_cast<std::size_t>(i)] = nullptr;
    argc = i;
    argv = utf8_argv.data();
}

// "/dev/null" is no device on Windows (and NUL is a name the output names
// never take): the unwanted fork goes to the sink.
const bool have_null_device = false;

int open_input(const char* name) {
    const int fd = open_wide(name, _O_RDONLY);
    if (fd < 0 || fd == 0)
        return fd;
    const int in = _dup2(fd, 0) == 0 ? 0 : -1;
    _close(fd);
    return in;
}

int create_new(const char* name) {
    return open_wide(name, _O_WRONLY | _O_CREAT | _O_EXCL);
}

// Windows has no FIFOs in its file systems, so nothing can make this wait.
int open_existing(const char* name) {
    return open_wide(name, _O_WRONLY | _O_CREAT | _O_TRUNC);
}

bool identify(int fd, FileId& id) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(handle_of(fd), &info) == 0)
        return false;
    id = id_of(info);
    return true;
}

bool identify(const char* name, FileId& id) {
    const wchar_t* w = wide(name);
    if (w == nullptr)
        return false;
    // No access asked, only the attributes: this opens what any other
    // program has open, the archive among them, and folders too.
    HANDLE h = CreateFileW(w, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool got = GetFileInformationByHandle(h, &info) != 0;
    CloseHandle(h);
    if (got)
        id = id_of(info);
    return got;
}

namespace {

// A FILETIME counts 100-nanosecond steps from the start of 1601, which is
// 11644473600 seconds before 1970.
constexpr std::int64_t FILETIME_TO_UNIX = 11644473600;
constexpr std::uint64_t STEPS = 10000000;

FILETIME filetime_of(std::time_t t) {
    const auto steps = static_cast<std::uint64_t>(t + FILETIME_TO_UNIX) * STEPS;
    return {static_cast<DWORD>(steps), static_cast<DWORD>(steps >> 32)};
}

// The zone's rule for one year: asked once for each year, as it is read
// from the registry.
bool rule_for(WORD year, TIME_ZONE_INFORMATION& rule) {
    static WORD ruled_year = 0;
    static TIME_ZONE_INFORMATION year_rule;
    if (year != ruled_year) {
        if (GetTimeZoneInformationForYear(year, nullptr, &year_rule) == 0)
            return false;
        ruled_year = year;
    }
    rule = year_rule;
    return true;
}

}  // namespace

// Windows' C library converts no date before 1970, so the offset comes from
// the system's own conversion of a UTC time to local time, with the rule of
// that year: the zone's changes of rule, as far as Windows knows them (its
// registry's dynamic daylight saving of the zone), not only today's.
bool utc_offset(std::time_t t, std::int64_t& offset) {
    if (t < -FILETIME_TO_UNIX)
        return false;
    const FILETIME ft = filetime_of(t);
    SYSTEMTIME utc{};
    SYSTEMTIME local{};
    TIME_ZONE_INFORMATION rule{};
    if (FileTimeToSystemTime(&ft, &utc) == 0 || !rule_for(utc.wYear, rule) ||
        SystemTimeToTzSpecificLocalTime(&rule, &utc, &local) == 0)
        return false;
    offset =
        seconds_from_civil(local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond) -
        t;
    return true;
}

void set_times(int fd, std::time_t t) {
    const FILETIME ft = filetime_of(t);
    SetFileTime(handle_of(fd), nullptr, &ft, &ft);
}

std::ptrdiff_t read(int fd, void* bytes, std::size_t n) {
    return _read(fd, bytes, n > 0x40000000 ? 0x40000000 : static_cast<unsigned int>(n));
}

int close(int fd) {
    return _close(fd);
}

// No length is reserved on Windows (reserving paid on Linux's ext4, where
// it was measured), and Windows has no limit on a file's size to keep
// within.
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

bool file_size(int fd, std::int64_t& size) {
    size = _filelengthi64(fd);
    return size >= 0;
}

bool truncate(int fd, std::int64_t size) {
    return _chsize_s(fd, size) == 0;
}

std::ptrdiff_t write(int fd, const void* bytes, std::size_t n) {
    if (fd <= 2 && is_console(fd)) {
        // UTF-8 bytes as characters: as many as the buffer takes, ending where
        // a character does (a continuation byte is 10xxxxxx), each piece
        // written until the console has taken it whole. The bytes taken are
        // returned, and the caller writes the rest.
        static std::array<wchar_t, 4096> chars;
        const auto* p = static_cast<const unsigned char*>(bytes);
        std::size_t len = std::min(n, chars.size());
        while (len < n && len > 0 && (p[len] & 0xC0) == 0x80)
            len--;
        if (len == 0)
            len = std::min(n, chars.size());  // no character starts in the piece: not UTF-8
        const int units =
            MultiByteToWideChar(CP_UTF8, 0, reinterpret_cast<const char*>(p), static_cast<int>(len),
                                chars.data(), static_cast<int>(chars.size()));
        for (int at = 0; at < units;) {
            DWORD done = 0;
            if (WriteConsoleW(handle_of(fd), chars.data() + at, static_cast<DWORD>(units - at), &done,
                              nullptr) == 0 ||
                done == 0) {
                errno = EIO;
                return -1;
            }
            at += static_cast<int>(done);
        }
        return static_cast<std::ptrdiff_t>(len);
    }
    const unsigned int len = n > 0x40000000 ? 0x40000000 : static_cast<unsigned int>(n);
    const int done = _write(fd, bytes, len);
    // A pipe whose reader has gone: the C library calls it EINVAL, where a
    // POSIX system says EPIPE, as the message should.
    if (done < 0) {
        const DWORD why = GetLastError();
        if (why == ERROR_NO_DATA || why == ERROR_BROKEN_PIPE || why == ERROR_PIPE_NOT_CONNECTED)
            errno = EPIPE;
    }
    return done;
}

void write_error(std::initializer_list<std::string_view> parts) {
    for (std::string_view p : parts) {
        for (std::size_t at = 0; at < p.size();) {
            const std::ptrdiff_t n = write(2, p.data() + at, p.size() - at);
            if (n <= 0)
                return;
            at += static_cast<std::size_t>(n);
        }
    }
}

bool stdout_is_terminal() {
    return is_console(1);
}

// The console is written in UTF-16, which shows every character.
bool terminal_speaks_utf8() {
    return true;
}

void fit_output_name(char* name) {
    fit_windows_name(name);
}

}  // namespace kz::sys
