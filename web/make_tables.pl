#!/usr/bin/perl
# Writes the page's tables of Apple's Macintosh encodings, one module for
# each, from Perl's Encode, which holds Apple's own tables by name:
#   perl web/make_tables.pl web/src/scripts
# Each module is { name, low, high, pairs, longer }: `low` the bytes below
# 0x80 that are not ASCII's character, each with its own (a byte below 0x80
# that the table leaves out is ASCII's too); `high` the character of each
# byte from 0x80 on alone ('\ufffd' where the byte alone is none: a lead
# byte, or unmapped); `pairs`, for a double-byte encoding, each lead byte's
# first trail byte and the characters of the trail bytes from it on
# ('\ufffd' where a pair is none); `longer` what a byte or pair gives where
# that is more than one UTF-16 unit, marked '\uffff' in `high` or `pairs`.
use strict;
use warnings;
use Encode qw(find_encoding);

my %file = (
    MacCentralEurRoman => 'mac-central-eur-roman', MacCroatian => 'mac-croatian', MacRomanian => 'mac-romanian',
    MacTurkish => 'mac-turkish', MacIcelandic => 'mac-icelandic', MacCyrillic => 'mac-cyrillic',
    MacGreek => 'mac-greek', MacArabic => 'mac-arabic', MacFarsi => 'mac-farsi',
    MacHebrew => 'mac-hebrew', MacThai => 'mac-thai', MacJapanese => 'mac-japanese',
    MacChineseTrad => 'mac-chinese-trad', MacChineseSimp => 'mac-chinese-simp', MacKorean => 'mac-korean',
);
my $dir = shift or die "usage: make_tables.pl DIR\n";

# What `bytes` decode to, or undef where they are not one whole character.
sub decoded {
    my ($enc, $bytes) = @_;
    my $s = $bytes;
    my $u = $enc->decode($s, Encode::FB_QUIET);
    return $s eq '' && length($u) > 0 ? $u : undef;
}

# A character as JavaScript source: itself where it is plain to read and
# safe in a string, else escaped.
sub js {
    my ($c) = @_;
    my $o = ord $c;
    return $c if $o >= 0x20 && $o < 0x7f && $c ne '\\' && $c ne "'";
    return $c if $o > 0xa0 && ($o < 0xe000 || $o > 0xf8ff) && $o < 0xfff0 && $c =~ /[\p{L}\p{N}\p{P}\p{S}]/;
    return sprintf '\\u%04x', $o;
}
sub js_text { join '', map { js($_) } split //, $_[0] }

for my $name (sort keys %file) {
    my $enc = find_encoding($name) or die "no $name in Encode\n";
    my (@single, %pairs, %longer);
    for my $b (0 .. 255) {
        my $u = decoded($enc, chr $b);
        if (defined $u && length $u > 1) {
            $longer{$b} = $u;
            $u = "\x{ffff}";
        }
        push @single, $u // "\x{fffd}";
    }
    for my $lead (0x80 .. 0xff) {
        next if $single[$lead] ne "\x{fffd}";
        my %row;
        for my $t (0 .. 255) {
            my $u = decoded($enc, chr($lead) . chr($t));
            next unless defined $u;
            if (length $u > 1) {
                $longer{$lead * 256 + $t} = $u;
                $u = "\x{ffff}";
            }
            $row{$t} = $u;
        }
        next unless %row;
        my @t = sort { $a <=> $b } keys %row;
        $pairs{$lead} = [$t[0], join '', map { $row{$_} // "\x{fffd}" } $t[0] .. $t[-1]];
    }
    open my $out, '>:encoding(UTF-8)', "$dir/$file{$name}.js" or die "$dir/$file{$name}.js: $!\n";
    print $out "// Apple's $name, as Perl's Encode has it: made by web/make_tables.pl,\n";
    print $out "// which says what the fields hold. Not to be edited.\n";
    print $out "export default {\n    name: '$name',\n";
    print $out "    low: {\n";
    for my $b (grep { $single[$_] ne "\x{fffd}" && $single[$_] ne chr $_ } 0 .. 0x7f) {
        printf $out "        0x%02x: '%s',\n", $b, js_text($single[$b]);
    }
    print $out "    },\n    high:\n";
    for my $row (8 .. 15) {
        print $out "        '", js_text(join '', @single[16 * $row .. 16 * $row + 15]), "'", ($row < 15 ? ' +' : ','), "\n";
    }
    print $out "    pairs: {\n";
    for my $lead (sort { $a <=> $b } keys %pairs) {
        my ($first, $chars) = @{ $pairs{$lead} };
        printf $out "        0x%02x: [0x%02x, '%s'],\n", $lead, $first, js_text($chars);
    }
    print $out "    },\n    longer: {\n";
    for my $k (sort { $a <=> $b } keys %longer) {
        printf $out "        0x%0*x: '%s',\n", ($k > 255 ? 4 : 2), $k, js_text($longer{$k});
    }
    print $out "    },\n};\n";
    close $out or die;
}
