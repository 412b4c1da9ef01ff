// Whole-program benchmark of kezno against a plain copy and against tar.
//
//   kezno_bench [--runs N] [--mib M] [--files N] [--memdir DIR] [--only TEXT]
//               [--baseline PATH] [--kezno PATH] WORKDIR
//   kezno_bench --help
//
// Builds its archives with the test-side writer, on disk in WORKDIR and in
// memory in --memdir (default a new folder in /dev/shm when that exists;
// WORKDIR and DIR must be new or empty, and are emptied or removed again
// at the end, failures included), and times every
// case there N times, each kezno run side by side with its comparison (dd
// bs=1M of a file of the same output size, or tar -x of the very files
// kezno wrote), in turn: kezno, comparison, kezno, ... Prints medians, the
// median of the run-by-run ratios, decoded throughput and the peak
// resident memory of each process. --only runs the cases whose name holds
// TEXT; --baseline also times another build of kezno on the compressed
// cases, in turn with this one.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "packit_writer.hpp"
#ifdef KEZNO_BENCH_PEERS
#include "peers.hpp"
#endif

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
// Where /usr/bin/time writes each command's peak memory; removed at exit
// (so not a static, which exit would destroy before that).
fs::path rss_file() {
    return fs::temp_directory_path() / ("kezno-bench-rss." + std::to_string(getpid()));
}

