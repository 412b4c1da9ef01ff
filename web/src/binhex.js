// BinHex 4.0 (RFC 1741), read as its text comes: a Macintosh file as
// text, after whatever stands before the line "(This file must be
// converted with BinHex 4.0)" (a mail's or a news article's headers),
// between two colons. The characters between, line ends and lengths of no
// account, each stand for six bits; the bytes they make are run-length
// coded (a byte, 0x90, then a count of 2 or more repeats the byte before;
// 0x90 then 0 is 0x90 itself), runs crossing lines and forks alike. The
// bytes are:
//
//   name length (1), name, 0, type (4), creator (4), Finder flags (2),
//   data fork length (4), resource fork length (4), CRC of the header (2),
//   the data fork, its CRC (2), the resource fork, its CRC (2)
//
// numbers big-endian, each CRC the CRC-16/XMODEM of what it follows.
import { concat } from './bytes.js';
import { crc16 } from './crc16.js';

export const BINHEX_LINE = '(This file must be converted with BinHex 4.0)';

const ALPHABET = '!"#$%&\'()*+,-012345689@ABCDEFGHIJKLMNPQRSTUVXYZ[`abcdefhijklmpqr';
// Each character's six bits; SPACE for one passed over, COLON for the
// colon that closes the code, OTHER for anything else, which has no place
// in it.
const SPACE = 64;
const COLON = 65;
const OTHER = 66;
const SIX = (() => {
    const t = new Uint8Array(256).fill(OTHER);
    for (const c of ' \t\r\n\f\v')
        t[c.charCodeAt(0)] = SPACE;
    [...ALPHABET].forEach((c, i) => {
        t[c.charCodeAt(0)] = i;
    });
    t[0x3a] = COLON;
    return t;
})();
const RLE = 0x90;
// A line that is not the BinHex line, whatever follows on it.
const NO_MATCH = '\0';
const CR = 0x0d;
const LF = 0x0a;

// A BinHex file that cannot be read to its end, `message` saying why in
// words that follow "its text": it ends, or holds what is no BinHex code,
// before the file it holds does.
export class BinHexDamaged extends Error {
    name = 'BinHexDamaged';
}

// The header's fields after the name, as offsets from the byte after the
// name's closing 0; HEADER_REST their size with the header's CRC.
const H = { TYPE: 0, CREATOR: 4, FLAGS: 8, DATA_LENGTH: 10, RSRC_LENGTH: 14, CRC: 18 };
const HEADER_REST = H.CRC + 2;
const HEADER_MAX = 1 + 255 + 1 + HEADER_REST;

// The header of a BinHex file, from the first of its decoded bytes, or
// null where they do not yet hold it all: { name (its bytes), type,
// creator (4 bytes each), flags, dataLength, rsrcLength, size (of the
// header with its CRC), crcGood }.
export function binHexHeader(bytes) {
    if (bytes.length < 1 || bytes.length < 1 + bytes[0] + 1 + HEADER_REST)
        return null;
    const at = 1 + bytes[0] + 1;
    const size = at + HEADER_REST;
    const v = new DataView(bytes.buffer, bytes.byteOffset, size);
    return {
        name: bytes.slice(1, at - 1),
        type: bytes.slice(at + H.TYPE, at + H.TYPE + 4),
        creator: bytes.slice(at + H.CREATOR, at + H.CREATOR + 4),
        flags: v.getUint16(at + H.FLAGS),
        dataLength: v.getUint32(at + H.DATA_LENGTH),
        rsrcLength: v.getUint32(at + H.RSRC_LENGTH),
        size,
        crcGood: crc16(bytes.subarray(0, size - 2)) === v.getUint16(at + H.CRC),
    };
}

// What the decoded bytes are gathered in before they are handed on: a
// run adds at most 254 bytes for one character, so a character is
// decoded only while the room left holds that.
const OUT = 256 * 1024;
const RUN_MAX = 254;

