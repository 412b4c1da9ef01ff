// The one routine that ends a run on a failure.
#include "fail.hpp"

#include <cstdlib>
#include <cstring>

#include "system.hpp"

namespace kz {

void (*fail_hook)(std::initializer_list<std::string_view> parts) = nullptr;

void fail(std::initializer_list<std::string_view> parts) {
    if (fail_hook != nullptr)
        fail_hook(parts);
    // A message that cannot be written leaves nothing better to do than to
    // end with the status anyway.
    sys::write_error(parts);
    std::exit(1);
}

void fail_errno(const char* name, int err) {
    const char* why = std::strerror(err);
    if (name[0] == '\0')
        fail({why, "\n"});
    fail({name, ": ", why, "\n"});
}

}  // namespace kz
