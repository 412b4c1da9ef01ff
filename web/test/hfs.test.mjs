// The page's HFS disk images, made in Node from entries made here, read by
// hfsutils (hfs_reader.mjs): names of every kind, Finder information, a
// catalog with index nodes and one with map nodes, a large fork; and the
// volume refused where it cannot hold everything.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { hfsVolume, VolumeTooFull } from '../src/hfs.js';
import { INFO, infoName } from '../src/inforecord.js';
import { wholeFile } from '../src/kept.js';
import { diskImage, disksImage } from '../src/outputs.js';
import { byId } from '../src/scripts.js';
import { assertHolds, readVolume } from './hfs_read.mjs';
import { checkImage } from './hfs_reader.mjs';

const bytes = (s) => Uint8Array.from(s, (c) => c.charCodeAt(0)); // one byte per character
const hex = (b) => Buffer.from(b).toString('hex');

// An entry of the default mode as outputs.js takes it: its info record (laid
// out as kezno writes it) and its fork files.
function entry(i, name, { type = 'TEXT', creator = 'ttxt', flags = 0, data = new Uint8Array(0), rsrc = new Uint8Array(0),
    created = 2840000000 + i, modified = 2850000000 + i, place = [0, 0, 0, 0, 0, 0] } = {}) {
    const info = new Uint8Array(INFO.SIZE);
    const v = new DataView(info.buffer);
    info[INFO.NAME_LENGTH] = Math.min(name.length, INFO.NAME_MAX);
    info.set(name.subarray(0, INFO.NAME_MAX), INFO.NAME);
    info.set(bytes(type), INFO.TYPE);
    info.set(bytes(creator), INFO.CREATOR);
    info[INFO.FLAGS_HIGH] = flags >> 8;
    info[INFO.FLAGS_LOW] = flags & 0xff;
    info.set(place, INFO.FLAGS_LOW + 1);
    v.setUint32(INFO.DATA_LENGTH, data.length);
    v.setUint32(INFO.RSRC_LENGTH, rsrc.length);
    v.setUint32(INFO.CREATED, created);
    v.setUint32(INFO.MODIFIED, modified);
    const file = (suffix, b) => wholeFile({ name: `e${i}.${suffix}`, entry: i + 1, cut: false, mtime: 0, info: null }, new Blob([b]));
    return { stem: `e${i}`, info, data: file('data', data), rsrc: file('rsrc', rsrc), entry: i + 1, cut: false };
}

// `entries` as a disk image, checked by hfsutils.
const check = (entries, look) => checkImage(diskImage('Test archive.pit', entries), entries, look);

test('names: every Mac OS Roman high byte, what HFS cannot hold replaced, names one to the Mac kept apart', async () => {
    const named = [];
    for (let k = 0; k < 8; k++)
        named.push(Uint8Array.from([0x48, ...Array.from({ length: 16 }, (_, j) => 0x80 + 16 * k + j)]));
    const cases = [
        // [archived name, name on the disk]
        ['a:b', 'a_b'],
        ['a\0b', 'a_b 2'], // made a_b too, which is taken
        ['a/b', 'a/b'], // a Macintosh name may hold '/'
        ['x'.repeat(31), 'x'.repeat(31)],
        ['y'.repeat(40), 'y'.repeat(31)],
        ['z'.repeat(63), 'z'.repeat(31)],
        ['z'.repeat(35), `${'z'.repeat(29)} 2`], // one with the 63 once cut
        ['Same', 'Same'],
        ['Same', 'Same 2'],
        ['SAME', 'SAME 3'],
        ['\x80x', '\x80x'], // Ä
        ['\x8ax', '\x8ax 2'], // ä: the same letter to the Mac
        ['\xe5x', '\xe5x'], // Â, which the Mac does not fold to â
        ['\x89x', '\x89x'], // â
        ['a b', 'a b'],
        ['a\xcab', 'a\xcab 2'], // the no-break space is a space to the Mac
        ['', '_'],
        ['\x01ctl', '\x01ctl'],
        ['new\nline', 'new\nline'],
        ['`', '`'],
        ['[', '['],
        ['~', '~'],
        // Names the Finder keeps in a volume's root for itself.
        ['Desktop', 'Desktop 2'],
        ['DESKTOP DB', 'DESKTOP DB 2'],
        ['Desktop DF', 'Desktop DF 2'],
        ['desktop folder', 'desktop folder 2'],
        ['Trash', 'Trash 2'],
        ['Temporary Items', 'Temporary Items 2'],
        ['Desktops', 'Desktops'],
    ];
    const entries = [
        ...named.map((n, i) => entry(i, n, { data: bytes(`data ${i}\r`), rsrc: bytes(`rsrc ${i}`) })),
        ...cases.map(([n], i) => entry(100 + i, bytes(n), { data: bytes(n) })),
    ];
    const image = await check(entries);
    assert.deepEqual(image.names.slice(named.length).map((n) => String.fromCharCode(...n)), cases.map(([, d]) => d));
});

