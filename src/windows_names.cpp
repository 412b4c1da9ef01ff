/*
 * Makes a name fit for Windows in one buffer and three passes, each working on what the one before
 * left. The first also measures the length the other two need. Devices are looked for last, so
 * "NUL." has by then become "NUL_" and passes, while "nul.txt" becomes "_ul.txt".
 */
#include "windows_names.hpp"

#include <array>
#include <cstddef>
#include <string_view>

namespace kz {

namespace {

constexpr std::string_view FORBIDDEN = "<>:\"\\|?*";

// The names Windows gives its devices, in upper case, with '#' for a digit.
constexpr std::array<std::string_view, 8> DEVICES = {"CON",  "PRN",  "AUX",    "NUL",
                                                     "COM#", "LPT#", "CONIN$", "CONOUT$"};

char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool is_device(std::string_view base) {
    for (std::string_view d : DEVICES) {
        if (d.size() != base.size())
            continue;
        bool same = true;
        for (std::size_t i = 0; i < d.size() && same; i++)
            same = d[i] == '#' ? base[i] >= '0' && base[i] <= '9' : upper(base[i]) == d[i];
        if (same)
            return true;
    }
    return false;
}

}  // namespace

void fit_windows_name(char* name) {
    std::size_t len = 0;
    for (; name[len] != '\0'; len++) {
        // Unsigned, so that bytes from 0x80 up do not count as below 0x20 where char is signed.
        auto c = static_cast<unsigned char>(name[len]);
        if (c < 0x20 || FORBIDDEN.find(name[len]) != std::string_view::npos)
            name[len] = '_';
    }
    for (std::size_t i = len; i > 0 && (name[i - 1] == '.' || name[i - 1] == ' '); i--)
        name[i - 1] = '_';
    const std::string_view whole(name, len);
    if (is_device(whole.substr(0, whole.find('.'))))
        name[0] = '_';
}

}  // namespace kz
