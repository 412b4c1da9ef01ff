// The one routine that ends a run on a failure.
#include "fail.hpp"

#include <sys/uio.h>
#include <unistd.h>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace kz {

void (*fail_hook)(std::initializer_list<std::string_view> parts) = nullptr;

void fail(std::initializer_list<std::string_view> parts) {
    if (fail_hook != nullptr)
        fail_hook(parts);
    constexpr int MAXPARTS = 8;
    std::array<iovec, MAXPARTS> iov{};
    int n = 0;
    for (std::string_view p : parts) {
        if (n == MAXPARTS)
            break;
        // writev only reads through iov_base; the cast drops const for its API.
        iov[n++] = {const_cast<char*>(p.data()), p.size()};
    }
    // A message that cannot be written leaves nothing better to do than to
    // end with the status anyway.
    while (writev(STDERR_FILENO, iov.data(), n) < 0 && errno == EINTR) {
    }
    std::exit(1);
}

void fail_errno(const char* name, int err) {
    const char* why = std::strerror(err);
    if (name[0] == '\0')
        fail({why, "\n"});
    fail({name, ": ", why, "\n"});
}

}  // namespace kz