test('Finder information: colour labels, flags, places and dates; empty forks', async () => {
    const entries = [];
    for (let label = 0; label < 8; label++)
        entries.push(entry(label, bytes(`Label ${label}`), { flags: label << 1, data: bytes('x') }));
    entries.push(
        entry(10, bytes('Invisible'), { flags: 0x4000 }),
        entry(11, bytes('Every flag'), { flags: 0xfffe, type: 'APPL', creator: 'kezn', rsrc: new Uint8Array(1000).fill(7) }),
        entry(12, bytes('Placed'), { place: [0, 40, 1, 2, 0xff, 0xfd], data: new Uint8Array(513).fill(1) }),
        entry(13, bytes('Undated'), { created: 0, modified: 0 }),
        entry(14, bytes('Latest'), { created: 0xfffffffe, modified: 0xffffffff, rsrc: new Uint8Array(512) }),
        entry(15, bytes('No type'), { type: '\0\0\0\0', creator: '\0\0\0\0' }),
    );
    await check(entries);
});

// Names drawn from every byte a name can hold, so that each comparison of
// the catalog's order is met somewhere.
function drawnNames(count, seed) {
    let x = seed;
    const next = () => {
        x = (Math.imul(x, 1103515245) + 12345) >>> 0;
        return x >>> 8;
    };
    const names = [];
    const taken = new Set();
    while (names.length < count) {
        const n = Uint8Array.from({ length: 1 + (next() % 31) }, () => {
            const b = 1 + (next() % 255);
            return b === 0x3a ? 0x41 : b;
        });
        const key = hex(n);
        if (!taken.has(key)) {
            taken.add(key);
            names.push(n);
        }
    }
    return names;
}

test('5,000 entries: the catalog has index nodes, and every name is found', async () => {
    const entries = drawnNames(5000, 1).map((n, i) => entry(i, n, { data: bytes(String(i)), rsrc: i % 3 ? new Uint8Array(0) : bytes('r') }));
    assert.ok((await check(entries)).depth >= 2);
});

test('9,000 entries: more catalog nodes than the header\'s map counts, so the map goes on in a map node', async () => {
    const entries = Array.from({ length: 9000 }, (_, i) => entry(i, bytes(`f${i}`)));
    const image = await check(entries, (i) => i % 50 === 0 || i >= 8990);
    assert.ok(image.maps >= 1, `${image.maps} map nodes`);
});

test('a fork of 100 MiB: blocks larger than 512 bytes, as a volume counts 65,535 at most', async () => {
    const big = new Uint8Array(100 * 2 ** 20);
    for (let i = 0; i < big.length; i += 4096)
        big[i] = i / 4096;
    const image = await check([entry(0, bytes('Big'), { data: big, rsrc: bytes('after the big one') }), entry(1, bytes('Small'), { data: bytes('s') })]);
    assert.ok(image.size > big.length && image.size < big.length * 1.05, `${image.size} bytes for a 100 MiB fork`);
    assert.ok(image.blockSize > 512);
});

// Entries of a one-byte data and resource fork each, as hfsVolume takes
// them.
const tinyFiles = (n) => Array.from({ length: n }, (_, i) => ({ name: bytes(`f${i}`), finder: new Uint8Array(16), created: 0,
    modified: 0, data: { size: 1 }, rsrc: { size: 1 } }));

test('a volume made only where it can hold everything, in an image of a bounded size', () => {
    const file = (size) => ({ name: bytes('f'), finder: new Uint8Array(16), created: 0, modified: 0, data: { size }, rsrc: { size: 0 } });
    assert.throws(() => hfsVolume(bytes('v'), Array.from({ length: 65536 }, () => file(0))), VolumeTooFull);
    assert.throws(() => hfsVolume(bytes('v'), Array.from({ length: 65533 }, () => file(1))), VolumeTooFull);
    // Every fork takes a block, and a volume counts 65,535: near that, the
    // blocks grow large. The image is at most twice its volume in blocks
    // of 512 bytes, which takes at least 3 file records to a node: each
    // tiny file takes 2 blocks of forks and a third of a node, a quarter
    // more kept free.
    const bound = (n) => 2 * (n * 2 * 512 + Math.ceil(n / 3) * 1.25 * 512) + 2 ** 20;
    const made = [];
    for (const n of [1000, 20000, 30000, 31000, 32000, 32700, 32765]) {
        try {
            const { size } = hfsVolume(bytes('v'), tinyFiles(n));
            assert.ok(size <= bound(n), `${n} files: an image of ${size} bytes, more than ${bound(n)}`);
            made.push(n);
        } catch (e) {
            if (!(e instanceof VolumeTooFull))
                throw e;
            assert.match(e.message, /^a volume counts at most 65535 blocks, so its \d+ forks would take blocks of \d+ bytes/);
        }
    }
    // 30,000 make an image of about 64 MiB; from 31,000 on it would take
    // 96 MiB and more.
    assert.deepEqual(made, [1000, 20000, 30000]);
});

