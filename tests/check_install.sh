#!/bin/sh
# cmake --install into a scratch prefix puts the command, its man page and
# its bash completion in the usual places, and the installed command runs.
# Usage: check_install.sh BUILD_DIR SAMPLE_ARCHIVE
set -eu
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$1" --prefix "$prefix" >/dev/null
test -x "$prefix/bin/kezno" || { echo "no $prefix/bin/kezno"; exit 1; }
test -f "$prefix/share/man/man1/kezno.1" || { echo "no man page in share/man/man1"; exit 1; }
test -f "$prefix/share/bash-completion/completions/kezno" || { echo "no completion in share/bash-completion"; exit 1; }
mkdir "$prefix/out"
cd "$prefix/out"
"$prefix/bin/kezno" -d "$2" >/dev/null
test -f "$prefix/out/Read_Me" || { echo "installed kezno did not unpack the sample"; exit 1; }
echo "install: bin/kezno, share/man/man1/kezno.1 and share/bash-completion/completions/kezno in place"
