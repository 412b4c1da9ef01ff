#!/bin/sh
# The user's guide's recipe that reads the listing in another script, run
# as it stands there: an archive of Japanese names (encoded by Perl's
# Encode in Apple's MacJapanese, written by the test-side writer) listed
# through iconv gives each name as Encode reads it; the same with the
# guide's MAC-CYRILLIC for Cyrillic names.
# Usage: check_scripts.sh SOURCE_DIR KEZNO WRITER (make_page_archives)
set -eu
for tool in perl iconv; do
  command -v $tool > /dev/null || { echo "the recipe's test needs $tool"; exit 77; }
done
source=$1 writer=$3
. "$(dirname "$0")/recipes.sh"
start_recipe "$source" check_scripts.sh "$2"
cd "$dir"

# NAMES (UTF-8, one a line) as an archive ARCHIVE of ENCODING, and in
# $dir/ARCHIVE.expected the listing lines of its names as Encode reads
# them (each entry's forks: its number, and "r").
named() {  # ARCHIVE ENCODING NAMES...
  archive=$1 encoding=$2
  shift 2
  printf '%s\n' "$@" | ENCODING=$encoding ARCHIVE=$archive perl -MEncode -CSDA -ne '
    chomp; my $t = $_; my $b = encode($ENV{ENCODING}, $t, Encode::FB_CROAK);
    print STDOUT "$ENV{ARCHIVE} ", unpack("H*", $b), "\n";
    printf STDERR "name=\"%s\", type=TEXT, author=ttxt, data=%d, rsrc=1\n", decode($ENV{ENCODING}, $b), length($.);' \
    2> "$archive.expected" | "$writer" "$dir" names
}
named Archive.pit MacJapanese 'ゲーム' '読んでください' '漢字Talk 7.5' 'はじめにお読みください'
named Cyrillic.pit MacCyrillic 'Привет' 'Документы' 'Прочти меня'

sh recipe.sh > got 2> err || { echo "the recipe failed: $(cat err)"; exit 1; }
cmp -s got Archive.pit.expected || { echo "the Japanese names read:"; cat got; exit 1; }
sed 's/Archive.pit/Cyrillic.pit/; s/SHIFT_JIS/MAC-CYRILLIC/' recipe.sh > cyrillic.sh
sh cyrillic.sh > got 2> err || { echo "the recipe failed: $(cat err)"; exit 1; }
cmp -s got Cyrillic.pit.expected || { echo "the Cyrillic names read:"; cat got; exit 1; }
