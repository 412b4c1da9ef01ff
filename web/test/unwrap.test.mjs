// What the page opens before kezno runs, run in Node: the bundled sample as
// people find it, written by outside writers (wrapped.mjs), opened by its
// content and read through what wraps it, in pieces of every size; damaged
// wrappers said in words; the formats the page does not read named;
// BinHex's run-length code; MacBinary told as Debian's file(1) tells it; a
// zip past 4 GiB. Needs no browser.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, openSync, readFileSync, readSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, test } from 'node:test';

import { BinHexDecoder } from '../src/binhex.js';
import { formatOf, FORMAT } from '../src/formats.js';
import { macBinaryOf } from '../src/macbinary.js';
import { openedWords } from '../src/outcome.js';
import { readPayload } from '../src/sources.js';
import { open } from '../src/unwrap.js';
import { NAMED, wrapSample, zip64Past4GiB } from './wrapped.mjs';

const here = path.dirname(new URL(import.meta.url).pathname);
const SAMPLE = path.join(here, '..', '..', 'sample', 'sample.pit');
const sample = readFileSync(SAMPLE);
const dir = mkdtempSync(path.join(tmpdir(), 'kezno-unwrap-'));
after(() => rmSync(dir, { recursive: true, force: true }));
const files = wrapSample(dir, SAMPLE);

// A file's bytes from `start` to `end` as a Blob gives them (Node's own
// Blob of a file takes its size modulo 4 GiB).
class FileBlob {
    constructor(fd, start, end, name) {
        Object.assign(this, { fd, start, end, name });
    }
    get size() {
        return this.end - this.start;
    }
    slice(a = 0, b = this.size) {
        const at = (x) => Math.min(Math.max(x < 0 ? this.size + x : x, 0), this.size);
        return new FileBlob(this.fd, this.start + at(a), this.start + Math.max(at(a), at(b)));
    }
    async arrayBuffer() {
        const out = new Uint8Array(this.size);
        readSync(this.fd, out, 0, out.length, this.start);
        return out.buffer;
    }
}
const fileBlob = (file, name = path.basename(file)) => new FileBlob(openSync(file, 'r'), 0, statSync(file).size, name);

// What an item's source gives read in raw pieces of `raw` bytes: { bytes,
// words } (the words of what was opened, as the page says them).
async function readItem(item, raw) {
    const parts = [];
    let checks = [];
    let damage = null;
    try {
        checks = await readPayload(item.source, { sink: (b) => parts.push(Buffer.from(b)), raw });
    } catch (e) {
        if (e.name !== 'WrapperDamaged')
            throw e;
        damage = { what: e.what, message: e.message };
    }
    return { bytes: Buffer.concat(parts), words: openedWords(item.wrappers, { checks, damage }) };
}

