#!/bin/sh
# Runs a Windows program under Wine as if it were a command here, for the
# tests (as qemu-user runs the builds for other CPUs):
#
#   wine_run.sh PROGRAM.exe [ARGUMENT...]
#
# Wine's own messages are silenced, so that standard error is the
# program's. The loader is found where Debian installs it, outside PATH.
# Start one wineserver for a whole suite (wineserver -p) and a run takes a
# few hundredths of a second; without it each run starts its own.
for wine in "${KEZNO_WINE:-}" /usr/lib/wine/wine64 "$(command -v wine64 || true)" "$(command -v wine || true)"; do
  [ -n "$wine" ] && [ -x "$wine" ] && break
done
[ -x "$wine" ] || { echo "wine_run.sh: no wine64 found (package wine64)" >&2; exit 127; }
# Wine keeps its server's socket under TMPDIR: left out, so that every run
# finds the one wineserver wherever a test points TMPDIR. And Wine reads
# the arguments' bytes in the locale's character set, where Windows hands a
# program its arguments as UTF-16: in UTF-8, so that any name comes through.
# kezno reads no environment variable of its own.
# The address space is not randomised either. Debian's loader has no
# preloader to reserve Wine's fixed areas before anything else is mapped,
# and the C heap starts at a random place up to 1 GiB after the loader:
# now and then it lies over the page Wine must map at 0x7ffe0000, and Wine
# gives up before the program starts ("failed to map the shared user
# data", status 1; 3 runs in 20000 here, in turn with none in 20000 this
# way). Not randomised, the heap starts right after the loader, 48 MiB
# below that page.
norandom=
if setarch "$(uname -m)" -R true 2> /dev/null; then
  norandom="setarch $(uname -m) -R"
fi
WINEDEBUG=-all exec env -u TMPDIR LC_ALL=C.UTF-8 $norandom "$wine" "$@"
