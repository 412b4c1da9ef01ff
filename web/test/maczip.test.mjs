// The page's .zip for a Mac, made in Node of the native kezno's files of
// the page's test archives (mac_outputs.mjs), read by outside readers:
// unzip and Python's zipfile read it whole, file(1) calls every sidecar
// AppleDouble, and a reader of AppleDouble written here from RFC 1740 gets
// back each entry's resource fork and Finder information; and the disk
// image of the names a Mac's Finder keeps for itself, read by hfsutils.
//
//   KEZNO_NATIVE=build/kezno KEZNO_ARCHIVES=DIR node --test web/test/maczip.test.mjs
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { test } from 'node:test';

import { finderInfo } from '../src/inforecord.js';
import { checkImage } from './hfs_reader.mjs';
import { macOutputs, nativeStore } from './mac_outputs.mjs';

const NATIVE = path.resolve(process.env.KEZNO_NATIVE ?? '');
const ARCHIVES = path.resolve(process.env.KEZNO_ARCHIVES ?? '');
const ZONE = 'America/New_York';
process.env.TZ = ZONE;

// Each member of a zip, by name, read by Python's zipfile, which checks
// every CRC first.
function members(zip) {
    const out = execFileSync('python3', ['-c', `
import base64, json, sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
assert z.testzip() is None
print(json.dumps({i.filename: base64.b64encode(z.read(i)).decode() for i in z.infolist()}))`, zip], { encoding: 'utf8', maxBuffer: 2 ** 28 });
    return new Map(Object.entries(JSON.parse(out)).map(([n, b]) => [n, Buffer.from(b, 'base64')]));
}

// An AppleDouble file's entries by id, read as RFC 1740 lays them out: a
// magic number, a version, 16 bytes of filler, a count of entries, then
// for each its id, offset and length, all big-endian.
function appleDoubleEntries(b) {
    assert.equal(b.readUInt32BE(0), 0x00051607, 'AppleDouble magic number');
    assert.equal(b.readUInt32BE(4), 0x00020000, 'version 2');
    const entries = new Map();
    for (let i = 0, n = b.readUInt16BE(24); i < n; i++) {
        const [id, at, length] = [0, 4, 8].map((o) => b.readUInt32BE(26 + 12 * i + o));
        assert.ok(at + length <= b.length, `entry ${id} within the file`);
        entries.set(id, b.subarray(at, at + length));
    }
    return entries;
}

// Names as a current Mac shows them, of the entries whose names say most,
// sorted; the files are taken in the order of their names, so SAME (of
// SAME.data) comes before Same and keeps its name.
const NAMES = {
    'names.pit': ['Disk:1_ Notes', 'Café Menü •', 'Empty', 'Cut_here'],
    'mac.pit': [
        ...['ÄÅÇÉÑÖÜáàâäãåçéè', 'êëíìîïñóòôöõúùûü', '†°¢£§•¶ß®©™´¨≠ÆØ', '∞±≤≥¥µ∂∑∏π∫ªºΩæø', '¿¡¬√ƒ≈∆«»…\u00a0ÀÃÕŒœ',
            '–—“”‘’÷◊ÿŸ⁄€‹›ﬁﬂ', '‡·‚„‰ÂÊÁËÈÍÎÏÌÓÔ', '\uf8ffÒÚÛÙıˆ˜¯˘˙˚¸˝˛ˇ'].map((high, k) => `H${k}${high}`),
        'Colon_1', 'Colon_1 2', 'Slash:1', 'Nul_x', 'x'.repeat(31), 'y'.repeat(40), 'z'.repeat(63), 'z'.repeat(35), 'SAME',
        'Same 2', ...[1, 2, 3, 4, 5, 6, 7].map((l) => `Label ${l}`), 'Empty forks'],
    // No name macOS takes for a folder, or for the AppleDouble file of
    // another, or for the folder of those.
    'special.pit': ['_', '__', '__Icon', '__MACOSX 2', 'Desktop', 'Trash', 'Read Me'],
};

for (const name of ['sample.pit', 'names.pit', 'flags.pit', 'mac.pit', 'special.pit']) {
    test(`the .zip for a Mac of ${name}: read whole, its sidecars AppleDouble with the entries' forks and Finder information`, async () => {
        const files = nativeStore(NATIVE, path.join(ARCHIVES, name));
        const { entries, zip } = await macOutputs(name, files);
        const dir = mkdtempSync(path.join(tmpdir(), 'kezno-maczip-'));
        try {
            const file = path.join(dir, 'mac.zip');
            writeFileSync(file, zip);
            execFileSync('unzip', ['-tq', file]);
            const got = members(file);
            const datas = [...got.keys()].filter((n) => !n.startsWith('__MACOSX/'));
            if (NAMES[name] !== undefined)
                assert.deepEqual([...datas].sort(), [...NAMES[name]].sort());
            assert.equal(datas.length, entries.length);
            for (const [i, e] of entries.entries()) {
                const n = datas[i];
                assert.deepEqual(got.get(n), Buffer.from(await e.data.blob().arrayBuffer()), `${n}: its data fork`);
                const rsrc = Buffer.from(await e.rsrc.blob().arrayBuffer());
                const finder = Buffer.from(finderInfo(e.info));
                const sidecar = got.get(`__MACOSX/._${n}`);
                if (rsrc.length === 0 && finder.every((b) => b === 0)) {
                    assert.equal(sidecar, undefined, `${n}: nothing to keep beside it`);
                    continue;
                }
                writeFileSync(path.join(dir, 'sidecar'), sidecar);
                assert.match(execFileSync('file', ['-b', path.join(dir, 'sidecar')], { encoding: 'utf8' }), /^AppleDouble/, `${n}: file(1) says`);
                const ad = appleDoubleEntries(sidecar);
                assert.deepEqual(ad.get(2), rsrc, `${n}: its resource fork`);
                assert.deepEqual(ad.get(9), Buffer.concat([finder, Buffer.alloc(16)]), `${n}: its Finder information`);
            }
        } finally {
            rmSync(dir, { recursive: true, force: true });
        }
    });
}

test('the disk image of special.pit: names the Finder keeps in a disk\'s top folder kept apart, read by hfsutils', async () => {
    const { entries, image } = await macOutputs('special.pit', nativeStore(NATIVE, path.join(ARCHIVES, 'special.pit')));
    const names = image.names.map((n) => Buffer.from(n).toString('latin1'));
    assert.deepEqual([...names].sort(), ['.', '..', '._Icon', '__MACOSX', 'Desktop 2', 'Trash 2', 'Read Me'].sort());
    await checkImage(image, entries);
});