// The decoder: push(text, emit) hands emit() the bytes the text's
// characters make, in views of a buffer of its own that emit() must have
// done with when it returns; `started` once the BinHex line and the colon
// after it have come, `closed` once the closing colon has.
export class BinHexDecoder {
    constructor() {
        this.started = false;
        this.closed = false;
        this.line = ''; // the start of the line, while the BinHex line is sought
        this.bits = 0; // the bits not yet made a byte, nbits of them
        this.nbits = 0;
        this.last = -1; // the byte a run repeats
        this.marker = false; // 0x90 has come, its count not yet
        this.out = new Uint8Array(OUT);
    }

    push(text, emit) {
        let i = this.started ? 0 : this.seek(text);
        const { out } = this;
        let { bits, nbits, last, marker } = this;
        let o = 0;
        const n = text.length;
        while (i < n) {
            // The fast path: four characters of code while the bits before
            // them make whole bytes, the three bytes they make no 0x90 and
            // no run's count to come. A push a character at a time takes
            // the simple path alone, which is what the tests set it against.
            if (nbits === 0 && !marker && i + 4 <= n) {
                const a = SIX[text[i]];
                const b = SIX[text[i + 1]];
                const c = SIX[text[i + 2]];
                const d = SIX[text[i + 3]];
                if (((a | b | c | d) & SPACE) === 0) {
                    const x = (a << 2) | (b >> 4);
                    const y = ((b & 15) << 4) | (c >> 2);
                    const z = ((c & 3) << 6) | d;
                    if (x !== RLE && y !== RLE && z !== RLE) {
                        out[o] = x;
                        out[o + 1] = y;
                        out[o + 2] = z;
                        o += 3;
                        last = z;
                        i += 4;
                        if (o > OUT - RUN_MAX - 1) {
                            emit(out.subarray(0, o));
                            o = 0;
                        }
                        continue;
                    }
                }
            }
            const six = SIX[text[i++]];
            if (six >= SPACE) {
                if (six === SPACE)
                    continue;
                if (six === COLON) {
                    this.closed = true;
                    break;
                }
                const ch = text[i - 1];
                throw new BinHexDamaged(`holds a character that is no BinHex code (${ch < 0x20 || ch > 0x7e ? `byte ${ch}` : `“${String.fromCharCode(ch)}”`}) before the file it holds ends`);
            }
            bits = (bits << 6) | six;
            nbits += 6;
            if (nbits < 8)
                continue;
            nbits -= 8;
            const b = (bits >>> nbits) & 0xff;
            bits &= (1 << nbits) - 1;
            if (marker) {
                // The count takes in the byte before; 0 is 0x90 itself.
                marker = false;
                if (b === 0) {
                    out[o++] = RLE;
                    last = RLE;
                } else if (b > 1) {
                    out.fill(last, o, o + b - 1);
                    o += b - 1;
                }
            } else if (b === RLE) {
                marker = true;
            } else {
                out[o++] = b;
                last = b;
            }
            if (o > OUT - RUN_MAX - 1) {
                emit(out.subarray(0, o));
                o = 0;
            }
        }
        Object.assign(this, { bits, nbits, last, marker });
        if (o > 0)
            emit(out.subarray(0, o));
    }

    // Where the code begins in `text`: past the colon after the BinHex
    // line (a line that begins with it, after any white space); the text's
    // end until it has come.
    seek(text) {
        for (let i = 0; i < text.length; i++) {
            const c = text[i];
            if (this.line === BINHEX_LINE) {
                if (c === 0x3a) {
                    this.started = true;
                    return i + 1;
                }
                if (SIX[c] !== SPACE)
                    this.line = NO_MATCH;
                continue;
            }
            if (c === CR || c === LF) {
                this.line = '';
            } else if (this.line !== NO_MATCH && !(this.line === '' && SIX[c] === SPACE)) {
                const more = this.line + String.fromCharCode(c);
                this.line = BINHEX_LINE.startsWith(more) ? more : NO_MATCH;
            }
        }
        return text.length;
    }
}

