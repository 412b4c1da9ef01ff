# What the cross builds share: included by aarch64-linux-gnu.cmake and
# s390x-linux-gnu.cmake once they have set KEZNO_CROSS_ARCH.
#
# Debian's KEZNO_CROSS_ARCH-linux-gnu toolchain builds, qemu-user runs (no
# binfmt_misc needed). Programs are linked statically, so the emulator
# needs no libraries of the target. GoogleTest is built from the sources in
# /usr/src/googletest (package googletest) with this toolchain, as the
# host's libraries are for the host.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${KEZNO_CROSS_ARCH})
set(CMAKE_C_COMPILER ${KEZNO_CROSS_ARCH}-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER ${KEZNO_CROSS_ARCH}-linux-gnu-g++)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-${KEZNO_CROSS_ARCH}-static)
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

set(CMAKE_FIND_ROOT_PATH /usr/${KEZNO_CROSS_ARCH}-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(KEZNO_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources, built for the target")
