#!/usr/bin/env bash
# Every file a release hands out, made into one folder, with their SHA-256
# sums in SHA256SUMS:
#
#   bash .ci/release.sh DIR
#
#   kezno_VERSION_ARCH.deb and kezno-VERSION-linux-CPU.tar.gz  for x86-64
#       (amd64, linked against the C library, with Debian's build flags),
#       i686 (i386), aarch64 (arm64), armhf and s390x (static)
#   kezno-VERSION-windows-x86_64.zip  kezno.exe with the README, the guides,
#       the licence and NEWS
#   kezno-VERSION.html  the browser page, one self-contained file
#   kezno-VERSION.tar.gz  the sources of the commit checked out (git archive)
#
# It builds in the folders .ci/run builds in (build-pkg, build-CPU,
# build-windows, build-wasm), so after CI it only packs what is built. It
# runs no program it builds: a machine without Wine or qemu makes it. The
# packages .ci/run installs are what it needs; the working tree should be
# clean, as the source tarball is of the commit, not of the tree.
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: bash .ci/release.sh DIR" >&2; exit 2; }
cd "$(dirname "$0")/.."
jobs=$(nproc)
out=$(mkdir -p "$1" && cd "$1" && pwd)
version=$(sed -n 's/^project(kezno VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
[ -n "$version" ] || { echo "release: no version in CMakeLists.txt" >&2; exit 1; }

# The x86-64 packages, as the package step builds them.
cmake -S . -B build-pkg -DCMAKE_BUILD_TYPE=Release -DKEZNO_DPKG_BUILDFLAGS=ON -DBUILD_TESTING=OFF > /dev/null
cmake --build build-pkg -j "$jobs" > /dev/null
(cd build-pkg && cpack -G "DEB;TGZ" > /dev/null)
cp build-pkg/kezno_"$version"_amd64.deb build-pkg/kezno-"$version"-linux-x86_64.tar.gz "$out/"

# Each other CPU's, static, from the cross builds the CPU step makes.
for target in i686:i686-linux-gnu:i386 aarch64:aarch64-linux-gnu:arm64 armhf:arm-linux-gnueabihf:armhf \
              s390x:s390x-linux-gnu:s390x; do
  IFS=: read -r cpu toolchain arch <<< "$target"
  cmake -S . -B "build-$cpu" --toolchain "cmake/$toolchain.cmake" -DCMAKE_BUILD_TYPE=Release -DKEZNO_DPKG_BUILDFLAGS=ON \
    > /dev/null
  cmake --build "build-$cpu" -j "$jobs" --target kezno docs > /dev/null
  (cd "build-$cpu" && cpack -G "DEB;TGZ" > /dev/null)
  cp "build-$cpu/kezno_${version}_$arch.deb" "$out/"
  cp "build-$cpu"/kezno-"$version"-linux-*.tar.gz "$out/"
done

# Windows.
cmake -S . -B build-windows --toolchain cmake/x86_64-w64-mingw32.cmake -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build build-windows -j "$jobs" --target kezno > /dev/null
(cd build-windows && cpack -G ZIP > /dev/null)
cp build-windows/kezno-"$version"-windows-x86_64.zip "$out/"

# The browser page.
cmake -S . -B build-wasm --toolchain cmake/wasm32-wasi.cmake > /dev/null
cmake --build build-wasm -j "$jobs" --target web > /dev/null
cp build-wasm/web/kezno.html "$out/kezno-$version.html"

# The sources of the commit.
git archive --format=tar.gz --prefix="kezno-$version/" -o "$out/kezno-$version.tar.gz" HEAD

(cd "$out" && rm -f SHA256SUMS && sha256sum -- * > SHA256SUMS.new && mv SHA256SUMS.new SHA256SUMS)
echo "release: $(cd "$out" && ls | wc -l) files in $out"
