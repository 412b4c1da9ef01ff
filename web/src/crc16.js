// CRC-16/XMODEM, as MacBinary II and BinHex 4.0 take it (and Packit, in
// the program): the polynomial 0x1021, from 0, most significant bit first,
// nothing reflected or inverted. By slicing, as crc32.js does: table k
// holds each byte's CRC followed by k zero bytes, so that each step takes
// eight bytes with eight independent lookups (the first two take in the
// CRC so far, which is two bytes long; the other six stand alone).
const TABLES = (() => {
    const t = new Uint16Array(8 * 256);
    for (let n = 0; n < 256; n++) {
        let c = n << 8;
        for (let k = 0; k < 8; k++)
            c = c & 0x8000 ? ((c << 1) ^ 0x1021) & 0xffff : (c << 1) & 0xffff;
        t[n] = c;
    }
    for (let k = 1; k < 8; k++) {
        for (let n = 0; n < 256; n++) {
            const c = t[(k - 1) * 256 + n];
            t[k * 256 + n] = ((c << 8) & 0xffff) ^ t[c >> 8];
        }
    }
    return t;
})();

// The running CRC after `bytes`, from `crc` (0 for the first piece).
export function crc16(bytes, crc = 0) {
    const t = TABLES;
    let c = crc;
    let i = 0;
    const n = bytes.length;
    for (const end = n - (n % 8); i < end; i += 8) {
        c = t[1792 + ((c >> 8) ^ bytes[i])] ^ t[1536 + ((c & 0xff) ^ bytes[i + 1])] ^ t[1280 + bytes[i + 2]] ^
            t[1024 + bytes[i + 3]] ^ t[768 + bytes[i + 4]] ^ t[512 + bytes[i + 5]] ^ t[256 + bytes[i + 6]] ^ t[bytes[i + 7]];
    }
    for (; i < n; i++)
        c = ((c << 8) & 0xffff) ^ t[(c >> 8) ^ bytes[i]];
    return c;
}
