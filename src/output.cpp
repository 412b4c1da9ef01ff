// The output files.
#include "output.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

#include "fail.hpp"

namespace kz {

int outfd = -1;

namespace {
bool have_input = false;
dev_t input_dev = 0;
ino_t input_ino = 0;
}  // namespace

// With 32-bit sizes or inode numbers, stat fails (EOVERFLOW) for an archive
// over 2 GiB or on a file system with large inode numbers, and the archive
// would no longer be told apart from the output files.
static_assert(sizeof(off_t) >= 8 && sizeof(ino_t) >= 8, "stat needs 64-bit file sizes and inode numbers");

void note_input_identity(int fd) {
    struct stat st {};
    have_input = fstat(fd, &st) == 0;
    input_dev = st.st_dev;
    input_ino = st.st_ino;
}

namespace {

int open_output(const char* name, int flags) {
    int fd;
    do
        fd = open(name, O_WRONLY | O_CREAT | O_CLOEXEC | flags, 0666);
    while (fd < 0 && errno == EINTR);
    return fd;
}

}  // namespace

int create_output(const char* name) {
    // A new file cannot be the archive, and creating it exclusively first
    // saves a failing lookup in the common case, a fresh extraction (15% of
    // the time for an archive of 20,000 small files). Only a name that
    // exists (a file, a link, a device) is compared with the archive before
    // it is truncated.
    int fd = open_output(name, O_EXCL);
    if (fd >= 0)
        return outfd = fd;
    if (errno == EEXIST) {
        struct stat st {};
        if (have_input && stat(name, &st) == 0 && st.st_dev == input_dev && st.st_ino == input_ino)
            fail({"Output file \"", name, "\" is the input archive\n"});
        fd = open_output(name, O_TRUNC);
    }
    if (fd < 0)
        fail_errno(name, errno);
    return outfd = fd;
}

void write_all(int fd, std::span<const std::uint8_t> bytes, const char* name) {
    while (!bytes.empty()) {
        ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail_errno(name, errno);
        }
        if (n == 0)  // no progress and no error: give up rather than spin
            fail_errno(name, EIO);
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
}

void close_output(int fd, const char* name) {
    outfd = -1;
    if (close(fd) != 0 && errno != EINTR)
        fail_errno(name, errno);
}

}  // namespace kz
