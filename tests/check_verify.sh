#!/bin/sh
# The guides' recipe that checks a collection without keeping its files,
# run as it stands there: the damaged archive is named with its message,
# one stopped by a file size limit with its status, the status is 1 then
# and 0 for good archives alone, and nothing is left behind, in the
# collection or in the temporary folder.
# Usage: check_verify.sh SOURCE_DIR KEZNO SAMPLE_ARCHIVE
set -eu
export LC_ALL=C
source=$1 good=$3
. "$(dirname "$0")/recipes.sh"
start_recipe "$source" check_verify.sh "$2"
mkdir "$dir/tmp"
make_collection "$dir/coll" "$good"
cd "$dir/coll"
ls -R > "$dir/before.txt"
status=0
TMPDIR="$dir/tmp" sh "$dir/recipe.sh" > out.txt 2> err.txt || status=$?
[ "$status" = 1 ] || { echo "status $status with a damaged archive, want 1"; cat err.txt; exit 1; }
[ "$(cat out.txt)" = "./Old Disks/Broken.pit: File data/rsrc CRC mismatch" ] || { echo "listed: $(cat out.txt)"; exit 1; }
[ "$(cat damaged.txt)" = "./Old Disks/Broken.pit: File data/rsrc CRC mismatch" ] ||
  { echo "damaged.txt: $(cat damaged.txt)"; exit 1; }
[ ! -s err.txt ] || { echo "stderr: $(cat err.txt)"; exit 1; }
rm damaged.txt out.txt err.txt
[ "$(ls -R)" = "$(cat "$dir/before.txt")" ] || { echo "files left in the collection:"; ls -R; exit 1; }
[ -z "$(ls -A "$dir/tmp")" ] || { echo "left in TMPDIR: $(ls -A "$dir/tmp")"; exit 1; }

# A file size limit (in 512-byte blocks, as sh counts them) below the
# sample's largest fork: kezno ends by SIGXFSZ, with no message (under
# Node, which ignores the signal, with the message "File too large").
status=0
(ulimit -f 1 && TMPDIR="$dir/tmp" sh "$dir/recipe.sh" > out.txt 2> err.txt) || status=$?
[ "$status" = 1 ] || { echo "under a file size limit: status $status, want 1"; exit 1; }
grep -qx '\./First\.pit: \(ended with status 153\|My_File_1\.data: File too large\)' damaged.txt ||
  { echo "under a file size limit: $(cat damaged.txt)"; exit 1; }
[ -z "$(ls -A "$dir/tmp")" ] || { echo "left in TMPDIR: $(ls -A "$dir/tmp")"; exit 1; }

rm "Old Disks/Broken.pit"
status=0
TMPDIR="$dir/tmp" sh "$dir/recipe.sh" > out.txt 2> err.txt || status=$?
[ "$status" = 0 ] && [ ! -s damaged.txt ] || { echo "good archives only: status $status, $(cat damaged.txt)"; exit 1; }
echo "check: the damaged archive named with its message, status 1 only then, nothing left behind"
