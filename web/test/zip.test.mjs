// The page's .zip writer, run in Node: a .zip over 4 GiB, whose sizes and
// offsets need ZIP64 fields, written as a sparse file (the members are
// zeros, left as holes) and read by an outside reader, Python's zipfile,
// which checks every member's CRC-32. Needs no browser.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { closeSync, ftruncateSync, mkdtempSync, openSync, rmSync, writeSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { test } from 'node:test';

import { zipParts } from '../src/zip.js';

// A Blob of `size` zero bytes that holds none of them: its slices read as
// zeros.
const zeros = (size) => ({ size, slice: (a, b) => zeros(b - a), zero: true });
const ZERO = new Uint8Array(8 * 2 ** 20);

test('a .zip over 4 GiB: ZIP64 sizes and offsets, read back whole by Python\'s zipfile', async () => {
    const big = 2 ** 32 + 5; // past what 32 bits hold
    const entries = [
        { path: 'small.txt', data: [new Uint8Array(3)], date: [2001, 2, 3, 4, 5, 6], unixTime: 981173106 },
        { path: 'big.data', data: [{ blob: zeros(big), start: 0, end: big }], date: [1979, 12, 31, 23, 59, 58], unixTime: 315532798 },
        { path: 'Café/after.rsrc', data: [{ blob: zeros(7), start: 0, end: 7 }], date: [2040, 2, 6, 6, 28, 14], unixTime: 2212122494 },
    ];
    const parts = await zipParts(entries, (b) => ZERO.subarray(0, b.size));
    const dir = mkdtempSync(path.join(tmpdir(), 'kezno-zip64-'));
    try {
        const file = path.join(dir, 'big.zip');
        const fd = openSync(file, 'w');
        let at = 0;
        for (const p of parts) {
            if (p.zero === true) {
                at += p.size; // a hole
            } else {
                writeSync(fd, p, 0, p.length, at);
                at += p.length;
            }
        }
        ftruncateSync(fd, at);
        closeSync(fd);
        const seen = execFileSync('python3', ['-c', `
import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
bad = z.testzip()
for i in z.infolist():
    print(i.filename, i.file_size, i.compress_type, i.date_time)
print("bad:", bad)`, file], { encoding: 'utf8' }).trim().split('\n');
        assert.deepEqual(seen, [
            'small.txt 3 0 (2001, 2, 3, 4, 5, 6)',
            // DOS dates cannot say a year before 1980: the first they can.
            `big.data ${big} 0 (1980, 1, 1, 0, 0, 0)`,
            'Café/after.rsrc 7 0 (2040, 2, 6, 6, 28, 14)',
            'bad: None',
        ]);
    } finally {
        rmSync(dir, { recursive: true, force: true });
    }
});
