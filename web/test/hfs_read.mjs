// The tests' own reader of HFS (Mac OS Standard) volumes, written from
// Apple's description (Inside Macintosh: Files, "Data Organization on
// Volumes") and sharing no code with the page's writer: hfsutils, the one
// other reader Debian has, lists and copies, but does not give the fields
// a file's record holds. It reads the master directory block, walks the
// catalog's leaf nodes in their order, and gives every folder and file
// with its fields and forks, checking on the way what a Mac relies on: the
// signature, the records in key order, a thread for every folder, each
// folder's valence, the volume's counts, every fork within the volume and
// marked in use in its bitmap.
//
//   readVolume(bytes) -> { name, folders: [{ id, parent, name, valence }],
//     files: [{ id, parent, name, type, creator, flags, created, modified,
//     script, data, rsrc }], counts }
// Names are bytes; type and creator text of four characters.
import assert from 'node:assert/strict';

const MDB = 1024;

function be(bytes) {
    const v = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    return { u8: (at) => v.getUint8(at), u16: (at) => v.getUint16(at), u32: (at) => v.getUint32(at) };
}

const text = (b) => String.fromCharCode(...b);
const same = (a, b) => a.length === b.length && a.every((x, i) => x === b[i]);

export function readVolume(img) {
    const r = be(img);
    assert.equal(r.u16(MDB), 0x4244, 'the signature "BD"');
    const blockSize = r.u32(MDB + 20);
    const firstBlock = r.u16(MDB + 28) * 512;
    const blocks = r.u16(MDB + 18);
    const bitmapAt = r.u16(MDB + 14) * 512;
    const inUse = (n) => (img[bitmapAt + (n >> 3)] & (0x80 >> (n & 7))) !== 0;
    // The bytes of a fork: its extent record (three extents, each a start
    // and a count of allocation blocks), cut to its length; every block of
    // it within the volume and in use.
    const fork = (record, length) => {
        const e = be(record);
        const parts = [];
        for (let k = 0; k < 3; k++) {
            const start = e.u16(4 * k);
            const count = e.u16(4 * k + 2);
            for (let n = start; n < start + count; n++) {
                assert.ok(n < blocks && inUse(n), `block ${n} within the volume and in use`);
                parts.push(img.subarray(firstBlock + n * blockSize, firstBlock + (n + 1) * blockSize));
            }
        }
        const all = Buffer.concat(parts);
        assert.ok(all.length >= length, 'the extents hold the fork');
        return new Uint8Array(all.subarray(0, length));
    };
    const catalog = fork(img.subarray(MDB + 150, MDB + 162), r.u32(MDB + 146));
    const c = be(catalog);
    const nodeSize = c.u16(14 + 18);
    assert.equal(nodeSize, 512);
    const folders = [];
    const files = [];
    const threads = new Map();
    let last = null;
    for (let n = c.u32(14 + 10); n !== 0; n = c.u32(n * nodeSize)) {
        const at = n * nodeSize;
        assert.equal(c.u8(at + 8), 0xff, `node ${n} is a leaf`);
        const count = c.u16(at + 10);
        for (let i = 0; i < count; i++) {
            const rec = at + c.u16(at + nodeSize - 2 * (i + 1));
            const keyLength = c.u8(rec);
            const parent = c.u32(rec + 2);
            const name = catalog.slice(rec + 7, rec + 7 + c.u8(rec + 6));
            const d = rec + ((keyLength + 2) & ~1);
            // Key order: by parent, then name; only the parent's order is
            // checked here, hfsutils' lookups by name check the rest.
            assert.ok(last === null || parent >= last, 'records in the order of their parents');
            last = parent;
            const type = c.u8(d);
            if (type === 1) {
                folders.push({ id: c.u32(d + 6), parent, name, valence: c.u16(d + 4) });
            } else if (type === 2) {
                files.push({
                    id: c.u32(d + 20), parent, name, type: text(catalog.subarray(d + 4, d + 8)),
                    creator: text(catalog.subarray(d + 8, d + 12)), flags: c.u16(d + 12),
                    created: c.u32(d + 44), modified: c.u32(d + 48), script: c.u8(d + 56 + 8),
                    data: fork(catalog.subarray(d + 74, d + 86), c.u32(d + 26)),
                    rsrc: fork(catalog.subarray(d + 86, d + 98), c.u32(d + 36)),
                });
            } else {
                assert.equal(type, 3, 'a folder, file or folder thread record');
                assert.equal(name.length, 0, 'a thread\'s key has no name');
                threads.set(parent, { parent: c.u32(d + 10), name: catalog.slice(d + 15, d + 15 + c.u8(d + 14)) });
            }
        }
    }
    for (const d of folders) {
        const t = threads.get(d.id);
        assert.ok(t !== undefined && t.parent === d.parent && same(t.name, d.name), 'each folder\'s thread names it and its parent');
        const children = folders.filter((x) => x.parent === d.id).length + files.filter((x) => x.parent === d.id).length;
        assert.equal(d.valence, children, 'a folder\'s valence is what it holds');
    }
    const root = folders.find((d) => d.id === 2);
    assert.ok(root !== undefined && root.parent === 1, 'the root folder');
    const counts = { rootFiles: r.u16(MDB + 12), rootFolders: r.u16(MDB + 82), files: r.u32(MDB + 84), folders: r.u32(MDB + 88) };
    assert.deepEqual(counts, {
        rootFiles: files.filter((f) => f.parent === 2).length, rootFolders: folders.filter((d) => d.parent === 2).length,
        files: files.length, folders: folders.length - 1,
    }, 'the volume\'s counts');
    return { name: img.slice(MDB + 37, MDB + 37 + img[MDB + 36]), folders: folders.filter((d) => d.id !== 2), files, counts };
}

// That `volume` (readVolume's) holds `wanted`: [{ folder (its name's
// bytes, or null for the root folder), name (bytes), info (the native
// kezno's info record of the entry: type at 65, creator at 69, the Finder
// flags at 73 and 74, the dates created and modified at 91 and 95, as the
// user's guide lays it out), data, rsrc (the native kezno's forks), script
// (the fdScript byte) }], and nothing else.
export function assertHolds(volume, wanted, what) {
    const folderOf = (f) => (f.parent === 2 ? null : volume.folders.find((d) => d.id === f.parent).name);
    const key = (folder, name) => `${folder === null ? '' : Buffer.from(folder).toString('hex')}/${Buffer.from(name).toString('hex')}`;
    const held = new Map(volume.files.map((f) => [key(folderOf(f), f.name), f]));
    assert.equal(held.size, volume.files.length, `${what}: one file of each name in each folder`);
    assert.equal(volume.files.length, wanted.length, `${what}: as many files as entries`);
    for (const w of wanted) {
        const f = held.get(key(w.folder, w.name));
        const where = `${what}: ${Buffer.from(w.name).toString('latin1')}`;
        assert.ok(f !== undefined, `${where} is in its folder`);
        const i = be(w.info);
        assert.deepEqual({ type: f.type, creator: f.creator, flags: f.flags, created: f.created, modified: f.modified, script: f.script },
            { type: text(w.info.subarray(65, 69)), creator: text(w.info.subarray(69, 73)), flags: i.u16(73), created: i.u32(91),
                modified: i.u32(95), script: w.script }, where);
        assert.ok(Buffer.from(f.data).equals(Buffer.from(w.data)), `${where}: its data fork`);
        assert.ok(Buffer.from(f.rsrc).equals(Buffer.from(w.rsrc)), `${where}: its resource fork`);
    }
}
