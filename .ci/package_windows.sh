#!/usr/bin/env bash
# The Windows zip as a user meets it: built by CPack, holding kezno.exe
# (needing no DLL but Windows' own), the README and the guides, the licence
# and NEWS in one folder, and the kezno.exe unpacked from it unpacks the sample under
# Wine as the native kezno does. Run by .ci/run, with a wineserver running.
# Usage: .ci/package_windows.sh BUILD_DIR SAMPLE_ARCHIVE NATIVE_KEZNO
set -euo pipefail
build=$(cd "$1" && pwd) sample=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
native=$(cd "$(dirname "$3")" && pwd)/$(basename "$3")
runner=$(cd "$(dirname "$0")/../tests" && pwd)/wine_run.sh
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
fail() { echo "package: $*" >&2; exit 1; }

(cd "$build" && cpack -G ZIP > /dev/null)
name=kezno-$version-windows-x86_64
zip=$build/$name.zip
[ -f "$zip" ] || fail "no $zip"
x=$(mktemp -d)
trap 'rm -rf "$x"' EXIT
(cd "$x" && cmake -E tar xf "$zip")
listed=$(cd "$x" && find . -type f | sort | tr '\n' ' ')
want="./$name/LICENSE.txt ./$name/NEWS.md ./$name/README.md"
for f in kezno.1 maintainer.md page.md page.png performance.md performance.svg platforms.md user.md; do
  want="$want ./$name/doc/$f"
done
[ "$listed" = "$(tr ' ' '\n' <<< "$want ./$name/kezno.exe" | sort | tr '\n' ' ')" ] || fail "the zip holds: $listed"
dlls=$(x86_64-w64-mingw32-objdump -p "$x/$name/kezno.exe" | sed -n 's/^\tDLL Name: //p' | sort | tr '\n' ' ')
[ "$dlls" = "KERNEL32.dll SHELL32.dll msvcrt.dll " ] || fail "kezno.exe needs $dlls"

mkdir "$x/out" "$x/native"
(cd "$x/out" && "$runner" "$x/$name/kezno.exe" "$sample" > ../listing.txt)
(cd "$x/native" && "$native" "$sample" > ../native.txt)
cmp -s "$x/listing.txt" "$x/native.txt" || fail "the listing differs from the native kezno's"
diff -r "$x/out" "$x/native" > /dev/null || fail "the files differ from the native kezno's"
echo "package: $name.zip built; its kezno.exe, under Wine, unpacks the sample as the native kezno does"
