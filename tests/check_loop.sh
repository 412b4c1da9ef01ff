#!/bin/sh
# The guides' loop over the archives of a folder, run as it stands there by
# sh and by bash: every good archive is unpacked into its own folder, the
# listing lines come on standard output, the damaged archive is named with
# its message on standard error, and the status is 1 when any failed and 0
# when none did.
# Usage: check_loop.sh SOURCE_DIR KEZNO SAMPLE_ARCHIVE
set -eu
export LC_ALL=C  # the system messages as the checks below spell them
source=$1 good=$3
. "$(dirname "$0")/recipes.sh"
start_recipe "$source" check_loop.sh "$2"
for shell in sh bash; do
  rm -rf "$dir/work" && mkdir "$dir/work" && cd "$dir/work"
  cp "$good" "First.pit"
  cp "$good" "Two words.pit"
  damaged_copy "$good" "Broken.pit"
  status=0
  "$shell" "$dir/recipe.sh" > out.txt 2> err.txt || status=$?
  [ "$status" = 1 ] || { echo "$shell: status $status with a damaged archive, want 1"; exit 1; }
  [ "$(cat err.txt)" = "Broken.pit: File data/rsrc CRC mismatch" ] || { echo "$shell: stderr: $(cat err.txt)"; exit 1; }
  # Three listing lines for each good archive, one for the damaged one's
  # first entry, which is where the damage is.
  [ "$(wc -l < out.txt)" = 7 ] || { echo "$shell: stdout: $(cat out.txt)"; exit 1; }
  for d in "First" "Two words"; do
    [ -f "$d/Read_Me.data" ] && [ -f "$d/Icon.rsrc" ] || { echo "$shell: $d not unpacked"; ls -R; exit 1; }
  done
  # A second run: every folder exists, so every archive is named with
  # mkdir's message.
  status=0
  "$shell" "$dir/recipe.sh" > out.txt 2> err.txt || status=$?
  [ "$status" = 1 ] || { echo "$shell: again: status $status, want 1"; exit 1; }
  [ "$(grep -c '^[A-Za-z ]*\.pit: mkdir: .*File exists' err.txt)" = 3 ] || { echo "$shell: again: $(cat err.txt)"; exit 1; }
  # Good archives only: status 0, and nothing on standard error.
  rm -rf ./* && cp "$good" "First.pit"
  status=0
  "$shell" "$dir/recipe.sh" > out.txt 2> err.txt || status=$?
  [ "$status" = 0 ] && [ ! -s err.txt ] || { echo "$shell: good only: status $status, $(cat err.txt)"; exit 1; }
  # No archive at all: no folder made, status 0.
  rm -rf ./*
  status=0
  "$shell" "$dir/recipe.sh" > "$dir/out.txt" 2> "$dir/err.txt" || status=$?
  [ "$status" = 0 ] && [ -z "$(ls)" ] || { echo "$shell: no archive: status $status, left $(ls)"; exit 1; }
  cd "$dir"
done
echo "loop: good archives unpacked, the damaged one named with its message, status 1 only then, by sh and bash"
