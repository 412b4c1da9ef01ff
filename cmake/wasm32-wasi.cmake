# Build for WebAssembly under WASI (preview 1): kezno.wasm, the program the
# browser page runs, and a script beside it, kezno-node, that runs it as a
# command under Node's WASI (tests/wasi_run.cjs):
#
#   cmake -S . -B build-wasm --toolchain cmake/wasm32-wasi.cmake && cmake --build build-wasm
#
# Debian's clang with wasi-libc and libc++ for wasm32 (packages clang,
# lld, llvm (whose llvm-ar makes the library's archive: GNU ar leaves it
# without the index wasm-ld needs), wasi-libc, libc++-14-dev-wasm32,
# libc++abi-14-dev-wasm32 and libclang-rt-14-dev-wasm32). Only the program is built: the tests and
# benchmarks need processes and pipes, which WASI has not, and run on the
# host against kezno-node instead (see the README).
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR wasm32)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_CXX_COMPILER_TARGET wasm32-wasi)
set(CMAKE_SYSROOT /usr)
# Without debug information, which would triple the module the page carries.
set(CMAKE_BUILD_TYPE Release CACHE STRING "Build type")
set(CMAKE_CROSSCOMPILING_EMULATOR node ${CMAKE_CURRENT_LIST_DIR}/../tests/wasi_run.cjs)
set(BUILD_TESTING OFF CACHE BOOL "The tests run on the host against kezno-node")
set(KEZNO_WASI ON)
