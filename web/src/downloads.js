// What can be downloaded from an archive's files: each file as it is, all
// of them as one .zip, and in the default mode each entry as a MacBinary II
// file made of its info record and forks.
import { zipSync } from 'fflate';

const MAC_TO_UNIX = 2082844800; // seconds from 1904 to 1970

// CRC-16/XMODEM, the CRC of a MacBinary II header.
export function crc16(bytes) {
    let crc = 0;
    for (const b of bytes) {
        crc ^= b << 8;
        for (let i = 0; i < 8; i++)
            crc = crc & 0x8000 ? ((crc << 1) ^ 0x1021) & 0xffff : (crc << 1) & 0xffff;
    }
    return crc;
}

function be32(bytes, at) {
    return new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength).getInt32(at, false) | 0;
}

// An entry's modification date, seconds since 1904 on the Macintosh's
// clock, or null. kezno dates its files by it, read as UTC under WASI, so
// the file's time gives it back; before 1970 a WASI time cannot say it,
// and the info record, where there is one, still does.
function macDate(file, infos) {
    if (file.mtime > 0)
        return Math.round(file.mtime / 1000) + MAC_TO_UNIX;
    const info = infos.get(stem(file.name));
    if (info !== undefined && info.byteLength === 128) {
        const d = new DataView(info.buffer, info.byteOffset, 128).getUint32(95, false);
        return d === 0 ? null : d;
    }
    return null;
}

// The date a file gets in a .zip: the Macintosh's clock as local time, as
// kezno reads it, so the zip shows the time the Macintosh showed.
export function zipDate(file, infos) {
    const d = macDate(file, infos);
    return d === null ? new Date() : new Date(1904, 0, 1, 0, 0, d);
}

function stem(name) {
    return name.replace(/\.(info|data|rsrc)$/, '');
}

// The info records of the default mode, by the name their forks share.
export function infoRecords(files) {
    const infos = new Map();
    for (const f of files)
        if (f.name.endsWith('.info'))
            infos.set(stem(f.name), f.bytes);
    return infos;
}

export function zipOf(files) {
    const infos = infoRecords(files);
    const entries = {};
    for (const f of files)
        entries[f.name] = [f.bytes, { level: 0, mtime: zipDate(f, infos) }];
    return zipSync(entries);
}

// MacBinary II files for the entries of the default mode whose info record
// and both forks are there and agree: the record with 129 in bytes 122 and
// 123 and its CRC in 124 and 125, then each fork padded with zeros to a
// multiple of 128 bytes. An entry whose declared lengths are not its forks'
// (a negative length, say, which kezno writes as an empty fork) gets none.
// Each is made when it is asked for, as it takes as much memory again as
// its forks.
export function macBinaries(files) {
    const byName = new Map(files.map((f) => [f.name, f]));
    const out = [];
    for (const [name, info] of infoRecords(files)) {
        const data = byName.get(name + '.data');
        const rsrc = byName.get(name + '.rsrc');
        if (data === undefined || rsrc === undefined || info.byteLength !== 128)
            continue;
        if (be32(info, 83) !== data.bytes.byteLength || be32(info, 87) !== rsrc.bytes.byteLength)
            continue;
        const size = 128 + Math.ceil(data.bytes.byteLength / 128) * 128 + Math.ceil(rsrc.bytes.byteLength / 128) * 128;
        out.push({ name: name + '.bin', size, make: () => macBinary(info, data.bytes, rsrc.bytes) });
    }
    return out;
}

function macBinary(info, data, rsrc) {
    const head = info.slice();
    head[122] = head[123] = 129;
    const crc = crc16(head.subarray(0, 124));
    head[124] = crc >> 8;
    head[125] = crc & 0xff;
    const d = Math.ceil(data.byteLength / 128) * 128;
    const bin = new Uint8Array(128 + d + Math.ceil(rsrc.byteLength / 128) * 128); // the padding zeros
    bin.set(head, 0);
    bin.set(data, 128);
    bin.set(rsrc, 128 + d);
    return bin;
}

// Hand bytes to the browser as a download.
export function save(name, bytes, type = 'application/octet-stream') {
    const url = URL.createObjectURL(new Blob([bytes], { type }));
    const a = document.createElement('a');
    a.href = url;
    a.download = name;
    document.body.append(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
}
