// A .zip of stored files (no compression: the files are mostly compressed
// already, or small), made as a Blob of its headers and slices of where
// the files are kept, so that no large file's bytes are copied: the zip is
// served from there. Sizes and offsets of 4 GiB and more are written as
// ZIP64 fields. Each file's CRC-32 is found first, by reading it in slices.
// Every path is made safe to unpack here (names.js), whoever made it.
import { concat, Fields, layout } from './bytes.js';
import { crc32 } from './crc32.js';
import { zipSafePath } from './names.js';
import { COPY, spanBlob, WINDOW, windowed } from './parts.js';

const MAX32 = 0xffffffff;

// The records of a .zip, as PKWARE's APPNOTE lays them out, little-endian:
// each entry's local header (its name and extra fields follow it), then
// each one's central directory header (likewise), then the end of the
// central directory, before which ZIP64's end record and its locator stand
// where a count, size or offset passes what the plain fields hold.
const ZIP = { little: true };
const LOCAL = layout(30, [['signature', 4], ['versionNeeded', 2], ['flags', 2], ['method', 2], ['time', 2], ['date', 2],
    ['crc', 4], ['compressedSize', 4], ['size', 4], ['nameLength', 2], ['extraLength', 2]], ZIP);
const CENTRAL = layout(46, [['signature', 4], ['versionMadeBy', 2], ['versionNeeded', 2], ['flags', 2], ['method', 2],
    ['time', 2], ['date', 2], ['crc', 4], ['compressedSize', 4], ['size', 4], ['nameLength', 2], ['extraLength', 2],
    ['commentLength', 2], ['disk', 2], ['internal', 2], ['external', 4], ['localOffset', 4]], ZIP);
const END = layout(22, [['signature', 4], ['disk', 2], ['cdDisk', 2], ['diskEntries', 2], ['entries', 2], ['cdSize', 4],
    ['cdOffset', 4], ['commentLength', 2]], ZIP);
const END64 = layout(56, [['signature', 4], ['recordSize', 8], ['versionMadeBy', 2], ['versionNeeded', 2], ['disk', 4],
    ['cdDisk', 4], ['diskEntries', 8], ['entries', 8], ['cdSize', 8], ['cdOffset', 8]], ZIP);
const LOCATOR64 = layout(20, [['signature', 4], ['endDisk', 4], ['endOffset', 8], ['disks', 4]], ZIP);
const SIGNATURE = { local: 0x04034b50, central: 0x02014b50, end: 0x06054b50, end64: 0x06064b50, locator64: 0x07064b50 };
// The versions a reader needs: 2.0 for folders, 4.5 for ZIP64 fields;
// and the flag of names in UTF-8.
const VERSION = { plain: 20, zip64: 45 };
const UTF8 = 1 << 11;

// The extra fields: ZIP64's sizes and offset (id 1; in a local header both
// sizes), the extended timestamp (0x5455: a flag of the times given, the
// modification time) and the NTFS times (0x000a: one attribute, tag 1, of
// three times).
const ZIP64_EXTRA = 0x0001;
const LOCAL64 = layout(20, [['id', 2], ['size', 2], ['size64', 8], ['compressed64', 8]], ZIP);
const TIMESTAMP = layout(9, [['id', 2], ['size', 2], ['flags', 1], ['mtime', 4]], ZIP);
const NTFS = layout(36, [['id', 2], ['size', 2], ['reserved', 4], ['tag', 2], ['tagSize', 2], ['mtime', 8], ['atime', 8],
    ['ctime', 8]], ZIP);

// DOS's time and date of the fields [year, month, day, hours, minutes,
// seconds], the local clock's, which cannot say a year before 1980: such a
// date is given as the first one it can say, and the fields beside it have
// the exact time.
function dosTime([y, mo, d, h, mi, s]) {
    if (y < 1980)
        return { time: 0, date: (1 << 5) | 1 };
    return { time: (h << 11) | (mi << 5) | (s >> 1), date: ((y - 1980) << 9) | (mo << 5) | d };
}

// The fields that date an entry exactly, for `time` seconds since 1970 UTC
// and `created`, its creation time. The extended timestamp (0x5455) holds
// a 32-bit time, which some readers take as signed and some as unsigned
// (7-Zip), and Info-ZIP's unzip ignores a negative one: it is written only
// for the times all read alike, 1970 to January 2038. The NTFS field
// (0x000a) holds any time, as 100-nanosecond steps since 1601, and 7-Zip
// and Windows read it; its times are the modification time, the access
// time (the same, as kezno sets it) and the creation time.
const FILETIME_TO_UNIX = 11644473600n;
function timeFields(time, created) {
    const parts = [];
    if (time >= 0 && time < 2 ** 31)
        parts.push(TIMESTAMP.make({ id: 0x5455, size: TIMESTAMP.size - 4, flags: 1, mtime: time }));
    const ft = (t) => (BigInt(t) + FILETIME_TO_UNIX) * 10000000n;
    parts.push(NTFS.make({ id: 0x000a, size: NTFS.size - 4, tag: 1, tagSize: 24, mtime: ft(time), atime: ft(time), ctime: ft(created) }));
    return concat(parts);
}

// A part of an entry that could not be read: the browser no longer keeps
// it, or its file was changed; `path` names the entry.
export class Unreadable extends Error {
    name = 'Unreadable';
    constructor(path, cause) {
        super(`${path}: ${cause?.name ?? 'Error'}: ${cause?.message ?? cause}`);
        this.path = path;
    }
}

