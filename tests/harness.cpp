/*
 * Runs a program in a child process and gathers its output and exit status, with helpers that make
 * scratch directories and read back what they hold. The main run builds the argument vector,
 * forks, and lets the child set up its descriptors, privileges and limits before exec. The parent
 * drains the terminal if there is one, waits for the child, then reads the capture files. Those
 * sit in a second ScratchDir that lives until run returns.
 */
#include "harness.hpp"

#include <fcntl.h>
#include <grp.h>
#include <termios.h>
#if __has_include(<pty.h>)  // openpty: glibc and musl
#include <pty.h>
#elif __has_include(<util.h>)  // macOS, NetBSD, OpenBSD
#include <util.h>
#else  // FreeBSD
#include <libutil.h>
#endif

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <array>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace th {

ScratchDir::ScratchDir() {
    // mkdtemp overwrites the X's in this buffer, so the string must be writable and holds the real
    // name only afterwards.
    std::string tmpl = (fs::temp_directory_path() / "kezno-test-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    dir_ = tmpl;
}

ScratchDir::~ScratchDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(dir_, ec);
}

void ScratchDir::put(const std::string& name, const pw::Bytes& content) const {
    std::ofstream f(dir_ / name, std::ios::binary);
    f.write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
}

std::string str(const pw::Bytes& b) {
    return {b.begin(), b.end()};
}

pw::Bytes read_file(const fs::path& p) {
    // A file that can't be opened reads as empty, not as an error.
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

namespace {

std::string slurp(const fs::path& p) {
    return str(read_file(p));
}

}  // namespace

Result run(const fs::path& dir, const Run& r) {
    // Captures live outside the directory, which must hold only kezno's files.
    ScratchDir cap;
    fs::path out = cap.path() / "out", err = cap.path() / "err";
    std::vector<std::string> argv_s;
    const char* wrapper = std::getenv("KEZNO_TEST_WRAPPER");
#ifdef KEZNO_EMULATOR
    if (wrapper == nullptr)
        wrapper = KEZNO_EMULATOR;
#endif
    if (wrapper != nullptr && !r.no_argv0) {
        std::istringstream words(wrapper);
        for (std::string w; words >> w;)
            argv_s.push_back(w);
    }
    const std::string program = r.program.empty() ? std::string(KEZNO_PATH) : r.program;
    if (!r.no_argv0)
        argv_s.push_back(program);
    argv_s.insert(argv_s.end(), r.args.begin(), r.args.end());
    // These pointers lead into argv_s, which must not change from here on.
    std::vector<char*> argv;
    for (auto& a : argv_s)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    // A terminal: a pseudo-terminal in raw mode, so output arrives unchanged.
    int master = -1, slave = -1;
    if (r.stdout_to == Stdout::Terminal) {
        if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
            throw std::runtime_error("openpty failed");
        termios t{};
        tcgetattr(slave, &t);
        cfmakeraw(&t);
        tcsetattr(slave, TCSANOW, &t);
    }
    std::vector<std::string> env = r.env;  // putenv keeps the pointers
    pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        for (auto& kv : env)
            putenv(kv.data());
        int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // dup shares one file offset with stderr, so the two streams don't overwrite each other.
        int o = r.stdout_to == Stdout::DevFull        ? open("/dev/full", O_WRONLY)
                : r.stdout_to == Stdout::SameAsStderr ? dup(e)
                : r.stdout_to == Stdout::Terminal     ? dup(slave)
                                                      : open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (master >= 0) {
            close(master);
            close(slave);
        }
        int i = open("/dev/null", O_RDONLY);
        if (e < 0 || o < 0 || i < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0 || dup2(i, 0) < 0)
            _exit(127);
        // Groups go first, because after setuid the process may no longer change them. The
        // captures are already open, as mkdtemp's directory admits only its owner.
        if (r.unprivileged && geteuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
            _exit(127);
        if (chdir(dir.c_str()) != 0)
            _exit(127);
        if (r.file_size_limit != 0) {
            rlimit lim{r.file_size_limit, r.file_size_limit};
            if (setrlimit(RLIMIT_FSIZE, &lim) != 0)
                _exit(127);
        }
        close(o);
        close(e);
        close(i);
        // A pending alarm survives exec.
        alarm(r.timeout_seconds);
        // With a wrapper, argv_s[0] is its first word, which execvp looks up on PATH.
        if (argv_s.size() > 0 && argv_s[0] != program)
            execvp(argv_s[0].c_str(), argv.data());
        else
            execv(program.c_str(), argv.data());
        _exit(127);
    }
    Result res;
    if (master >= 0) {
        // While the parent held the slave open, read would never see the end. Draining comes
        // before waitpid, since a child facing a full terminal buffer would block forever.
        close(slave);
        std::array<char, 4096> buf;
        ssize_t n;
        while ((n = read(master, buf.data(), buf.size())) > 0)
            res.out.append(buf.data(), static_cast<std::size_t>(n));
        close(master);
    }
    int st = 0;
    while (waitpid(pid, &st, 0) < 0) {
    }
    // Exit 3 gives 3; death by SIGALRM (14) gives 142.
    res.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    res.err = slurp(err);
    if (r.stdout_to == Stdout::Capture)
        res.out = slurp(out);
    return res;
}

Result run(const fs::path& dir, std::vector<std::string> args) {
    Run r;
    r.args = std::move(args);
    return run(dir, r);
}

std::map<std::string, std::string> files(const fs::path& dir) {
    std::map<std::string, std::string> m;
    for (const auto& e : fs::directory_iterator(dir)) {
        std::string name = e.path().filename().string();
        // Links are tested first, because is_regular_file and is_directory follow them to their
        // target.
        if (e.is_symlink())
            m[name] = "<link>";
        else if (e.is_regular_file())
            m[name] = slurp(e.path());
        else if (e.is_directory())
            m[name] = "<dir>";
        else
            m[name] = "<other>";
    }
    return m;
}

}  // namespace th
