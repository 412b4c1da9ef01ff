#!/bin/sh
# The guides' GNU parallel recipe for a collection, run as it stands there
# with only its list of machines changed, across two machines made here
# (tests/cluster.sh): every good archive's files and listing come back,
# the damaged one is listed with its message beside it, the status is 1
# then and 0 for good archives alone, and nothing stays on the machines.
# When parallel itself fails, because a machine has no rsync or goes down
# during the run, the archives it did not bring back are listed and the
# status is 1. Skipped (status 77) without GNU parallel or where the
# machines cannot be made.
# Usage: check_parallel.sh SOURCE_DIR KEZNO SAMPLE_ARCHIVE
set -eu
export LC_ALL=C
source=$1 kezno=$2 good=$3
command -v parallel > /dev/null || { echo "GNU parallel is not installed"; exit 77; }
[ -z "${KEZNO_TEST_WINDOWS:-}" ] ||
  { echo "the recipe sends work to POSIX machines by ssh, not to Windows ones"; exit 77; }
. "$(dirname "$0")/recipes.sh"
. "$(dirname "$0")/cluster.sh"
why=$(cluster_missing)
[ -z "$why" ] || { echo "no machines for the test: $why"; exit 77; }
start_recipe "$source" check_parallel.sh "$kezno"
grep -q '^machines=' "$dir/recipe.sh" || { echo "no parallel recipe with a machines= line in the guides"; exit 1; }
mkdir -p "$dir/home/.parallel" "$dir/coll"
touch "$dir/home/.parallel/will-cite"  # no citation notice
cluster_start "$dir/coll"
# delta's kezno tells when it starts and is slow, so that delta can be taken
# down while it unpacks.
printf '#!/bin/sh\ntouch "%s"\nsleep 2\nexec "%s" "$@"\n' "$dir/delta-started" "$kezno" > "$dir/slow-kezno"
chmod +x "$dir/slow-kezno"
machine_add alpha "$kezno"
machine_add beta "$kezno"
machine_add gamma "$kezno" no-rsync
machine_add delta "$dir/slow-kezno"
unpack_sample "$good" "$dir/expected"

# Runs the recipe in the collection with the machines given; its status in
# $status, what it printed in out.txt and err.txt.
run_recipe() {  # MACHINES
  sed "s|^machines=.*|machines='$1'|" "$dir/recipe.sh" > "$dir/run.sh"
  status=0
  (cd "$dir/coll" && HOME="$dir/home" sh "$dir/run.sh" > "$dir/out.txt" 2> "$dir/err.txt") || status=$?
}

# Every archive of the collection either listed in failed.txt or unpacked
# as the sample unpacks, with its listing beside it and no message left.
every_archive_back_or_listed() {
  (cd "$dir/coll" && find . -type f -iname '*.pit' | sort) > "$dir/archives.txt"
  while IFS= read -r a; do
    grep -qxF "$a" "$dir/coll/failed.txt" && continue
    d=$dir/coll/${a%.*}
    same_files "$d" "$dir/expected" && cmp -s "$d.listing" "$dir/sample.listing" && [ ! -e "$d.error" ] ||
      { echo "$a neither listed nor unpacked"; cat "$dir/err.txt"; exit 1; }
  done < "$dir/archives.txt"
}

# A fresh collection: the three of make_collection and COPIES more good ones.
fresh_collection() {  # COPIES
  rm -rf "$dir/coll"/* "$dir/coll"/.[!.]* 2> /dev/null || true
  make_collection "$dir/coll" "$good"
  for i in $(seq "$1"); do cp "$good" "$dir/coll/Old Disks/Copy $i.pit"; done
}

machines_clean() {
  for m in "$@"; do
    [ -z "$(machine_home "$m" | grep -v '^\./\.parallel\(/tmp\)\?$')" ] ||
      { echo "left on $m:"; machine_home "$m"; exit 1; }
  done
}

# Two machines, two slots each: the damaged archive is listed and its
# message comes back; the good ones come back whole.
fresh_collection 4
run_recipe "$(sshlogin 2 alpha),$(sshlogin 2 beta)"
[ "$status" = 1 ] || { echo "status $status with a damaged archive, want 1"; cat "$dir/err.txt"; exit 1; }
[ "$(cat "$dir/out.txt")" = "./Old Disks/Broken.pit" ] || { echo "listed: $(cat "$dir/out.txt")"; cat "$dir/err.txt"; exit 1; }
[ "$(cat "$dir/coll/failed.txt")" = "./Old Disks/Broken.pit" ] || { echo "failed.txt: $(cat "$dir/coll/failed.txt")"; exit 1; }
[ "$(cat "$dir/coll/Old Disks/Broken.error")" = "File data/rsrc CRC mismatch" ] ||
  { echo "Broken.error: $(cat "$dir/coll/Old Disks/Broken.error")"; exit 1; }
every_archive_back_or_listed
machines_clean alpha beta
[ -f "$dir/coll/First.pit" ] && [ -f "$dir/coll/Old Disks/Broken.pit" ] || { echo "an archive was removed"; exit 1; }

# Good archives alone: status 0, nothing listed.
fresh_collection 2
rm "$dir/coll/Old Disks/Broken.pit"
run_recipe "$(sshlogin 2 alpha),$(sshlogin 2 beta)"
[ "$status" = 0 ] && [ ! -s "$dir/coll/failed.txt" ] ||
  { echo "good archives only: status $status, listed $(cat "$dir/coll/failed.txt")"; cat "$dir/err.txt"; exit 1; }
every_archive_back_or_listed

# A machine without rsync: what went there is listed, and the status is 1.
fresh_collection 4
run_recipe "$(sshlogin 1 alpha),$(sshlogin 1 gamma)"
[ "$status" = 1 ] || { echo "a machine without rsync: status $status, want 1"; cat "$dir/err.txt"; exit 1; }
[ "$(grep -cv 'Broken' "$dir/coll/failed.txt")" -gt 0 ] ||
  { echo "a machine without rsync: only $(cat "$dir/coll/failed.txt") listed"; cat "$dir/err.txt"; exit 1; }
every_archive_back_or_listed

# A machine that goes down while it unpacks: what it had is listed, the
# rest comes back, and the status is 1.
fresh_collection 6
rm "$dir/coll/Old Disks/Broken.pit"
sed "s|^machines=.*|machines='$(sshlogin 1 alpha),$(sshlogin 2 delta)'|" "$dir/recipe.sh" > "$dir/run.sh"
(cd "$dir/coll" && HOME="$dir/home" exec sh "$dir/run.sh" > "$dir/out.txt" 2> "$dir/err.txt") &
recipe=$!
for _ in $(seq 100); do [ -e "$dir/delta-started" ] && break; sleep 0.1; done
[ -e "$dir/delta-started" ] || { echo "no job started on delta"; exit 1; }
machine_down delta
status=0
wait "$recipe" || status=$?
[ "$status" = 1 ] || { echo "a machine down: status $status, want 1"; cat "$dir/err.txt"; exit 1; }
[ -s "$dir/coll/failed.txt" ] || { echo "a machine down: nothing listed"; cat "$dir/err.txt"; exit 1; }
every_archive_back_or_listed
echo "parallel: across two machines, every good archive back, the damaged one listed with its message;" \
  "a machine without rsync or going down is reported; status 1 in each case"
