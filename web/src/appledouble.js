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
const VERSION = 0x00020000;
const FILLER = 'Mac OS X        ';
const FINDER_INFO = 9;
const RESOURCE_FORK = 2;
const FINDER_SIZE = 32;

// The header as the table above lays it out, with its two entries'
// descriptors.
const HEADER = layout(50, [['magic', 4], ['version', 4], ['filler', [16]], ['entries', 2],
    ['finderId', 4], ['finderAt', 4], ['finderLength', 4], ['rsrcId', 4], ['rsrcAt', 4], ['rsrcLength', 4]]);

// The header of the AppleDouble file of a file with the 16 bytes of Finder
// information `finder` (FInfo; its extended part, FXInfo, is left zero)
// and a resource fork of `rsrcSize` bytes, which follows it.
export function appleDoubleHeader(finder, rsrcSize) {
    const head = new Uint8Array(HEADER.size + FINDER_SIZE);
    HEADER.write(head, {
        magic: MAGIC, version: VERSION, filler: new TextEncoder().encode(FILLER), entries: 2,
        finderId: FINDER_INFO, finderAt: HEADER.size, finderLength: FINDER_SIZE,
        rsrcId: RESOURCE_FORK, rsrcAt: HEADER.size + FINDER_SIZE, rsrcLength: rsrcSize,
    });
    head.set(finder, HEADER.size);
    return head;
}
