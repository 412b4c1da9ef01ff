# What the tests of the README's recipes share; sourced by check_*.sh.

# The code block of README that follows the line
# "<!-- tests/SCRIPT runs the block below -->", without its indent, so that
# a test runs a recipe exactly as the README shows it.
readme_block() {  # README SCRIPT
  awk -v marker="<!-- tests/$2 runs the block below -->" '
    $0 == marker { on = 1; next }
    on && /^    / { print substr($0, 5); next }
    on { exit }' "$1"
}

# A folder DIR/bin with kezno in it, to put first on PATH.
kezno_on_path() {  # DIR KEZNO
  mkdir -p "$1/bin"
  ln -s "$2" "$1/bin/kezno"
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

# In the collection's folder after a recipe's run: the good archives
# unpacked, each listing beside its folder and no message left, the damaged
# one's message beside it.
check_collection_unpacked() {
  for d in "First" "Old Disks/Disk 2"; do
    [ -f "$d/Read_Me.data" ] && [ -f "$d/Icon.rsrc" ] || { echo "$d not unpacked"; ls -R; exit 1; }
    [ "$(wc -l < "$d.listing")" = 3 ] || { echo "$d.listing: $(cat "$d.listing")"; exit 1; }
    [ ! -e "$d.error" ] || { echo "$d.error left behind"; exit 1; }
  done
  [ "$(cat "Old Disks/Broken.error")" = "File data/rsrc CRC mismatch" ] ||
    { echo "Broken.error: $(cat "Old Disks/Broken.error")"; exit 1; }
}
