// What can be downloaded of an archive's files, each served from where the
// files are kept (memory, the page's storage on disk, or the chosen
// folder): each file as it is, any set of them as one .zip, and in the
// default mode each entry as a MacBinary II file (macbinary.js).
import * as msg from './messages.js';
import { zipBlob } from './zip.js';

import zipWorkerSource from 'zip-worker-source';

const MAC_TO_UNIX = 2082844800; // seconds from 1904 to 1970

// An entry's modification date, seconds since 1904 on the Macintosh's
// clock, or null. kezno dates its files by it, read as UTC under WASI, so
// the file's time gives it back; before 1970 a WASI time cannot say it,
// and the info record, where there is one, still does.
function macDate(file, infos) {
    if (file.mtime > 0)
        return Math.round(file.mtime / 1000) + MAC_TO_UNIX;
    const info = infos.get(stem(file.name));
    if (info !== undefined && info.byteLength === 128) {
        const d = new DataView(info.buffer, info.byteOffset, 128).getUint32(95, false);
        return d === 0 ? null : d;
    }
    return null;
}

function stem(name) {
    return name.replace(/\.(info|data|rsrc)$/, '');
}

// The info records' bytes of the default mode, by the name their forks
// share: read once the run is over (128 bytes each).
export async function infoRecords(files) {
    const infos = new Map();
    for (const f of files) {
        if (f.name.endsWith('.info') && f.blob.size === 128)
            infos.set(stem(f.name), new Uint8Array(await f.blob.arrayBuffer()));
    }
    return infos;
}

// A file's entries for a .zip, under `folder` (or none): the date it shows
// is its entry's date as the Macintosh clock read it, which is how kezno
// dates it in the person's time zone (read as local time); a file without
// a date shows the time it was made.
export function zipEntries(files, infos, folder = '') {
    return files.map((f) => {
        const d = macDate(f, infos);
        const local = d === null ? new Date() : new Date(1904, 0, 1, 0, 0, d);
        return {
            path: folder + f.name,
            blob: f.blob,
            date: [local.getFullYear(), local.getMonth() + 1, local.getDate(), local.getHours(), local.getMinutes(),
                local.getSeconds()],
            unixTime: Math.floor(local.getTime() / 1000),
        };
    });
}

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

// Hand a Blob to the browser as a download.
export function save(name, blob) {
    const url = URL.createObjectURL(blob);
    const a = document.createElement('a');
    a.href = url;
    a.download = name;
    document.body.append(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
}
