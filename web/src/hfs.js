// An HFS (Mac OS Standard) volume of the files of one archive, or of
// several, each in a folder of its own, as one disk image that classic
// Macintosh emulators and disk tools mount: each entry one file, with its
// name, type, creator, Finder flags, dates and both forks. Written from Apple's description of
// the format (Inside Macintosh: Files, "Data Organization on Volumes"):
//
//   512-byte block   what it holds
//   0, 1             boot blocks: zeros, as on a volume that starts no Mac
//   2                the master directory block (MDB): the volume's size,
//                    name, dates and counts, and where its files are
//   3 ...            the volume bitmap: one bit for each allocation block,
//                    set where the block is in use
//   then             the allocation blocks: the extents overflow file, the
//                    catalog file, then each file's data and resource fork,
//                    each in one run of blocks (one extent), then the room
//                    left free
//   second to last   a copy of the MDB
//   last             reserved
//
// The extents overflow file and the catalog file are B*-trees of 512-byte
// nodes: a header node, leaf nodes holding the records in key order,
// linked in that order, index nodes above them, and map nodes where the
// header's map of used nodes runs out. As every fork is one extent, the
// extents overflow file holds no record. The catalog holds the root
// folder's record and thread, each other folder's, and one record for each
// file. The image is
// made of its metadata and of the forks' own Blobs, so that no fork is
// copied.

import { Fields, layout } from './bytes.js';
import { toMacRoman } from './macroman.js';
import { apart } from './names.js';

const BLOCK = 512;
const NODE = 512;
const ROOT_PARENT = 1; // the parent ID of the root folder
const ROOT = 2; // the root folder's ID
const EXTENTS_ID = 3;
const CATALOG_ID = 4;
const FIRST_FILE_ID = 16; // the IDs below are Apple's
const MAX_BLOCKS = 0xffff; // allocation blocks a volume can count
const FLOPPY = 819200; // an 800K floppy disk, the smallest image made
export const NAME_MAX = 31;
const VOLUME_NAME_MAX = 27;

// Node kinds and the catalog's record types.
const INDEX = 0x00;
const HEADER = 0x01;
const MAP = 0x02;
const LEAF = 0xff;
const FOLDER_RECORD = 1;
const FILE_RECORD = 2;
const FOLDER_THREAD = 3;

// The master directory block's signature ("BD", for HFS), its attribute
// that says the volume was unmounted cleanly, and the block its bitmap
// starts at.
const SIGNATURE = 0x4244;
const UNMOUNTED = 1 << 8;
const BITMAP_START = 3;

// The records, as Inside Macintosh lays them out, each field named as
// there (less its prefix), every number big-endian.
const NODE_DESCRIPTOR = layout(14, [['fLink', 4], ['bLink', 4], ['type', 1], ['height', 1], ['nRecs', 2], ['resv2', 2]]);
// The header node's first record (its second, 128 bytes, is kept for the
// tree's user; its third is the map of nodes in use).
const BTREE_HEADER = layout(106, [['depth', 2], ['root', 4], ['nRecs', 4], ['fNode', 4], ['lNode', 4], ['nodeSize', 2],
    ['maxKeyLen', 2], ['nNodes', 4], ['nFreeNodes', 4], ['resv', [76]]]);
const USER_RECORD = 128;
// An extent record: three extents, each its first allocation block and its
// count of blocks.
const EXTENTS = layout(12, [['start1', 2], ['count1', 2], ['start2', 2], ['count2', 2], ['start3', 2], ['count3', 2]]);
const extentRecord = (start, count) => EXTENTS.make({ start1: start, count1: count });
// The catalog's records: a folder (cdrDirRec), a folder's thread
// (cdrThdRec), a file (cdrFilRec).
const FOLDER = layout(70, [['type', 1], ['resrv2', 1], ['flags', 2], ['val', 2], ['dirID', 4], ['crDat', 4],
    ['mdDat', 4], ['bkDat', 4], ['usrInfo', [16]], ['fndrInfo', [16]], ['resrv', [16]]]);
