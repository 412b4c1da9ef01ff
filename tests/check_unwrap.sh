#!/bin/sh
# The guides' recipes that take an archive out of what it is found in, run
# as they stand there on the sample as hfsutils writes it: BinHex 4.0
# (hcopy -b) by uudeview and by Perl's Convert::BinHex, MacBinary II
# (hcopy -m) by the shell; each archive taken out is the sample, byte for
# byte, and unpacks as it does. Then the loop over a folder of them, with
# a BinHex cut short, a .bin that is no MacBinary, a MacBinary cut short
# and an archive's name taken already, and the collection's recipe after
# it.
# Usage: check_unwrap.sh SOURCE_DIR KEZNO SAMPLE_ARCHIVE
set -eu
export LC_ALL=C  # the order failures are sorted in
for tool in hformat uudeview perl od; do
  command -v $tool > /dev/null || { echo "the recipe's test needs $tool"; exit 77; }
done
perl -MConvert::BinHex -e 1 2> /dev/null || { echo "the recipe's test needs Perl's Convert::BinHex"; exit 77; }
source=$1 good=$3
. "$(dirname "$0")/recipes.sh"
start_recipe "$source" "check_unwrap.sh, BinHex" "$2"
block() {  # NAME: the guides' block for "check_unwrap.sh, NAME", in $dir/NAME.sh
  sh "$source/tests/doc_block.sh" "$source" "check_unwrap.sh, $1" > "$dir/$1.sh"
}
block Perl
block MacBinary
block "a folder"
sh "$source/tests/doc_block.sh" "$source" check_collection.sh > "$dir/collection.sh"

# The sample as hcopy writes it: Game.pit.hqx and Game.pit.bin in $dir.
HOME=$dir  # where hfsutils keeps the volume it has mounted
export HOME
dd if=/dev/zero of="$dir/vol.dsk" bs=1024 count=800 status=none
hformat -l Wrap "$dir/vol.dsk" > /dev/null
hcopy -r "$good" :sample.pit
hattrib -t 'PIT ' -c 'PIT ' :sample.pit
hcopy -b :sample.pit "$dir/Game.pit.hqx"
hcopy -m :sample.pit "$dir/Game.pit.bin"
humount
unpack_sample "$good" "$dir/expected"

# Each recipe in a folder of its own with the wrapped file: the archive it
# leaves (NAME) is the sample, and kezno unpacked it as it unpacks the
# sample.
one() {  # RECIPE WRAPPED ARCHIVE
  rm -rf "$dir/one" && mkdir "$dir/one" && cd "$dir/one"
  cp "$dir/$2" .
  sh "$dir/$1.sh" > listing.txt 2> /dev/null || { echo "$1: the recipe failed"; exit 1; }
  cmp -s "$3" "$good" || { echo "$1: $3 is not the sample"; exit 1; }
  cmp -s listing.txt "$dir/sample.listing" || { echo "$1: listed $(cat listing.txt)"; exit 1; }
  rm "$2" "$3" listing.txt
  same_files . "$dir/expected" || { echo "$1: not unpacked as the sample is"; ls; exit 1; }
}
one recipe Game.pit.hqx sample.pit
one Perl Game.pit.hqx Game.pit
one MacBinary Game.pit.bin Game.pit

# The loop over a folder, then the collection's recipe.
coll=$dir/coll
mkdir -p "$coll/Old Disks" "$coll/Taken"
cp "$dir/Game.pit.hqx" "$coll/Game.pit.hqx"
cp "$dir/Game.pit.bin" "$coll/Old Disks/Disk 1.BIN"
head -c 1500 "$dir/Game.pit.hqx" > "$coll/Cut.hqx"
head -c 1000 "$dir/Game.pit.bin" > "$coll/Short.bin"
printf 'CD001 not a MacBinary file at all, though its name ends so\n' > "$coll/cd.bin"
cp "$good" "$coll/Taken/Dup.pit"
cp "$dir/Game.pit.hqx" "$coll/Taken/Dup.pit.hqx"
cd "$coll"
sh "$dir/a folder.sh"
sort unwrap-failed.txt > failed.txt
printf '%s\n' ./Cut.hqx ./Short.bin "./Taken/Dup.pit.hqx: ./Taken/Dup.pit is there already" ./cd.bin > want.txt
cmp -s failed.txt want.txt || { echo "listed as failed: $(cat failed.txt)"; exit 1; }
for a in Game.pit "Old Disks/Disk 1.pit"; do
  cmp -s "$a" "$good" || { echo "$a is not the sample"; ls -R; exit 1; }
done
for gone in Cut.pit Short.pit cd.pit; do
  [ ! -e "$gone" ] || { echo "$gone left behind"; exit 1; }
done
rm unwrap-failed.txt failed.txt want.txt
sh "$dir/collection.sh" > out.txt 2>&1 || { echo "the collection's recipe: $(cat out.txt)"; exit 1; }
for d in Game "Old Disks/Disk 1" Taken/Dup; do
  same_files "$d" "$dir/expected" || { echo "$d not unpacked as the sample is"; ls -R; exit 1; }
done
echo "unwrapped: BinHex by uudeview and Perl, MacBinary by the shell, and a folder of them, every archive the sample"
