// The .zip of a set of files, made by a worker of its own, as finding the
// files' CRCs reads them all (zip.js).
import * as msg from './messages.js';
import { dataSize, Unreadable, zipBlob } from './zip.js';

import zipWorkerSource from 'zip-worker-source';

const zipWorkerUrl = URL.createObjectURL(new Blob([zipWorkerSource], { type: 'text/javascript' }));

// Whether a worker may read the page's Blobs (WebKit opened from disk lets
// none): where not, the page finds the zip's CRCs itself.
let workersRead = true;
export function setWorkersRead(yes) {
    workersRead = yes;
}

// A zip that could not be made, with the path of the entry that could not
// be read, or null.
export class ZipFailure extends Error {
    name = 'ZipFailure';
    constructor(detail, path) {
        super(detail);
        this.path = path;
    }
}

// One .zip of `entries`, made by a zip worker of its own; `progress(done,
// total)` hears how far it has read. It fails with ZipFailure.
export async function makeZip(entries, progress = () => {}) {
    if (!workersRead) {
        const total = dataSize(entries);
        let done = 0;
        try {
            return await zipBlob(entries, async (b) => new Uint8Array(await b.arrayBuffer()), (n) => progress((done += n), total));
        } catch (e) {
            throw new ZipFailure(msg.errorText(e), e instanceof Unreadable ? e.path : null);
        }
    }
    return new Promise((resolve, reject) => {
        const w = new Worker(zipWorkerUrl);
        const end = (f, v) => {
            w.terminate();
            f(v);
        };
        w.onmessage = (e) => {
            const m = e.data;
            if (m.type === msg.TYPE.zipProgress)
                progress(m.done, m.total);
            else if (m.type === msg.TYPE.zipped)
                end(resolve, m.blob);
            else if (m.type === msg.TYPE.zipFailed)
                end(reject, new ZipFailure(m.detail, m.path));
        };
        w.onerror = (e) => {
            e.preventDefault();
            end(reject, new ZipFailure(e.message || 'the zip worker failed', null));
        };
        w.postMessage(msg.zip(entries));
    });
}
