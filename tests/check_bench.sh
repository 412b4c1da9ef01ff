#!/bin/sh
# The whole-program benchmark as a user first meets it: --help explains it,
# an unknown option, an --only that matches no case or a folder that holds
# files is refused with nothing written, and a small run draws its chart and
# leaves no folder or temporary file of its own behind.
# Usage: check_bench.sh KEZNO_BENCH
set -eu
bench=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"

"$bench" --help > help.txt
grep -q '^usage: kezno_bench' help.txt || { echo "--help shows no usage"; exit 1; }
grep -q -- '--memdir DIR' help.txt || { echo "--help does not explain --memdir"; exit 1; }

status=0
"$bench" --bogus work 2> err.txt || status=$?
[ "$status" = 2 ] || { echo "unknown option: status $status, want 2"; exit 1; }
grep -q 'unknown option --bogus' err.txt || { echo "unknown option: $(cat err.txt)"; exit 1; }
[ ! -e work ] || { echo "unknown option: made the folder"; exit 1; }

status=0
"$bench" --only zzz work 2> err.txt || status=$?
[ "$status" = 2 ] || { echo "--only matching no case: status $status, want 2"; exit 1; }
grep -q 'no case.s name holds "zzz"' err.txt && grep -q 'small files' err.txt ||
  { echo "--only matching no case: $(cat err.txt)"; exit 1; }
[ ! -e work ] || { echo "--only matching no case: made the folder"; exit 1; }

mkdir full && echo keep > full/mine
status=0
"$bench" --runs 1 --mib 1 --files 10 full 2> err.txt || status=$?
[ "$status" = 2 ] || { echo "folder with files: status $status, want 2"; exit 1; }
grep -q 'is not empty' err.txt || { echo "folder with files: $(cat err.txt)"; exit 1; }
[ "$(ls full)" = mine ] && [ "$(cat full/mine)" = keep ] || { echo "folder with files: changed"; exit 1; }

mkdir mem tmp
TMPDIR="$dir/tmp" "$bench" --runs 1 --mib 1 --files 10 --only small --memdir mem --svg chart.svg new > out.txt 2> err.txt ||
  { echo "small run failed:"; cat err.txt; exit 1; }
grep -q '| disk | 10 small files | default |' out.txt || { echo "small run: no result row"; cat out.txt; exit 1; }
grep -q '<svg' chart.svg && grep -q '10 small files' chart.svg || { echo "small run: no chart"; exit 1; }
[ ! -e new ] || { echo "small run left its folder behind"; exit 1; }
[ -d mem ] && [ -z "$(ls mem)" ] || { echo "small run did not leave the given memory folder empty"; exit 1; }
[ -z "$(ls tmp)" ] || { echo "small run left temporary files: $(ls tmp)"; exit 1; }
echo "benchmark: --help, refusals, and a run that cleans up after itself"
