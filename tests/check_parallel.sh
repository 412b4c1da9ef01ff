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
. "$(dirname "$0")/recipes.sh"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
readme_block "$readme" check_parallel.sh > "$dir/block.sh"
grep -q '^machines=' "$dir/block.sh" || { echo "no parallel recipe with a machines= line in $readme"; exit 1; }
sed 's/^machines=.*/machines=:/' "$dir/block.sh" > "$dir/recipe.sh"

mkdir -p "$dir/home/.parallel"
touch "$dir/home/.parallel/will-cite"  # no citation notice
kezno_on_path "$dir" "$kezno"
make_collection "$dir/coll" "$good"
cd "$dir/coll"
status=0
HOME="$dir/home" PATH="$dir/bin:$PATH" sh "$dir/recipe.sh" > out.txt 2> err.txt || status=$?
[ "$status" != 0 ] || { echo "status 0 with a damaged archive"; exit 1; }
[ "$(cat out.txt)" = "./Old Disks/Broken.pit" ] || { echo "listed: $(cat out.txt)"; cat err.txt; ls -laR; exit 1; }
check_collection_unpacked
[ -f "First.pit" ] && [ -f "Old Disks/Broken.pit" ] || { echo "an archive was removed"; exit 1; }
echo "parallel: every good archive unpacked, the damaged one listed with its message, status $status"
