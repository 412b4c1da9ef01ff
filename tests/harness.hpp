// Running the built kezno in a fresh directory and looking at what it left.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "packit_writer.hpp"

namespace th {

namespace fs = std::filesystem;

// Whether the kezno under test is the Windows build, run under Wine: where
// Windows does otherwise, a test expects what it does.
#ifdef KEZNO_TEST_WINDOWS
inline constexpr bool WINDOWS = true;
#else
inline constexpr bool WINDOWS = false;
#endif

// Whether the kezno under test is the WebAssembly build, run by kezno-node.
#ifdef KEZNO_TEST_WASI
inline constexpr bool WASI = true;
#else
inline constexpr bool WASI = false;
#endif

// A fresh, empty directory, removed with everything in it at the end.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const fs::path& path() const { return dir_; }
    void put(const std::string& name, const pw::Bytes& content) const;

private:
    fs::path dir_;
};

struct Result {
    std::string out;
    std::string err;
    int status = -1;  // exit status, or 128 + signal
};

enum class Stdout { Capture, DevFull, SameAsStderr, Terminal };

struct Run {
    std::vector<std::string> args;  // after the program name
    bool no_argv0 = false;          // an argument vector without even argv[0]
    Stdout stdout_to = Stdout::Capture;
    unsigned timeout_seconds = 60;      // then the run is killed (status 128 + SIGALRM)
    std::vector<std::string> env;       // NAME=VALUE settings added to the environment
    bool unprivileged = false;          // as root, run as the user nobody (65534)
    std::uint64_t file_size_limit = 0;  // bytes, as ulimit -f sets it; 0 for none
    std::string program;                // the kezno to run, if not the one built
};

// Runs kezno with `dir` as its working directory: under the command in
// KEZNO_TEST_WRAPPER (split at spaces), for example "valgrind -q
// --error-exitcode=99", when that is set; in a cross build, under the
// target's emulator otherwise.
Result run(const fs::path& dir, const Run& r);
Result run(const fs::path& dir, std::vector<std::string> args);

// What a directory holds: regular files by name with their bytes; any other
// kind of entry as "<dir>", "<link>" or "<other>".
std::map<std::string, std::string> files(const fs::path& dir);

std::string str(const pw::Bytes& b);
pw::Bytes read_file(const fs::path& p);

}  // namespace th
