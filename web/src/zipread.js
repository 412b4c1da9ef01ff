// The members of a .zip, read from its central directory (PKWARE's
// APPNOTE; ZIP64 where a count, size or offset passes what the plain
// fields hold), as the page opens an archive someone zipped: each
// member's name, how it is stored, its CRC-32 and sizes, and where its
// bytes begin.

const LOCAL = 0x04034b50;
const CENTRAL = 0x02014b50;
const END = 0x06054b50;
const END64 = 0x06064b50;
const LOCATOR64 = 0x07064b50;
const ZIP64_EXTRA = 0x0001;
const MAX16 = 0xffff;
const MAX32 = 0xffffffff;
const ENCRYPTED = 1;
const UTF8 = 1 << 11;
const END_SIZE = 22;
const COMMENT_MAX = 0xffff;

// How a member is stored: as it is, or deflated.
export const METHOD = { stored: 0, deflated: 8 };

// A zip whose directory cannot be read, in words.
export class ZipDamaged extends Error {
    name = 'ZipDamaged';
}

// A zip's bytes read a window at a time, as its members' headers and first
// bytes are read one after another: each read of a Blob costs a trip to
// the browser's blob store (a third of a millisecond in Chromium), and a
// zip of thousands of small members took seconds read member by member.
// bytes(at, end) gives the bytes from `at` to `end` (fewer at the zip's
// end).
const WINDOW = 2 ** 20;
export function windowed(blob) {
    let from = 0;
    let held = new Uint8Array(0);
    return {
        async bytes(at, end) {
            if (at < from || end > from + held.length) {
                from = at;
                held = new Uint8Array(await blob.slice(at, Math.min(Math.max(end, at + WINDOW), blob.size)).arrayBuffer());
            }
            return held.subarray(at - from, Math.min(end, from + held.length) - from);
        },
    };
}

const read = async (blob, at, n) => new DataView(await blob.slice(at, at + n).arrayBuffer());

// IBM PC's code page 437, which a name not flagged as UTF-8 is in: its
// bytes of 0x80 and above.
const CP437 = 'ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀' +
    'αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00a0';
const fromCp437 = (bytes) => [...bytes].map((b) => (b < 0x80 ? String.fromCharCode(b) : CP437[b - 0x80])).join('');

// Whether `blob` ends as a zip does (its end of central directory within
// its last 64 KiB): the end record's offset, or -1.
export async function zipEnd(blob) {
    const from = Math.max(blob.size - END_SIZE - COMMENT_MAX, 0);
    const tail = new Uint8Array(await blob.slice(from).arrayBuffer());
    const v = new DataView(tail.buffer);
    for (let at = tail.length - END_SIZE; at >= 0; at--) {
        if (v.getUint32(at, true) === END && at + END_SIZE + v.getUint16(at + 20, true) === tail.length)
            return from + at;
    }
    return -1;
}

// The members of the zip `blob`: [{ path, method, encrypted, crc, size,
// compressed, dataStart }], dataStart where its bytes begin in the blob,
// folders left out; its local headers read through `heads` (windowed's).
// Fails with ZipDamaged.
export async function zipMembers(blob, heads = windowed(blob)) {
    const endAt = await zipEnd(blob);
    if (endAt < 0)
        throw new ZipDamaged('it has no end of its central directory');
    const end = await read(blob, endAt, END_SIZE);
    let count = end.getUint16(10, true);
    let cdSize = end.getUint32(12, true);
    let cdAt = end.getUint32(16, true);
    if ((count === MAX16 || cdSize === MAX32 || cdAt === MAX32) && endAt >= 20) {
        const locator = await read(blob, endAt - 20, 20);
        if (locator.getUint32(0, true) === LOCATOR64) {
            const end64 = await read(blob, Number(locator.getBigUint64(8, true)), 56);
            if (end64.getUint32(0, true) !== END64)
                throw new ZipDamaged('its ZIP64 end record is not where its locator says');
            count = Number(end64.getBigUint64(32, true));
            cdSize = Number(end64.getBigUint64(40, true));
            cdAt = Number(end64.getBigUint64(48, true));
        }
    }
    if (cdAt + cdSize > blob.size)
        throw new ZipDamaged('its central directory lies past its end');
    const cd = new Uint8Array(await blob.slice(cdAt, cdAt + cdSize).arrayBuffer());
    const v = new DataView(cd.buffer);
    const members = [];
    for (let at = 0, i = 0; i < count; i++) {
        if (at + 46 > cd.length || v.getUint32(at, true) !== CENTRAL)
            throw new ZipDamaged(`its central directory ends before member ${i + 1} of ${count}`);
        const flags = v.getUint16(at + 8, true);
        const method = v.getUint16(at + 10, true);
        const crc = v.getUint32(at + 16, true);
        let compressed = v.getUint32(at + 20, true);
        let size = v.getUint32(at + 24, true);
        const nameLength = v.getUint16(at + 28, true);
        const extraLength = v.getUint16(at + 30, true);
        const commentLength = v.getUint16(at + 32, true);
        let local = v.getUint32(at + 42, true);
        const nameBytes = cd.subarray(at + 46, at + 46 + nameLength);
        const path = flags & UTF8 ? new TextDecoder().decode(nameBytes) : fromCp437(nameBytes);
        // ZIP64's values, in the order of the fields that hold all ones.
        for (let x = at + 46 + nameLength; x + 4 <= at + 46 + nameLength + extraLength;) {
            const id = v.getUint16(x, true);
            const n = v.getUint16(x + 2, true);
            if (id === ZIP64_EXTRA) {
                let y = x + 4;
                const next = () => {
                    const value = Number(v.getBigUint64(y, true));
                    y += 8;
                    return value;
                };
                if (size === MAX32)
                    size = next();
                if (compressed === MAX32)
                    compressed = next();
                if (local === MAX32)
                    local = next();
            }
            x += 4 + n;
        }
        at += 46 + nameLength + extraLength + commentLength;
        if (path.endsWith('/'))
            continue;
        const bytes = await heads.bytes(local, local + 30);
        const head = new DataView(bytes.buffer, bytes.byteOffset, bytes.length);
        if (bytes.length < 30 || head.getUint32(0, true) !== LOCAL)
            throw new ZipDamaged(`the local header of ${path} is not where the directory says`);
        const dataStart = local + 30 + head.getUint16(26, true) + head.getUint16(28, true);
        if (dataStart + compressed > blob.size)
            throw new ZipDamaged(`${path} runs past the end of the zip`);
        members.push({ path, method, encrypted: (flags & ENCRYPTED) !== 0, crc, size, compressed, dataStart });
    }
    return members;
}
