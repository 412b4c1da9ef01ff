// libFuzzer target: whole archives through the real extraction code.
//
// The first input byte picks the mode (default, -d, -r, -u), the rest is
// the archive. Each input runs in a scratch directory; a failure leaves
// the run through fail_hook, without a process per input. After each
// input: every file made is a regular file directly in the scratch
// directory, and a run that reported success stopped right after an end
// marker.
#include <dirent.h>
#include <fcntl.h>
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
#include <string>

#include "decode.hpp"
#include "state.hpp"

namespace {

std::jmp_buf back;
std::string base, scratch, archive;

[[noreturn]] void leave() {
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

void check_and_clear_scratch() {
    DIR* d = opendir(scratch.c_str());
    check(d != nullptr, "scratch directory still there");
    while (dirent* e = readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        std::string p = scratch + "/" + e->d_name;
        struct stat st {};
        check(lstat(p.c_str(), &st) == 0, "created file can be examined");
        check(S_ISREG(st.st_mode), "every file created is a regular file");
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
    // Listing lines go nowhere; messages are never written (fail_hook leaves first).
    int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    close(null);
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

    kz::mode = kz::MODE_FULL;
    kz::decode = 0;
    kz::bit = 0;
    kz::txtmode = 0;
    kz::nodeptr = 0;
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
    if (status == 0) {
        std::uint64_t at = kz::input_offset();
        check(at >= 4 && at <= len && std::memcmp(arc + at - 4, "PEnd", 4) == 0,
              "success only right after an end marker");
    }
    check_and_clear_scratch();
    if (chdir(base.c_str()) != 0)
        std::abort();
    return 0;
}
