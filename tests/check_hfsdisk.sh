#!/bin/sh
# The guides' recipe that puts the files of the default mode on an HFS disk
# image with hfsutils, run as it stands there on the sample's files and
# their MacBinary II files (made by the guides' MacBinary recipe); the image
# then read as the page's images are read (web/test/hfs_check.py): every
# file found by its name and copied out as its MacBinary II file, a file
# added and one deleted.
# Usage: check_hfsdisk.sh SOURCE_DIR KEZNO SAMPLE_ARCHIVE
set -eu
for tool in hformat python3; do
  command -v $tool > /dev/null || { echo "the recipe's test needs $tool"; exit 77; }
done
source=$1
. "$(dirname "$0")/recipes.sh"
start_recipe "$source" check_hfsdisk.sh "$2"
HOME=$dir  # where hfsutils keeps the volume it has mounted
export HOME
sh "$source/tests/doc_block.sh" "$source" recipe_tests.cpp > "$dir/macbinary.sh"
mkdir "$dir/files"
cd "$dir/files"
kezno "$3" > /dev/null
for info in *.info; do
  sed "s/ NAME\$/ '${info%.info}'/" "$dir/macbinary.sh" > "$dir/one.sh"
  sh "$dir/one.sh"
done
sh "$dir/recipe.sh"
[ -f disk.dsk ] || { echo "the recipe made no disk.dsk"; exit 1; }
# The sample's files fit on a floppy: an 800K image, as floppy emulators take.
[ "$(wc -c < disk.dsk)" -eq 819200 ] || { echo "the sample's image is $(wc -c < disk.dsk) bytes, not 800K"; exit 1; }
echo 'a file another writer adds' > "$dir/added"
python3 - "$dir" > "$dir/plan.json" << 'PLAN'
import glob, json, os, sys
bins = {}
for b in sorted(glob.glob('*.bin')):
    h = open(b, 'rb').read(128)
    bins[h[2:2 + h[1]].hex()] = os.path.abspath(b)
names = sorted(bins)
print(json.dumps({'names': names, 'bins': bins, 'add': sys.argv[1] + '/added', 'added': 'kezno added',
                  'delete': names[0]}))
PLAN
python3 "$source/web/test/hfs_check.py" disk.dsk "$dir/plan.json" > "$dir/seen.json"
python3 - "$dir/plan.json" "$dir/seen.json" << 'CHECK'
import json, sys
plan, seen = (json.load(open(f)) for f in sys.argv[1:])
names = sorted(plan['names'])
want = {'errors': [], 'unfound': [], 'differ': [], 'listed': names,
        'after': sorted(names[1:] + [b'kezno added'.hex()])}
got = {k: sorted(v) for k, v in seen.items()}
if got != want:
    sys.exit('the image as hfsutils reads it: %s, not %s' % (got, want))
CHECK
echo "disk image: $(ls *.bin | wc -l) files found by name and copied out as their MacBinary II files"
