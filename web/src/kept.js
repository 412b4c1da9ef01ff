// The files of one run as the page keeps them: each file kezno wrote, with
// what the worker told of it (messages.js, done), its bytes being extents
// of the few large Blobs its store kept, the pieces (stores.js). A file's
// own Blob is made only when it is asked for, as making one costs a trip to
// the browser's blob store. The browser may give up pieces it kept
// (Chromium does, in its first seconds, when another Blob does not fit):
// stillKept finds the files it gave up.

// One file: name, size, mtime, entry, cut and info as the worker told them;
// lost once the browser has given up its bytes.
export class KeptFile {
    constructor(facts, pieces) {
        Object.assign(this, facts);
        this.pieces = pieces;
        this.lost = false;
    }
    // Its bytes: [{ blob, start, end }], in order.
    get spans() {
        return this.extents.map(([piece, start, end]) => ({ blob: this.pieces[piece], start, end }));
    }
    blob() {
        const spans = this.spans;
        if (spans.length === 1 && spans[0].start === 0 && spans[0].end === spans[0].blob.size)
            return spans[0].blob;
        return new Blob(spans.map(({ blob, start, end }) => blob.slice(start, end)));
    }
}

// The files of what a store kept, { pieces, files } (messages.js).
export const keptFiles = ({ pieces, files }) => files.map((f) => new KeptFile(f, pieces));

// A file of the page's own, a Blob whole (a file written into the chosen
// folder, say): its facts, its extents the whole Blob.
export const wholeFile = (facts, blob) => new KeptFile({ ...facts, size: blob.size, extents: [[0, 0, blob.size]] }, [blob]);

// A byte read every STEP of a piece, and its last: enough to find one the
// browser gave up, which it gives up 10 MiB at a time at least.
const STEP = 4 * 2 ** 20;

async function readable(blob) {
    try {
        for (let at = 0; at < blob.size; at += STEP)
            await blob.slice(at, at + 1).arrayBuffer();
        if (blob.size > 0)
            await blob.slice(blob.size - 1).arrayBuffer();
        return true;
    } catch {
        return false;
    }
}

// Of `files`, those whose bytes the browser no longer keeps, each marked
// lost (a lost one stays lost); every piece is read once.
export async function stillKept(files) {
    const checked = new Map();
    const lost = [];
    for (const f of files) {
        if (!f.lost) {
            for (const { blob } of f.spans) {
                if (!checked.has(blob))
                    checked.set(blob, await readable(blob));
                if (!checked.get(blob))
                    f.lost = true;
            }
        }
        if (f.lost)
            lost.push(f);
    }
    return lost;
}
