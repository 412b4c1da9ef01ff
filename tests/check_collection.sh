#!/bin/sh
# The README's recipe for a whole collection, run as it stands there on a
# few archives in folders, one of them damaged: every good one is unpacked
# into its own folder, the damaged one is named, and the status says so.
# Usage: check_collection.sh README KEZNO SAMPLE_ARCHIVE
set -eu
readme=$1 kezno=$2 good=$3
here=$(dirname "$0")
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

sh "$here/readme_block.sh" "$readme" check_collection.sh > "$dir/recipe.sh"
[ -s "$dir/recipe.sh" ] || { echo "no recipe found in $readme"; exit 1; }

mkdir -p "$dir/bin" "$dir/coll/Old Disks"
ln -s "$kezno" "$dir/bin/kezno"
cp "$good" "$dir/coll/First.pit"
cp "$good" "$dir/coll/Old Disks/Disk 2.PIT"
# The sample with one byte of its first (stored) entry's data fork changed.
cp "$good" "$dir/coll/Old Disks/Broken.pit"
printf 'X' | dd of="$dir/coll/Old Disks/Broken.pit" bs=1 seek=200 conv=notrunc status=none
cd "$dir/coll"
status=0
PATH="$dir/bin:$PATH" sh "$dir/recipe.sh" > out.txt 2>&1 || status=$?
[ "$status" != 0 ] || { echo "status 0 with a damaged archive"; exit 1; }
[ "$(cat out.txt)" = "./Old Disks/Broken.pit" ] || { echo "listed: $(cat out.txt)"; exit 1; }
for d in "First" "Old Disks/Disk 2"; do
  [ -f "$d/Read_Me.data" ] && [ -f "$d/Icon.rsrc" ] || { echo "$d not unpacked"; ls -R; exit 1; }
  [ "$(wc -l < "$d.listing")" = 3 ] || { echo "$d.listing: $(cat "$d.listing")"; exit 1; }
  [ ! -e "$d.error" ] || { echo "$d.error left behind"; exit 1; }
done
[ "$(cat "Old Disks/Broken.error")" = "File data/rsrc CRC mismatch" ] ||
  { echo "Broken.error: $(cat "Old Disks/Broken.error")"; exit 1; }
echo "collection: every good archive unpacked, the damaged one listed, status $status"
