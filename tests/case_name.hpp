// The name of a parameterised test made of its table row's description
// (the row's `what`), with every character a name may not hold as '_'.
#pragma once

#include <cctype>
#include <string>

namespace th {

inline constexpr auto case_name = [](const auto& info) {
    std::string n;
    for (char c : std::string(info.param.what))
        n += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return n;
};

}  // namespace th
