// The decoder of another source tree, built with its namespace renamed so
// that it links beside the program's own: what decoder_bench --pairs runs
// as base-plain and base-lanes.
#include "decode_stream.hpp"

namespace bench_baseline {

void decode(int fd, std::size_t size, bool interleaved) {
    kz::Interleaving how;
    how.on = interleaved;
    decode_stream(fd, size, how);
}

}  // namespace bench_baseline