const THREAD = layout(46, [['type', 1], ['resrv2', 1], ['resrv', [8]], ['parID', 4], ['cName', [32]]]);
const FILE = layout(102, [['type', 1], ['resrv2', 1], ['flags', 1], ['typ', 1], ['usrWds', [16]], ['flNum', 4],
    ['stBlk', 2], ['lgLen', 4], ['pyLen', 4], ['rStBlk', 2], ['rLgLen', 4], ['rPyLen', 4], ['crDat', 4], ['mdDat', 4],
    ['bkDat', 4], ['fndrInfo', [16]], ['clpSize', 2], ['extRec', [12]], ['rExtRec', [12]], ['resrv', 4]]);
// The master directory block, at the start of its 512-byte block.
const MDB = layout(162, [['sigWord', 2], ['crDate', 4], ['lsMod', 4], ['atrb', 2], ['nmFls', 2], ['vbmSt', 2],
    ['allocPtr', 2], ['nmAlBlks', 2], ['alBlkSiz', 4], ['clpSiz', 4], ['alBlSt', 2], ['nxtCNID', 4], ['freeBks', 2],
    ['vn', [28]], ['volBkUp', 4], ['vSeqNum', 2], ['wrCnt', 4], ['xtClpSiz', 4], ['ctClpSiz', 4], ['nmRtDirs', 2],
    ['filCnt', 4], ['dirCnt', 4], ['fndrInfo', [32]], ['vcSize', 2], ['vbmcSize', 2], ['ctlCSize', 2], ['xtFlSize', 4],
    ['xtExtRec', [12]], ['ctFlSize', 4], ['ctExtRec', [12]]]);

// The catalog's keys are at most this long (the length byte not counted);
// in index nodes a key always takes the full length.
const CATALOG_KEY_MAX = 37;
const EXTENTS_KEY_MAX = 7;

// ---------------------------------------------------------------------------
// Names
// ---------------------------------------------------------------------------

// The order of names in the catalog, which every reader of the volume
// searches by: the Macintosh file system's, which ignores case as though
// both names were upper case (RelString without case), and sorts a letter's
// accented forms after it. The bytes of Mac OS Roman from first to last;
// bytes joined by '=' are one character to it (the two cases of a letter
// of the Mac's first character set, and the no-break space with the
// space). As found in volumes the Mac's own tools made, and as hfsutils
// searches.
const ORDER = '00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f 10 11 12 13 14 15 16 17 18 19 1a 1b 1c 1d 1e 1f ' +
    '20=ca 21 22 d2 d3 c7 c8 23 24 25 26 27 d4 d5 28 29 2a 2b 2c 2d 2e 2f 30 31 32 33 34 35 36 37 38 39 3a 3b 3c 3d ' +
    '3e 3f 40 41=61 88=cb 80=8a 8b=cc 81=8c ae=be 60 87 89 bb 42=62 43=63 82=8d 44=64 45=65 83=8e 8f 90 91 46=66 ' +
    '47=67 48=68 49=69 92 93 94 95 4a=6a 4b=6b 4c=6c 4d=6d 4e=6e 84=96 4f=6f 85=9a 9b=cd af=bf ce=cf 97 98 99 bc ' +
    '50=70 51=71 52=72 53=73 a7 54=74 55=75 86=9f 9c 9d 9e 56=76 57=77 58=78 59=79 d8 5a=7a 5b 5c 5d 5e 5f 7b 7c ' +
    '7d 7e 7f a0 a1 a2 a3 a4 a5 a6 a8 a9 aa ab ac ad b0 b1 b2 b3 b4 b5 b6 b7 b8 b9 ba bd c0 c1 c2 c3 c4 c5 c6 c9 ' +
    'd0 d1 d6 d7 d9 da db dc dd de df e0 e1 e2 e3 e4 e5 e6 e7 e8 e9 ea eb ec ed ee ef f0 f1 f2 f3 f4 f5 f6 f7 f8 ' +
    'f9 fa fb fc fd fe ff';
const RANK = (() => {
    const t = new Uint8Array(256);
    ORDER.split(' ').forEach((group, rank) => {
        for (const b of group.split('='))
            t[parseInt(b, 16)] = rank;
    });
    return t;
})();

// Names in catalog order: byte by byte by rank, a shorter name before a
// longer one it begins.
export function compareNames(a, b) {
    const n = Math.min(a.length, b.length);
    for (let i = 0; i < n; i++) {
        const d = RANK[a[i]] - RANK[b[i]];
        if (d !== 0)
            return d;
    }
    return a.length - b.length;
}

