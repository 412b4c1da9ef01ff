#!/bin/sh
# The README's GNU parallel recipe for a collection, run as it stands there
# with this machine as its only one (machines=:): every good archive is
# unpacked into its own folder with its listing beside it, the damaged one
# is listed with its message kept beside it, and the status says so.
# Without GNU parallel the test is skipped (status 77).
# Usage: check_parallel.sh README KEZNO SAMPLE_ARCHIVE
set -eu
export LC_ALL=C
readme=$1 kezno=$2 good=$3
command -v parallel > /dev/null || { echo "GNU parallel is not installed"; exit 77; }
here=$(dirname "$0")
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
sh "$here/readme_block.sh" "$readme" check_parallel.sh > "$dir/block.sh"
grep -q '^machines=' "$dir/block.sh" || { echo "no parallel recipe with a machines= line in $readme"; exit 1; }
sed 's/^machines=.*/machines=:/' "$dir/block.sh" > "$dir/recipe.sh"

mkdir -p "$dir/bin" "$dir/home/.parallel" "$dir/coll/Old Disks"
touch "$dir/home/.parallel/will-cite"  # no citation notice
ln -s "$kezno" "$dir/bin/kezno"
cp "$good" "$dir/coll/First.pit"
cp "$good" "$dir/coll/Old Disks/Disk 2.PIT"
cp "$good" "$dir/coll/Old Disks/Broken.pit"
printf 'X' | dd of="$dir/coll/Old Disks/Broken.pit" bs=1 seek=200 conv=notrunc status=none
cd "$dir/coll"
status=0
HOME="$dir/home" PATH="$dir/bin:$PATH" sh "$dir/recipe.sh" > out.txt 2> err.txt || status=$?
[ "$status" != 0 ] || { echo "status 0 with a damaged archive"; exit 1; }
[ "$(cat out.txt)" = "./Old Disks/Broken.pit" ] || { echo "listed: $(cat out.txt)"; cat err.txt; ls -laR; exit 1; }
for d in "First" "Old Disks/Disk 2"; do
  [ -f "$d/Read_Me.data" ] && [ -f "$d/Icon.rsrc" ] || { echo "$d not unpacked"; ls -R; exit 1; }
  [ "$(wc -l < "$d.listing")" = 3 ] || { echo "$d.listing: $(cat "$d.listing")"; exit 1; }
  [ ! -e "$d.error" ] || { echo "$d.error left behind"; exit 1; }
done
[ "$(cat "Old Disks/Broken.error")" = "File data/rsrc CRC mismatch" ] ||
  { echo "Broken.error: $(cat "Old Disks/Broken.error")"; exit 1; }
[ -f "First.pit" ] && [ -f "Old Disks/Broken.pit" ] || { echo "an archive was removed"; exit 1; }
echo "parallel: every good archive unpacked, the damaged one listed with its message, status $status"
