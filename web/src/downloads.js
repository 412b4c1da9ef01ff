// The .zip of a set of files, made by a worker of its own, as finding the
// files' CRCs reads them all (zip.js).
import * as msg from './messages.js';
import { zipBlob } from './zip.js';

import zipWorkerSource from 'zip-worker-source';

const zipWorkerUrl = URL.createObjectURL(new Blob([zipWorkerSource], { type: 'text/javascript' }));

// Whether a worker may read the page's Blobs (WebKit opened from disk lets
// none): where not, the page finds the zip's CRCs itself.
let workersRead = true;
export function setWorkersRead(yes) {
    workersRead = yes;
}

// One .zip of `entries`, made by a zip worker of its own; `progress(done,
// total)` hears how far it has read.
export function makeZip(entries, progress = () => {}) {
    if (!workersRead) {
        const total = entries.reduce((n, e) => n + e.blob.size, 0);
        let done = 0;
        return zipBlob(entries, async (b) => new Uint8Array(await b.arrayBuffer()), (n) => progress((done += n), total));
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
                end(reject, new Error(m.detail));
        };
        w.onerror = (e) => {
            e.preventDefault();
            end(reject, new Error(e.message || 'the zip worker failed'));
        };
        w.postMessage(msg.zip(entries));
    });
}
