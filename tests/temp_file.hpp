// A temporary file for the unit tests, opened for reading and writing and
// gone once closed: tmpfile(), but on Windows, whose tmpfile() names its
// files in the drive's root folder by a count that starts alike in every
// process, so that suites run side by side take each other's files, a file
// in the temporary folder named by the process and a count.
#pragma once

#include <cstdio>
#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#endif

namespace th {

inline std::FILE* temp_file() {
#if defined(_WIN32)
    // A process's number is soon given to another, whose files of the same
    // name may not be gone yet: the next count is tried then.
    static unsigned count = 0;
    const char* dir = std::getenv("TEMP");
    for (int tries = 0; tries < 1000; tries++) {
        const std::string name = std::string(dir != nullptr ? dir : ".") + "\\kezno-test-" +
                                 std::to_string(_getpid()) + "-" + std::to_string(count++);
        const int fd = _open(name.c_str(), _O_CREAT | _O_EXCL | _O_RDWR | _O_BINARY | _O_TEMPORARY,
                             _S_IREAD | _S_IWRITE);
        if (fd >= 0)
            return _fdopen(fd, "w+b");
    }
    return nullptr;
#else
    return std::tmpfile();
#endif
}

}  // namespace th
