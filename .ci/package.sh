#!/usr/bin/env bash
# The x86-64 package as a user meets it: built by CPack from the install
# rules, its metadata and contents checked, installed with dpkg, used from
# PATH, and removed again without a trace. Needs root; run by .ci/run.
# Lintian must find no error in it; its warnings and notes are listed.
# Usage: .ci/package.sh BUILD_DIR SAMPLE_ARCHIVE
# Outputs are read whole before grep looks at them: with pipefail, a
# grep -q that stops at its first match may end the writer by SIGPIPE.
set -euo pipefail
build=$(cd "$1" && pwd) sample=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
fail() { echo "package: $*" >&2; exit 1; }
. "$(dirname "$0")/lintian.sh"

(cd "$build" && cpack -G "DEB;TGZ" > /dev/null)
deb=$build/kezno_${version}_amd64.deb
tgz=$build/kezno-$version-linux-x86_64.tar.gz
[ -f "$deb" ] && [ -f "$tgz" ] || fail "no $deb or $tgz"

info=$(dpkg-deb --info "$deb")
for field in "Package: kezno" "Version: $version" "Architecture: amd64" "Section: utils" \
             "Maintainer: Unofficial kezno build <nobody@kezno.invalid>" \
             "Description: unpack Packit archives of Macintosh files"; do
  grep -qF -- "$field" <<< "$info" || fail "no '$field' in the metadata"
done
! grep -q "Homepage:" <<< "$info" || fail "a Homepage field, though none was set"
files=(/usr/bin/kezno /usr/share/man/man1/kezno.1.gz /usr/share/bash-completion/completions/kezno
       /usr/share/doc/kezno/copyright /usr/share/doc/kezno/changelog.gz)
contents=$(dpkg-deb --contents "$deb") listing=$(tar -tzf "$tgz")
for f in "${files[@]}"; do
  grep -q " \.$f\$" <<< "$contents" || fail "$f is not in the .deb"
done
for f in bin/kezno share/man/man1/kezno.1.gz share/bash-completion/completions/kezno share/doc/kezno/copyright \
         share/doc/kezno/changelog.gz; do
  grep -qx "kezno-$version-linux-x86_64/$f" <<< "$listing" || fail "$f is not in the .tar.gz"
done

# Debian's hardening, as dpkg-buildflags gives it: relocations bound at
# start, and the C library's checked calls in place of the plain ones.
x=$(mktemp -d)
dpkg-deb -x "$deb" "$x"
grep -q BIND_NOW <<< "$(readelf -d "$x/usr/bin/kezno")" || fail "kezno is not linked with -z now"
grep -q '__[a-z]*_chk' <<< "$(readelf -W --dyn-syms "$x/usr/bin/kezno")" || fail "kezno calls no fortified function"
rm -rf "$x"

lintian_check "$deb"

if grep -q "ok installed" <<< "$(dpkg-query -W -f='${Status}' kezno 2> /dev/null)"; then
  fail "a kezno package is installed already; not touching it"
fi
dpkg -i "$deb" > /dev/null
[ "$(command -v kezno)" = /usr/bin/kezno ] || fail "kezno from PATH is $(command -v kezno)"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
(cd "$out" && kezno "$sample" > listing.txt)
[ -f "$out/Read_Me.data" ] && [ "$(wc -l < "$out/listing.txt")" = 3 ] || fail "the installed kezno did not unpack the sample"
[ "$(man -w kezno)" = /usr/share/man/man1/kezno.1.gz ] || fail "man -w kezno: $(man -w kezno)"
grep -q "kezno - unpack a Packit archive" <<< "$(man kezno 2> /dev/null)" || fail "man kezno does not show the page"
grep -qF "## $version" <<< "$(zcat /usr/share/doc/kezno/changelog.gz)" || fail "the changelog has no entry for $version"
grep -q _kezno <<< "$(bash -c 'source /usr/share/bash-completion/completions/kezno && complete -p kezno')" ||
  fail "the completion does not complete kezno"

dpkg -r kezno > /dev/null
for f in "${files[@]}" /usr/share/doc/kezno; do
  [ ! -e "$f" ] || fail "$f is left after dpkg -r"
done
# Nothing of it left in dpkg's database either: not even its configuration
# files ("rc"), as it has none.
state=$(dpkg-query -W -f='${db:Status-Abbrev}' kezno 2> /dev/null || true)
case $state in "" | "un "*) ;; *) fail "dpkg still knows kezno: $state" ;; esac
echo "package: $(basename "$deb") and $(basename "$tgz") built, installed, used and removed cleanly"
