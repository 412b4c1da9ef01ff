# Cross build for s390x Linux, run under qemu-user:
#
#   cmake -S . -B build-s390x --toolchain cmake/s390x-linux-gnu.cmake
set(KEZNO_CROSS_ARCH s390x)
include(${CMAKE_CURRENT_LIST_DIR}/cross-linux-gnu.cmake)
