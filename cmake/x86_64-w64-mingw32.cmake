# Build for 64-bit Windows (x86-64) with Debian's mingw-w64 (package
# g++-mingw-w64-x86-64-posix), run here under Wine (package wine64):
#
#   cmake -S . -B build-windows --toolchain cmake/x86_64-w64-mingw32.cmake
#
# kezno.exe is linked statically, so it needs no DLL but the system's.
# Its programs, the unit tests among them, run under tests/wine_run.sh, as
# the other CPUs' run under qemu-user; GoogleTest is built from the sources
# in /usr/src/googletest (package googletest) with this toolchain. The posix
# flavour of the compiler is the one whose C++ library has std::thread,
# which GoogleTest needs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tests/wine_run.sh)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(KEZNO_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources, built for the target")