// One key for the names that are one to the Mac: their bytes' ranks.
const nameKey = (name) => String.fromCharCode(...Array.from(name, (c) => RANK[c]));

// A file's name in the volume, from the archived name's bytes (Mac OS
// Roman): at most 31 bytes, the colon (the path separator of the Mac) and
// NUL made '_', and an empty name '_'.
export function volumeFileName(bytes) {
    const out = Uint8Array.from(bytes.subarray(0, NAME_MAX), (c) => (c === 0x3a || c === 0 ? 0x5f : c));
    return out.length > 0 ? out : Uint8Array.of(0x5f);
}

// The names the Finder keeps in the root folder of a volume for itself:
// the desktop file (System 6, and floppies under System 7), the desktop
// database (System 7), and the folders of the desktop, the trash and
// temporary items. A file of the archive named so is kept apart from them.
const FINDER_NAMES = ['Desktop', 'Desktop DB', 'Desktop DF', 'Desktop Folder', 'Trash', 'Temporary Items']
    .map((n) => new TextEncoder().encode(n));

// A name taken, numbered: " 2", " 3" and so on at its end, within 31 bytes.
function numbered(name, k) {
    const suffix = new TextEncoder().encode(` ${k}`);
    return new Uint8Array([...name.subarray(0, NAME_MAX - suffix.length), ...suffix]);
}

// Names made one apart: a name one to the Mac with one taken, or with one
// the Finder keeps for itself, is numbered.
const keptApart = (names) => names.map(apart(nameKey, numbered, FINDER_NAMES));

// The volume's name from text (the archive's name), or a folder's with
// `max` NAME_MAX: what Mac OS Roman has of it, every other character '_',
// the colon and control characters too, at most 27 bytes.
export function volumeName(text, max = VOLUME_NAME_MAX) {
    const bytes = [...text].map((ch) => toMacRoman(ch) ?? 0x5f).map((c) => (c === 0x3a || c < 0x20 ? 0x5f : c));
    const out = Uint8Array.from(bytes.slice(0, max));
    return out.length > 0 ? out : Uint8Array.of(0x5f);
}

// ---------------------------------------------------------------------------
// Bytes
// ---------------------------------------------------------------------------

function pascal(name, size) {
    const out = new Uint8Array(size);
    out[0] = name.length;
    out.set(name, 1);
    return out;
}

// ---------------------------------------------------------------------------
// B*-trees
// ---------------------------------------------------------------------------

// One node of records, each [key bytes, data bytes], with its descriptor
// and the offsets of its records at its end.
function node(kind, height, records, forward = 0, backward = 0) {
    const out = new Uint8Array(NODE);
    NODE_DESCRIPTOR.write(out, { fLink: forward, bLink: backward, type: kind, height, nRecs: records.length });
    const w = new Fields(out, { at: NODE_DESCRIPTOR.size });
    const offsets = [];
    for (const r of records) {
        offsets.push(w.at);
        for (const part of r)
            w.raw(part);
    }
    offsets.push(w.at);
    offsets.forEach((o, i) => new DataView(out.buffer).setUint16(NODE - 2 * (i + 1), o));
    return out;
}

// Room for the records of a node of n: less its descriptor and the offsets
// of its records and of its free space.
const roomIn = (n) => NODE - NODE_DESCRIPTOR.size - 2 * (n + 1);

// Records packed into leaf nodes in order, as many to a node as fit.
function pack(records) {
    const nodes = [];
    let cur = [];
    let used = 0;
    for (const r of records) {
        const size = r[0].length + r[1].length;
        if (cur.length > 0 && used + size > roomIn(cur.length + 1)) {
            nodes.push(cur);
            cur = [];
            used = 0;
        }
        cur.push(r);
        used += size;
    }
    if (cur.length > 0)
        nodes.push(cur);
    return nodes;
}

// A map record of `bits` bits, for the nodes from node `from` on: set for
// each of the first `used` nodes of the tree.
function nodeMap(bits, used, from) {
    const out = new Uint8Array(bits / 8);
    for (let i = 0; i < bits; i++) {
        if (from + i < used)
            out[i >> 3] |= 0x80 >> (i & 7);
    }
    return out;
}

