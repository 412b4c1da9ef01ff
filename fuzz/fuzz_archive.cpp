// libFuzzer target: whole archives through the real extraction code.
//
// The first input byte picks the mode (default, -d, -r, -u) and how the
// forks are decoded the first time; the rest is the archive. Each input
// runs twice in a scratch directory: once by the plain table decoders, once
// with interleaved lanes small enough for short inputs, and the two runs
// must agree on everything visible: exit status, message, listing lines,
// the files made and their bytes, and where the archive was left. A failure
// leaves a run through fail_hook, without a process per input. After each
// run: every file made is a regular file directly in the scratch
// directory, and a run that reported success stopped right after an end
// marker.
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <csetjmp>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "decode.hpp"
#include "fail.hpp"
#include "input.hpp"
#include "lanes.hpp"
#include "main.hpp"
#include "output.hpp"
#include "state.hpp"

namespace {

std::jmp_buf back;
std::string base, scratch, archive;
std::string message;  // what fail() was about to write
int listing = -1;     // a memory file that takes standard output

[[noreturn]] void leave(std::initializer_list<std::string_view> parts) {
    message.clear();
    for (std::string_view p : parts)
        message += p;
    std::longjmp(back, 1);
}

void remove_scratch() {
    unlink(archive.c_str());
    rmdir(scratch.c_str());
    rmdir(base.c_str());
}

// The checks below are the fuzzer's own findings: abort() makes one.
void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

std::string read_all(int fd) {
    std::string s;
    std::array<char, 4096> buf;
    lseek(fd, 0, SEEK_SET);
    for (ssize_t n; (n = read(fd, buf.data(), buf.size())) > 0;)
        s.append(buf.data(), static_cast<std::size_t>(n));
    return s;
}

// The files a run made, by name with their bytes; the directory is left
// empty for the next run.
std::map<std::string, std::string> take_files() {
    std::map<std::string, std::string> files;
    DIR* d = opendir(scratch.c_str());
    check(d != nullptr, "scratch directory still there");
    while (dirent* e = readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        std::string p = scratch + "/" + e->d_name;
        struct stat st {};
        check(lstat(p.c_str(), &st) == 0, "created file can be examined");
        check(S_ISREG(st.st_mode), "every file created is a regular file");
        int fd = open(p.c_str(), O_RDONLY);
        check(fd >= 0, "created file can be read");
        files[e->d_name] = read_all(fd);
        close(fd);
        unlink(p.c_str());
    }
    closedir(d);
    DIR* b = opendir(base.c_str());
    while (dirent* e = readdir(b)) {
        std::string n = e->d_name;
        check(n == "." || n == ".." || n == "out" || n == "archive",
              "nothing created outside the scratch directory");
    }
    closedir(b);
    return files;
}

// Everything a run shows.
struct Seen {
    int status;
    std::string message, listing;
    std::uint64_t offset;
    std::map<std::string, std::string> files;
    bool operator==(const Seen&) const = default;
};

Seen unpack(const char* opt, std::size_t len, const kz::Interleaving& how) {
    kz::mode = kz::MODE_FULL;
    kz::decode = 0;
    kz::bit = 0;
    kz::txtmode = 0;
    kz::interleaving = how;
    message.clear();
    ftruncate(listing, 0);
    lseek(listing, 0, SEEK_SET);
    std::string prog = "kezno", o = opt, a = archive;
    char* argv[] = {prog.data(), o.empty() ? a.data() : o.data(), o.empty() ? nullptr : a.data(), nullptr};
    int argc = o.empty() ? 2 : 3;

    volatile int status = 1;
    if (setjmp(back) == 0)
        status = kz::run(argc, argv);
    if (kz::outfd >= 0) {
        close(kz::outfd);
        kz::outfd = -1;
    }
    Seen s{status, message, read_all(listing), kz::input_offset(), take_files()};
    check(s.offset <= len, "never past the end of the archive");
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // In memory where the machine has it: creating files is most of the work.
    struct stat shm {};
    const char* top = stat("/dev/shm", &shm) == 0 && S_ISDIR(shm.st_mode) ? "/dev/shm" : "/tmp";
    std::array<char, 64> tmpl{};
    std::snprintf(tmpl.data(), tmpl.size(), "%s/kezno-fuzz-XXXXXX", top);
    if (mkdtemp(tmpl.data()) == nullptr)
        std::abort();
    base = tmpl.data();
    scratch = base + "/out";
    archive = base + "/archive";
    mkdir(scratch.c_str(), 0700);
    std::atexit(remove_scratch);
    // Listing lines go to a memory file, to be compared; messages are never
    // written (fail_hook leaves first).
    listing = memfd_create("kezno-fuzz-listing", 0);
    if (listing < 0 || dup2(listing, STDOUT_FILENO) < 0)
        std::abort();
    close(listing);
    listing = STDOUT_FILENO;
    kz::fail_hook = leave;
    // Declared fork lengths reach 2 GiB; past 4 MiB a file write fails with
    // EFBIG, which the program reports like a full disk.
    rlimit lim{4 << 20, 4 << 20};
    setrlimit(RLIMIT_FSIZE, &lim);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // libFuzzer installs its own SIGXFSZ handler after initialisation, so
    // the signal is ignored here, from the first input on.
    static const bool xfsz_ignored = std::signal(SIGXFSZ, SIG_IGN) != SIG_ERR;
    (void)xfsz_ignored;
    if (size == 0)
        return 0;
    static const char* const options[] = {"", "-d", "-r", "-u"};
    const char* opt = options[data[0] % 4];
    const std::uint8_t* arc = data + 1;
    std::size_t len = size - 1;

    FILE* f = std::fopen(archive.c_str(), "wb");
    if (f == nullptr || std::fwrite(arc, 1, len, f) != len || std::fclose(f) != 0)
        std::abort();
    if (chdir(scratch.c_str()) != 0)
        std::abort();

    // The plain decoders, with the large table for short blocks too when
    // the first byte asks for it; then tiny lanes, for blocks of any size.
    kz::Interleaving plain{false};
    if ((data[0] & 4) != 0)
        plain.min_block = 1;
    const kz::Interleaving lanes{true, 128, 16, 1};
    Seen first = unpack(opt, len, plain);
    Seen second = unpack(opt, len, lanes);
    check(first == second, "plain and interleaved decoding show the same");
    if (first.status == 0)
        check(first.offset >= 4 && std::memcmp(arc + first.offset - 4, "PEnd", 4) == 0,
              "success only right after an end marker");
    kz::interleaving = {};
    if (chdir(base.c_str()) != 0)
        std::abort();
    return 0;
}
