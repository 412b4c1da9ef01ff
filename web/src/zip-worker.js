// The zip worker: makes one .zip at a time of the files it is given (see
// zip.js), off the page's thread, as finding the files' CRCs reads them all.
import * as msg from './messages.js';
import { dataSize, Unreadable, zipBlob } from './zip.js';

onmessage = async (e) => {
    if (e.data.type !== msg.TYPE.zip)
        return;
    const { entries } = e.data;
    const total = dataSize(entries);
    let done = 0;
    let told = 0;
    const reader = new FileReaderSync();
    // Read at once where the browser lets it; Chromium, short of memory for
    // Blobs, refuses some reads so that it gives the same bytes read as a
    // promise.
    const read = (b) => {
        try {
            return new Uint8Array(reader.readAsArrayBuffer(b));
        } catch {
            return b.arrayBuffer().then((a) => new Uint8Array(a));
        }
    };
    try {
        const blob = await zipBlob(entries, read, (n) => {
            done += n;
            if (done - told >= 64 * 2 ** 20) {
                told = done;
                postMessage(msg.zipProgress(done, total));
            }
        });
        postMessage(msg.zipped(blob));
    } catch (err) {
        postMessage(msg.zipFailed(msg.errorText(err), err instanceof Unreadable ? err.path : null));
    }
};
