// Where a kezno worker keeps the files the program writes: a file system of
// the WASI shim whose files are kept in memory within a budget, on disk in
// the origin-private file system, or handed to the page to write into a
// folder the person chose. kezno writes each file from start to end and
// closes it before it opens the next, and opens a file again only to start
// it anew (two entries with the same safe name). A write's bytes come as a
// view of the program's memory, valid only during the write: a store that
// keeps them copies them.
//
// The memory and disk stores keep the bytes of all files, in the order
// written, in a few large pieces (Blobs of up to 64 MiB, or one spool file),
// and each file is the extents of the pieces that hold its bytes: a Blob
// for every file cost Chromium 90 µs each to make (20,000 entries, 60,000
// files: 5 s), where the page needs one only when a file is downloaded.
import { Inode, OpenFile, PreopenDirectory, wasi } from '@bjorn3/browser_wasi_shim';

import { INFO } from './inforecord.js';
import * as msg from './messages.js';
import { inBrackets } from './names.js';
import { PIECE } from './parts.js';


// One output file. Its store keeps its bytes; the file knows its size, the
// time kezno gave it, the entry it was (last) started for, the name kezno
// gave it where it was moved aside under another (`asked`, else null) and,
// where its name is an info record's, its first INFO.SIZE bytes, kept whole
// for the page, which reads every entry's.
class OutFile extends Inode {
    constructor(store, name, entry) {
        super();
        this.store = store;
        this.name = name;
        this.asked = null;
        this.size = 0;
        this.mtim = 0n; // nanoseconds since 1970, as futimens sets them
        this.entry = entry;
        this.head = name.endsWith('.info') ? new Uint8Array(INFO.SIZE) : null;
        this.store.start(this);
    }
    restart(entry) {
        this.store.start(this);
        this.size = 0;
        this.entry = entry;
    }
    stat() {
        const s = new wasi.Filestat(this.ino, wasi.FILETYPE_REGULAR_FILE, BigInt(this.size));
        s.mtim = this.mtim;
        return s;
    }
}

// What the page is told of a file once the run is over (msg.done): its
// name (and the one kezno gave it, where it was moved aside), size, time
// (milliseconds since 1970, 0 where none was set), entry, whether its store
// kept only part of it, its extents (of the pieces, or null where the page
// wrote the file) and its info record, where it is one.
const fileFacts = (f, extents, cut = false) => ({
    name: f.name, asked: f.asked, size: f.size, mtime: Number(f.mtim / 1000000n), entry: f.entry, cut, extents,
    info: f.head !== null && f.size === INFO.SIZE ? f.head : null,
});

// The extents of a file, [[piece, start, end], ...], with the bytes from
// `start` to `end` of piece `piece` added: to its last extent where they
// follow it.
function extend(extents, piece, start, end) {
    const last = extents.at(-1);
    if (last !== undefined && last[0] === piece && last[2] === start)
        last[2] = end;
    else
        extents.push([piece, start, end]);
}

export class OpenOutFile extends OpenFile {
    fd_write(data) {
        const n = data.byteLength; // before a store hands the bytes over
        const f = this.file;
        if (f.head !== null && f.size < INFO.SIZE)
            f.head.set(data.subarray(0, INFO.SIZE - f.size), f.size);
        if (!f.store.append(f, data))
            return { ret: wasi.ERRNO_NOSPC, nwritten: 0 };
        f.size += n;
        return { ret: wasi.ERRNO_SUCCESS, nwritten: n };
    }
    fd_filestat_get() {
        return { ret: 0, filestat: this.file.stat() };
    }
    fd_filestat_set_times(atim, mtim, fstFlags) {
        if ((fstFlags & wasi.FSTFLAGS_MTIM) !== 0)
            this.file.mtim = mtim;
        return wasi.ERRNO_SUCCESS;
    }
    fd_close() {
        return this.file.store.end(this.file) ? wasi.ERRNO_SUCCESS : wasi.ERRNO_NOSPC;
    }
    // kezno clears O_NONBLOCK after opening an existing name; there is
    // nothing to clear here.
    fd_fdstat_set_flags() {
        return wasi.ERRNO_SUCCESS;
    }
}

