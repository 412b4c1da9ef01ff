#!/usr/bin/perl
# Every byte, and every pair of bytes beginning at or above 0x80, decoded
# by Perl's Encode in each encoding named, one line each:
#   NAME HEX CODEPOINTS   (or NAME HEX - where Encode refuses the bytes)
use strict;
use warnings;
use Encode qw(find_encoding);

for my $name (@ARGV) {
    my $enc = find_encoding($name) or die "no $name\n";
    my @inputs = ((map { chr } 0 .. 255), map { my $l = $_; map { chr($l) . chr($_) } 0 .. 255 } 0x80 .. 0xff);
    for my $bytes (@inputs) {
        # What Encode leaves of the bytes is what it could not decode, such
        # as a lead byte alone.
        my $left = $bytes;
        my $u = eval { $enc->decode($left, Encode::FB_CROAK) };
        $u = undef if $left ne '';
        printf "%s %s %s\n", $name, unpack('H*', $bytes), defined $u ? join(',', map { sprintf '%x', ord } split //, $u) : '-';
    }
}
