// Output files on a disk file system: each is reserved at its declared
// length before it is written, and that must change nothing of what is
// written. On a small ext4 file system that the test makes and mounts
// itself (which needs root), a full disk ends the run as it always did,
// after as many bytes as fit, and no file keeps blocks past its end.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "harness.hpp"
#include "output.hpp"
#include "packit_writer.hpp"

namespace {

using pw::Bytes;
namespace fs = std::filesystem;

constexpr std::uint64_t MiB = 1 << 20;
constexpr std::uint64_t BLOCK = 4096;  // the file system's block

Bytes random_bytes(std::size_t n) {
    std::mt19937_64 rng(7);
    Bytes b(n);
    for (auto& x : b)
        x = static_cast<std::uint8_t>(rng());
    return b;
}

// Bytes of disk a file takes, and its size.
struct Usage {
    std::uint64_t size = 0, allocated = 0;
};

Usage usage(const fs::path& p) {
    struct stat st {};
    if (stat(p.c_str(), &st) != 0)
        return {};
    return {static_cast<std::uint64_t>(st.st_size), static_cast<std::uint64_t>(st.st_blocks) * 512};
}

std::uint64_t round_up(std::uint64_t n) {
    return (n + BLOCK - 1) / BLOCK * BLOCK;
}

// A 16 MiB ext4 file system of the test's own, with no blocks kept for
// root, mounted from an image file in a scratch folder.
class SmallDisk : public testing::Test {
protected:
    th::ScratchDir dir;
    fs::path mnt = dir.path() / "mnt";
    bool mounted = false;

    void SetUp() override {
        if (geteuid() != 0)
            GTEST_SKIP() << "mounting a file system of the test's own needs root";
        fs::create_directory(mnt);
        if (!make())
            GTEST_SKIP() << "cannot make and mount an ext4 image here (no loop devices?)";
    }
    void TearDown() override { unmount(); }

    // A new, empty file system at mnt.
    bool make() {
        unmount();
        const std::string image = (dir.path() / "fs.img").string();
        const std::string cmd = "rm -f '" + image + "' && truncate -s 16M '" + image +
                                "' && mkfs.ext4 -q -F -m 0 '" + image + "' && mount -o loop '" + image +
                                "' '" + mnt.string() + "' 2> /dev/null";
        mounted = std::system(cmd.c_str()) == 0;
        return mounted;
    }
    void unmount() {
        // A file system that will not unmount is left for the scratch
        // folder's removal to fail on; the test has its answer already.
        if (mounted && std::system(("umount '" + mnt.string() + "'").c_str()) != 0)
            std::fprintf(stderr, "could not unmount %s\n", mnt.c_str());
        mounted = false;
    }

    // How many bytes a plain writer gets into a file on a new file system
    // like this one, writing 1 MiB at a time until the disk is full.
    std::uint64_t bytes_that_fit() {
        if (!make())
            return 0;
        const Bytes chunk = random_bytes(MiB);
        int fd = open((mnt / "plain").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        std::uint64_t total = 0;
        for (ssize_t n; (n = write(fd, chunk.data(), chunk.size())) > 0;)
            total += static_cast<std::uint64_t>(n);
        close(fd);
        return total;
    }

    // An archive of one stored entry "big" with `n` bytes of data, beside
    // the mount point, not on it.
    fs::path archive(const Bytes& data) const {
        pw::Entry e = pw::make_entry("big", "", "");
        e.data = data;
        dir.put("arc", pw::archive({e}));
        return dir.path() / "arc";
    }
};

TEST_F(SmallDisk, AForkThatFitsTakesNoMoreThanItsSize) {
    const Bytes data = random_bytes(4 * MiB + 123);
    th::Result r = th::run(mnt, {"-d", archive(data).string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(th::read_file(mnt / "big"), data);
    const Usage u = usage(mnt / "big");
    EXPECT_LE(u.allocated, round_up(u.size) + BLOCK);
}

TEST_F(SmallDisk, AFullDiskEndsTheRunAfterAsManyBytesAsFit) {
    // Larger than the whole file system: its reservation is refused, and
    // writing fills the disk as it would without one.
    const Bytes data = random_bytes(24 * MiB);
    th::Result r = th::run(mnt, {"-d", archive(data).string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "name=\"big\", type=TEXT, author=ttxt, data=25165824, rsrc=0\n");
    EXPECT_EQ(r.err, "big: No space left on device\n");
    const Bytes written = th::read_file(mnt / "big");
    ASSERT_GT(written.size(), 8 * MiB);
    EXPECT_TRUE(std::equal(written.begin(), written.end(), data.begin()));
    const Usage u = usage(mnt / "big");
    EXPECT_LE(u.allocated, round_up(u.size) + BLOCK);
    EXPECT_EQ(written.size(), bytes_that_fit());
}

TEST_F(SmallDisk, AFileSizeLimitStopsTheRunWithNothingReservedPastIt) {
    // ulimit -f: the write that reaches the limit ends the run by SIGXFSZ,
    // which leaves no chance to give a reservation back, so none reaches
    // past the limit.
    const Bytes data = random_bytes(6 * MiB);
    th::Run run;
    run.args = {"-d", archive(data).string()};
    run.file_size_limit = 2 * MiB;
    th::Result r = th::run(mnt, run);
#ifdef KEZNO_TEST_WASI
    // Node, which runs the WASI program, ignores SIGXFSZ: the write fails
    // and the run ends with its message instead.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "big: File too large\n");
#else
    EXPECT_EQ(r.status, 128 + SIGXFSZ);
#endif
    const Usage u = usage(mnt / "big");
    EXPECT_EQ(u.size, 2 * MiB);
    EXPECT_LE(u.allocated, round_up(u.size) + BLOCK);
}

// A write that fails inside a reserved file (here by a file size limit
// set after the reservation, with SIGXFSZ ignored, so that the write fails
// with EFBIG) ends the run with the message, and the file gives back the
// blocks reserved past what was written.
TEST_F(SmallDisk, AFailedWriteGivesTheReservationBack) {
    const fs::path file = mnt / "part";
    EXPECT_EXIT(
        {
            if (chdir(mnt.c_str()) != 0)
                std::exit(2);
            int fd = kz::create_output("part");
            kz::reserve_output(fd, 8 * MiB);
            rlimit lim{};
            lim.rlim_cur = lim.rlim_max = MiB;
            setrlimit(RLIMIT_FSIZE, &lim);
            std::signal(SIGXFSZ, SIG_IGN);
            const Bytes data = random_bytes(2 * MiB);
            kz::write_all(fd, data, "part");
            std::exit(3);
        },
        testing::ExitedWithCode(1), "^part: File too large\n$");
    const Usage u = usage(file);
    EXPECT_EQ(u.size, MiB);
    EXPECT_LE(u.allocated, round_up(u.size) + BLOCK);
}

}  // namespace
