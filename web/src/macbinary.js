// MacBinary II files, one of each entry of the default mode, made of its
// info record and its forks. The info record is laid out like a MacBinary
// header but for three fields, so the header is the record with: the low
// byte of the Finder flags moved from byte 74 to byte 101 (MacBinary II
// keeps it there and wants byte 74 and byte 82 to be zero), the fork
// lengths those of the fork files (a negative declared length was written
// as an empty fork), 129 in bytes 122 and 123 (the version that wrote it and
// the version needed to read it) and the CRC-16/XMODEM of bytes 0 to 123 in
// bytes 124 and 125. Each fork follows, padded with zeros to a multiple of
// 128 bytes.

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
    const head = info.slice(0, 128);
    const v = new DataView(head.buffer);
    head[101] = info[74];
    head[74] = 0;
    head[82] = 0;
    v.setUint32(83, dataSize, false);
    v.setUint32(87, rsrcSize, false);
    head[122] = head[123] = 129;
    v.setUint16(124, crc16(head.subarray(0, 124)), false);
    return head;
}

// The MacBinary II files of the default mode's entries (outputs.js's
// macEntries): [{ name, size, entry, cut, nameLength, controlFirst, make }],
// where make() gives the file's Blob, whose forks are Blobs of where they
// are kept, not copies; nameLength is the length of the Macintosh name it
// holds, and controlFirst whether that name begins with a control
// character. An entry without a name has none: MacBinary wants one.
export function macBinaries(entries) {
    return entries.filter((e) => e.info[1] !== 0).map(({ stem, info, data, rsrc, entry, cut }) => {
        const d = data.size, r = rsrc.size;
        return {
            name: `${stem}.bin`,
            size: 128 + padded(d) + padded(r),
            entry,
            cut,
            nameLength: info[1],
            controlFirst: info[2] < 0x20 || info[2] === 0x7f,
            make: () => new Blob([macBinaryHeader(info, d, r), data.blob(), new Uint8Array(padded(d) - d), rsrc.blob(),
                new Uint8Array(padded(r) - r)]),
        };
    });
}
