// The output files.
#include "output.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>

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
// (where the system can: see sys::reserve; its size still grows only as it
// is written) is laid out in one piece and cached in large folios: on ext4,
// stored forks are written 28% and decoded ones 7-9% faster.
//
// Nothing of what is written may change by it. A reservation that fails or
// is refused is dropped whole, so writing goes on exactly as without one:
// on a full disk the same message, after as many bytes as fit. It never
// reaches past the limit on a file's size (ulimit -f), where the run is
// stopped by SIGXFSZ with no chance to give anything back; and a file that
// ends shorter than its reservation, as one does when a write fails, gives
// the reserved blocks past its end back before the run ends.

namespace {

// Files shorter than this are written without a reservation: for them it
// saves nothing, and a reservation costs a call that allocates (64 KiB
// files written 1.5 times as slowly, 20,000 small ones 1.9 times).
constexpr std::int64_t RESERVE_MIN = std::int64_t{1} << 20;

// The file size limit, asked once: it does not change during a run.
std::int64_t size_limit() {
    static std::int64_t limit = -1;  // constant-initialised: no guard
    if (limit < 0)
        limit = sys::file_size_limit();
    return limit;
}

// The output's blocks past its size given back: truncating a file to its
// own size frees what was reserved beyond it. A failure leaves them
// reserved, which changes no byte of the file, so there is nothing to
// report.
void release_reservation(int fd) {
    std::int64_t size = 0;
    if (out_reserved && sys::file_size(fd, size))
        (void)sys::truncate(fd, size);
    out_reserved = false;
}

}  // namespace

void reserve_output(int fd, std::int64_t length) {
    length = std::min(length, size_limit());
    if (length < RESERVE_MIN || !sys::reservation_helps(fd, out_new))
        return;
    if (sys::reserve(fd, length))
        out_reserved = true;
    else
        (void)sys::truncate(fd, 0);  // what part of it was reserved, the file being empty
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
    if (sys::close(fd) != 0 && errno != EINTR)
        fail_errno(name, errno);
}

}  // namespace kz
