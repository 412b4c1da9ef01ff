// What the page makes of an archive's files (kept.js) for their download,
// served from where the files are kept (memory, the page's storage on
// disk, or the chosen folder), with no large fork copied: the entries of
// the plain .zip,
// named as kezno.exe names files on Windows; and of the default mode's
// files, kept by entry, the entries of the .zip for a Mac (each file under
// its Macintosh name, with an AppleDouble file for its resource fork and
// Finder information), the MacBinary II files (macbinary.js) and the disk
// image (hfs.js). Nothing here needs a page: the tests run it in Node.
import { appleDoubleHeader } from './appledouble.js';
import { NAME_MAX, hfsVolume, volumeName } from './hfs.js';
import { finderInfo, infoCreated, infoModified, infoName } from './inforecord.js';
import { KeptFile } from './kept.js';
import { apart, baseName, windowsKey, windowsName, zipSafeName } from './names.js';
import { assemble } from './parts.js';
import { ROMAN_SCRIPT, decodeName, fdScript } from './scripts.js';

const MAC_TO_UNIX = 2082844800; // seconds from 1904 to 1970

const stem = (name) => name.replace(/\.(info|data|rsrc)$/, '');

// The info records' bytes of the default mode, by the name their forks
// share, as the worker told them.
export function infoRecords(files) {
    const infos = new Map();
    for (const f of files) {
        if (f.name.endsWith('.info') && f.info !== null)
            infos.set(stem(f.name), f.info);
    }
    return infos;
}

// A date of an info record, or null where there is no record or the
// archive gave none.
function infoDate(info, date) {
    if (info === undefined)
        return null;
    const d = date(info);
    return d === 0 ? null : d;
}

// The entries of the default mode whose three files are all there: [{ stem,
// info, data, rsrc (the files), entry, cut }], in the order written.
export function macEntries(files, infos) {
    const byName = new Map(files.map((f) => [f.name, f]));
    const out = [];
    for (const [s, info] of infos) {
        const data = byName.get(`${s}.data`);
        const rsrc = byName.get(`${s}.rsrc`);
        if (data !== undefined && rsrc !== undefined)
            out.push({ stem: s, info, data, rsrc, entry: data.entry, cut: data.cut || rsrc.cut });
    }
    return out;
}

// ---------------------------------------------------------------------------
// Dates
// ---------------------------------------------------------------------------

// An entry's modification and creation dates, seconds since 1904 on the
// Macintosh's clock, or null. kezno dates its files by the modification
// date, read as UTC under WASI, so the file's time gives it back; before
// 1970 a WASI time cannot say it, and the info record, where there is one,
// still does, as it does the creation date.
function macDates(file, infos) {
    const info = infos.get(stem(file.name));
    const modified = file.mtime > 0 ? Math.round(file.mtime / 1000) + MAC_TO_UNIX : infoDate(info, infoModified);
    return { modified, created: infoDate(info, infoCreated) ?? modified };
}

// A Macintosh date as the time it names here: the Macintosh kept its clock
// in local time, so the date is read as a local time of the person's time
// zone, as kezno reads it. Where the clocks change, the browser reads a
// time they skipped or showed twice with the offset from before the
// change, as kezno does. `null` for the time now.
const localTime = (mac) => (mac === null ? new Date() : new Date(1904, 0, 1, 0, 0, mac));

const fieldsOf = (d) => [d.getFullYear(), d.getMonth() + 1, d.getDate(), d.getHours(), d.getMinutes(), d.getSeconds()];
const secondsOf = (d) => Math.floor(d.getTime() / 1000);

// A .zip entry of `data`, its parts (zip.js), dated.
function zipEntry(path, data, modified, created = modified) {
    return { path, data, date: fieldsOf(modified), unixTime: secondsOf(modified), created: secondsOf(created) };
}

function noteEntry(folder, note) {
    return zipEntry(folder + note.name, [new TextEncoder().encode(note.text)], new Date());
}

// ---------------------------------------------------------------------------
// The plain .zip
// ---------------------------------------------------------------------------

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
        out.push(noteEntry(folder, note));
    for (const f of files) {
        const { modified, created } = macDates(f, infos);
        const e = zipEntry(folder + windowsName(f.name), f.spans, localTime(modified), localTime(created));
        const key = windowsKey(e.path);
        if (at.has(key))
            out[at.get(key)] = { ...e, path: out[at.get(key)].path };
        else
            at.set(key, out.push(e) - 1);
    }
    return out;
}

// ---------------------------------------------------------------------------
// The .zip for a Mac
// ---------------------------------------------------------------------------

