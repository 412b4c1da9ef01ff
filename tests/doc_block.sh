#!/bin/sh
# The code block of the guides that follows the line
# "<!-- tests/NAME runs the block below -->", without its indent, so that a
# test runs a recipe exactly as the guide shows it. An empty line belongs to
# the block; the first line of text after it ends it. The guides are the
# README and doc/*.md of the source tree ROOT; the line must stand in
# exactly one of them.
#
#   doc_block.sh ROOT NAME
set -eu
root=$1 name=$2
marker="<!-- tests/$name runs the block below -->"
found=$(grep -lxF -- "$marker" "$root/README.md" "$root"/doc/*.md || true)
[ "$(printf '%s\n' "$found" | grep -c .)" = 1 ] || {
  echo "doc_block.sh: the line for tests/$name stands in ${found:-no guide}" >&2
  exit 1
}
awk -v marker="$marker" '
  $0 == marker { on = 1; next }
  on && /^    / { print substr($0, 5); next }
  on && /^$/ { print ""; next }
  on { exit }' "$found"