// The header node's map record: what is left of the node after its
// descriptor, its three records' offsets and the offset of its free space,
// its first two records: 256 bytes.
const HEADER_MAP_BITS = (NODE - NODE_DESCRIPTOR.size - 2 * 4 - BTREE_HEADER.size - USER_RECORD) * 8;
// A map node's: the node less its descriptor, the two offsets and two
// bytes left free, which keeps the record a multiple of 4 bytes long.
const MAP_NODE_BITS = (NODE - NODE_DESCRIPTOR.size - 4 - 2) * 8;

// The shape of a B*-tree of `records` (sorted, each [key, data]), whose
// index keys are made by indexKey(leaf key): its levels of nodes, from the
// leaves up, numbered in the order they lie (the header node is 0), and
// how many nodes it needs with at least `spare` free ones, in whole
// allocation blocks of `perBlock` nodes, map nodes included.
function treeShape(records, indexKey, spare, perBlock) {
    const levels = records.length === 0 ? [] : [pack(records).map((recs) => ({ recs, first: recs[0][0] }))];
    while (levels.length > 0 && levels.at(-1).length > 1) {
        const below = levels.at(-1);
        const entries = below.map((n) => [indexKey(n.first), new Uint8Array(4), n]);
        let k = 0;
        levels.push(pack(entries).map((recs) => {
            const kids = entries.slice(k, k + recs.length);
            k += recs.length;
            return { recs: kids, first: kids[0][2].first, index: true };
        }));
    }
    let next = 1;
    for (const level of levels) {
        for (const n of level)
            n.number = next++;
    }
    const inUse = next;
    let maps = 0;
    let total = inUse + spare;
    for (;;) {
        total = Math.ceil(total / perBlock) * perBlock;
        if (HEADER_MAP_BITS + maps * MAP_NODE_BITS >= total)
            break;
        maps++;
        total = Math.max(total, inUse + maps + spare);
    }
    return { levels, inUse, maps, total };
}

// The tree's bytes, from its shape (once the records' data are final).
function bTree(shape, keyMax, records) {
    const { levels, inUse, maps, total } = shape;
    const used = inUse + maps;
    const out = new Uint8Array(total * NODE);
    const leaves = levels[0] ?? [];
    const header = BTREE_HEADER.make({
        depth: levels.length, root: levels.at(-1)?.[0].number ?? 0, nRecs: records, fNode: leaves[0]?.number ?? 0,
        lNode: leaves.at(-1)?.number ?? 0, nodeSize: NODE, maxKeyLen: keyMax, nNodes: total, nFreeNodes: total - used,
    });
    out.set(node(HEADER, 0, [[header, new Uint8Array(0)], [new Uint8Array(USER_RECORD), new Uint8Array(0)],
        [nodeMap(HEADER_MAP_BITS, used, 0), new Uint8Array(0)]], maps > 0 ? inUse : 0), 0);
    levels.forEach((level, height) => {
        level.forEach((n, i) => {
            const forward = i + 1 < level.length ? level[i + 1].number : 0;
            const backward = i > 0 ? level[i - 1].number : 0;
            const recs = n.index
                ? n.recs.map(([key, , child]) => {
                    const ptr = new Uint8Array(4);
                    new DataView(ptr.buffer).setUint32(0, child.number);
                    return [key, ptr];
                })
                : n.recs;
            out.set(node(n.index ? INDEX : LEAF, height + 1, recs, forward, backward), n.number * NODE);
        });
    });
    // A map node's height is 0, as the header node's (Inside Macintosh:
    // Files, "Node Descriptor").
    for (let m = 0; m < maps; m++) {
        out.set(node(MAP, 0, [[nodeMap(MAP_NODE_BITS, used, HEADER_MAP_BITS + m * MAP_NODE_BITS), new Uint8Array(0)]],
            m + 1 < maps ? inUse + m + 1 : 0, m > 0 ? inUse + m - 1 : 0), (inUse + m) * NODE);
    }
    return out;
}

