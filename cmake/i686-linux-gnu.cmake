# Build for 32-bit x86 Linux (i686), run as it is by an x86-64 kernel. Run
# natively, not under an emulator: an emulator on a 64-bit host lets a
# 32-bit program do what the 32-bit kernel interface refuses (such as open
# a file over 2 GiB without 64-bit offsets), and so hides its limits.
#
#   cmake -S . -B build-i686 --toolchain cmake/i686-linux-gnu.cmake
set(KEZNO_CROSS_TRIPLE i686-linux-gnu)
set(KEZNO_CROSS_PROCESSOR i686)
include(${CMAKE_CURRENT_LIST_DIR}/cross-linux-gnu.cmake)
