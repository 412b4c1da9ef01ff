// One whole coded stream through the byte source, as write_file takes it:
// the code tree, then blocks of up to the whole stream from getblock.
// Included by every decoder the benchmark links (the program's own, and a
// baseline built from another source tree with its namespace renamed), so
// all are driven the same way; the function has internal linkage in each.
#pragma once

#include <unistd.h>
#include <cstddef>

#include "decode.hpp"
#include "input.hpp"
#include "lanes.hpp"
#include "state.hpp"

namespace {

// Decode `size` bytes of the coded stream in fd (after its marker), the way
// `how` says (its counters start from 0).
[[maybe_unused]] void decode_stream(int fd, std::size_t size, const kz::Interleaving& how) {
    lseek(fd, 0, SEEK_SET);
    kz::interleaving = how;
    kz::reset_input(fd);
    kz::bit = 0;
#ifdef KEZNO_BENCH_BEFORE_START_ENTRY  // a baseline from before start_entry
    kz::decode = 0;
    kz::nodeptr = 0;
    kz::read_tree();
    kz::decode = 1;
#else
    kz::start_entry(true);
#endif
    for (std::size_t left = size; left > 0;) {
        std::span<const std::uint8_t> block = kz::getblock(left);
        left -= block.size();
    }
    kz::interleaving = {};
}

}  // namespace
