#!/bin/sh
# The man page: formats without a warning, shows the project's version in
# its footer, names every message kezno can print and its licence, and at no
# width of a terminal hyphenates a file name or a command (a word holding
# . / _ $ ~ or =). Usage: check_doc.sh MANPAGE VERSION
set -eu
page=$1 version=$2
grep -q "^\.TH KEZNO 1 [0-9-]* \"kezno $version\" " "$page" ||
  { echo "the man page's footer does not show kezno $version: $(grep '^\.TH' "$page")"; exit 1; }
warnings=$(groff -t -man -Tutf8 -ww -z "$page" 2>&1)
if [ -n "$warnings" ]; then
  echo "groff warnings:"; echo "$warnings"; exit 1
fi
text=$(LC_ALL=C MANWIDTH=200 man -l "$page" 2>/dev/null | col -b)
for msg in 'usage: kezno [-rdu] filename' "Can't open input file \"filename\"" 'Unrecognized Packit format' \
           'File header CRC mismatch' 'File data/rsrc CRC mismatch' 'Code tree too large' \
           'Output file "name" is the input archive' 'standard output: error' \
           'Read_Me.data: No space left on device' 'MIT'; do
  printf '%s\n' "$text" | grep -qF -- "$msg" || { echo "missing from the man page: $msg"; exit 1; }
done
for width in 60 72 80 100; do
  LC_ALL=C MANWIDTH=$width man -l "$page" 2>/dev/null | col -b |
    awk -v w="$width" '
      prev != "" { split($0, f, " "); word = prev f[1]; gsub(/[.,;:)]+$/, "", word)
                   if (word ~ /[.\/_$~=]/) { print "at " w " columns the man page hyphenates " word; bad = 1 } }
      { prev = "" }
      /[[:alnum:]]-$/ { n = split($0, f, " "); prev = substr(f[n], 1, length(f[n]) - 1) }
      END { exit bad }' || exit 1
done
echo "man page: formatted cleanly, every message present, no file name hyphenated"
