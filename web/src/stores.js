// Where a kezno worker keeps the files the program writes: a file system of
// the WASI shim whose files are kept in memory within a budget, on disk in
// the origin-private file system, or handed to the page to write into a
// folder the person chose. kezno writes each file from start to end and
// closes it before it opens the next, and opens a file again only to start
// it anew (two entries with the same safe name). A write's bytes come as a
// view of the program's memory, valid only during the write: a store that
// keeps them copies them.
import { Directory, Inode, OpenFile, wasi } from '@bjorn3/browser_wasi_shim';

import * as msg from './messages.js';

// One output file. Its store keeps its bytes; the file knows its size and
// the time kezno gave it.
class OutFile extends Inode {
    constructor(store, name) {
        super();
        this.store = store;
        this.name = name;
        this.size = 0;
        this.mtim = 0n; // nanoseconds since 1970, as futimens sets them
        this.store.start(this);
    }
    path_open(oflags) {
        if ((oflags & wasi.OFLAGS_TRUNC) === wasi.OFLAGS_TRUNC && this.size > 0) {
            this.store.start(this);
            this.size = 0;
        }
        return { ret: wasi.ERRNO_SUCCESS, fd_obj: new OpenOutFile(this) };
    }
    stat() {
        const s = new wasi.Filestat(this.ino, wasi.FILETYPE_REGULAR_FILE, BigInt(this.size));
        s.mtim = this.mtim;
        return s;
    }
}

export class OpenOutFile extends OpenFile {
    fd_write(data) {
        const n = data.byteLength; // before a store hands the bytes over
        if (!this.file.store.append(this.file, data))
            return { ret: wasi.ERRNO_NOSPC, nwritten: 0 };
        this.file.size += n;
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
        this.file.store.end(this.file);
        return wasi.ERRNO_SUCCESS;
    }
    // kezno clears O_NONBLOCK after opening an existing name; there is
    // nothing to clear here.
    fd_fdstat_set_flags() {
        return wasi.ERRNO_SUCCESS;
    }
}

// The folder kezno writes into: each new file is an OutFile of the store.
export class OutDirectory extends Directory {
    constructor(contents, store) {
        super(contents);
        this.store = store;
    }
    create_entry_for_path(pathStr, isDir) {
        if (isDir || pathStr.includes('/'))
            return { ret: wasi.ERRNO_NOTCAPABLE, entry: null };
        if (this.contents.has(pathStr))
            return { ret: wasi.ERRNO_EXIST, entry: null };
        const entry = new OutFile(this.store, pathStr);
        this.contents.set(pathStr, entry);
        return { ret: wasi.ERRNO_SUCCESS, entry };
    }
}

// Every store: start(file) begins a file anew, append(file, data) adds
// bytes (false when there is no room), end(file) closes it, written counts
// the bytes kept, limit says why a write failed, and files(outs) gives the
// page what it needs of each file, once the run is over.

// Bytes kept in memory are gathered into a Blob at least this large, which
// the browser keeps from then on (Chromium outside the page's process): so
// the worker holds little of its own, and the bytes are not held twice for
// long. A Blob for every few megabytes cost as much time as the rest of the
// writing; one for every GATHER costs little.
const GATHER = 64 * 2 ** 20;

// In memory, within `budget` bytes for all the files of the archive. Each
// write's bytes (the shim's own copy) are kept as they came until there are
// GATHER of them or the file is closed, and then made one Blob.
export class MemoryStore {
    constructor(budget) {
        this.budget = budget;
        this.written = 0;
        this.limit = null;
        this.kept = new Map(); // file → { blobs, pending, pendingSize }
    }
    start(file) {
        if (this.kept.has(file))
            this.written -= file.size;
        this.kept.set(file, { blobs: [], pending: [], pendingSize: 0 });
    }
    append(file, data) {
        if (this.written + data.byteLength > this.budget) {
            this.limit = 'budget';
            return false;
        }
        const k = this.kept.get(file);
        k.pending.push(data.slice());
        k.pendingSize += data.byteLength;
        this.written += data.byteLength;
        if (k.pendingSize >= GATHER)
            this.gather(k);
        return true;
    }
    gather(k) {
        if (k.pending.length > 0)
            k.blobs.push(new Blob(k.pending));
        k.pending = [];
        k.pendingSize = 0;
    }
    end(file) {
        this.gather(this.kept.get(file));
    }
    async files(outs) {
        return outs.map((f) => {
            const k = this.kept.get(f);
            this.gather(k);
            return { name: f.name, blob: k.blobs.length === 1 ? k.blobs[0] : new Blob(k.blobs), mtime: Number(f.mtim / 1000000n) };
        });
    }
}

// On disk: every file's bytes appended to one spool file of the archive in
// the origin-private file system, written through a synchronous access
// handle (which only a worker has); each file is then the slices of the
// spool that hold it. The spool is not changed once the run is over, so the
// slices of its snapshot stay readable.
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
        this.extents = new Map(); // file → [[start, end], ...]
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
            this.limit = 'quota';
            return false;
        }
        const ext = this.extents.get(file);
        const last = ext[ext.length - 1];
        if (last !== undefined && last[1] === this.at)
            last[1] += n;
        else
            ext.push([this.at, this.at + n]);
        this.at += n;
        this.written += n;
        return true;
    }
    end() {}
    // No flush before the close: the spool lives only as long as the page
    // needs its files, and a flush asks the disk to keep them through a
    // power failure, which in Chromium took a fifth of the page's time on a
    // 256 MiB fork. Closed, the spool reads back whole all the same.
    async files(outs) {
        this.access.close();
        const spool = await this.handle.getFile();
        return outs.map((f) => {
            const ext = this.extents.get(f);
            const blob = ext.length === 1 ? spool.slice(ext[0][0], ext[0][1]) : new Blob(ext.map(([a, b]) => spool.slice(a, b)));
            return { name: f.name, blob, mtime: Number(f.mtim / 1000000n) };
        });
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
    end(file) {
        postMessage(msg.close(file.name));
    }
    async files(outs) {
        return outs.map((f) => ({ name: f.name, blob: null, mtime: Number(f.mtim / 1000000n) }));
    }
}
