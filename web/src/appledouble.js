// An AppleDouble file (version 2, RFC 1740): the header file of a
// Macintosh file whose data fork lies beside it, holding what a flat file
// system cannot, its Finder information and its resource fork. macOS
// writes one as "._NAME" (in a .zip, under __MACOSX/) and reads it back
// into the file's forks:
//
//   offset  size  what
//   0       4     magic number, 0x00051607
//   4       4     version, 0x00020000
//   8       16    filler ("Mac OS X" and spaces, as macOS writes it)
//   24      2     number of entries, 2
//   26      12    entry 9, Finder information: id, offset, length (32)
//   38      12    entry 2, resource fork: id, offset, length
//   50      32    the Finder information: FInfo (16 bytes), FXInfo (16)
//   82            the resource fork
//
// All numbers big-endian.
import { layout } from './bytes.js';

const MAGIC = 0x00051607;
const SINGLE_MAGIC = 0x00051600;
const VERSION = 0x00020000;
const VERSION_1 = 0x00010000;
const FILLER = 'Mac OS X        ';
const DATA_FORK = 1;
const RESOURCE_FORK = 2;
const REAL_NAME = 3;
const FINDER_INFO = 9;
const FINDER_SIZE = 32;

// The header as the table above lays it out: its first fields, then a
// descriptor of each entry.
const PREFIX = layout(26, [['magic', 4], ['version', 4], ['filler', [16]], ['entries', 2]]);
const DESCRIPTOR = layout(12, [['id', 4], ['at', 4], ['length', 4]]);
const HEADER_SIZE = PREFIX.size + 2 * DESCRIPTOR.size;

// The header of the AppleDouble file of a file with the 16 bytes of Finder
// information `finder` (FInfo; its extended part, FXInfo, is left zero)
// and a resource fork of `rsrcSize` bytes, which follows it.
export function appleDoubleHeader(finder, rsrcSize) {
    const head = new Uint8Array(HEADER_SIZE + FINDER_SIZE);
    PREFIX.write(head, { magic: MAGIC, version: VERSION, filler: new TextEncoder().encode(FILLER), entries: 2 });
    DESCRIPTOR.write(head.subarray(PREFIX.size), { id: FINDER_INFO, at: HEADER_SIZE, length: FINDER_SIZE });
    DESCRIPTOR.write(head.subarray(PREFIX.size + DESCRIPTOR.size), { id: RESOURCE_FORK, at: HEADER_SIZE + FINDER_SIZE, length: rsrcSize });
    head.set(finder, HEADER_SIZE);
    return head;
}

// What an AppleSingle or AppleDouble file (versions 1 and 2; AppleSingle
// is laid out as AppleDouble is, with magic number 0x00051600, and holds
// the data fork too) holds, from its first bytes: { single (AppleSingle),
// name, type, creator (the real name's and the Finder information's bytes,
// each null where `bytes` holds none), data ({ at, length } of the data
// fork, or null) }, or null where the bytes are neither.
export function appleSingleOf(bytes) {
    if (bytes.length < PREFIX.size)
        return null;
    const { magic, version, entries } = PREFIX.read(bytes);
    if ((magic !== MAGIC && magic !== SINGLE_MAGIC) || (version !== VERSION && version !== VERSION_1))
        return null;
    const found = new Map();
    for (let i = 0, at = PREFIX.size; i < entries && at + DESCRIPTOR.size <= bytes.length; i++, at += DESCRIPTOR.size) {
        const d = DESCRIPTOR.read(bytes.subarray(at));
        found.set(d.id, d);
    }
    // An entry's bytes, where `bytes` holds them.
    const entry = (id, length = found.get(id)?.length) => {
        const d = found.get(id);
        return d !== undefined && d.at + length <= bytes.length ? bytes.slice(d.at, d.at + length) : null;
    };
    const data = found.get(DATA_FORK);
    const finder = entry(FINDER_INFO, 8);
    return {
        single: magic === SINGLE_MAGIC,
        name: entry(REAL_NAME),
        type: finder?.subarray(0, 4) ?? null,
        creator: finder?.subarray(4, 8) ?? null,
        data: data === undefined ? null : { at: data.at, length: data.length },
    };
}
