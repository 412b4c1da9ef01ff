// What the page makes for a Mac (its disk image and its .zip for a Mac),
// made in Node by the page's own code from the native kezno's files of an
// archive: what the page must hand out byte for byte, given its files in
// the same order. Shared by the tests.
import { INFO } from '../src/inforecord.js';
import { wholeFile } from '../src/kept.js';
import { diskImage, infoRecords, macEntries, macZipEntries } from '../src/outputs.js';
import { byId } from '../src/scripts.js';
import { zipParts } from '../src/zip.js';
import { runNative } from './native.mjs';

// The native kezno's files of `archive` in the default mode as the page
// keeps them (kept.js), each a Blob of its own, in the order of
// `order` (the names the page lists, in the order written), or by name.
// Run in UTC, as the page's kezno runs under WASI: its files' times are
// the Macintosh's clock read as UTC.
export function nativeStore(kezno, archive, order = null) {
    return keptOf(runNative(kezno, archive).files, order);
}

// The same of `files`, a Map of { bytes, mtimeMs } by name, as runNative
// gives them.
export function keptOf(files, order = null) {
    return (order ?? [...files.keys()]).map((name) => {
        const { bytes, mtimeMs } = files.get(name);
        const info = name.endsWith('.info') && bytes.length === INFO.SIZE ? new Uint8Array(bytes) : null;
        return wholeFile({ name, mtime: Math.max(mtimeMs, 0), entry: 0, cut: false, info }, new Blob([bytes]));
    });
}

// The disk image and the .zip for a Mac of archive `name`'s `files`, as the
// page makes them for a sound archive: { entries, infos, image (as
// diskImage gives it), zip (its bytes) }, the names read in the script of
// id `script` (scripts.js). The zip's dates are read in Node's time zone,
// which must be the page's.
export async function macOutputs(name, files, script = 'roman') {
    const infos = infoRecords(files);
    const entries = macEntries(files, infos);
    const parts = await zipParts(macZipEntries(entries, infos, '', null, byId(script)), async (b) => new Uint8Array(await b.arrayBuffer()));
    const zip = new Uint8Array(await new Blob(parts).arrayBuffer());
    return { entries, infos, image: diskImage(name, entries, byId(script)), zip };
}
