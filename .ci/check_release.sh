#!/usr/bin/env bash
# What .ci/release.sh made, checked: every file a release hands out and
# nothing else, each matching its SHA-256 sum; each .deb of its CPU, the
# Windows zip holding kezno.exe and the docs, the page of this version, the
# source tarball of the commit.
# Usage: .ci/check_release.sh DIR
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$1
version=$(sed -n 's/^project(kezno VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
fail() { echo "release: $*" >&2; exit 1; }

want=(SHA256SUMS "kezno-$version.html" "kezno-$version.tar.gz" "kezno-$version-windows-x86_64.zip")
for a in amd64:x86_64 i386:i686 arm64:aarch64 armhf:armv7l s390x:s390x; do
  want+=("kezno_${version}_${a%%:*}.deb" "kezno-$version-linux-${a#*:}.tar.gz")
done
have=$(cd "$dir" && ls | sort)
[ "$have" = "$(printf '%s\n' "${want[@]}" | sort)" ] || fail "the folder holds: $(tr '\n' ' ' <<< "$have")"
(cd "$dir" && sha256sum --quiet -c SHA256SUMS) || fail "a sum does not match"
[ "$(wc -l < "$dir/SHA256SUMS")" = $(( ${#want[@]} - 1 )) ] || fail "SHA256SUMS does not list every file"

for a in amd64 i386 arm64 armhf s390x; do
  [ "$(dpkg-deb --field "$dir/kezno_${version}_$a.deb" Architecture)" = "$a" ] || fail "kezno_${version}_$a.deb is not for $a"
  [ "$(dpkg-deb --field "$dir/kezno_${version}_$a.deb" Version)" = "$version" ] || fail "kezno_${version}_$a.deb is not $version"
done
zipped=$(python3 -c 'import sys, zipfile; print("\n".join(sorted(zipfile.ZipFile(sys.argv[1]).namelist())))' \
  "$dir/kezno-$version-windows-x86_64.zip")
for f in kezno.exe README.md LICENSE.txt NEWS.md doc/user.md doc/platforms.md; do
  grep -qx "kezno-$version-windows-x86_64/$f" <<< "$zipped" || fail "the Windows zip lacks $f"
done
page=$(< "$dir/kezno-$version.html")
grep -q "kezno $version, MIT licence" <<< "$page" || fail "the page is not of version $version"
sources=$(tar -tzf "$dir/kezno-$version.tar.gz")
for f in CMakeLists.txt src/main.cpp README.md .ci/release.sh; do
  grep -qx "kezno-$version/$f" <<< "$sources" || fail "the source tarball lacks $f"
done
echo "release: ${#want[@]} files, each as it should be"