test('the sample as it is found: opened by its content, named by its wrapper, its bytes the sample\'s, in pieces of any size', async () => {
    const binhex = 'Opened BinHex 4.0 of “sample.pit”, checks good.';
    const cases = [
        // [file, what the file is called, labels of its archives, what opening them says]
        ['sample.pit.hqx', 'Game.pit', ['Game.pit'], [binhex]],
        ['mail.hqx', 'mail.hqx', ['mail.hqx'], [binhex]],
        ['narrow.hqx', 'narrow.hqx', ['narrow.hqx'], [binhex]],
        ['perl.hqx', 'perl.hqx', ['perl.hqx'], [binhex]],
        ['sample.pit.bin', 'sample.pit.bin', ['sample.pit.bin'], ['Opened MacBinary II of “sample.pit”, header CRC good.']],
        ['sample.as', 'sample.as', ['sample.as'], ['Opened AppleSingle of “sample.pit”.']],
        ['bin.hqx', 'bin.hqx', ['bin.hqx'],
            ['Opened BinHex 4.0 of “sample.pit.bin”, checks good; in it, MacBinary II of “sample.pit”, header CRC good.']],
        ['stored.zip', 'stored.pit', ['stored.pit/Disks/sample.pit'], ['Opened “Disks/sample.pit” in the zip, CRC-32 good.']],
        ['deflated.zip', 'deflated.zip', ['deflated.zip/Disks/sample.pit'], ['Opened “Disks/sample.pit” in the zip, CRC-32 good.']],
        ['hqx.zip', 'hqx.zip', ['hqx.zip/Disks/sample.pit.hqx'],
            ['Opened “Disks/sample.pit.hqx” in the zip, CRC-32 good; in it, BinHex 4.0 of “sample.pit”, checks good.']],
        ['both.zip', 'both.zip', ['both.zip/Disks/sample.pit', 'both.zip/Disks/sample.pit.hqx'],
            ['Opened “Disks/sample.pit” in the zip, CRC-32 good.',
                'Opened “Disks/sample.pit.hqx” in the zip, CRC-32 good; in it, BinHex 4.0 of “sample.pit”, checks good.']],
        ['zipfile-stored.zip', 'z.zip', ['z.zip/sample.pit'], ['Opened “sample.pit” in the zip, CRC-32 good.']],
        ['zipfile-zip64.zip', 'z.zip', ['z.zip/sample.pit'], ['Opened “sample.pit” in the zip, CRC-32 good.']],
    ];
    for (const [name, calledAs, labels, words] of cases) {
        const items = await open(fileBlob(files[name], calledAs));
        assert.deepEqual(items.map((i) => i.label), labels, name);
        for (const [k, item] of items.entries()) {
            assert.equal(item.name, 'sample.pit', `${name}: the archive's name`);
            assert.ok(item.packit && item.words === null, name);
            for (const raw of [1, 7, 4096, 8 * 2 ** 20]) {
                const got = await readItem(item, raw);
                assert.ok(got.bytes.equals(sample), `${name} in pieces of ${raw}: the sample's bytes`);
                assert.equal(got.words, words[k], `${name} in pieces of ${raw}`);
            }
        }
    }
});

test('a damaged wrapper: said in words that name it, and what it holds given as it is', async () => {
    const cases = [
        // [file, what opening it says (or a pattern of it), whether the
        // archive's bytes are the sample's]
        ['flipped.hqx', 'Opened BinHex 4.0 of “sample.pit”, whose data fork CRC is wrong. What it holds was unpacked all ' +
            'the same, and the archive\'s own CRCs judge each entry.', false],
        ['cut.hqx', 'Opened BinHex 4.0 of “sample.pit”, which ends before the file it holds does. It looks cut short or ' +
            'damaged, for example by a download that did not finish: a whole copy may unpack.', false],
        // Named as the damaged header names it.
        ['flipped-header.hqx', /^Opened BinHex 4\.0 of “.+”, whose header CRC is wrong\. What it holds was unpacked all the same/, true],
        ['badcrc.bin', 'Opened MacBinary II of “sample.pit”, whose header CRC is wrong. What it holds was unpacked all the ' +
            'same, and the archive\'s own CRCs judge each entry.', true],
        ['cut.bin', 'Opened MacBinary II of “sample.pit”, which ends 1348 bytes before the file it holds does. It looks cut ' +
            'short or damaged, for example by a download that did not finish: a whole copy may unpack.', false],
        ['badcrc.zip', 'Opened “Disks/sample.pit” in the zip, whose CRC-32 is wrong. What it holds was unpacked all the ' +
            'same, and the archive\'s own CRCs judge each entry.', true],
    ];
    for (const [name, words, whole] of cases) {
        const [item, ...more] = await open(fileBlob(files[name]));
        assert.equal(more.length, 0, name);
        const got = await readItem(item, 4096);
        if (typeof words === 'string')
            assert.equal(got.words, words, name);
        else
            assert.match(got.words, words, name);
        assert.equal(got.bytes.equals(sample), whole, name);
        assert.ok(whole || sample.subarray(0, 800).equals(got.bytes.subarray(0, 800)), `${name}: its start as it is`);
    }
});

test('what the page does not read is named, with what to do, and is never taken for an archive', async () => {
    for (const [name, words] of NAMED) {
        const items = await open(fileBlob(files[name]));
        assert.equal(items.length, 1, name);
        assert.equal(items[0].source, null, `${name} is no archive`);
        assert.equal(items[0].words, words, name);
    }
    // A file of none of these, nor an archive's start, is kezno's to judge,
    // and is not told it looks cut short.
    const [plain] = await open(fileBlob(path.join(dir, '.work', 'Read Me')));
    assert.ok(plain.source !== null && !plain.packit);
});