Sample run(const std::vector<std::string>& args, const fs::path& cwd) {
    std::vector<char*> argv;
    std::vector<std::string> copy = {"/usr/bin/time", "-f", "%M", "-o", rss_file().string()};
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
    std::ifstream(rss_file()) >> rss;
    return {std::chrono::duration<double>(t1 - t0).count(), rss};
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Two commands timed in turn, each after its own untimed preparation.
struct Pair {
    double a, b, ratio;  // medians of a, of b, and of the run-by-run a / b
    long a_rss;
};

Pair in_turn(int runs, const std::vector<std::string>& a, const fs::path& a_cwd,
             const std::function<void()>& a_prep, const std::vector<std::string>& b, const fs::path& b_cwd,
             const std::function<void()>& b_prep) {
    std::vector<double> ta, tb, r;
    long rss = 0;
    for (int i = 0; i < runs; i++) {
        a_prep();
        Sample sa = run(a, a_cwd);
        b_prep();
        Sample sb = run(b, b_cwd);
        ta.push_back(sa.seconds);
        tb.push_back(sb.seconds);
        r.push_back(sa.seconds / sb.seconds);
        rss = std::max(rss, sa.max_rss_kib);
    }
    return {median(ta), median(tb), median(r), rss};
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

pw::Entry big_entry(const char* name, Bytes data, bool compressed) {
    pw::Entry e;
    e.name = pw::bytes(name);
    e.data = std::move(data);
    e.compressed = compressed;
    e.mdate = 0xB0001000;
    return e;
}

// Small files as a real collection has them: dated, with names, half of
// them with a resource fork, most compressed.
Bytes small_files(int count, std::mt19937_64& rng) {
    Bytes out;
    for (int i = 0; i < count; i++) {
        pw::Entry e;
        e.name = pw::bytes("file " + std::to_string(i));
        e.mdate = 0xA0000000 + static_cast<std::uint32_t>(i) * 3607;
        e.cdate = e.mdate - 86400;
        std::size_t len = rng() % 6000;
        switch (i % 4) {
        case 0:
            e.data = pw::text_like(len, rng);
            e.compressed = true;
            break;
        case 1: e.data = pw::text_like(len, rng); break;
        case 2:
            e.data = pw::near_random(len, rng);
            e.rsrc = pw::near_random(len / 8, rng);
            e.compressed = true;
            break;
        default:
            e.rsrc = pw::near_random(len / 4, rng);
            e.data = pw::text_like(len / 2, rng);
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

struct Options {
    int runs = 5;
    std::size_t mib = 256;
    int files = 20000;
    std::optional<std::string> baseline;
    std::string kezno = KEZNO_PATH;
    std::string only;
    std::optional<fs::path> svg;
    // Other builds of kezno, each timed in turn with this one on the
    // text-like archive under -d: the WebAssembly build's kezno-node, the
    // Windows build's kezno-wine.
    struct Build {
        std::string what;  // as the table's column names it
        std::string path;
        std::vector<std::string> rows;
    };
    std::vector<Build> builds;
};

// A row of the main table, kept for the chart: the output's MiB/s for
// kezno and for what it ran against.
struct Speed {
    std::string where, archive, mode, against;
    double kezno, other;
};
std::vector<Speed> speeds;

// igzip, the end-to-end peer, where it is installed.
[[maybe_unused]] bool have_igzip() {
    return std::system("command -v igzip > /dev/null 2>&1") == 0;
}

// Where a benchmark runs: on disk or in memory, in a folder that it made or
// that was empty, and leaves as it found it.
struct Place {
    std::string where;
    fs::path dir;
    bool made;  // the folder did not exist: removed at the end, not only emptied
};
std::vector<Place> places;

void clean_up() {
    std::error_code ec;
    fs::remove(rss_file(), ec);
    for (const Place& p : places) {
        if (p.made) {
            fs::remove_all(p.dir, ec);
        } else {
            for (const auto& e : fs::directory_iterator(p.dir, ec))
                fs::remove_all(e.path(), ec);
        }
    }
}

[[noreturn]] void refuse(const std::string& why) {
    std::fprintf(stderr, "kezno_bench: %s\nTry 'kezno_bench --help'.\n", why.c_str());
    std::exit(2);
}

// A folder to work in: a new one, made here, or an existing empty one.
// One that holds anything is refused, as its files would be replaced.
Place claim(const std::string& where, const fs::path& dir) {
    std::error_code ec;
    const fs::path abs = fs::absolute(dir);
    if (fs::create_directory(abs, ec))
        return {where, abs, true};
    if (!fs::is_directory(abs, ec))
        refuse("cannot make the folder " + abs.string() + (ec ? ": " + ec.message() : ""));
    if (!fs::is_empty(abs, ec))
        refuse(abs.string() + " is not empty: give a new or empty folder");
    return {where, abs, false};
}

const char* const USAGE =
    "usage: kezno_bench [--runs N] [--mib M] [--files N] [--memdir DIR] [--only TEXT]\n"
    "                   [--baseline KEZNO] [--kezno KEZNO] [--wasm KEZNO_NODE] [--wine KEZNO_WINE]\n"
    "                   [--svg FILE] WORKDIR\n";

void help() {
    std::printf(
        "%s\n"
        "Times kezno on archives it builds, each run in turn with a plain copy of the\n"
        "same size (dd bs=1M) or with tar -x of the files kezno wrote, and the text-like\n"
        "archive also with igzip -d of the same bytes deflated by Huffman coding alone,\n"
        "and prints medians, ratios, throughput and peak memory as Markdown tables.\n\n"
        "  WORKDIR         the folder on disk to build and unpack in: new or empty;\n"
        "                  emptied (or removed, if made here) at the end\n"
        "  --memdir DIR    the same in memory (default: a new folder in /dev/shm)\n"
        "  --runs N        runs of each case (default 5)\n"
        "  --mib M         size of the large archives' forks in MiB (default 256)\n"
        "  --files N       entries in the archive of small files (default 20000)\n"
        "  --only TEXT     only the cases whose name holds TEXT\n"
        "  --baseline K    also time the kezno at K on the compressed cases\n"
        "  --kezno K       time the kezno at K rather than the one built here\n"
        "  --svg FILE      also draw the main table's throughput as a chart in FILE\n"
        "  --wasm K        also time K (the WebAssembly build's kezno-node) on the\n"
        "                  text-like archive, in turn with the native kezno\n"
        "  --wine K        the same with K, the Windows build's kezno-wine\n"
        "  --help          show this and exit\n\n"
        "It needs about 7 times M MiB in WORKDIR and in DIR, and /usr/bin/time\n"
        "(package time) for the peak memory.\n",
        USAGE);
}

// The text-like fork, kept to deflate for igzip.
Bytes peer_text;

struct Case {
    std::string name;
    std::string file;
    std::function<Bytes(std::mt19937_64&)> build;
    std::vector<std::string> modes;  // "" is the default mode
    bool compressed;
    bool peer = false;  // also against igzip -d of its fork (kept in peer_text)
};

// The file igzip reads for a case: its fork deflated by Huffman coding
// alone, as a gzip file.
fs::path gz_of(const fs::path& work, const Case& c) {
    return work / (fs::path(c.file).stem().string() + ".gz");
}

// One place (on disk or in memory): build the archives there, then time
// every case against its comparison.
void bench_place(Options& opt, const std::string& where, const fs::path& work, const std::vector<Case>& cases,
                 std::vector<std::string>& baseline_rows, std::vector<std::string>& linear_rows,
                 std::vector<std::string>& text_rows) {
    std::mt19937_64 rng(1);
#ifdef KEZNO_BENCH_PEERS
    const bool igzip = have_igzip();
#endif
    for (const Case& c : cases) {
        fs::path p = work / c.file;
        std::fprintf(stderr, "building %s ...\n", p.c_str());
        write_file(p, c.build(rng));
#ifdef KEZNO_BENCH_PEERS
        if (c.peer && igzip)
            write_file(gz_of(work, c), peers::deflate_huffman_only(peer_text, true));
#endif
    }
    const fs::path out = work / "out", out2 = work / "out2";
    for (const Case& c : cases) {
        for (const std::string& mode : c.modes) {
            std::vector<std::string> args = {opt.kezno};
            if (!mode.empty())
                args.push_back(mode);
            args.push_back((work / c.file).string());
            fresh_dir(out);
            run(args, out);  // once untimed, for the output size and the tarball
            std::uintmax_t bytes = tree_size(out);
            bool small = c.name.find("small") != std::string::npos;
            Pair p{};
            std::string against;
            if (small) {
                fs::path tarball = work / "small.tar";
                fs::remove(tarball);
                run({"tar", "-cf", tarball.string(), "."}, out);
                p = in_turn(
                    opt.runs, args, out, [&] { fresh_dir(out); }, {"tar", "-xf", tarball.string()}, out2,
                    [&] { fresh_dir(out2); });
                against = "tar -x";
            } else {
                fs::path src = work / "copy-src", dst = work / "copy-dst";
                if (!fs::exists(src) || fs::file_size(src) != bytes) {
                    std::mt19937_64 r(2);
                    write_file(src, pw::near_random(bytes, r));
                }
                p = in_turn(
                    opt.runs, args, out, [&] { fresh_dir(out); },
                    {"dd", "if=" + src.string(), "of=" + dst.string(), "bs=1M", "status=none"}, work,
                    [&] { fs::remove(dst); });
                against = "dd bs=1M";
            }
            auto row = [&](const Pair& q, const std::string& vs) {
                const double mibs = static_cast<double>(bytes) / (1 << 20);
                const std::string m = mode.empty() ? "default" : mode;
                std::printf("| %s | %s | %s | %.3f | %s | %.3f | %.2f | %.0f | %ld |\n", where.c_str(),
                            c.name.c_str(), m.c_str(), q.a, vs.c_str(), q.b, q.ratio, mibs / q.a, q.a_rss);
                std::fflush(stdout);
                speeds.push_back({where, c.name, m, vs, mibs / q.a, mibs / q.b});
            };
            row(p, against);
            const fs::path gz = gz_of(work, c);
            if (c.peer && mode == "-d" && fs::exists(gz)) {
                // igzip writes the same bytes into a file of the same folder.
                const std::string text = (out2 / "text").string();
                Pair q = in_turn(
                    opt.runs, args, out, [&] { fresh_dir(out); },
                    {"igzip", "-d", "-f", "-o", text, gz.string()}, work, [&] { fresh_dir(out2); });
                row(q, "igzip -d");
            }

            // Another kezno in turn with this one: A's and B's medians, and
            // the ratio of A's time to B's.
            auto in_turn_with = [&](const std::string& other, bool other_first,
                                    std::vector<std::string>& rows) {
                std::vector<std::string> o = args;
                o[0] = other;
                Pair q = in_turn(
                    opt.runs, o, out, [&] { fresh_dir(out); }, args, out2, [&] { fresh_dir(out2); });
                char line[256];
                std::snprintf(line, sizeof line, "| %s | %s | -d | %.3f | %.3f | %.2f |", where.c_str(),
                              c.name.c_str(), other_first ? q.a : q.b, other_first ? q.b : q.a, q.ratio);
                rows.emplace_back(line);
            };
            if (c.peer && mode == "-d") {
                for (Options::Build& b : opt.builds)
                    in_turn_with(b.path, false, b.rows);
            }
            if (opt.baseline && c.compressed && mode == "-d")
                in_turn_with(*opt.baseline, true, baseline_rows);
        }
    }
    // Linearity: the full text-like archive against the half one, in turn.
    auto text = [&](const char* f) { return std::vector<std::string>{opt.kezno, "-d", (work / f).string()}; };
    if (fs::exists(work / "text-half.pit") && fs::exists(work / "text.pit")) {
        Pair q = in_turn(
            opt.runs, text("text.pit"), out, [&] { fresh_dir(out); }, text("text-half.pit"), out2,
            [&] { fresh_dir(out2); });
        char row[256];
        std::snprintf(row, sizeof row, "| %s | text-like, -d | %.3f | %.3f | %.2f |", where.c_str(), q.b, q.a,
                      q.ratio);
        linear_rows.emplace_back(row);
    }
    // Text mode against data mode on the same archive, in turn: what
    // turning CR into LF costs.
    if (fs::exists(work / "text.pit")) {
        std::vector<std::string> u = text("text.pit");
        u[1] = "-u";
        Pair q = in_turn(
            opt.runs, u, out, [&] { fresh_dir(out); }, text("text.pit"), out2, [&] { fresh_dir(out2); });
        char row[256];
        std::snprintf(row, sizeof row, "| %s | text-like | %.3f | %.3f | %.2f |", where.c_str(), q.a, q.b,
                      q.ratio);
        text_rows.emplace_back(row);
    }
    fs::remove_all(out);
    fs::remove_all(out2);
    fs::remove(work / "copy-dst");
}

// The main table's throughput as a bar chart: for each row, kezno's MiB/s
// of output and that of what it ran against, on one scale.
void write_svg(const fs::path& file, int runs) {
    std::ofstream f(file);
    double top = 1;
    for (const Speed& s : speeds)
        top = std::max({top, s.kezno, s.other});
    const int label_w = 330, bar_w = 460, row_h = 38, head = 64;
    const int width = label_w + bar_w + 110, height = head + row_h * static_cast<int>(speeds.size()) + 40;
    auto escape = [](const std::string& s) {
        std::string o;
        for (char c : s)
            o += c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : std::string(1, c);
        return o;
    };
    char buf[512];
    std::snprintf(
        buf, sizeof buf,
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\" "
        "font-family=\"sans-serif\" font-size=\"12\">\n",
        width, height, width, height);
    f << buf << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    std::snprintf(
        buf, sizeof buf,
        "<text x=\"10\" y=\"22\" font-size=\"15\" font-weight=\"bold\">kezno end to end: MiB/s of "
        "output, higher is faster</text>\n<text x=\"10\" y=\"42\" fill=\"#555\">medians of %d run%s, "
        "each in turn with what it is compared with; blue: kezno, grey: the comparison named</text>\n",
        runs, runs == 1 ? "" : "s");
    f << buf;
    int y = head;
    for (const Speed& s : speeds) {
        auto bar = [&](double v, int dy, const char* color, const std::string& name) {
            const int w = std::max(1, static_cast<int>(v / top * bar_w));
            std::snprintf(buf, sizeof buf,
                          "<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"14\" fill=\"%s\"/>"
                          "<text x=\"%d\" y=\"%d\">%.0f %s</text>\n",
                          label_w, y + dy, w, color, label_w + w + 6, y + dy + 11, v, escape(name).c_str());
            f << buf;
        };
        std::snprintf(buf, sizeof buf, "<text x=\"10\" y=\"%d\">%s</text>\n", y + 20,
                      escape(s.where + ", " + s.archive + ", " + s.mode).c_str());
        f << buf;
        bar(s.kezno, 2, "#2b6cb0", "kezno");
        bar(s.other, 18, "#a0aec0", s.against);
        y += row_h;
    }
    f << "</svg>\n";
}

}  // namespace

int main(int argc, char** argv) {
    Options opt;
    fs::path work, mem;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--help") {
            help();
            return 0;
        }
        if (a == "--runs" && i + 1 < argc)
            opt.runs = std::atoi(argv[++i]);
        else if (a == "--mib" && i + 1 < argc)
            opt.mib = std::strtoull(argv[++i], nullptr, 10);
        else if (a == "--files" && i + 1 < argc)
            opt.files = std::atoi(argv[++i]);
        else if (a == "--baseline" && i + 1 < argc)
            opt.baseline = argv[++i];
        else if (a == "--kezno" && i + 1 < argc)
            opt.kezno = argv[++i];
        else if (a == "--memdir" && i + 1 < argc)
            mem = argv[++i];
        else if (a == "--only" && i + 1 < argc)
            opt.only = argv[++i];
        else if (a == "--svg" && i + 1 < argc)
            opt.svg = argv[++i];
        else if (a == "--wasm" && i + 1 < argc)
            opt.builds.push_back({"kezno.wasm under Node", argv[++i], {}});
        else if (a == "--wine" && i + 1 < argc)
            opt.builds.push_back({"kezno.exe under Wine", argv[++i], {}});
        else if (a.size() > 1 && a[0] == '-')
            refuse("unknown option " + a + (i + 1 == argc ? " (or one without its value)" : ""));
        else if (!work.empty())
            refuse("one WORKDIR only");
        else
            work = a;
    }
    if (work.empty() || opt.runs < 1 || opt.mib < 1) {
        std::fprintf(stderr, "%s", USAGE);
        return 2;
    }
    const std::size_t size = opt.mib << 20;
    const std::string mib = std::to_string(opt.mib) + " MiB";
    std::vector<Case> all = {
        {"stored, " + mib,
         "stored.pit",
         [&](auto& r) { return pw::archive({big_entry("stored", pw::near_random(size, r), false)}); },
         {"", "-d"},
         false},
        {"text-like, " + std::to_string(opt.mib / 2) + " MiB",
         "text-half.pit",
         [&](auto& r) { return pw::archive({big_entry("text", pw::text_like(size / 2, r), true)}); },
         {"-d"},
         true},
        {"text-like, " + mib,
         "text.pit",
         [&](auto& r) {
             peer_text = pw::text_like(size, r);
             return pw::archive({big_entry("text", peer_text, true)});
         },
         {"", "-d"},
         true,
         true},
        {"near-random, " + mib,
         "random.pit",
         [&](auto& r) { return pw::archive({big_entry("random", pw::near_random(size, r), true)}); },
         {"", "-d"},
         true},
        {"never in step (7-bit codes), " + mib,
         "steps.pit",
         [&](auto& r) { return pw::archive({big_entry("steps", pw::uniform(size, 128, r), true)}); },
         {"-d"},
         true},
        {"compressible 8:1, " + mib,
         "ones.pit",
         [&](auto& r) { return pw::archive({big_entry("ones", pw::uniform(size, 2, r), true)}); },
         {"-d"},
         true},
        {std::to_string(opt.files) + " small files",
         "small.pit",
         [&](auto& r) { return small_files(opt.files, r); },
         {""},
         true},
    };
    std::vector<Case> cases;
    for (const Case& c : all)
        if (opt.only.empty() || c.name.find(opt.only) != std::string::npos)
            cases.push_back(c);
    if (cases.empty()) {
        std::string names;
        for (const Case& c : all)
            names += "\n  " + c.name;
        refuse("no case's name holds \"" + opt.only + "\"; the cases are:" + names);
    }

    std::atexit(clean_up);
    places.push_back(claim("disk", work));
    if (!mem.empty()) {
        places.push_back(claim("memory", mem));
    } else if (struct stat shm{}; stat("/dev/shm", &shm) == 0 && S_ISDIR(shm.st_mode)) {
        std::string tmpl = "/dev/shm/kezno-bench-XXXXXX";
        if (mkdtemp(tmpl.data()) != nullptr)
            places.push_back({"memory", tmpl, true});
    }

    std::printf(
        "| where | archive | mode | kezno median s | against | its median s | ratio | MiB/s out | "
        "peak RSS KiB |\n|---|---|---|---|---|---|---|---|---|\n");
    std::vector<std::string> baseline_rows, linear_rows, text_rows;
    for (const Place& p : places)
        bench_place(opt, p.where, p.dir, cases, baseline_rows, linear_rows, text_rows);

    if (!linear_rows.empty()) {
        std::printf("\n| where | linearity | half s | full s | ratio |\n|---|---|---|---|---|\n");
        for (const auto& r : linear_rows)
            std::printf("%s\n", r.c_str());
    }
    for (const Options::Build& b : opt.builds) {
        if (b.rows.empty())
            continue;
        std::printf("\n| where | archive | mode | native s | %s s | ratio |\n|---|---|---|---|---|---|\n",
                    b.what.c_str());
        for (const auto& r : b.rows)
            std::printf("%s\n", r.c_str());
    }
    if (!text_rows.empty()) {
        std::printf("\n| where | archive | -u s | -d s | ratio |\n|---|---|---|---|---|\n");
        for (const auto& r : text_rows)
            std::printf("%s\n", r.c_str());
    }
    if (!baseline_rows.empty()) {
        std::printf(
            "\n| where | against %s | mode | baseline s | kezno s | speed-up |\n|---|---|---|---|---|---|\n",
            opt.baseline->c_str());
        for (const auto& r : baseline_rows)
            std::printf("%s\n", r.c_str());
    }
    if (opt.svg)
        write_svg(*opt.svg, opt.runs);
    return 0;
}