// The folder of the AppleDouble files, which macOS's Archive Utility and
// ditto read back as forks and Finder information.
export const SIDECARS = '__MACOSX';

// A Macintosh name as a file's name on a current Mac: its bytes as text in
// `script` (scripts.js; Mac OS Roman unless told); '/', which the Mac's own file system holds in a name, as ':', as
// macOS keeps it beneath the Finder (which shows a '/'); ':' and NUL, which
// a Mac never held in a name, as '_'; a name that is empty, '.' or '..' as
// '_' or '__' (zipSafeName); and the '.' of a name that begins "._", which
// macOS would take for the AppleDouble file of another, as '_'.
export function macOSName(bytes, script = ROMAN_SCRIPT) {
    return macOSText(decodeName(script, bytes).text.replace(/[:\u0000]/g, '_'));
}

// A name of this system's (an archive's, for its folder) as a name on a
// current Mac: a '/' as ':', and what macOSName makes safe.
export function macOSText(text) {
    const n = zipSafeName(text.replaceAll('/', ':'));
    return n.startsWith('._') ? `_${n.slice(1)}` : n;
}

// macOS's file systems fold case, as the Finder does.
export const macOSKey = (name) => name.toLowerCase();

// The form of a name taken on a Mac, numbered as the Finder numbers copies.
const macNumbered = (name, k) => `${name} ${k}`;

// The .zip entries for a Mac of the default mode's entries, under `folder`
// (or none): each entry's data fork under its Macintosh name read in
// `script` (see macOSName), two names that are one to macOS kept apart by " 2", " 3" and
// so on; and, for each with a resource fork or Finder information, its
// AppleDouble file `__MACOSX/folder/._name`. Dated as the plain .zip's.
export function macZipEntries(entries, infos, folder = '', note = null, script = ROMAN_SCRIPT) {
    const out = [];
    const free = apart(macOSKey, macNumbered, [SIDECARS, ...(note === null ? [] : [note.name])]);
    if (note !== null)
        out.push(noteEntry(folder, note));
    for (const e of entries) {
        const name = free(macOSName(infoName(e.info), script));
        const { modified, created } = macDates(e.data, infos);
        const [mtime, ctime] = [localTime(modified), localTime(created)];
        out.push(zipEntry(folder + name, e.data.spans, mtime, ctime));
        const finder = finderInfo(e.info);
        if (e.rsrc.size > 0 || finder.some((b) => b !== 0))
            out.push(zipEntry(`${SIDECARS}/${folder}._${name}`, [appleDoubleHeader(finder, e.rsrc.size), ...e.rsrc.spans], mtime, ctime));
    }
    return out;
}

// ---------------------------------------------------------------------------
// The disk image
// ---------------------------------------------------------------------------

// The files of a volume (hfs.js) of the default mode's `entries`, their
// names read in `script`, in folder `folder` (or the root folder).
const volumeFiles = (entries, script, folder) => entries.map((e) => ({
    name: infoName(e.info),
    script: fdScript(script),
    finder: finderInfo(e.info),
    created: infoCreated(e.info),
    modified: infoModified(e.info),
    data: e.data,
    rsrc: e.rsrc,
    folder,
}));

// An image of `volume` (hfsVolume's), named `name`: its Blob made when
// asked for, reading the small forks with readSlice (parts.js).
const imageOf = (name, { parts, size, names, folderNames }) => ({
    name, size, names, folderNames,
    blob: (readSlice) => assemble(parts.flatMap((p) => (p instanceof KeptFile ? p.spans : [p])), readSlice),
});

// The HFS disk image of the default mode's entries, for archive
// `archiveName`: { name, size, names, blob(readSlice) }, names being the
// name each entry has in it (its bytes, as the Macintosh wrote them, with
// `script` recorded beside them).
export function diskImage(archiveName, entries, script = ROMAN_SCRIPT) {
    const base = baseName(archiveName);
    return imageOf(`${base}.dsk`, hfsVolume(volumeName(base), volumeFiles(entries, script, undefined)));
}

// The HFS disk image of several archives, `archives`: [{ folder (its
// folder's name, text), entries, script }] as diskImage takes them, each a
// folder of the volume named `name` (text): what diskImage gives, with
// folderNames, the name each folder has, and folderOf, each file's folder.
export function disksImage(name, archives) {
    const files = archives.flatMap((a, k) => volumeFiles(a.entries, a.script, k));
    const folders = archives.map((a) => ({ name: volumeName(a.folder, NAME_MAX) }));
    return { ...imageOf(`${name}.dsk`, hfsVolume(volumeName(name), files, folders)), folderOf: files.map((f) => f.folder) };
}
