// What can be downloaded of an archive's files, each served from where the
// files are kept (memory, the page's storage on disk, or the chosen
// folder): each file as it is, any set of them as one .zip, and in the
// default mode each entry as a MacBinary II file (macbinary.js).
import * as msg from './messages.js';
import { windowsKey, windowsName } from './names.js';
import { zipBlob } from './zip.js';

import zipWorkerSource from 'zip-worker-source';

const MAC_TO_UNIX = 2082844800; // seconds from 1904 to 1970
const INFO_CDATE = 91; // the info record's creation date, seconds since 1904
const INFO_MDATE = 95; // and its modification date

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

function infoDate(info, at) {
    if (info === undefined || info.byteLength !== 128)
        return null;
    const d = new DataView(info.buffer, info.byteOffset, 128).getUint32(at, false);
    return d === 0 ? null : d;
}

// An entry's modification and creation dates, seconds since 1904 on the
// Macintosh's clock, or null. kezno dates its files by the modification
// date, read as UTC under WASI, so the file's time gives it back; before
// 1970 a WASI time cannot say it, and the info record, where there is one,
// still does, as it does the creation date.
function macDates(file, infos) {
    const info = infos.get(stem(file.name));
    const modified = file.mtime > 0 ? Math.round(file.mtime / 1000) + MAC_TO_UNIX : infoDate(info, INFO_MDATE);
    return { modified, created: infoDate(info, INFO_CDATE) ?? modified };
}

// A Macintosh date as the time it names here: the Macintosh kept its clock
// in local time, so the date is read as a local time of the person's time
// zone, as kezno reads it. Where the clocks change, the browser reads a
// time they skipped or showed twice with the offset from before the
// change, as kezno does. `null` for the time now.
const localTime = (mac) => (mac === null ? new Date() : new Date(1904, 0, 1, 0, 0, mac));

const fieldsOf = (d) => [d.getFullYear(), d.getMonth() + 1, d.getDate(), d.getHours(), d.getMinutes(), d.getSeconds()];
const secondsOf = (d) => Math.floor(d.getTime() / 1000);

// A .zip entry for a Blob, dated.
function zipEntry(path, blob, modified, created = modified) {
    return { path, blob, date: fieldsOf(modified), unixTime: secondsOf(modified), created: secondsOf(created) };
}

// A file's entries for a .zip, under `folder` (or none), named as kezno.exe
// names them on Windows, so that the zip can be unpacked there. Where two
// names are one on Windows (which folds case, and where the rules make two
// names one), the later file replaces the earlier under the earlier's name,
// as kezno.exe gives it. The date each shows is its entry's date as the
// Macintosh clock read it (see localTime); a file without a date shows the
// time it was made. `note`, where given, is { name, text }: a text file
// added first, whose name, holding a space, no file of kezno's can have.
export function zipEntries(files, infos, folder = '', note = null) {
    const out = [];
    const at = new Map();
    if (note !== null)
        out.push(zipEntry(folder + note.name, new Blob([note.text], { type: 'text/plain' }), new Date()));
    for (const f of files) {
        const { modified, created } = macDates(f, infos);
        const e = zipEntry(folder + windowsName(f.name), f.blob, localTime(modified), localTime(created));
        const key = windowsKey(e.path);
        if (at.has(key))
            out[at.get(key)] = { ...e, path: out[at.get(key)].path };
        else
            at.set(key, out.push(e) - 1);
    }
    return out;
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
