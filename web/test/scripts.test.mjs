// The page's tables of Apple's encodings, for every byte and every pair
// that begins at or above 0x80, held to Perl's Encode, which has Apple's
// own tables by name, and, where Python has a codec of the same
// encoding, to Python's; and the guess of an archive's script, measured on
// names as Macs of each script named files.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { SCRIPTS, decodeName, guessScript } from '../src/scripts.js';
import { accuracy, typicalNames } from './typical.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const hex = (bytes) => Buffer.from(bytes).toString('hex');
const codePoints = (text) => [...text].map((c) => c.codePointAt(0).toString(16)).join(',');

// What the page makes of `bytes` in `script`, as encodings.pl writes it.
function pageReads(script, bytes) {
    const { text, whole } = decodeName(script, bytes);
    return whole ? codePoints(text) : '-';
}

// Each byte and pair as Perl's Encode reads it, by encoding and hex.
function perlReads(names) {
    const out = execFileSync('perl', [path.join(here, 'encodings.pl'), ...names], { encoding: 'utf8', maxBuffer: 2 ** 28 });
    const read = new Map(names.map((n) => [n, new Map()]));
    for (const line of out.split('\n').filter(Boolean)) {
        const [name, bytes, got] = line.split(' ');
        read.get(name).set(bytes, got);
    }
    return read;
}

const bytesOf = (h) => Uint8Array.from(Buffer.from(h, 'hex'));

test('every byte and pair reads as Perl\'s Encode reads it in Apple\'s encoding', () => {
    const scripts = SCRIPTS;
    const perl = perlReads(scripts.map((s) => s.table.name));
    for (const s of scripts) {
        const read = perl.get(s.table.name);
        assert.equal(read.size, 256 + 128 * 256);
        // A byte below 0x80 that Apple's table leaves out reads as ASCII's,
        // after a byte that is a character of its own too.
        const ascii = (b) => b < 0x80 && read.get(hex([b])) === '-';
        const expected = (bytes) => {
            if (bytes.length === 1)
                return ascii(bytes[0]) ? bytes[0].toString(16) : read.get(hex(bytes));
            const first = read.get(hex([bytes[0]]));
            return ascii(bytes[1]) && first !== '-' ? `${first},${bytes[1].toString(16)}` : read.get(hex(bytes));
        };
        const differ = [];
        for (const h of read.keys()) {
            const bytes = bytesOf(h);
            if (pageReads(s, bytes) !== expected(bytes))
                differ.push(`${h}: ${pageReads(s, bytes)} for ${expected(bytes)}`);
        }
        assert.deepEqual(differ.slice(0, 10), [], `${s.table.name}: ${differ.length} bytes or pairs differ`);
    }
});

// Python's codecs of the same encodings, where it has them. Apple's
// single-byte tables are Python's. Its double-byte ones add characters
// (Apple's own and its vendors': 0x80, 0xA0 and 0xFD to 0xFF alone, whole
// rows of pairs) and read some pairs otherwise (MacJapanese's 0x5C is the
// yen sign, MacChineseTrad's punctuation carries a mark of its vertical
// form); Big5's C6A1 to C7FC, which ETEN added (kana, numbers in circles),
// Apple's lacks. By codec, the bytes and pairs that the two read
// differently, that Python alone reads, and that Apple's alone reads:
// counted, so that a change of a table shows.
const DIFFERENCES = {
    mac_cyrillic: [0, 0, 0], mac_latin2: [0, 0, 0], mac_greek: [0, 0, 0], mac_turkish: [0, 0, 0], mac_iceland: [0, 0, 0],
    mac_croatian: [0, 0, 0], mac_romanian: [0, 0, 0], mac_arabic: [0, 0, 0], mac_farsi: [0, 0, 0],
    shift_jis: [65, 0, 1613], big5: [26, 249, 952], gb2312: [8, 0, 987], euc_kr: [13, 0, 1946],
};
const PYTHON = [
    ['cyrillic', 'mac_cyrillic'], ['central-european', 'mac_latin2'], ['greek', 'mac_greek'], ['turkish', 'mac_turkish'],
    ['icelandic', 'mac_iceland'], ['croatian', 'mac_croatian'], ['romanian', 'mac_romanian'], ['arabic', 'mac_arabic'],
    ['farsi', 'mac_farsi'], ['japanese', 'shift_jis'], ['chinese-trad', 'big5'], ['chinese-simp', 'gb2312'], ['korean', 'euc_kr'],
];

test('where Python has a codec of the encoding, it reads every byte and pair as the page does, but where Apple differs', () => {
    const program = String.raw`
import sys
for codec in sys.argv[1:]:
    for b in range(256):
        inputs = [bytes([b])] + ([bytes([b, t]) for t in range(256)] if b >= 0x80 else [])
        for i in inputs:
            try:
                s = i.decode(codec)
                print(codec, i.hex(), ','.join('%x' % ord(c) for c in s))
            except UnicodeDecodeError:
                print(codec, i.hex(), '-')
`;
    const out = execFileSync('python3', ['-c', program, ...PYTHON.map(([, c]) => c)], { encoding: 'utf8', maxBuffer: 2 ** 28 });
    // By codec: pairs read differently, read by Python alone, by the page alone.
    const counts = Object.fromEntries(PYTHON.map(([, c]) => [c, [0, 0, 0]]));
    const scriptOf = new Map(PYTHON.map(([id, c]) => [c, SCRIPTS.find((s) => s.id === id)]));
    for (const line of out.split('\n').filter(Boolean)) {
        const [codec, h, want] = line.split(' ');
        const got = pageReads(scriptOf.get(codec), bytesOf(h));
        if (got !== want)
            counts[codec][want === '-' ? 2 : got === '-' ? 1 : 0]++;
    }
    assert.deepEqual(counts, DIFFERENCES);
});

// The guess, on archives of 1, 3 and 8 names drawn from typical-names.txt
// by script: right as often as this says, for the scripts whose letters
// are their own. Mac OS Roman's variants for Iceland, Croatia and Romania
// differ from it and from each other in a few letters only, which names
// this short seldom tell apart: measured and told, not held to a floor.
test('the guess of an archive\'s script, on typical names of each', (t) => {
    const names = typicalNames();
    const floors = { 1: 0.8, 3: 0.9, 8: 0.99 };
    const told = new Set(['icelandic', 'croatian', 'romanian']);
    for (const [count, floor] of Object.entries(floors)) {
        const right = accuracy(names, Number(count));
        t.diagnostic(`${count} name(s): ${Object.entries(right).map(([s, r]) => `${s} ${Math.round(r * 100)}%`).join(', ')}`);
        for (const [s, r] of Object.entries(right)) {
            if (!told.has(s))
                assert.ok(r >= floor, `${s}, archives of ${count}: right ${Math.round(r * 100)}% of the time`);
        }
    }
    // Names of ASCII alone are Mac OS Roman's, and so is no name at all.
    const ascii = [Uint8Array.from(Buffer.from('Read Me')), Uint8Array.from(Buffer.from('Game 1.0'))];
    assert.equal(guessScript(ascii).id, 'roman');
    assert.equal(guessScript([]).id, 'roman');
});
