// Whole-program benchmark of kezno against a plain copy and against tar.
//
//   kezno_bench [--runs N] [--mib M] [--files N] [--baseline PATH] WORKDIR
//
// Builds its archives in WORKDIR with the test-side writer, then times
// every case N times and prints medians, ratios to the plain copy
// (dd bs=1M of a file of the same output size, on the same disk), decoded
// throughput and peak resident memory of each process.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "packit_writer.hpp"

namespace fs = std::filesystem;
using pw::Bytes;

namespace {

struct Sample {
    double seconds;
    long max_rss_kib;
};

// Run argv in `cwd` with standard streams on /dev/null; fail on non-zero
// exit. The command runs under /usr/bin/time, which reports its peak RSS:
// a child spawned straight from this large process would inherit this
// process's peak as its own. Every command timed pays the same wrapper.
Sample run(const std::vector<std::string>& args, const fs::path& cwd) {
    static const fs::path rss_file =
        fs::temp_directory_path() / ("kezno-bench-rss." + std::to_string(getpid()));
    std::vector<char*> argv;
    std::vector<std::string> copy = {"/usr/bin/time", "-f", "%M", "-o", rss_file.string()};
    copy.insert(copy.end(), args.begin(), args.end());
    for (auto& a : copy)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
    auto t0 = std::chrono::steady_clock::now();
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    int st = 0;
    if (rc == 0)
        waitpid(pid, &st, 0);
    auto t1 = std::chrono::steady_clock::now();
    if (rc != 0 || !WIFEXITED(st) || WEXITSTATUS(st) != 0) {
        std::fprintf(stderr, "failed: %s\n", args[0].c_str());
        std::exit(1);
    }
    long rss = 0;
    std::ifstream(rss_file) >> rss;
    return {std::chrono::duration<double>(t1 - t0).count(), rss};
}

struct Stats {
    double median;
    long max_rss_kib;
};

// Time a command `runs` times, with `prepare` run untimed before each.
template <class Prepare>
Stats timed(int runs, const std::vector<std::string>& args, const fs::path& cwd, Prepare prepare) {
    std::vector<double> t;
    long rss = 0;
    for (int i = 0; i < runs; i++) {
        prepare();
        Sample s = run(args, cwd);
        t.push_back(s.seconds);
        rss = std::max(rss, s.max_rss_kib);
    }
    std::sort(t.begin(), t.end());
    return {t[t.size() / 2], rss};
}

void write_file(const fs::path& p, const Bytes& b) {
    std::ofstream f(p, std::ios::binary);
    f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

std::uintmax_t tree_size(const fs::path& dir) {
    std::uintmax_t n = 0;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.is_regular_file())
            n += e.file_size();
    return n;
}

void fresh_dir(const fs::path& d) {
    fs::remove_all(d);
    fs::create_directories(d);
}

// ---------------------------------------------------------------------------
// Archive contents
// ---------------------------------------------------------------------------

Bytes text_like(std::size_t n, std::mt19937_64& rng) {
    static const char* words[] = {
        "the",    "of",     "and",         "to",       "in",     "is",   "that", "for",    "it",
        "as",     "with",   "was",         "on",       "be",     "at",   "by",   "this",   "had",
        "not",    "are",    "Macintosh",   "resource", "window", "menu", "file", "folder", "disk",
        "System", "Finder", "application", "document", "print",  "1987"};
    Bytes b;
    b.reserve(n + 16);
    while (b.size() < n) {
        const char* w = words[rng() % std::size(words)];
        b.insert(b.end(), w, w + std::char_traits<char>::length(w));
        b.push_back(rng() % 12 == 0 ? '\r' : (rng() % 9 == 0 ? ',' : ' '));
    }
    b.resize(n);
    return b;
}

Bytes near_random(std::size_t n, std::mt19937_64& rng) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; i += 8) {
        std::uint64_t v = rng();
        for (std::size_t j = 0; j < 8 && i + j < n; j++)
            b[i + j] = static_cast<std::uint8_t>(v >> (8 * j));
    }
    return b;
}

pw::Entry big_entry(const char* name, Bytes data, bool compressed) {
    pw::Entry e;
    e.name = pw::bytes(name);
    e.data = std::move(data);
    e.compressed = compressed;
    return e;
}