// BinHex's characters for `bytes` (the run-length code already applied),
// six bits each, between the line and the colons.
const ALPHABET = '!"#$%&\'()*+,-012345689@ABCDEFGHIJKLMNPQRSTUVXYZ[`abcdefhijklmpqr';
function sixBits(bytes) {
    let bits = '';
    for (const b of bytes)
        bits += b.toString(2).padStart(8, '0');
    bits += '0'.repeat((6 - (bits.length % 6)) % 6);
    let text = '';
    for (let i = 0; i + 6 <= bits.length; i += 6)
        text += ALPHABET[parseInt(bits.slice(i, i + 6), 2)];
    return Buffer.from(`(This file must be converted with BinHex 4.0)\n:${text}:\n`, 'latin1');
}

test('BinHex\'s run-length code: 0x90 and a count repeat the byte before, 0x90 and 0 is 0x90', () => {
    const cases = [
        // [coded bytes, what they decode to]
        [[0x41, 0x90, 0x05, 0x42], [0x41, 0x41, 0x41, 0x41, 0x41, 0x42]],
        [[0x90, 0x00], [0x90]],
        [[0x90, 0x00, 0x90, 0x03], [0x90, 0x90, 0x90]],
        [[0x07, 0x90, 0xff], new Array(255).fill(7)],
        [[0x07, 0x90, 0x02, 0x90, 0x02], [0x07, 0x07, 0x07]],
    ];
    for (const [coded, plain] of cases) {
        // Zero bytes after, so that the last characters hold no bits of
        // the bytes tested.
        const text = sixBits([...coded, 0, 0, 0]);
        for (const step of [1, 3, text.length]) {
            const d = new BinHexDecoder();
            const out = [];
            for (let i = 0; i < text.length; i += step)
                d.push(text.subarray(i, i + step), (b) => out.push(...b));
            assert.deepEqual(out.slice(0, plain.length), plain, `${coded} in steps of ${step}`);
            assert.ok(d.closed);
        }
    }
});

test('MacBinary told as Debian\'s file(1) tells it', () => {
    const header = readFileSync(files['sample.pit.bin']).subarray(0, 128);
    const cases = [
        // [what is changed, [offset, byte]...]
        ['MacBinary II as hcopy writes it', []],
        ['MacBinary I', [[122, 0], [123, 0]]],
        ['MacBinary III', [[102, 0x6d], [103, 0x42], [104, 0x49], [105, 0x4e], [122, 130], [123, 129]]],
        ['versions the other way round', [[122, 129], [123, 130]]],
        ['a first byte of 1', [[0, 1]]],
        ['an empty name', [[1, 0]]],
        ['a name of 64 bytes', [[1, 64]]],
        ['a name that begins below 0x1F', [[2, 0x1e]]],
        ['byte 74 not zero', [[74, 1]]],
        ['byte 82 not zero', [[82, 1]]],
    ];
    const d = mkdtempSync(path.join(tmpdir(), 'kezno-mb-'));
    try {
        for (const [what, changes] of cases) {
            const h = Buffer.from(header);
            for (const [at, b] of changes)
                h[at] = b;
            const f = path.join(d, 'x');
            writeFileSync(f, Buffer.concat([h, sample]));
            const theirs = /^MacBinary/.test(execFileSync('file', ['-b', f]).toString());
            const ours = macBinaryOf(new Uint8Array(h));
            assert.equal(ours !== null, theirs, what);
            assert.equal(formatOf(new Uint8Array(h), h.length + sample.length).kind === FORMAT.macBinary, theirs, what);
        }
    } finally {
        rmSync(d, { recursive: true, force: true });
    }
});

test('a zip past 4 GiB by Python\'s zipfile: its archive found where only ZIP64 says, read whole', async () => {
    const file = path.join(dir, 'past4g.zip');
    zip64Past4GiB(file, SAMPLE);
    assert.ok(statSync(file).size > 2 ** 32);
    const items = await open(fileBlob(file));
    assert.deepEqual(items.map((i) => i.label), ['past4g.zip/after/sample.pit']);
    const got = await readItem(items[0], 2 ** 20);
    assert.ok(got.bytes.equals(sample));
    assert.equal(got.words, 'Opened “after/sample.pit” in the zip, CRC-32 good.');
});
