// The names of typical-names.txt, each encoded by Perl's Encode in its
// script's Mac encoding: [{ script, text, bytes }], `text` what Encode
// reads those bytes as; and how often the guess of scripts.js is right on
// archives of them. Run, it lists them for the test-side writer, one
// archive of each script's names, names-ID.pit (make_page_archives DIR
// names).
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { SCRIPTS, decodeName, guessScript } from '../src/scripts.js';

const here = path.dirname(fileURLToPath(import.meta.url));

export function typicalNames() {
    const tables = Object.fromEntries(SCRIPTS.map((s) => [s.id, s.table.name]));
    const program = String.raw`
use Encode;
my %enc = @ARGV;
my $script;
binmode STDIN, ':encoding(UTF-8)';
binmode STDOUT, ':encoding(UTF-8)';
while (<STDIN>) {
    chomp;
    next if /^#/ || $_ eq '';
    if (/^= (.*)/) { $script = $1; next }
    my $text = $_; # encode() takes what it encodes out of its argument
    my $bytes = encode($enc{$script}, $text, Encode::FB_CROAK);
    print "$script\t", unpack('H*', $bytes), "\t", decode($enc{$script}, $bytes, Encode::FB_CROAK), "\n";
}`;
    const out = execFileSync('perl', ['-e', program, ...Object.entries(tables).flat()],
        { input: readFileSync(path.join(here, 'typical-names.txt'), 'utf8'), encoding: 'utf8' });
    return out.trim().split('\n').map((line) => {
        const [script, hex, text] = line.split('\t');
        return { script, text, bytes: Uint8Array.from(Buffer.from(hex, 'hex')) };
    });
}

// `names` (bytes) as Perl's Encode reads them in `encoding`.
export function readAs(encoding, names) {
    const out = execFileSync('perl', ['-MEncode', '-CSDA', '-ne',
        'chomp; print decode($ENV{ENCODING}, pack("H*", $_), Encode::FB_CROAK), "\\n"'],
    { input: names.map((b) => `${Buffer.from(b).toString('hex')}\n`).join(''), env: { ...process.env, ENCODING: encoding }, encoding: 'utf8' });
    return out.split('\n').slice(0, -1);
}

// A guess is right where the script guessed reads every name as the
// script it was written in does (two scripts that read them alike are
// both right).
function right(names) {
    const guess = guessScript(names.map((n) => n.bytes));
    return names.every((n) => decodeName(guess, n.bytes).text === n.text);
}

// A small generator of numbers, so that the archives drawn are the same
// every time.
function drawer(seed) {
    let x = seed;
    return (n) => {
        x = (x * 1103515245 + 12345) % 2 ** 31;
        return x % n;
    };
}

// By script, the share of archives of `count` names (drawn from its
// names, `draws` of them; every name alone where `count` is 1) whose
// script the guess gets right.
export function accuracy(names, count, draws = 200) {
    const draw = drawer(count);
    const out = {};
    for (const s of new Set(names.map((n) => n.script))) {
        const own = names.filter((n) => n.script === s);
        const archives = count === 1 ? own.map((n) => [n])
            : Array.from({ length: draws }, () => Array.from({ length: count }, () => own[draw(own.length)]));
        out[s] = archives.filter(right).length / archives.length;
    }
    return out;
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
    for (const n of typicalNames())
        console.log(`names-${n.script}.pit ${Buffer.from(n.bytes).toString('hex')}`);
}
