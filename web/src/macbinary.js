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
import { INFO } from './inforecord.js';

// The fields of the MacBinary II header that the info record has not; the
// header is the record made over, and as long.
const MB = { PROTECTED: 82, FLAGS_LOW: 101, VERSION: 122, MIN_VERSION: 123, CRC: 124, SIZE: INFO.SIZE };
const VERSION_II = 129;

function crc16(bytes) {
    let crc = 0;
    for (const b of bytes) {
        crc ^= b << 8;
        for (let i = 0; i < 8; i++)
            crc = crc & 0x8000 ? ((crc << 1) ^ 0x1021) & 0xffff : (crc << 1) & 0xffff;
    }
    return crc;
}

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
// where make() gives the file's Blob, whose forks are Blobs of where they
// are kept, not copies; nameLength is the length of the Macintosh name it
// holds, and controlFirst whether that name begins with a control
// character. An entry without a name has none: MacBinary wants one.
export function macBinaries(entries) {
    return entries.filter((e) => e.info[INFO.NAME_LENGTH] !== 0).map(({ stem, info, data, rsrc, entry, cut }) => {
        const d = data.size, r = rsrc.size;
        return {
            name: `${stem}.bin`,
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
