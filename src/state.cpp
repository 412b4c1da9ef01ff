// The shared state of one run, defined once.
#include "state.hpp"

namespace kz {

Mode mode = MODE_FULL;
int txtmode = 0;

std::array<std::uint8_t, HDRLEN> hdr{};
std::array<char, NAMEMAX + 1> text{};
std::int32_t datalen = 0;
std::int32_t rsrclen = 0;
std::array<char, FNAMELEN> f_info{};
std::array<char, FNAMELEN> f_data{};
std::array<char, FNAMELEN> f_rsrc{};
std::array<std::uint8_t, INFOLEN> info{};

int decode = 0;
int bit = 0;
std::uint8_t bitbyte = 0;
std::array<CodeNode, NODES> nodelist{};
int nodeptr = 0;

}  // namespace kz
