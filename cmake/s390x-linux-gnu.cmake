# Cross build for s390x Linux (big-endian), run under qemu-user:
#
#   cmake -S . -B build-s390x --toolchain cmake/s390x-linux-gnu.cmake
set(KEZNO_CROSS_TRIPLE s390x-linux-gnu)
set(KEZNO_CROSS_PROCESSOR s390x)
set(KEZNO_CROSS_EMULATOR qemu-s390x-static)
include(${CMAKE_CURRENT_LIST_DIR}/cross-linux-gnu.cmake)
