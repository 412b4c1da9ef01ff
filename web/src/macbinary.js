// MacBinary II files, one of each entry of the default mode, made of its
// info record (inforecord.js) and its forks. The info record is laid out
// like a MacBinary header but for three fields, so the header is the
// record with: the low byte of the Finder flags moved from its byte to
// MB.FLAGS_LOW (MacBinary II keeps it there and wants the record's byte,
// and MB.PROTECTED, to be zero), the fork lengths those of the fork files
// (a negative declared length was written as an empty fork), 129 in
// MB.VERSION and MB.MIN_VERSION (the version that wrote it and the version
// needed to read it) and the CRC-16/XMODEM of the bytes before MB.CRC in
// it. Each fork follows, padded with zeros to a multiple of 128 bytes.
import { crc16 } from './crc16.js';
import { INFO, infoName } from './inforecord.js';
import { apart, inBrackets, windowsKey, windowsName } from './names.js';
import { ROMAN_SCRIPT, decodeName } from './scripts.js';

// The fields of the MacBinary II header that the info record has not; the
// header is the record made over, and as long. MacBinary III adds its
// signature, "mBIN"; either may have a secondary header after the header,
// of SECONDARY_LENGTH bytes, padded as a fork is.
const MB = {
    PROTECTED: 82, FLAGS_LOW: 101, SIGNATURE: 102, SECONDARY_LENGTH: 120, VERSION: 122, MIN_VERSION: 123, CRC: 124,
    SIZE: INFO.SIZE,
};
const VERSION_II = 129;
const VERSION_III = 130;

const padded = (n) => Math.ceil(n / 128) * 128;

function macBinaryHeader(info, dataSize, rsrcSize) {
    const head = info.slice(0, MB.SIZE);
    const v = new DataView(head.buffer);
    head[MB.FLAGS_LOW] = info[INFO.FLAGS_LOW];
    head[INFO.FLAGS_LOW] = 0;
    head[MB.PROTECTED] = 0;
    v.setUint32(INFO.DATA_LENGTH, dataSize, false);
    v.setUint32(INFO.RSRC_LENGTH, rsrcSize, false);
    head[MB.VERSION] = head[MB.MIN_VERSION] = VERSION_II;
    v.setUint16(MB.CRC, crc16(head.subarray(0, MB.CRC)), false);
    return head;
}

// The MacBinary II files of the default mode's entries (outputs.js's
// macEntries): [{ name, size, entry, cut, nameLength, controlFirst, make }],
// each named by its entry's Macintosh name read in `script` (scripts.js),
// as kezno.exe makes a name for Windows, which every system takes, two
// names that are one there kept apart by " (2)" and so on, with ".bin";
// where make() gives the file's Blob, whose forks are Blobs of where they
// are kept, not copies; nameLength is the length of the Macintosh name it
// holds, and controlFirst whether that name begins with a control
// character. An entry without a name has none: MacBinary wants one.
export function macBinaries(entries, script = ROMAN_SCRIPT) {
    const free = apart(windowsKey, (name, k) => `${inBrackets(name.slice(0, -4), k)}.bin`);
    return entries.filter((e) => e.info[INFO.NAME_LENGTH] !== 0).map(({ info, data, rsrc, entry, cut }) => {
        const d = data.size, r = rsrc.size;
        return {
            name: free(`${windowsName(decodeName(script, infoName(info)).text)}.bin`),
            size: MB.SIZE + padded(d) + padded(r),
            entry,
            cut,
            nameLength: info[INFO.NAME_LENGTH],
            controlFirst: info[INFO.NAME] < 0x20 || info[INFO.NAME] === 0x7f,
            make: () => new Blob([macBinaryHeader(info, d, r), data.blob(), new Uint8Array(padded(d) - d), rsrc.blob(),
                new Uint8Array(padded(r) - r)]),
        };
    });
}

// The header of a MacBinary file, from its first 128 bytes, told as Debian's
// file(1) tells one: its first byte zero, a name of 1 to 63 bytes whose
// first four bytes, as a big-endian number, lie above 0x1F000000 and below
// 0xFFFF0000, the zero bytes of INFO.FLAGS_LOW and MB.PROTECTED, and the
// two version bytes 0 and 0 (MacBinary I), 129 and 129 (II) or 130 and 129
// (III). { version ('I', 'II' or 'III'), name, type, creator (their
// bytes), dataStart, dataLength, crcGood (null for MacBinary I, which has
// no CRC) }, or null where the bytes are no MacBinary header.
export function macBinaryOf(bytes) {
    if (bytes.length < MB.SIZE)
        return null;
    const v = new DataView(bytes.buffer, bytes.byteOffset, MB.SIZE);
    const nameStart = v.getUint32(INFO.NAME, false);
    const n = bytes[INFO.NAME_LENGTH];
    const versions = { 0x0000: 'I', [(VERSION_II << 8) | VERSION_II]: 'II', [(VERSION_III << 8) | VERSION_II]: 'III' };
    const version = versions[v.getUint16(MB.VERSION, false)];
    if (bytes[0] !== 0 || n < 1 || n > INFO.NAME_MAX || nameStart <= 0x1f000000 || nameStart >= 0xffff0000 ||
        bytes[INFO.FLAGS_LOW] !== 0 || bytes[MB.PROTECTED] !== 0 || version === undefined)
        return null;
    const secondary = version === 'I' ? 0 : v.getUint16(MB.SECONDARY_LENGTH, false);
    return {
        version,
        name: bytes.slice(INFO.NAME, INFO.NAME + n),
        type: bytes.slice(INFO.TYPE, INFO.TYPE + 4),
        creator: bytes.slice(INFO.CREATOR, INFO.CREATOR + 4),
        dataStart: MB.SIZE + padded(secondary),
        dataLength: v.getUint32(INFO.DATA_LENGTH, false),
        crcGood: version === 'I' ? null : crc16(bytes.subarray(0, MB.CRC)) === v.getUint16(MB.CRC, false),
    };
}
