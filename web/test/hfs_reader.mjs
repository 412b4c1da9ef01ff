// The outside reader of the page's disk images, shared by the tests:
// hfsutils (hfs_check.py) mounts an image, lists it, looks every name up
// by name (which fails where the catalog is out of the order readers
// search it by), copies each file out as MacBinary II, which must be the
// page's own MacBinary II file of it, then adds a file and deletes one
// (the B-trees sound enough for another writer) and lists it again.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';

import { INFO } from '../src/inforecord.js';
import { macBinaries } from '../src/macbinary.js';

const here = path.dirname(new URL(import.meta.url).pathname);
const hex = (b) => Buffer.from(b).toString('hex');
const ADDED = 'kezno added';

// The entry as the image names it, for the MacBinary II file hcopy -m must
// give back; with no place in its window, which hcopy leaves out of what it
// writes (zeros).
function renamed(e, name) {
    const info = e.info.slice();
    info.fill(0, INFO.NAME_LENGTH, INFO.NAME + INFO.NAME_MAX);
    info[INFO.NAME_LENGTH] = name.length;
    info.set(name, INFO.NAME);
    info.fill(0, INFO.FLAGS_LOW + 1, INFO.FINDER + INFO.FINDER_SIZE);
    return { ...e, info };
}

// The catalog's depth and how many map nodes it has, read from the image's
// bytes: what a test means to reach, it reaches.
function catalogShape(img) {
    const v = new DataView(img.buffer, img.byteOffset);
    const mdb = 1024;
    const blockSize = v.getUint32(mdb + 20);
    const catalog = v.getUint16(mdb + 28) * 512 + v.getUint16(mdb + 150) * blockSize;
    let maps = 0;
    for (let n = v.getUint32(catalog); n !== 0; n = v.getUint32(catalog + n * 512))
        maps++;
    return { depth: v.getUint16(catalog + 14), maps, blockSize };
}

// The disk image `image` (outputs.js's diskImage) of `entries`, checked
// by hfsutils; `look(i)` says which entries to look up and copy out (every
// one unless told). Returns the image with its catalog's shape.
export async function checkImage(image, entries, look = () => true) {
    const dir = mkdtempSync(path.join(tmpdir(), 'kezno-hfs-'));
    try {
        const file = path.join(dir, 'test.dsk');
        const img = new Uint8Array(await (await image.blob(async (b) => new Uint8Array(await b.arrayBuffer()))).arrayBuffer());
        writeFileSync(file, img);
        assert.equal(img.length, image.size);
        // Each file's path in the plan: its name, or its folder's and its own
        // (hfs_check.py).
        const folders = (image.folderNames ?? []).map(hex);
        const pathOf = (i) => (image.folderOf?.[i] === undefined ? '' : `${folders[image.folderOf[i]]}/`) + hex(image.names[i]);
        const bins = {};
        const names = [];
        for (const [i, e] of entries.entries()) {
            if (!look(i))
                continue;
            const bin = path.join(dir, `${i}.bin`);
            const [mb] = macBinaries([renamed(e, image.names[i])]);
            writeFileSync(bin, new Uint8Array(await mb.make().arrayBuffer()));
            bins[pathOf(i)] = bin;
            names.push(pathOf(i));
        }
        const add = path.join(dir, 'added');
        writeFileSync(add, 'a file another writer adds\n');
        const plan = path.join(dir, 'plan.json');
        writeFileSync(plan, JSON.stringify({ names, bins, add, delete: pathOf(0), added: ADDED, folders }));
        const seen = JSON.parse(execFileSync('python3', [path.join(here, 'hfs_check.py'), file, plan],
            { env: { ...process.env, HOME: dir }, encoding: 'utf8', maxBuffer: 2 ** 28 }));
        assert.deepEqual(seen.errors, []);
        assert.deepEqual(seen.unfound, [], 'every name found by name');
        assert.deepEqual(seen.differ, [], 'every file copied out as its MacBinary II file');
        const sorted = (names) => [...names].sort();
        const all = image.names.map((n, i) => pathOf(i));
        assert.deepEqual(sorted(seen.listed), sorted([...folders, ...all]), 'every folder and file listed');
        const added = (folders.length > 0 ? `${folders[0]}/` : '') + Buffer.from(ADDED).toString('hex');
        assert.deepEqual(sorted(seen.after), sorted([...folders, ...all.slice(1), added]), 'a file added and one deleted by hfsutils');
        return { ...image, ...catalogShape(img) };
    } finally {
        rmSync(dir, { recursive: true, force: true });
    }
}