Bytes small_files(int count, std::mt19937_64& rng) {
    Bytes out;
    for (int i = 0; i < count; i++) {
        pw::Entry e;
        e.name = pw::bytes("file " + std::to_string(i));
        std::size_t len = rng() % 6000;
        switch (i % 4) {
        case 0:
            e.data = text_like(len, rng);
            e.compressed = true;
            break;
        case 1: e.data = text_like(len, rng); break;
        case 2:
            e.data = near_random(len, rng);
            e.compressed = true;
            break;
        default:
            e.rsrc = near_random(len / 4, rng);
            e.data = text_like(len / 2, rng);
            e.compressed = true;
            break;
        }
        Bytes b = pw::entry(e);
        out.insert(out.end(), b.begin(), b.end());
    }
    Bytes end = pw::bytes("PEnd");
    out.insert(out.end(), end.begin(), end.end());
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 5;
    std::size_t mib = 256;
    int nfiles = 20000;
    std::optional<std::string> baseline;
    std::string kezno = KEZNO_PATH;
    fs::path work;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--runs" && i + 1 < argc)
            runs = std::atoi(argv[++i]);
        else if (a == "--mib" && i + 1 < argc)
            mib = std::strtoull(argv[++i], nullptr, 10);
        else if (a == "--files" && i + 1 < argc)
            nfiles = std::atoi(argv[++i]);
        else if (a == "--baseline" && i + 1 < argc)
            baseline = argv[++i];
        else if (a == "--kezno" && i + 1 < argc)
            kezno = argv[++i];
        else
            work = a;
    }
    if (work.empty() || runs < 1) {
        std::fprintf(stderr,
                     "usage: kezno_bench [--runs N] [--mib M] [--files N] [--baseline KEZNO] [--kezno KEZNO] "
                     "WORKDIR\n");
        return 2;
    }
    fs::create_directories(work);
    work = fs::absolute(work);
    std::size_t size = mib << 20;

    std::fprintf(stderr, "building archives in %s ...\n", work.c_str());
    std::mt19937_64 rng(1);
    struct Case {
        std::string name;
        fs::path archive;
    };
    std::vector<Case> cases;
    auto make = [&](const std::string& label, const std::string& file, auto build) {
        fs::path p = work / file;
        if (!fs::exists(p))
            write_file(p, build());
        cases.push_back({label, p});
    };
    make("stored, " + std::to_string(mib) + " MiB", "stored.pit",
         [&] { return pw::archive({big_entry("stored", near_random(size, rng), false)}); });
    make("text-like, " + std::to_string(mib / 2) + " MiB", "text-half.pit",
         [&] { return pw::archive({big_entry("text", text_like(size / 2, rng), true)}); });
    make("text-like, " + std::to_string(mib) + " MiB", "text.pit",
         [&] { return pw::archive({big_entry("text", text_like(size, rng), true)}); });
    make("near-random, " + std::to_string(mib) + " MiB", "random.pit",
         [&] { return pw::archive({big_entry("random", near_random(size, rng), true)}); });
    make(std::to_string(nfiles) + " small files", "small.pit", [&] { return small_files(nfiles, rng); });

    fs::path out = work / "out";
    std::printf(
        "| archive | mode | kezno median s | copy median s | ratio | MiB/s decoded | peak RSS KiB |\n");
    std::printf("|---|---|---|---|---|---|---|\n");
    for (const Case& c : cases) {
        for (const char* opt : {"", "-d"}) {
            std::vector<std::string> args = {kezno};
            if (*opt)
                args.push_back(opt);
            args.push_back(c.archive.string());
            Stats k = timed(runs, args, out, [&] { fresh_dir(out); });
            std::uintmax_t bytes = tree_size(out);
            // The plain copy: dd of a file of the same size, same disk.
            fs::path src = work / "copy-src", dst = work / "copy-dst";
            if (!fs::exists(src) || fs::file_size(src) != bytes) {
                std::mt19937_64 r(2);
                write_file(src, near_random(bytes, r));
            }
            Stats d = timed(runs, {"dd", "if=" + src.string(), "of=" + dst.string(), "bs=1M", "status=none"},
                            work, [&] { fs::remove(dst); });
            double mibs = static_cast<double>(bytes) / (1 << 20) / k.median;
            std::printf("| %s | %s | %.3f | %.3f | %.2f | %.0f | %ld |\n", c.name.c_str(),
                        *opt ? opt : "default", k.median, d.median, k.median / d.median, mibs, k.max_rss_kib);
            std::fflush(stdout);
        }
    }

    // Many small files: kezno against tar -x of the very files kezno writes.
    const Case& small = cases.back();
    Stats k = timed(runs, {kezno, small.archive.string()}, out, [&] { fresh_dir(out); });
    fs::path tarball = work / "small.tar";
    fs::remove(tarball);
    run({"tar", "-cf", tarball.string(), "."}, out);
    fs::path tout = work / "tar-out";
    Stats t = timed(runs, {"tar", "-xf", tarball.string()}, tout, [&] { fresh_dir(tout); });
    std::printf("\n| %s | kezno median s | tar -x median s | ratio |\n|---|---|---|---|\n",
                small.name.c_str());
    std::printf("| default mode | %.3f | %.3f | %.2f |\n", k.median, t.median, k.median / t.median);

    // Linearity: the full text-like archive against the half one.
    Stats half = timed(runs, {kezno, cases[1].archive.string()}, out, [&] { fresh_dir(out); });
    Stats full = timed(runs, {kezno, cases[2].archive.string()}, out, [&] { fresh_dir(out); });
    std::printf("\n| linearity | half s | full s | ratio |\n|---|---|---|---|\n");
    std::printf("| text-like, default mode | %.3f | %.3f | %.2f |\n", half.median, full.median,
                full.median / half.median);

    if (baseline) {
        Stats b = timed(runs, {*baseline, cases[2].archive.string()}, out, [&] { fresh_dir(out); });
        std::printf("\n| against %s | baseline s | kezno s | speed-up |\n|---|---|---|---|\n",
                    baseline->c_str());
        std::printf("| text-like, default mode | %.3f | %.3f | %.1f |\n", b.median, full.median,
                    b.median / full.median);
    }
    fs::remove_all(out);
    fs::remove_all(tout);
    return 0;
}
