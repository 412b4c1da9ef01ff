// A file the page makes of parts in order (a .zip, a disk image): bytes of
// its own, spans { blob, start, end } of the Blobs where the files are
// kept, and runs of zeros. A Blob for each of thousands of small parts
// cost Chromium 110 µs each (80,000 parts: 10 s), so small spans are read
// and copied, a window of the Blob they lie in at a time, and only large
// ones sliced.

// Spans this small are copied.
export const COPY = 64 * 1024;

// The largest piece a store keeps in memory (worker-store.js). Chromium copies
// the bytes of a slice of a Blob it keeps in memory, and counts the copy
// against what it keeps until the slice is collected; so a Blob this small
// is read whole, never sliced.
export const PIECE = 64 * 2 ** 20;

// What is read at once of a larger Blob: a file on disk, which is sliced
// without a copy.
export const WINDOW = 8 * 2 ** 20;

// The bytes from `start` to `end` of a Blob, read through a window (the
// whole of a piece, or WINDOW bytes of a larger Blob), so that the small
// files that lie one after another take one read together;
// readSlice(blob) gives a Blob's bytes, or a promise of them.
export function windowed(readSlice) {
    let blob = null;
    let at = 0;
    let bytes = new Uint8Array(0);
    return async (b, start, end) => {
        if (b !== blob || start < at || end > at + bytes.length) {
            blob = null;
            [at, bytes] = b.size <= PIECE ? [0, await readSlice(b)]
                : [start, await readSlice(b.slice(start, Math.min(b.size, Math.max(end, start + WINDOW))))];
            blob = b;
        }
        return bytes.subarray(start - at, end - at);
    };
}

// A span as a Blob: the Blob itself where it is all of it.
export const spanBlob = ({ blob, start, end }) => (start === 0 && end === blob.size ? blob : blob.slice(start, end));

// Zeros for the runs of zeros: each slice(0, n) a Blob of n zeros, all made
// of one small buffer by Blobs that double the one before, so that no zero
// is held twice.
function zeros() {
    let b = new Blob([new Uint8Array(65536)]);
    return {
        slice(n) {
            while (b.size < n)
                b = new Blob([b, b]);
            return b.slice(0, n);
        },
    };
}

// The Blob of `parts`: each bytes (a Uint8Array), a span, or a number of
// zero bytes. Copied bytes are gathered up to WINDOW at a time.
export async function assemble(parts, readSlice, type = 'application/octet-stream') {
    const read = windowed(readSlice);
    const z = zeros();
    const out = [];
    let gathered = [];
    let size = 0;
    const copy = (bytes) => {
        gathered.push(bytes);
        size += bytes.length;
        if (size >= WINDOW)
            flush();
    };
    const flush = () => {
        if (gathered.length > 0)
            out.push(new Blob(gathered));
        gathered = [];
        size = 0;
    };
    for (const p of parts) {
        if (p instanceof Uint8Array) {
            copy(p);
        } else if (typeof p === 'number') {
            if (p <= COPY) {
                copy(new Uint8Array(p));
            } else {
                flush();
                out.push(z.slice(p));
            }
        } else if (p.end - p.start <= COPY) {
            copy((await read(p.blob, p.start, p.end)).slice());
        } else {
            flush();
            out.push(spanBlob(p));
        }
    }
    flush();
    return new Blob(out, { type });
}
