// The safe file name and the output names.
#include "names.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "output.hpp"
#include "state.hpp"
#include "system.hpp"

namespace kz {

void make_safe(char* name) {
    for (; *name != '\0'; name++) {
        auto c = static_cast<unsigned char>(*name);
        if (c <= 0x20 || c >= 0x7F || c == '/')
            *name = '_';
    }
}

namespace {

// dst = a followed by b; both always fit, by the sizes of text and FNAMELEN.
void set_name(std::array<char, FNAMELEN>& dst, std::string_view a, std::string_view b) {
    dst.fill('\0');
    std::copy(a.begin(), a.end(), dst.begin());
    std::copy(b.begin(), b.end(), dst.begin() + static_cast<std::ptrdiff_t>(a.size()));
}
static_assert(NAMEMAX + sizeof ".info" <= FNAMELEN);

}  // namespace

void name_outputs() {
    const std::string_view name(text.data());
    switch (mode) {
    case MODE_FULL:
        set_name(f_info, name, ".info");
        set_name(f_data, name, ".data");
        set_name(f_rsrc, name, ".rsrc");
        sys::fit_output_name(f_info.data());
        sys::fit_output_name(f_data.data());
        sys::fit_output_name(f_rsrc.data());
        break;
    case MODE_RSRC:
        set_name(f_data, NULLDEV, "");
        set_name(f_rsrc, name, ".rsrc");
        sys::fit_output_name(f_rsrc.data());
        break;
    default:  // MODE_DATA and MODE_TEXT
        set_name(f_data, name, "");
        set_name(f_rsrc, NULLDEV, "");
        sys::fit_output_name(f_data.data());
        break;
    }
}

}  // namespace kz
