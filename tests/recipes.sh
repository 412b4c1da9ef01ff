# What the tests of the guides' recipes share; sourced by check_*.sh.

# The set-up of every recipe test: a temporary folder $dir, removed at exit,
# holding the guides' block for SCRIPT (see doc_block.sh) in
# $dir/recipe.sh and a folder $dir/bin with kezno in it, first on PATH.
start_recipe() {  # SOURCE_DIR SCRIPT KEZNO
  dir=$(mktemp -d)
  trap 'rm -rf "$dir"' EXIT
  sh "$1/tests/doc_block.sh" "$1" "$2" > "$dir/recipe.sh"
  [ -s "$dir/recipe.sh" ] || { echo "no recipe for tests/$2 in the guides of $1"; exit 1; }
  mkdir "$dir/bin"
  ln -s "$3" "$dir/bin/kezno"
  PATH="$dir/bin:$PATH"
  export PATH
}

# A copy of the sample with one byte of its first (stored) entry's data
# fork changed, which ends its run with "File data/rsrc CRC mismatch".
damaged_copy() {  # SAMPLE DEST
  cp "$1" "$2"
  printf 'X' | dd of="$2" bs=1 seek=200 conv=notrunc status=none
}

# A collection of archives in DIR: two good ones (one in a subfolder, with
# a space in its name and an upper-case suffix) and a damaged one.
make_collection() {  # DIR SAMPLE
  mkdir -p "$1/Old Disks"
  cp "$2" "$1/First.pit"
  cp "$2" "$1/Old Disks/Disk 2.PIT"
  damaged_copy "$2" "$1/Old Disks/Broken.pit"
}

# The files of the sample unpacked in the default mode, in DIR, by the
# kezno on PATH: what every good archive's folder must hold.
unpack_sample() {  # SAMPLE DIR
  mkdir "$2" && (cd "$2" && kezno "$1" > ../sample.listing)
}

# Whether folder A holds exactly what folder B holds.
same_files() {  # A B
  diff -r "$1" "$2" > /dev/null
}

# In the collection's folder after a recipe's run: the good archives
# unpacked as the sample unpacks (in $dir/expected), each listing beside its
# folder and no message left, the damaged one's message beside it.
check_collection_unpacked() {
  [ -d "$dir/expected" ] || unpack_sample "$good" "$dir/expected"
  for d in "First" "Old Disks/Disk 2"; do
    same_files "$d" "$dir/expected" || { echo "$d not unpacked as the sample is"; ls -R; exit 1; }
    cmp -s "$d.listing" "$dir/sample.listing" || { echo "$d.listing: $(cat "$d.listing")"; exit 1; }
    [ ! -e "$d.error" ] || { echo "$d.error left behind"; exit 1; }
  done
  [ "$(cat "Old Disks/Broken.error")" = "File data/rsrc CRC mismatch" ] ||
    { echo "Broken.error: $(cat "Old Disks/Broken.error")"; exit 1; }
}
