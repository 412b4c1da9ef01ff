# Cross build for s390x Linux with Debian's s390x-linux-gnu toolchain, its
# programs and tests run under qemu-user (no binfmt_misc needed):
#
#   cmake -S . -B build-s390x --toolchain cmake/s390x-linux-gnu.cmake
#
# Programs are linked statically, so the emulator needs no libraries of the
# target. GoogleTest is built from the sources in /usr/src/googletest
# (package googletest) with this toolchain, as the host's libraries are
# for the host.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(CMAKE_C_COMPILER s390x-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER s390x-linux-gnu-g++)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-s390x-static)
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

set(CMAKE_FIND_ROOT_PATH /usr/s390x-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(KEZNO_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources, built for the target")