// A BinHex file's data fork, as its text comes: push(text, emit) hands
// emit() the data fork's bytes (as BinHexDecoder does); end() says once the
// text is all pushed: [{ what, good }] for each fork's CRC (the header's is
// binHexHeader's), or fails with BinHexDamaged where the text ended before
// the file. The resource fork is read for its CRC, and handed to no one.
export class BinHexFork {
    constructor() {
        this.decoder = new BinHexDecoder();
        this.held = []; // decoded bytes before the header is whole
        this.header = null;
        this.at = 0; // bytes of the forks and their CRCs taken, past the header
        this.dataCrc = 0;
        this.rsrcCrc = 0;
        this.stored = 0; // the CRC being read, a byte at a time
        this.good = { data: null, rsrc: null };
    }

    push(text, emit) {
        this.decoder.push(text, (bytes) => this.take(bytes, emit));
    }

    take(bytes, emit) {
        if (this.header === null) {
            // No more is held than the longest header.
            const k = Math.min(bytes.length, HEADER_MAX - this.held.length);
            for (let i = 0; i < k; i++)
                this.held.push(bytes[i]);
            this.header = binHexHeader(Uint8Array.from(this.held));
            if (this.header === null)
                return;
            bytes = concat([Uint8Array.from(this.held.slice(this.header.size)), bytes.subarray(k)]);
            this.held = [];
        }
        const d = this.header.dataLength;
        const r = this.header.rsrcLength;
        // The parts past the header: [0, d) the data fork, [d, d + 2) its
        // CRC, then [d + 2, d + 2 + r) the resource fork and two bytes of
        // its CRC; anything past them is no part of the file.
        let from = 0;
        while (from < bytes.length) {
            const at = this.at;
            let n;
            if (at < d) {
                n = Math.min(d - at, bytes.length - from);
                const part = bytes.subarray(from, from + n);
                this.dataCrc = crc16(part, this.dataCrc);
                emit(part);
            } else if (at < d + 2 || (at >= d + 2 + r && at < d + 4 + r)) {
                n = 1;
                this.stored = ((this.stored << 8) | bytes[from]) & 0xffff;
                if (at === d + 1)
                    this.good.data = this.stored === this.dataCrc;
                else if (at === d + 3 + r)
                    this.good.rsrc = this.stored === this.rsrcCrc;
            } else if (at < d + 2 + r) {
                n = Math.min(d + 2 + r - at, bytes.length - from);
                this.rsrcCrc = crc16(bytes.subarray(from, from + n), this.rsrcCrc);
            } else {
                return;
            }
            this.at += n;
            from += n;
        }
    }

    // Whether the file is whole: its header, both forks and their CRCs.
    whole() {
        return this.header !== null && this.at >= this.header.dataLength + this.header.rsrcLength + 4;
    }

    end() {
        if (!this.whole()) {
            throw new BinHexDamaged(!this.decoder.started ? 'holds no BinHex code'
                : this.decoder.closed ? 'closes its code before the file it holds ends'
                    : 'ends before the file it holds does');
        }
        return [{ what: 'data fork', good: this.good.data }, { what: 'resource fork', good: this.good.rsrc }];
    }
}

// What the start of a BinHex file's text holds, for telling what it is:
// { header, data (the first of the data fork's bytes) }, header null where
// the text is too short to hold it all; or null where the text holds no
// BinHex line. Fails with BinHexDamaged.
export function binHexStart(text) {
    const decoder = new BinHexDecoder();
    const parts = [];
    try {
        decoder.push(text, (b) => parts.push(b.slice()));
    } catch (e) {
        // Damage past the start is told when the file is read whole: the
        // start is what came before it.
        if (!(e instanceof BinHexDamaged) || parts.length === 0)
            throw e;
    }
    if (!decoder.started)
        return null;
    const all = concat(parts);
    const header = binHexHeader(all);
    return { header, data: header === null ? new Uint8Array(0) : all.subarray(header.size) };
}
