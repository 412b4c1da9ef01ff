#!/bin/sh
# The guides' batch file for cmd, which unpacks the archives of a folder on
# Windows, run as it stands there by Wine's own cmd with kezno.exe on its
# PATH: every good archive is unpacked into its own folder with its listing
# beside it, the damaged one and one whose folder exists are named, the
# message kept beside the damaged one, and the status is 1 then and 0 for
# good archives alone. Skipped (status 77)
# where no Windows build is under test.
# Usage: check_cmd.sh SOURCE_DIR KEZNO_WINE SAMPLE_ARCHIVE
set -eu
source=$1 kezno=$2 good=$3
[ -n "${KEZNO_TEST_WINDOWS:-}" ] || { echo "the batch file is for Windows: only the Windows build is tested with it"; exit 77; }
. "$(dirname "$0")/recipes.sh"
start_recipe "$source" check_cmd.sh "$kezno"
# A batch file as Windows keeps it, with CR LF line ends.
sed 's/$/\r/' "$dir/recipe.sh" > "$dir/unpack.bat"
exe=$(cd "$(dirname "$kezno")" && pwd)/kezno.exe
runner=$(dirname "$0")/wine_run.sh
unpack_sample "$good" "$dir/expected"

run_batch() {
  status=0
  (cd "$dir/work" && cp "$dir/unpack.bat" . &&
    WINEPATH="Z:$(dirname "$exe" | tr / '\\')" "$runner" cmd /c unpack.bat > "$dir/out.txt" 2> "$dir/err.txt") ||
    status=$?
  rm -f "$dir/work/unpack.bat"
}

mkdir "$dir/work" "$dir/work/Again"
cp "$good" "$dir/work/First.pit"
cp "$good" "$dir/work/Two words.PIT"
cp "$good" "$dir/work/Again.pit"
damaged_copy "$good" "$dir/work/Broken.pit"
run_batch
[ "$status" = 1 ] || { echo "status $status with a damaged archive, want 1"; cat "$dir/err.txt"; exit 1; }
[ "$(tr -d '\r' < "$dir/out.txt" | sort | tr '\n' ' ')" = "Again.pit Broken.pit " ] ||
  { echo "named: $(cat "$dir/out.txt")"; cat "$dir/err.txt"; exit 1; }
cd "$dir/work"
[ -z "$(ls Again)" ] && [ ! -e Again.listing ] || { echo "an existing folder was unpacked into"; exit 1; }
for d in "First" "Two words"; do
  same_files "$d" "$dir/expected" || { echo "$d not unpacked as the sample is"; ls -R; exit 1; }
  cmp -s "$d.listing" "$dir/sample.listing" || { echo "$d.listing: $(cat "$d.listing")"; exit 1; }
  [ ! -e "$d.error" ] || { echo "$d.error left behind"; exit 1; }
done
[ "$(cat Broken.error)" = "File data/rsrc CRC mismatch" ] || { echo "Broken.error: $(cat Broken.error)"; exit 1; }

rm -rf ./*
cp "$good" "$dir/work/First.pit"
run_batch
[ "$status" = 0 ] && [ ! -s "$dir/out.txt" ] || { echo "good archives only: status $status, $(cat "$dir/out.txt")"; exit 1; }
echo "cmd: every good archive unpacked, the damaged one named with its message kept, status 1 only then"
