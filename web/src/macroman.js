// Mac OS Roman, the character set of the Macintosh's names: the bytes
// 0x80 to 0xFF as the characters they stand for (below 0x80 it is ASCII),
// the table the listing of kezno uses; the tests of both hold them to
// tests/mac_roman.txt.
const HIGH =
    '\u00c4\u00c5\u00c7\u00c9\u00d1\u00d6\u00dc\u00e1\u00e0\u00e2\u00e4\u00e3\u00e5\u00e7\u00e9\u00e8' + // 80
    '\u00ea\u00eb\u00ed\u00ec\u00ee\u00ef\u00f1\u00f3\u00f2\u00f4\u00f6\u00f5\u00fa\u00f9\u00fb\u00fc' + // 90
    '\u2020\u00b0\u00a2\u00a3\u00a7\u2022\u00b6\u00df\u00ae\u00a9\u2122\u00b4\u00a8\u2260\u00c6\u00d8' + // A0
    '\u221e\u00b1\u2264\u2265\u00a5\u00b5\u2202\u2211\u220f\u03c0\u222b\u00aa\u00ba\u03a9\u00e6\u00f8' + // B0
    '\u00bf\u00a1\u00ac\u221a\u0192\u2248\u2206\u00ab\u00bb\u2026\u00a0\u00c0\u00c3\u00d5\u0152\u0153' + // C0
    '\u2013\u2014\u201c\u201d\u2018\u2019\u00f7\u25ca\u00ff\u0178\u2044\u20ac\u2039\u203a\ufb01\ufb02' + // D0
    '\u2021\u00b7\u201a\u201e\u2030\u00c2\u00ca\u00c1\u00cb\u00c8\u00cd\u00ce\u00cf\u00cc\u00d3\u00d4' + // E0
    '\uf8ff\u00d2\u00da\u00db\u00d9\u0131\u02c6\u02dc\u00af\u02d8\u02d9\u02da\u00b8\u02dd\u02db\u02c7'; // F0

const BYTE = new Map([...HIGH].map((c, i) => [c, 0x80 + i]));

// The same as a table of scripts.js's (web/make_tables.pl says what its
// fields hold): every byte a character of its own.
export const MAC_ROMAN = { name: 'MacRoman', low: {}, high: HIGH, pairs: {}, longer: {} };

// Mac OS Roman bytes as text.
export function fromMacRoman(bytes) {
    let s = '';
    for (const b of bytes)
        s += b < 0x80 ? String.fromCharCode(b) : HIGH[b - 0x80];
    return s;
}

// Text of Mac OS Roman's characters as its bytes (any other character as
// '?').
export function macRomanBytes(text) {
    return Uint8Array.from(text, (c) => toMacRoman(c) ?? 0x3f);
}

// The byte of Mac OS Roman for one character, or null where it has none.
export function toMacRoman(ch) {
    const c = ch.codePointAt(0);
    return c < 0x80 ? c : BYTE.get(ch) ?? null;
}
