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
    try {
        const blob = await zipBlob(entries, (b) => new Uint8Array(reader.readAsArrayBuffer(b)), (n) => {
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
