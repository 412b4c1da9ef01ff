#!/bin/sh
# cmake --install into a scratch prefix puts the command, its man page, its
# bash completion, its licence and its changelog in the usual places, man
# finds the page once the prefix's bin is on PATH, and the installed command
# runs.
# Usage: check_install.sh BUILD_DIR SAMPLE_ARCHIVE [EMULATOR...]
# (a cross build's command runs under the emulator given after the sample).
set -eu
build=$1 sample=$2
shift 2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
test -x "$prefix/bin/kezno" || { echo "no $prefix/bin/kezno"; exit 1; }
# Compressed as Debian keeps them where gzip is there to do it.
test -f "$prefix/share/man/man1/kezno.1.gz" || test -f "$prefix/share/man/man1/kezno.1" ||
  { echo "no man page in share/man/man1"; exit 1; }
test -f "$prefix/share/doc/kezno/changelog.gz" || test -f "$prefix/share/doc/kezno/changelog" ||
  { echo "no changelog in share/doc/kezno"; exit 1; }
test -f "$prefix/share/bash-completion/completions/kezno" || { echo "no completion in share/bash-completion"; exit 1; }
test -f "$prefix/share/doc/kezno/copyright" || { echo "no licence in share/doc/kezno"; exit 1; }
# man finds the page by the command's folder on PATH, as the README says.
if command -v man > /dev/null; then
  page=$(unset MANPATH; PATH="$prefix/bin:$PATH" man -w kezno) || { echo "man finds no page with $prefix/bin on PATH"; exit 1; }
  case $page in "$prefix"/share/man/man1/kezno.1*) ;; *) echo "man finds $page, not the installed page"; exit 1 ;; esac
fi
mkdir "$prefix/out"
cd "$prefix/out"
"$@" "$prefix/bin/kezno" -d "$sample" >/dev/null
test -f "$prefix/out/Read_Me" || { echo "installed kezno did not unpack the sample"; exit 1; }
echo "install: bin/kezno, its man page, its bash completion, its licence and its changelog in place"