// The folder kezno writes into, holding the archive (`contents`) and the
// files it writes, each an OutFile of `store`; `entry()` tells the number
// of the entry being unpacked. kezno opens every file it writes with
// O_CREAT, and a name without a '/' (the rights it asks for are no guide:
// the shim gives a folder none to hand on, so every open asks for none).
// "." and ".." name folders, which exist: so created exclusively they are
// refused as existing, and created otherwise refused as folders, as a
// POSIX system refuses them (the shim itself would refuse ".." as outside
// what it was given).
//
// Two entries whose names make one safe name ask for the same files; on a
// disk the later replaces the earlier, which the page, whose outputs hold
// each entry under its own Macintosh name, would lose. So where a later
// entry asks for a file, the earlier entry's file is moved aside, its name
// numbered before kezno's suffix ("Same (2).data", one number for all of
// that entry's files), and the later is made under the name asked for: the
// files kezno would leave are all there, under their names, beside those
// kept apart.
export class OutFolder extends PreopenDirectory {
    constructor(contents, store, entry) {
        super('.', contents);
        this.store = store;
        this.entry = entry;
        this.numbers = new Map(); // entry -> its number, once it has one
        this.next = new Map(); // name without suffix -> the number to try next
        this.made = []; // the files, in the order they were first made
    }
    path_open(dirflags, path, oflags, rights, inheriting, fdflags) {
        if ((oflags & wasi.OFLAGS_CREAT) === 0)
            return super.path_open(dirflags, path, oflags, rights, inheriting, fdflags);
        const exclusive = (oflags & wasi.OFLAGS_EXCL) !== 0;
        if (path === '.' || path === '..')
            return { ret: exclusive ? wasi.ERRNO_EXIST : wasi.ERRNO_ISDIR, fd_obj: null };
        if (path.includes('/') || path === '')
            return { ret: wasi.ERRNO_NOTCAPABLE, fd_obj: null };
        const entry = this.entry();
        const file = this.dir.contents.get(path);
        if (file instanceof OutFile && file.entry !== entry)
            this.moveAside(file);
        else if (file !== undefined) {
            if (exclusive || !(file instanceof OutFile))
                return { ret: wasi.ERRNO_EXIST, fd_obj: null };
            if ((oflags & wasi.OFLAGS_TRUNC) !== 0 && file.size > 0)
                file.restart(entry);
            return { ret: wasi.ERRNO_SUCCESS, fd_obj: new OpenOutFile(file) };
        }
        const created = new OutFile(this.store, path, entry);
        this.dir.contents.set(path, created);
        this.made.push(created);
        return { ret: wasi.ERRNO_SUCCESS, fd_obj: new OpenOutFile(created) };
    }
    // An earlier entry's file, under the name its entry takes apart: the
    // entry's number, given when the first of its files is moved, the first
    // free for its name; each name's count goes on where it stopped, so
    // that many equal names take no longer than as many others.
    moveAside(file) {
        const [, base, suffix] = /^(.*?)((?:\.(?:info|data|rsrc))?)$/su.exec(file.name);
        const named = (k) => `${inBrackets(base, k)}${suffix}`;
        let k = this.numbers.get(file.entry) ?? this.next.get(base) ?? 2;
        while (this.dir.contents.has(named(k)))
            k++;
        this.numbers.set(file.entry, k);
        this.next.set(base, Math.max(this.next.get(base) ?? 2, k + 1));
        const from = file.name;
        file.asked ??= from;
        file.name = named(k);
        this.dir.contents.delete(from);
        this.dir.contents.set(file.name, file);
        this.store.moved?.(file, from);
    }
    // The files kezno wrote, in the order it first made them.
    outputs() {
        return this.made;
    }
}

// Every store: start(file) begins a file anew, append(file, data) adds
// bytes and end(file) closes it (each false when there is no room), written
// counts the bytes kept, limit says why there was no room (one of
// msg.LIMIT), and kept(outs) gives the page what it needs of the files,
// once the run is over: { pieces, files } (msg.done). A store that keeps
// files by name hears of a file's new one by moved(file, from).

