// The name of a parameterised test made of its table row's description
// (the row's `what`), with every character a name may not hold as '_'; and
// the row as GoogleTest prints it (GetParam() = ...), by that description
// (a file of tests says `using th::PrintTo;` where its rows are declared,
// so that GoogleTest finds it).
#pragma once

#include <cctype>
#include <ostream>
#include <string>

namespace th {

template <class Case>
requires requires(const Case& c) {
    *static_cast<std::ostream*>(nullptr) << c.what;
}
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.what;
}

inline constexpr auto case_name = [](const auto& info) {
    std::string n;
    for (char c : std::string(info.param.what))
        n += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return n;
};

}  // namespace th
