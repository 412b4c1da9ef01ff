// The output files.
#include "output.hpp"

#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#if defined(__linux__)
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/resource.h>
#include <sys/vfs.h>
#endif

#include "fail.hpp"
#include "system.hpp"

namespace kz {

int outfd = -1;

namespace {

// The sink that stands for the null device where the system has none: a
// descriptor no file has, which takes every byte and keeps none.
constexpr int DISCARD = -2;
bool have_input = false;
sys::FileId input_id;

// The output file being written: created new (so a regular file), and
// with blocks reserved past the bytes written so far.
bool out_new = false;
bool out_reserved = false;
}  // namespace

void note_input_identity(int fd) {
    have_input = sys::identify(fd, input_id);
}

int create_output(const char* name) {
    // A new file cannot be the archive, and creating it exclusively first
    // saves a failing lookup in the common case, a fresh extraction (15% of
    // the time for an archive of 20,000 small files). Only a name that
    // exists (a file, a link, a device) is compared with the archive before
    // it is truncated.
    out_new = false;
    out_reserved = false;
    if (!sys::have_null_device && std::string_view(name) == NULLDEV)
        return outfd = DISCARD;
    // An empty name names no file. POSIX systems say so (ENOENT); a WASI
    // system would open the folder it was given.
    if (name[0] == '\0')
        fail_errno(name, ENOENT);
    int fd = sys::create_new(name);
    if (fd >= 0) {
        out_new = true;
        return outfd = fd;
    }
    if (errno == EEXIST) {
        sys::FileId id;
        if (have_input && sys::identify(name, id) && id == input_id)
            fail({"Output file \"", name, "\" is the input archive\n"});
        fd = sys::open_existing(name);
    }
    if (fd < 0)
        fail_errno(name, errno);
    return outfd = fd;
}

// ---------------------------------------------------------------------------
// Reserving an output file's length
// ---------------------------------------------------------------------------
//
// A regular file reserved at its declared length before it is written
// (fallocate with FALLOC_FL_KEEP_SIZE, so its size still grows only as it
// is written) is laid out in one piece and cached in large folios: on ext4,
// stored forks are written 28% and decoded ones 7-9% faster. On tmpfs
// reserving made writing 3-11% slower, so there it is left out.
//
// Nothing of what is written may change by it. A reservation that fails or
// is refused is dropped whole, so writing goes on exactly as without one:
// on a full disk the same message, after as many bytes as fit. It never
// reaches past the limit on a file's size (ulimit -f), where the run is
// stopped by SIGXFSZ with no chance to give anything back; and a file that
// ends shorter than its reservation, as one does when a write fails, gives
// the reserved blocks past its end back before the run ends.

namespace {

#if defined(__linux__)
// Files shorter than this are written without a reservation: for them it
// saves nothing, and a reservation costs a call that allocates (64 KiB
// files written 1.5 times as slowly, 20,000 small ones 1.9 times).
constexpr std::int64_t RESERVE_MIN = std::int64_t{1} << 20;

// The file size limit, asked once: it does not change during a run.
std::int64_t size_limit() {
    static std::int64_t limit = -1;  // a plain variable: no guard, no C++ runtime
    if (limit < 0) {
        rlimit r{};
        limit = getrlimit(RLIMIT_FSIZE, &r) == 0 && r.rlim_cur != RLIM_INFINITY
                    ? static_cast<std::int64_t>(r.rlim_cur)
                    : INT64_MAX;
    }
    return limit;
}
#endif

// Reserved blocks past `size` given back. A failure leaves them reserved,
// which changes no byte of the file, so there is nothing to report.
void unreserve_past(int fd, off_t size) {
    if (ftruncate(fd, size) != 0)
        return;
}

// The output's blocks past its size given back: truncating a file to its
// own size frees what was reserved beyond it.
void release_reservation(int fd) {
    struct stat st {};
    if (out_reserved && fstat(fd, &st) == 0)
        unreserve_past(fd, st.st_size);
    out_reserved = false;
}

}  // namespace

void reserve_output(int fd, std::int64_t length) {
#if defined(__linux__)
    length = std::min(length, size_limit());
    if (length < RESERVE_MIN)
        return;
    struct stat st {};
    if (!out_new && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)))
        return;  // the null device, say
    struct statfs fs {};
    if (fstatfs(fd, &fs) != 0 || fs.f_type == TMPFS_MAGIC)
        return;
    if (fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, length) == 0)
        out_reserved = true;
    else
        unreserve_past(fd, 0);  // what part of it was reserved, the file being empty
#else
    (void)fd;
    (void)length;
#endif
}

void write_all(int fd, std::span<const std::uint8_t> bytes, const char* name) {
    if (fd == DISCARD)
        return;
    while (!bytes.empty()) {
        const std::ptrdiff_t n = sys::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // No progress and no error would spin: EIO.
            const int err = n < 0 ? errno : EIO;
            if (fd == outfd)
                release_reservation(fd);
            fail_errno(name, err);
        }
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
}

void close_output(int fd, const char* name) {
    outfd = -1;
    out_reserved = false;  // written to its length, the whole reservation
    if (fd == DISCARD)
        return;
    if (close(fd) != 0 && errno != EINTR)
        fail_errno(name, errno);
}

}  // namespace kz
