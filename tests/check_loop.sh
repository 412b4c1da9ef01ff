#!/bin/sh
# The README's loop over the archives of a folder, run as it stands there by
# sh and by bash: every good archive is unpacked into its own folder, the
# listing lines come on standard output, and the damaged archive is named
# with its message on standard error.
# Usage: check_loop.sh README KEZNO SAMPLE_ARCHIVE
set -eu
export LC_ALL=C  # the system messages as the checks below spell them
readme=$1 kezno=$2 good=$3
. "$(dirname "$0")/recipes.sh"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
readme_block "$readme" check_loop.sh > "$dir/recipe.sh"
[ -s "$dir/recipe.sh" ] || { echo "no loop found in $readme"; exit 1; }
kezno_on_path "$dir" "$kezno"
for shell in sh bash; do
  rm -rf "$dir/work" && mkdir "$dir/work" && cd "$dir/work"
  cp "$good" "First.pit"
  cp "$good" "Two words.pit"
  damaged_copy "$good" "Broken.pit"
  PATH="$dir/bin:$PATH" "$shell" "$dir/recipe.sh" > out.txt 2> err.txt
  [ "$(cat err.txt)" = "Broken.pit: File data/rsrc CRC mismatch" ] || { echo "$shell: stderr: $(cat err.txt)"; exit 1; }
  # Three listing lines for each good archive, one for the damaged one's
  # first entry, which is where the damage is.
  [ "$(wc -l < out.txt)" = 7 ] || { echo "$shell: stdout: $(cat out.txt)"; exit 1; }
  for d in "First" "Two words"; do
    [ -f "$d/Read_Me.data" ] && [ -f "$d/Icon.rsrc" ] || { echo "$shell: $d not unpacked"; ls -R; exit 1; }
  done
  # A second run: every folder exists, so every archive is named with
  # mkdir's message.
  PATH="$dir/bin:$PATH" "$shell" "$dir/recipe.sh" > out.txt 2> err.txt
  [ "$(grep -c '^[A-Za-z ]*\.pit: mkdir: .*File exists' err.txt)" = 3 ] || { echo "$shell: again: $(cat err.txt)"; exit 1; }
  cd "$dir"
done
echo "loop: good archives unpacked, the damaged one named with its message, by sh and bash"
