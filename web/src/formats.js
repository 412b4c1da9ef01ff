// What a file is, told by its first bytes (and its size), never by its
// name: a Packit archive; a wrapper the page opens (BinHex 4.0, MacBinary,
// AppleSingle or AppleDouble, a .zip); one of the formats an old Mac file
// is often found in that the page does not read, named in words; or none
// of them.
import { appleSingleOf } from './appledouble.js';
import { BINHEX_LINE, binHexStart } from './binhex.js';
import { macBinaryOf } from './macbinary.js';

// How many of a file's first bytes tell what it is: the BinHex line may
// come after a mail's headers.
export const HEAD = 64 * 1024;

// The markers a Packit archive begins with: an entry stored or
// Huffman-coded, or the end of an empty archive.
const PACKIT_STARTS = ['PMag', 'PMa4', 'PEnd'];

export const FORMAT = {
    packit: 'packit', binhex: 'binhex', macBinary: 'macbinary', appleSingle: 'applesingle', zip: 'zip',
    foreign: 'foreign', unknown: 'unknown',
};

const text = (bytes, at, n) => String.fromCharCode(...bytes.subarray(at, at + n));
const u16 = (b, at) => (b[at] << 8) | b[at + 1];
const u32 = (b, at) => ((b[at] << 24) | (b[at + 1] << 16) | (b[at + 2] << 8) | b[at + 3]) >>> 0;

// What to do with a disk image, and with an archive of another system,
// which may hold a Packit archive.
const DISK = 'If the archive is a file on this disk, copy it out of the image first (on Linux, hfsutils\' hcopy does), and open that.';
const OTHER = 'If a Packit archive is in it, take it out first with a program for this format, and open that.';

// The formats the page names and does not read: each with what it is, in
// words that follow "This is", what to do with it (a sentence, or none),
// and whether `b` (the first bytes of a file of `size` bytes) is one. The
// Mac's own formats first.
const STUFFIT_CLASSIC = ['SIT!', 'ST46', 'ST50', 'ST60', 'ST65', 'STin', 'STi2', 'STi3', 'STi4', 'STmu'];
const FOREIGN = [
    {
        what: 'a StuffIt archive', hint: '',
        is: (b) => (STUFFIT_CLASSIC.includes(text(b, 0, 4)) && text(b, 10, 4) === 'rLau') ||
            text(b, 0, 16) === 'StuffIt (c)1997-' || ['StuffIt!', 'StuffIt?'].includes(text(b, 0, 8)),
    },
    {
        // Its first byte 1, then the volume's number, 1 for an archive of
        // one volume, and where its directory lies, within the file.
        what: 'a Compact Pro archive', hint: '',
        is: (b, size) => b.length >= 6 && b[0] === 1 && b[1] === 1 && u32(b, 2) >= 8 && u32(b, 2) < size,
    },
    { what: 'a DiskDoubler file', hint: '', is: (b) => u32(b, 0) === 0xabcd0054 },
    {
        // The disk's name (1 to 63 bytes) first, and the format's word
        // 0x0100 at 82.
        what: 'a DiskCopy 4.2 disk image', hint: DISK,
        is: (b) => b.length >= 84 && b[0] >= 1 && b[0] <= 63 && u16(b, 82) === 0x0100,
    },
    // A volume's master directory block, or volume header, at 1024.
    { what: 'an HFS volume (a disk image)', hint: DISK, is: (b) => text(b, 1024, 2) === 'BD' && u32(b, 1044) % 512 === 0 && u32(b, 1044) > 0 },
    { what: 'an HFS+ volume (a disk image)', hint: DISK, is: (b) => ['H+', 'HX'].includes(text(b, 1024, 2)) },
    { what: 'a gzip file', hint: OTHER, is: (b) => b[0] === 0x1f && b[1] === 0x8b },
    { what: 'a tar archive', hint: OTHER, is: (b) => text(b, 257, 5) === 'ustar' },
    { what: 'a 7-Zip archive', hint: OTHER, is: (b) => text(b, 0, 6) === '7z\xbc\xaf\x27\x1c' },
    { what: 'a bzip2 file', hint: OTHER, is: (b) => text(b, 0, 3) === 'BZh' && b[3] >= 0x31 && b[3] <= 0x39 },
    { what: 'an xz file', hint: OTHER, is: (b) => text(b, 0, 6) === '\xfd7zXZ\0' },
    { what: 'a RAR archive', hint: OTHER, is: (b) => text(b, 0, 6) === 'Rar!\x1a\x07' },
];

// Whether the decoded head of a BinHex file's text (or of a file that may
// be one) holds the BinHex line: only then is it tried as BinHex.
const hasBinHexLine = (b) => new TextDecoder('latin1').decode(b).includes(BINHEX_LINE);

// What the first bytes `head` of a file of `size` bytes make it, with
// what tells more of it:
//   { kind: FORMAT.packit }
//   { kind: FORMAT.binhex, start } (binHexStart's)
//   { kind: FORMAT.macBinary, header } (macBinaryOf's)
//   { kind: FORMAT.appleSingle, file } (appleSingleOf's)
//   { kind: FORMAT.zip } where it begins as a .zip does (one that begins
//     with something else is told by its end, see zipread.js)
//   { kind: FORMAT.foreign, what, hint }
//   { kind: FORMAT.unknown }
// Fails with BinHexDamaged where a BinHex file's start cannot be read.
export function formatOf(head, size) {
    if (PACKIT_STARTS.includes(text(head, 0, 4)))
        return { kind: FORMAT.packit };
    if (hasBinHexLine(head)) {
        const start = binHexStart(head);
        if (start !== null)
            return { kind: FORMAT.binhex, start };
    }
    const header = macBinaryOf(head);
    if (header !== null)
        return { kind: FORMAT.macBinary, header };
    const file = appleSingleOf(head);
    if (file !== null)
        return { kind: FORMAT.appleSingle, file };
    if (['PK\x03\x04', 'PK\x05\x06'].includes(text(head, 0, 4)))
        return { kind: FORMAT.zip };
    const foreign = FOREIGN.find((f) => f.is(head, size));
    if (foreign !== undefined)
        return { kind: FORMAT.foreign, what: foreign.what, hint: foreign.hint };
    return { kind: FORMAT.unknown };
}
