// The README's screenshot of the page, doc/page.png, and the page's view
// code it shows: the page's test stamps the screenshot it takes with a
// digest of that code (a text chunk of the PNG), and the screenshot's own
// test finds the stamp of doc/page.png to be the digest of the code as it
// is, so that a change to how the page looks asks for a new screenshot.
import { createHash } from 'node:crypto';
import { readFileSync } from 'node:fs';

import { crc32 } from '../src/crc32.js';

// What the page's look and words are made of.
const VIEW = ['index.html', 'style.css', 'view.js', 'outcome.js'];
const KEY = 'kezno view';

// The digest of the view code, in hex.
export function viewDigest() {
    const h = createHash('sha256');
    for (const f of VIEW)
        h.update(readFileSync(new URL(`../src/${f}`, import.meta.url)));
    return h.digest('hex');
}

const SIGNATURE = 8;

// A PNG's chunks: [{ type, data, at, end }].
function chunks(png) {
    const out = [];
    for (let at = SIGNATURE; at < png.length;) {
        const length = png.readUInt32BE(at);
        const type = png.toString('latin1', at + 4, at + 8);
        out.push({ type, data: png.subarray(at + 8, at + 8 + length), at, end: at + 12 + length });
        at += 12 + length;
    }
    return out;
}

// `png` with a text chunk holding `digest`, after its header chunk.
export function stamped(png, digest) {
    const data = Buffer.from(`${KEY}\0${digest}`, 'latin1');
    const chunk = Buffer.alloc(12 + data.length);
    chunk.writeUInt32BE(data.length, 0);
    chunk.write('tEXt', 4, 'latin1');
    data.copy(chunk, 8);
    chunk.writeUInt32BE(crc32(chunk.subarray(4, 8 + data.length)), 8 + data.length);
    const header = chunks(png)[0];
    return Buffer.concat([png.subarray(0, header.end), chunk, png.subarray(header.end)]);
}

// The digest a PNG was stamped with, or null.
export function stampOf(png) {
    const text = chunks(png).find((c) => c.type === 'tEXt' && c.data.toString('latin1').startsWith(`${KEY}\0`));
    return text === undefined ? null : text.data.toString('latin1').slice(KEY.length + 1);
}
