// The files of one run as the page keeps them: each file kezno wrote, with
// what the worker told of it (messages.js, done), its bytes being extents
// of the few large Blobs its store kept, the pieces (worker-store.js). A file's
// own Blob is made only when it is asked for, as making one costs a trip to
// the browser's blob store.
import { spanBlob } from './parts.js';

// One file: name, mtime, entry, cut and info as the worker told them, and
// its size: that of the bytes kept.
export class KeptFile {
    constructor(facts, pieces) {
        Object.assign(this, facts);
        this.pieces = pieces;
        this.size = this.extents.reduce((n, [, start, end]) => n + end - start, 0);
    }
    // Its bytes: [{ blob, start, end }], in order.
    get spans() {
        return this.extents.map(([piece, start, end]) => ({ blob: this.pieces[piece], start, end }));
    }
    blob() {
        const spans = this.spans.map(spanBlob);
        return spans.length === 1 ? spans[0] : new Blob(spans);
    }
}

// The files of what a store kept, { pieces, files } (messages.js).
export const keptFiles = ({ pieces, files }) => files.map((f) => new KeptFile(f, pieces));

// A file of the page's own, a Blob whole (a file written into the chosen
// folder, say): its facts, its extents the whole Blob.
export const wholeFile = (facts, blob) => new KeptFile({ ...facts, extents: [[0, 0, blob.size]] }, [blob]);

// Whether a Blob the page made of kept files and bytes of its own (a zip, a
// MacBinary file) can be read: where the browser would keep no more in
// memory, it makes a Blob that cannot be read at all. Its first bytes are
// read from its stream, as a slice would cost a copy there.
export async function madeWhole(blob) {
    const reader = blob.stream().getReader();
    try {
        await reader.read();
        return true;
    } catch {
        return false;
    } finally {
        reader.cancel().catch(() => {});
    }
}