// Bytes kept in memory are gathered into pieces of at most PIECE bytes,
// which the browser keeps from then on (Chromium outside the page's
// process): so the worker holds little of its own, and the bytes are not
// held twice for long. A Blob for every few megabytes cost as much time as
// the rest of the writing; one for every PIECE costs little.
//
// Chromium copies the bytes of a slice of a Blob it keeps in memory, and
// counts the copy against what it keeps until the slice is collected:
// there, a file that begins or ends inside a piece costs its bytes again
// each time its own Blob is made, and past what Chromium keeps it cannot be
// made at all. So a file larger than OWN bytes gets pieces of its own, which
// its Blob is made of whole; the small ones share pieces, and their copies
// are small.
const OWN = 64 * 1024;

// In memory, within `budget` bytes for the archive: every byte written
// counts, a file's first bytes too where it is started anew, as they stay
// in their piece. The bytes are copied into one staging buffer, which is
// made a piece when it is full, when a large file ends, before one begins,
// and at the end (a Blob copies what it is made of, so the buffer is used
// again). The browser may refuse to keep a Blob: Chromium, in its first
// seconds, keeps at most about 500 MiB of all its pages' Blobs and none on
// disk, and one past that cannot be read at all, not even its last byte.
// So each piece is read back (its last byte), where the worker may read
// Blobs (`check`): when the next one is made, by which time the browser has
// taken it in (waiting for each at once cost a fifth of the run), and at
// the end. A piece that cannot be read is dropped, its files marked cut
// short there, and the next write refused: no file is handed out that the
// browser did not keep.
export class MemoryStore {
    constructor(budget, check) {
        this.budget = budget;
        this.reader = check ? new FileReaderSync() : null;
        this.written = 0;
        this.limit = null;
        this.pieces = [];
        this.extents = new Map(); // file → [[piece, start, end], ...]
        this.cut = new Set();
        this.large = new Set(); // the files that have pieces of their own
        this.staging = new Uint8Array(PIECE);
        this.staged = 0;
        this.unchecked = false; // whether the last piece is not yet read back
    }
    start(file) {
        this.extents.set(file, []);
        this.large.delete(file);
    }
    append(file, data) {
        if (this.written + data.byteLength > this.budget) {
            this.limit = msg.LIMIT.budget;
            return false;
        }
        const ext = this.extents.get(file);
        if (!this.large.has(file) && file.size + data.byteLength > OWN && !this.setApart(file, ext))
            return false;
        for (let at = 0; at < data.byteLength;) {
            const n = Math.min(data.byteLength - at, PIECE - this.staged);
            this.staging.set(data.subarray(at, at + n), this.staged);
            extend(ext, this.pieces.length, this.staged, this.staged + n);
            this.staged += n;
            at += n;
            if (this.staged === PIECE && !this.gather())
                return false;
        }
        this.written += data.byteLength;
        return true;
    }
    // A file grown large given pieces of its own: the bytes staged before
    // its first made a piece, and its own moved to the staging buffer's
    // start (where they lie in it all; else its first piece is shared).
    setApart(file, ext) {
        this.large.add(file);
        const from = ext[0]?.[1] ?? this.staged;
        if (from === 0 || ext.some(([piece]) => piece !== this.pieces.length))
            return true;
        const to = this.staged;
        this.staged = from;
        if (!this.gather())
            return false;
        this.staging.copyWithin(0, from, to);
        this.staged = to - from;
        ext.splice(0, ext.length, ...(this.staged > 0 ? [[this.pieces.length, 0, this.staged]] : []));
        return true;
    }
    // The staged bytes made a piece, once the one before is known to be
    // kept; where it is not, both are dropped.
    gather() {
        if (!this.checked()) {
            this.drop(this.pieces.length);
            return false;
        }
        if (this.staged > 0) {
            this.pieces.push(new Blob([this.staging.subarray(0, this.staged)]));
            this.staged = 0;
            this.unchecked = true;
        }
        return true;
    }
    checked() {
        if (this.limit === msg.LIMIT.kept)
            return false;
        if (!this.unchecked || this.reader === null)
            return true;
        this.unchecked = false;
        try {
            const last = this.pieces.at(-1);
            this.reader.readAsArrayBuffer(last.slice(last.size - 1));
            return true;
        } catch {
            this.pieces.pop();
            this.drop(this.pieces.length);
            this.limit = msg.LIMIT.kept;
            return false;
        }
    }
    // The bytes of piece `from` on (and those staged) given up: the files
    // that had some there cut short.
    drop(from) {
        this.staged = 0;
        for (const [file, ext] of this.extents) {
            const kept = ext.filter(([piece]) => piece < from);
            if (kept.length < ext.length) {
                this.extents.set(file, kept);
                this.cut.add(file);
            }
        }
    }
    // A large file's last piece ends where it does.
    end(file) {
        return !this.large.has(file) || this.gather();
    }
    async kept(outs) {
        this.gather();
        this.checked();
        return { pieces: this.pieces, files: outs.map((f) => fileFacts(f, this.extents.get(f), this.cut.has(f))) };
    }
}

