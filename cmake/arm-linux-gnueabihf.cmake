# Cross build for 32-bit Arm Linux (armhf, as on 32-bit Raspberry Pi OS),
# run under qemu-user:
#
#   cmake -S . -B build-armhf --toolchain cmake/arm-linux-gnueabihf.cmake
set(KEZNO_CROSS_TRIPLE arm-linux-gnueabihf)
set(KEZNO_CROSS_PROCESSOR armv7l)
set(KEZNO_CROSS_EMULATOR qemu-arm-static)
include(${CMAKE_CURRENT_LIST_DIR}/cross-linux-gnu.cmake)