// A catalog key: its length byte, a reserved byte, the parent ID and the
// name; in a leaf padded to an even length, in an index node to the full
// length.
function catalogKey(parent, name, full = false) {
    const len = full ? CATALOG_KEY_MAX : 6 + name.length;
    const out = new Uint8Array(full ? CATALOG_KEY_MAX + 1 : (len + 2) & ~1);
    new Fields(out).u8(len).u8(0).u32(parent).u8(name.length).raw(name);
    return out;
}

function indexCatalogKey(key) {
    const v = new DataView(key.buffer, key.byteOffset, key.byteLength);
    return catalogKey(v.getUint32(2), key.subarray(7, 7 + key[6]), true);
}

// ---------------------------------------------------------------------------
// The volume
// ---------------------------------------------------------------------------

// The most files one volume can hold: its root folder counts its files in
// 16 bits, as the master directory block does.
export const MAX_FILES = 0xffff;

// An image at most this many times as large as its volume would be in
// blocks of 512 bytes ("twice", as its refusal says).
const MAX_GROWTH = 2;

const mib = (n) => `${(n / 2 ** 20).toFixed(1)} MiB`;

// A volume too small for what it should hold, or an image too large for it.
export class VolumeTooFull extends Error {
    name = 'VolumeTooFull';
}

// The extended Finder information of a file (FXInfo): nothing but its
// name's script, the byte fdScript at FXINFO_SCRIPT, a script code with
// the bit that says it is one, or 0 for the system's.
const FXINFO_SCRIPT = 8;
function extendedFinderInfo(script) {
    const x = new Uint8Array(16);
    x[FXINFO_SCRIPT] = script;
    return x;
}