// On disk: every file's bytes appended to one spool file of the archive in
// the origin-private file system, written through a synchronous access
// handle (which only a worker has); each file is then the extents of the
// spool that hold it. The spool is not changed once the run is over, so the
// extents of its snapshot stay readable.
export class DiskStore {
    static async open(folderName, id) {
        const root = await navigator.storage.getDirectory();
        const folder = await root.getDirectoryHandle(folderName, { create: true });
        const handle = await folder.getFileHandle(`archive-${id}.spool`, { create: true });
        const access = await handle.createSyncAccessHandle();
        access.truncate(0);
        return new DiskStore(handle, access);
    }
    constructor(handle, access) {
        this.handle = handle;
        this.access = access;
        this.at = 0;
        this.written = 0;
        this.limit = null;
        this.extents = new Map(); // file → [[0, start, end], ...]
    }
    start(file) {
        if (this.extents.has(file))
            this.written -= file.size;
        this.extents.set(file, []);
    }
    append(file, data) {
        let n;
        try {
            n = this.access.write(data, { at: this.at });
        } catch (e) {
            if (e?.name !== 'QuotaExceededError')
                throw e;
            n = -1;
        }
        if (n !== data.byteLength) {
            this.limit = msg.LIMIT.quota;
            return false;
        }
        extend(this.extents.get(file), 0, this.at, this.at + n);
        this.at += n;
        this.written += n;
        return true;
    }
    end() {
        return true;
    }
    // No flush before the close: the spool lives only as long as the page
    // needs its files, and a flush asks the disk to keep them through a
    // power failure, which in Chromium took a fifth of the page's time on a
    // 256 MiB fork. Closed, the spool reads back whole all the same.
    async kept(outs) {
        this.access.close();
        const spool = await this.handle.getFile();
        return { pieces: [spool], files: outs.map((f) => fileFacts(f, this.extents.get(f))) };
    }
    // What is left open when a run fails: the handle, so that the page can
    // remove the spool.
    close() {
        try {
            this.access.close();
        } catch {
            // closed already
        }
    }
}

// In a folder the person chose, written by the page: the bytes go to the
// page as they come, a copy of each write handed over.
export class FolderStore {
    constructor() {
        this.written = 0;
        this.limit = null;
    }
    start(file) {
        postMessage(msg.write(file.name, new Uint8Array(0), true));
    }
    append(file, data) {
        const copy = data.slice();
        postMessage(msg.write(file.name, copy, false), [copy.buffer]);
        this.written += copy.byteLength;
        return true;
    }
    moved(file, from) {
        postMessage(msg.move(from, file.name));
    }
    end(file) {
        postMessage(msg.close(file.name));
        return true;
    }
    async kept(outs) {
        return { pieces: null, files: outs.map((f) => fileFacts(f, null)) };
    }
}
