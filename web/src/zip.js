// A .zip of stored files (no compression: the files are mostly compressed
// already, or small), made as a Blob of its headers and slices of where
// the files are kept, so that no large file's bytes are copied: the zip is
// served from there. Sizes and offsets of 4 GiB and more are written as
// ZIP64 fields. Each file's CRC-32 is found first, by reading it in slices.
// Every path is made safe to unpack here (names.js), whoever made it.
import { crc32 } from './crc32.js';
import { zipSafePath } from './names.js';
import { COPY, spanBlob, WINDOW, windowed } from './parts.js';

const MAX32 = 0xffffffff;

// Little-endian fields, written in order.
class Fields {
    constructor(size) {
        this.bytes = new Uint8Array(size);
        this.view = new DataView(this.bytes.buffer);
        this.at = 0;
    }
    u16(v) {
        this.view.setUint16(this.at, v, true);
        this.at += 2;
        return this;
    }
    u32(v) {
        this.view.setUint32(this.at, v >>> 0, true);
        this.at += 4;
        return this;
    }
    u64(v) {
        this.view.setBigUint64(this.at, BigInt(v), true);
        this.at += 8;
        return this;
    }
    raw(b) {
        this.bytes.set(b, this.at);
        this.at += b.length;
        return this;
    }
}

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
        parts.push(new Fields(9).u16(0x5455).u16(5).raw([1]).u32(time).bytes);
    const ft = (t) => (BigInt(t) + FILETIME_TO_UNIX) * 10000000n;
    parts.push(new Fields(36).u16(0x000a).u16(32).u32(0).u16(1).u16(24).u64(ft(time)).u64(ft(time)).u64(ft(created)).bytes);
    const out = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
    let at = 0;
    for (const p of parts) {
        out.set(p, at);
        at += p.length;
    }
    return out;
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
        const utf8 = name.some((b) => b >= 0x80) ? 0x0800 : 0;
        const stamp = timeFields(e.unixTime, e.created ?? e.unixTime);
        const local64 = zip64 ? new Fields(20).u16(0x0001).u16(16).u64(size).u64(size).bytes : new Uint8Array(0);
        const local = new Fields(30 + name.length + local64.length + stamp.length)
            .u32(0x04034b50).u16(zip64 ? 45 : 20).u16(utf8).u16(0).u16(time).u16(date).u32(crc)
            .u32(zip64 ? MAX32 : size).u32(zip64 ? MAX32 : size).u16(name.length).u16(local64.length + stamp.length)
            .raw(name).raw(local64).raw(stamp).bytes;
        parts.push(local, ...out);
        central.push({ name, crc, size, time, date, utf8, offset, stamp });
        offset += local.length + size;
    }
    const cdStart = offset;
    for (const c of central) {
        const big = [];
        if (c.size >= MAX32)
            big.push(c.size, c.size);
        if (c.offset >= MAX32)
            big.push(c.offset);
        const extra64 = big.length > 0 ? new Fields(4 + 8 * big.length).u16(0x0001).u16(8 * big.length) : null;
        for (const v of big)
            extra64.u64(v);
        const x64 = extra64 === null ? new Uint8Array(0) : extra64.bytes;
        const head = new Fields(46 + c.name.length + x64.length + c.stamp.length)
            .u32(0x02014b50).u16(45).u16(big.length > 0 ? 45 : 20).u16(c.utf8).u16(0).u16(c.time).u16(c.date).u32(c.crc)
            .u32(c.size >= MAX32 ? MAX32 : c.size).u32(c.size >= MAX32 ? MAX32 : c.size).u16(c.name.length)
            .u16(x64.length + c.stamp.length).u16(0).u16(0).u16(0).u32(0).u32(c.offset >= MAX32 ? MAX32 : c.offset)
            .raw(c.name).raw(x64).raw(c.stamp).bytes;
        parts.push(head);
        offset += head.length;
    }
    const cdSize = offset - cdStart;
    const count = central.length;
    if (count > 0xffff || cdStart >= MAX32 || cdSize >= MAX32) {
        parts.push(new Fields(56).u32(0x06064b50).u64(44).u16(45).u16(45).u32(0).u32(0).u64(count).u64(count)
            .u64(cdSize).u64(cdStart).bytes);
        parts.push(new Fields(20).u32(0x07064b50).u32(0).u64(offset).u32(1).bytes);
    }
    parts.push(new Fields(22).u32(0x06054b50).u16(0).u16(0).u16(Math.min(count, 0xffff)).u16(Math.min(count, 0xffff))
        .u32(Math.min(cdSize, MAX32)).u32(Math.min(cdStart, MAX32)).u16(0).bytes);
    return parts;
}