// The volume of `files`, [{ name (its bytes), script (fdScript, scripts.js),
// finder (the 16 bytes of the Finder information: type, creator, flags,
// place in its window, folder), created, modified (seconds since 1904, as
// the Macintosh kept them), data, rsrc (the forks, each anything with a
// size), folder (the index of its folder in `folders`, or none for the
// root folder) }], named `name` (bytes), with the root folder's `folders`,
// [{ name (bytes) }]: { parts, size, names, folderNames }, where parts is
// the image in order, each bytes (a Uint8Array), a fork as it was given, or
// a number of zero bytes, and names and folderNames the name each file and
// folder has in it. A folder's ID is FIRST_FILE_ID and on, in the order
// given; a file's comes after the folders'.
export function hfsVolume(name, files, folders = []) {
    // The files of the root folder, then of each folder, by index.
    const contents = Array.from({ length: folders.length + 1 }, () => []);
    files.forEach((f, i) => contents[(f.folder ?? -1) + 1].push(i));
    for (const [k, items] of contents.entries()) {
        const count = items.length + (k === 0 ? folders.length : 0);
        if (count > MAX_FILES)
            throw new VolumeTooFull(`${count} files, more than the ${MAX_FILES} one folder of a volume holds`);
    }
    // In the root folder, the folders' names and the files' are kept apart
    // from each other and from the Finder's; in a folder, the files'.
    const rootNames = keptApart([...folders.map((d) => volumeFileName(d.name)), ...contents[0].map((i) => volumeFileName(files[i].name))]);
    const folderNames = rootNames.slice(0, folders.length);
    const names = new Array(files.length);
    contents[0].forEach((i, j) => {
        names[i] = rootNames[folders.length + j];
    });
    for (const items of contents.slice(1)) {
        const free = apart(nameKey, numbered);
        for (const i of items)
            names[i] = free(volumeFileName(files[i].name));
    }
    const folderID = (k) => FIRST_FILE_ID + k;
    const fileID = (i) => FIRST_FILE_ID + folders.length + i;
    const parentOf = (f) => (f.folder === undefined ? ROOT : folderID(f.folder));
    const date = files.reduce((d, f) => Math.max(d, f.modified >>> 0), 0);

    // The catalog's records, in key order (by parent ID, then name, a
    // folder's thread, of the empty name, first): the root folder (its
    // parent's ID first), its thread; each folder's record and thread; each
    // file's record.
    const folderRecord = (dirID, valence) => FOLDER.make({ type: FOLDER_RECORD, val: valence, dirID, crDat: date, mdDat: date });
    const threadRecord = (parent, folderName) => THREAD.make({ type: FOLDER_THREAD, parID: parent, cName: pascal(folderName, 32) });
    const fileRecords = files.map((f, i) => ({ i, record: new Uint8Array(FILE.size) }));
    const keyed = [
        [ROOT_PARENT, name, folderRecord(ROOT, contents[0].length + folders.length)],
        [ROOT, new Uint8Array(0), threadRecord(ROOT_PARENT, name)],
        ...folders.flatMap((d, k) => [
            [ROOT, folderNames[k], folderRecord(folderID(k), contents[k + 1].length)],
            [folderID(k), new Uint8Array(0), threadRecord(ROOT, folderNames[k])],
        ]),
        ...fileRecords.map((r) => [parentOf(files[r.i]), names[r.i], r.record]),
    ];
    keyed.sort((a, b) => a[0] - b[0] || compareNames(a[1], b[1]));
    const records = keyed.map(([parent, n, record]) => [catalogKey(parent, n), record]);

    // Sizes, for an allocation block size: the catalog with as many nodes
    // free as a quarter of its leaves (at least 8) for another writer's
    // files, the extents overflow file of 4 nodes, the forks, and room to
    // spare: 1/32 of what the forks take, at least 64 KiB. The smallest
    // block size that counts them all is taken.
    const forkBytes = files.reduce((n, f) => n + f.data.size + f.rsrc.size, 0);
    // Each fork that is not empty takes a block at least, however large the
    // blocks; the catalog, the extents file and the room to spare one each.
    const forkCount = files.reduce((n, f) => n + (f.data.size > 0) + (f.rsrc.size > 0), 0);
    if (forkCount + 3 > MAX_BLOCKS)
        throw new VolumeTooFull(`${forkCount} forks, more than the ${MAX_BLOCKS - 3} a volume has blocks for`);
    const sizeOf = (blockSize) => {
        const blocksOf = (n) => Math.ceil(n / blockSize);
        const perBlock = blockSize / NODE;
        const leaves = pack(records).length;
        const catalogShape = treeShape(records, indexCatalogKey, Math.max(8, Math.ceil(leaves / 4)), perBlock);
        const extentsShape = treeShape([], null, 3, perBlock);
        const forks = files.reduce((n, f) => n + blocksOf(f.data.size) + blocksOf(f.rsrc.size), 0);
        const spare = blocksOf(Math.max(forkBytes / 32, 65536));
        const catalog = catalogShape.total / perBlock;
        const extents = extentsShape.total / perBlock;
        return { catalogShape, extentsShape, catalog, extents, forks, spare, blocks: catalog + extents + forks + spare };
    };
    // The larger the blocks, the fewer: the smallest size (a multiple of
    // 512) that counts everything in 65,535, found by doubling, then
    // halving the step. Blocks large enough for the catalog, the spare room
    // and each fork to take one each always do, by the count of forks.
    const fits = (size) => sizeOf(size).blocks <= MAX_BLOCKS;
    let blockSize = BLOCK;
    if (!fits(blockSize)) {
        let low = BLOCK;
        while (!fits(blockSize)) {
            low = blockSize;
            blockSize *= 2;
        }
        while (blockSize - low > BLOCK) {
            const mid = Math.floor((low + blockSize) / 2 / BLOCK) * BLOCK;
            if (fits(mid))
                blockSize = mid;
            else
                low = mid;
        }
    }
    const s = sizeOf(blockSize);
    const bitmapBlocks = Math.ceil(Math.ceil(MAX_BLOCKS / 8) / BLOCK);
    const firstAllocation = BITMAP_START + bitmapBlocks; // in 512-byte blocks
    const bytesOf = (blocks, size) => (firstAllocation + 2) * BLOCK + blocks * size;
    const totalBytes = Math.max(FLOPPY, bytesOf(s.blocks, blockSize));
    // Each fork takes whole blocks, so where many small forks make the
    // blocks large, most of the image is the ends of blocks: it is made
    // only where it is at most MAX_GROWTH times the size of the same volume
    // in blocks of 512 bytes, were a volume able to count them.
    const least = bytesOf(sizeOf(BLOCK).blocks, BLOCK);
    if (totalBytes > Math.max(FLOPPY, MAX_GROWTH * least)) {
        throw new VolumeTooFull(`a volume counts at most ${MAX_BLOCKS} blocks, so its ${forkCount} forks would take ` +
            `blocks of ${blockSize} bytes, each fork one at least: an image of ${mib(totalBytes)}, more than ` +
            `twice the ${mib(least)} the same volume would take in blocks of ${BLOCK} bytes`);
    }
    const allocationBlocks = Math.min(MAX_BLOCKS, Math.floor((totalBytes / BLOCK - firstAllocation - 2) * BLOCK / blockSize));

    // Where each file lies.
    let nextBlock = 0;
    const take = (blocks) => {
        const at = nextBlock;
        nextBlock += blocks;
        return at;
    };
    const extentsAt = take(s.extents);
    const catalogAt = take(s.catalog);
    const placed = files.map((f) => {
        const dataBlocks = Math.ceil(f.data.size / blockSize);
        const rsrcBlocks = Math.ceil(f.rsrc.size / blockSize);
        return { dataAt: dataBlocks > 0 ? take(dataBlocks) : 0, dataBlocks, rsrcAt: rsrcBlocks > 0 ? take(rsrcBlocks) : 0, rsrcBlocks };
    });
    const usedBlocks = nextBlock;

    fileRecords.forEach(({ i, record }) => {
        const f = files[i];
        const p = placed[i];
        FILE.write(record, {
            type: FILE_RECORD, usrWds: f.finder, fndrInfo: extendedFinderInfo(f.script ?? 0), flNum: fileID(i),
            stBlk: p.dataAt, lgLen: f.data.size, pyLen: p.dataBlocks * blockSize,
            rStBlk: p.rsrcAt, rLgLen: f.rsrc.size, rPyLen: p.rsrcBlocks * blockSize,
            crDat: f.created, mdDat: f.modified,
            extRec: extentRecord(p.dataAt, p.dataBlocks), rExtRec: extentRecord(p.rsrcAt, p.rsrcBlocks),
        });
    });
    const catalog = bTree(s.catalogShape, CATALOG_KEY_MAX, records.length);
    const extents = bTree(s.extentsShape, EXTENTS_KEY_MAX, 0);

    // The master directory block.
    const mdb = new Uint8Array(BLOCK);
    MDB.write(mdb, {
        sigWord: SIGNATURE, crDate: date, lsMod: date, atrb: UNMOUNTED, nmFls: contents[0].length, vbmSt: BITMAP_START,
        allocPtr: usedBlocks, nmAlBlks: allocationBlocks, alBlkSiz: blockSize, clpSiz: 4 * blockSize,
        alBlSt: firstAllocation, nxtCNID: fileID(files.length), freeBks: allocationBlocks - usedBlocks,
        vn: pascal(name, 28), wrCnt: 1, xtClpSiz: 4 * blockSize, ctClpSiz: 4 * blockSize, nmRtDirs: folders.length,
        filCnt: files.length, dirCnt: folders.length,
        xtFlSize: s.extents * blockSize, xtExtRec: extentRecord(extentsAt, s.extents),
        ctFlSize: s.catalog * blockSize, ctExtRec: extentRecord(catalogAt, s.catalog),
    });

    // The bitmap: every block up to usedBlocks in use.
    const bitmap = new Uint8Array(bitmapBlocks * BLOCK);
    for (let b = 0; b < usedBlocks; b++)
        bitmap[b >> 3] |= 0x80 >> (b & 7);

    // The image in order.
    const parts = [new Uint8Array(2 * BLOCK), mdb, bitmap];
    const pad = (n) => {
        if (n > 0)
            parts.push(n);
    };
    parts.push(extents, catalog);
    files.forEach((f, i) => {
        const p = placed[i];
        for (const [fork, blocks] of [[f.data, p.dataBlocks], [f.rsrc, p.rsrcBlocks]]) {
            if (blocks > 0) {
                parts.push(fork);
                pad(blocks * blockSize - fork.size);
            }
        }
    });
    const written = firstAllocation * BLOCK + usedBlocks * blockSize;
    pad(totalBytes - 2 * BLOCK - written);
    parts.push(mdb, new Uint8Array(BLOCK));
    return { parts, size: totalBytes, names, folderNames };
}
