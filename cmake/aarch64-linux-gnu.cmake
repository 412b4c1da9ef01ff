# Cross build for aarch64 Linux, run under qemu-user:
#
#   cmake -S . -B build-aarch64 --toolchain cmake/aarch64-linux-gnu.cmake
set(KEZNO_CROSS_TRIPLE aarch64-linux-gnu)
set(KEZNO_CROSS_PROCESSOR aarch64)
set(KEZNO_CROSS_EMULATOR qemu-aarch64-static)
include(${CMAKE_CURRENT_LIST_DIR}/cross-linux-gnu.cmake)