const partSize = (p) => (p instanceof Uint8Array ? p.length : p.end - p.start);

// The bytes of all the entries' data.
export const dataSize = (entries) => entries.reduce((n, e) => n + e.data.reduce((m, p) => m + partSize(p), 0), 0);

// An entry's data as the zip holds it, with its CRC-32: its parts (bytes,
// or spans { blob, start, end } of where the file is kept) read once.
async function entryData(e, read, tick) {
    let crc = 0;
    const out = [];
    for (const p of e.data) {
        if (p instanceof Uint8Array) {
            crc = crc32(p, crc);
            out.push(p);
            continue;
        }
        const { blob, start, end } = p;
        try {
            for (let at = start; at < end; at += WINDOW) {
                const piece = await read(blob, at, Math.min(at + WINDOW, end));
                crc = crc32(piece, crc);
                tick(piece.length);
                if (end - start <= COPY)
                    out.push(piece.slice());
            }
        } catch (err) {
            throw new Unreadable(e.path, err);
        }
        if (end - start > COPY)
            out.push(spanBlob(p));
    }
    return { crc, out };
}

// The .zip of `entries` as one Blob.
export async function zipBlob(entries, readSlice, tick = () => {}) {
    return new Blob(await zipParts(entries, readSlice, tick), { type: 'application/zip' });
}

// The .zip's parts in order: its headers, as bytes, and the entries' data.
// entries: [{ path, data, date, unixTime, created }]: `data` the file's
// parts in order, each bytes (a Uint8Array) or a span { blob, start, end }
// of a Blob; `date` the fields [year, month, day, hours, minutes, seconds]
// of the time the file shows, `unixTime` that time and `created` its
// creation time, in seconds since 1970 UTC (`created` the same where left
// out); readSlice(blob) gives a Blob's bytes, or a promise of them
// (FileReaderSync in a worker, or a Blob's arrayBuffer where no worker may
// read it); tick(n) hears of every n bytes read. A part that cannot be
// read fails it with Unreadable.
export async function zipParts(entries, readSlice, tick = () => {}) {
    const enc = new TextEncoder();
    const read = windowed(readSlice);
    const parts = [];
    const central = [];
    let offset = 0;
    for (const e of entries) {
        const name = enc.encode(zipSafePath(e.path));
        const size = e.data.reduce((n, p) => n + partSize(p), 0);
        const { crc, out } = await entryData(e, read, tick);
        const { time, date } = dosTime(e.date);
        const zip64 = size >= MAX32 || offset >= MAX32;
        const flags = name.some((b) => b >= 0x80) ? UTF8 : 0;
        const stamp = timeFields(e.unixTime, e.created ?? e.unixTime);
        const local64 = zip64 ? LOCAL64.make({ id: ZIP64_EXTRA, size: LOCAL64.size - 4, size64: size, compressed64: size })
            : new Uint8Array(0);
        const plain = zip64 ? MAX32 : size;
        const local = concat([LOCAL.make({
            signature: SIGNATURE.local, versionNeeded: zip64 ? VERSION.zip64 : VERSION.plain, flags, time, date, crc,
            compressedSize: plain, size: plain, nameLength: name.length, extraLength: local64.length + stamp.length,
        }), name, local64, stamp]);
        parts.push(local, ...out);
        central.push({ name, crc, size, time, date, flags, offset, stamp });
        offset += local.length + size;
    }
    const cdStart = offset;
    for (const c of central) {
        // ZIP64's values, each only where its plain field cannot hold it.
        const big = [];
        if (c.size >= MAX32)
            big.push(c.size, c.size);
        if (c.offset >= MAX32)
            big.push(c.offset);
        const extra64 = new Uint8Array(big.length > 0 ? 4 + 8 * big.length : 0);
        if (big.length > 0) {
            const w = new Fields(extra64, { little: true }).u16(ZIP64_EXTRA).u16(8 * big.length);
            for (const v of big)
                w.u64(v);
        }
        const head = concat([CENTRAL.make({
            signature: SIGNATURE.central, versionMadeBy: VERSION.zip64, versionNeeded: big.length > 0 ? VERSION.zip64 : VERSION.plain,
            flags: c.flags, time: c.time, date: c.date, crc: c.crc, compressedSize: Math.min(c.size, MAX32),
            size: Math.min(c.size, MAX32), nameLength: c.name.length, extraLength: extra64.length + c.stamp.length,
            localOffset: Math.min(c.offset, MAX32),
        }), c.name, extra64, c.stamp]);
        parts.push(head);
        offset += head.length;
    }
    const cdSize = offset - cdStart;
    const count = central.length;
    if (count > 0xffff || cdStart >= MAX32 || cdSize >= MAX32) {
        parts.push(END64.make({
            signature: SIGNATURE.end64, recordSize: END64.size - 12, versionMadeBy: VERSION.zip64,
            versionNeeded: VERSION.zip64, diskEntries: count, entries: count, cdSize, cdOffset: cdStart,
        }));
        parts.push(LOCATOR64.make({ signature: SIGNATURE.locator64, endOffset: offset, disks: 1 }));
    }
    parts.push(END.make({
        signature: SIGNATURE.end, diskEntries: Math.min(count, 0xffff), entries: Math.min(count, 0xffff),
        cdSize: Math.min(cdSize, MAX32), cdOffset: Math.min(cdStart, MAX32),
    }));
    return parts;
}
