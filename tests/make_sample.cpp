// Writes the bundled sample archive: make_sample OUTPUT
#include <cstdio>
#include <fstream>

#include "packit_writer.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_sample OUTPUT\n");
        return 1;
    }
    pw::Bytes b = pw::sample_archive();
    std::ofstream f(argv[1], std::ios::binary);
    f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    // A failed open leaves the stream in a failed state, so the write above does nothing and the
    // program returns 1.
    return f ? 0 : 1;
}
