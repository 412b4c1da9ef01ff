// CRC-32 as a .zip wants it (the reflected polynomial 0xEDB88320, starting
// from all ones, inverted at the end), by slicing: eight tables, so that
// each step takes eight bytes with eight independent lookups.
const TABLES = (() => {
    const t = new Int32Array(8 * 256);
    for (let n = 0; n < 256; n++) {
        let c = n;
        for (let k = 0; k < 8; k++)
            c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
        t[n] = c;
    }
    for (let n = 0; n < 256; n++) {
        for (let k = 1; k < 8; k++)
            t[k * 256 + n] = t[(k - 1) * 256 + n] >>> 8 ^ t[t[(k - 1) * 256 + n] & 0xff];
    }
    return t;
})();

// The running CRC after `bytes`, from `crc` (0 for the first piece).
export function crc32(bytes, crc = 0) {
    const t = TABLES;
    let c = ~crc;
    let i = 0;
    const n = bytes.length;
    for (const end = n - (n % 8); i < end; i += 8) {
        c ^= bytes[i] | bytes[i + 1] << 8 | bytes[i + 2] << 16 | bytes[i + 3] << 24;
        c = t[1792 + (c & 0xff)] ^ t[1536 + (c >>> 8 & 0xff)] ^ t[1280 + (c >>> 16 & 0xff)] ^ t[1024 + (c >>> 24)] ^
            t[768 + bytes[i + 4]] ^ t[512 + bytes[i + 5]] ^ t[256 + bytes[i + 6]] ^ t[bytes[i + 7]];
    }
    for (; i < n; i++)
        c = t[(c ^ bytes[i]) & 0xff] ^ c >>> 8;
    return ~c >>> 0;
}