// A file record's Finder information (usrWds) is at its byte 4, its
// extended Finder information (fndrInfo) at 56, whose byte 8 is fdScript:
// found here by the file's type, which no other bytes of the image hold.
test('the names\' script recorded in each file\'s extended Finder information, and the names\' bytes kept', async () => {
    const sjis = [[0x83, 0x51, 0x81, 0x5b, 0x83, 0x80], [0x8f, 0x91, 0x97, 0xde]]; // ゲーム, 書類 in MacJapanese
    const entries = sjis.map((name, i) => entry(i, Uint8Array.from(name), { type: `JP${i}x` }));
    for (const [id, fdScript] of [['japanese', 0x81], ['korean', 0x83], ['cyrillic', 0x87], ['central-european', 0x9d], ['roman', 0]]) {
        const image = diskImage('Test archive.pit', entries, byId(id));
        const img = new Uint8Array(await (await image.blob(async (b) => new Uint8Array(await b.arrayBuffer()))).arrayBuffer());
        for (const [i, e] of entries.entries()) {
            const at = Buffer.from(img).indexOf(`JP${i}x`);
            assert.ok(at > 0 && Buffer.from(img).indexOf(`JP${i}x`, at + 1) < 0, `${id}: one record of file ${i}`);
            assert.equal(img[at + 52 + 8], fdScript, `${id}: file ${i}'s fdScript`);
            assert.deepEqual(image.names[i], infoName(e.info), `${id}: file ${i}'s name, its bytes`);
        }
        await checkImage(image, entries);
    }
});

// Archives' entries as disksImage takes them, for the test below.
const archiveOf = (folder, names, script = byId('roman')) =>
    ({ folder, script, entries: names.map((n, i) => entry(i, bytes(n), { data: bytes(`${folder}: ${n}`), rsrc: bytes(n) })) });

test('one disk image of several archives: a folder of each, its entries in it, names kept apart in each folder', async () => {
    const archives = [
        archiveOf('Games', ['Read Me', 'Tetris', 'Same', 'SAME']),
        archiveOf('games', ['Read Me', 'Other']), // one name with the first to the Mac
        archiveOf('Trash', ['Read Me']), // the Finder's own in the root folder
        archiveOf('Disk 1: Notes (damaged)', ['Notes']),
        archiveOf('x'.repeat(40), ['Long']),
    ];
    const image = disksImage('kezno archives', archives);
    assert.deepEqual(image.folderNames.map((n) => Buffer.from(n).toString('latin1')),
        ['Games', 'games 2', 'Trash 2', 'Disk 1_ Notes (damaged)', 'x'.repeat(31)]);
    assert.deepEqual(image.names.map((n) => Buffer.from(n).toString('latin1')),
        ['Read Me', 'Tetris', 'Same', 'SAME 2', 'Read Me', 'Other', 'Read Me', 'Notes', 'Long']);
    // hfsutils: every folder listed (hcd into each), every file looked up
    // and copied out of its folder, one added to the first and one deleted.
    await checkImage(image, archives.flatMap((a) => a.entries));
    // Read by the tests' own reader: the volume's counts, each folder's
    // valence and thread, every file's fields and forks in its folder.
    const img = new Uint8Array(await (await image.blob(async (b) => new Uint8Array(await b.arrayBuffer()))).arrayBuffer());
    const volume = readVolume(img);
    assert.deepEqual(volume.counts, { rootFiles: 0, rootFolders: 5, files: 9, folders: 5 });
    const wanted = archives.flatMap((a, k) => a.entries.map((e, i) => ({
        folder: image.folderNames[k], name: image.names[archives.slice(0, k).reduce((n, b) => n + b.entries.length, 0) + i],
        info: e.info, data: bytes(`${a.folder}: ${Buffer.from(infoName(e.info)).toString('latin1')}`), rsrc: infoName(e.info), script: 0,
    })));
    assertHolds(volume, wanted, 'kezno archives.dsk');
});

test('the disk image of several archives keeps within the bound of one of their files', () => {
    // Many archives of many tiny files: refused in words as one archive of
    // them all is, not made larger without bound.
    const tiny = (k) => ({ folder: `A${k}`, script: byId('roman'), entries: Array.from({ length: 1000 }, (_, i) => entry(i, bytes(`f${i}`), { data: bytes('d'), rsrc: bytes('r') })) });
    assert.throws(() => disksImage('kezno archives', Array.from({ length: 33 }, (_, k) => tiny(k))), VolumeTooFull);
    const { size } = disksImage('kezno archives', Array.from({ length: 30 }, (_, k) => tiny(k)));
    assert.ok(size < 70 * 2 ** 20, `30,000 tiny files in 30 folders: ${size} bytes`);
});
