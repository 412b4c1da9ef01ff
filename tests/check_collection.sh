#!/bin/sh
# The guides' recipe for a whole collection, run as it stands there on a
# few archives in folders, one of them damaged: every good one is unpacked
# into its own folder, the damaged one is named, and the status says so.
# Usage: check_collection.sh SOURCE_DIR KEZNO SAMPLE_ARCHIVE
set -eu
source=$1 good=$3
. "$(dirname "$0")/recipes.sh"
start_recipe "$source" check_collection.sh "$2"
make_collection "$dir/coll" "$good"
cd "$dir/coll"
status=0
sh "$dir/recipe.sh" > out.txt 2>&1 || status=$?
[ "$status" != 0 ] || { echo "status 0 with a damaged archive"; exit 1; }
[ "$(cat out.txt)" = "./Old Disks/Broken.pit" ] || { echo "listed: $(cat out.txt)"; exit 1; }
check_collection_unpacked
echo "collection: every good archive unpacked, the damaged one listed, status $status"
