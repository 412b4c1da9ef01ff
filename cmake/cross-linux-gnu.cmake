# What the cross builds share: included by the toolchain files of the other
# CPUs once they have set
#   KEZNO_CROSS_TRIPLE     the target's triple, Debian's prefix for its
#                          cross compilers and its find root
#   KEZNO_CROSS_PROCESSOR  the CPU, as CMAKE_SYSTEM_PROCESSOR
#   KEZNO_CROSS_EMULATOR   the qemu-user program that runs the target's
#                          programs here, or nothing where this machine runs
#                          them itself (i686 on an x86-64 kernel)
#
# Debian's cross toolchain builds, qemu-user runs (no binfmt_misc needed).
# Programs are linked statically, so the emulator needs no libraries of the
# target, and a 32-bit program runs on the 64-bit kernel as it is. GoogleTest
# is built from the sources in /usr/src/googletest (package googletest) with
# this toolchain, as the host's libraries are for the host.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${KEZNO_CROSS_PROCESSOR})
set(CMAKE_C_COMPILER ${KEZNO_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${KEZNO_CROSS_TRIPLE}-g++)
if(KEZNO_CROSS_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KEZNO_CROSS_EMULATOR})
endif()
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

set(CMAKE_FIND_ROOT_PATH /usr/${KEZNO_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(KEZNO_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources, built for the target")
