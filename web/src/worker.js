// The worker: runs kezno.wasm on one archive at a time, in a file system
// that lives in memory, and sends back what the command printed and the
// files it wrote. The page stays responsive while it runs.
//
//   in:  { type: 'run', name, bytes, mode, budget }   mode: '', '-d', '-u' or '-r'
//   out: { type: 'progress', read, size }
//        { type: 'done', status, listing, message, files: [{ name, bytes, mtime }], overBudget }
import { ConsoleStdout, Directory, File, Inode, OpenFile, PreopenDirectory, WASI, wasi } from '@bjorn3/browser_wasi_shim';

import wasmBase64 from 'kezno.wasm';

const ARCHIVE = 'archive.pit';
let module = null;

// The bytes kezno writes to a file, kept in a buffer that grows by doubling
// (writing a large fork in blocks stays linear), within a budget for all the
// files of a run: past it, a write fails as on a full disk, and kezno ends
// the run with its message.
class Budget {
    constructor(limit) {
        this.limit = limit;
        this.used = 0;
        this.exceeded = false;
    }
}

class OutFile extends Inode {
    constructor(budget) {
        super();
        this.budget = budget;
        this.buf = new Uint8Array(0);
        this.size = 0;
        this.mtim = 0n; // nanoseconds since 1970, as futimens set them
    }
    path_open(oflags) {
        if ((oflags & wasi.OFLAGS_TRUNC) === wasi.OFLAGS_TRUNC) {
            this.budget.used -= this.size;
            this.size = 0;
        }
        return { ret: wasi.ERRNO_SUCCESS, fd_obj: new OpenOutFile(this) };
    }
    stat() {
        const s = new wasi.Filestat(this.ino, wasi.FILETYPE_REGULAR_FILE, BigInt(this.size));
        s.mtim = this.mtim;
        return s;
    }
    append(data) {
        const end = this.size + data.byteLength;
        if (this.budget.used + data.byteLength > this.budget.limit) {
            this.budget.exceeded = true;
            return false;
        }
        if (end > this.buf.byteLength) {
            const grown = new Uint8Array(Math.max(end, this.buf.byteLength * 2, 4096));
            grown.set(this.buf.subarray(0, this.size));
            this.buf = grown;
        }
        this.buf.set(data, this.size);
        this.size = end;
        this.budget.used += data.byteLength;
        return true;
    }
    // The file's bytes, to hand over whole: the buffer itself where it is
    // nearly full, else a copy, so that no more than a quarter of what is
    // handed over is spare.
    bytes() {
        return this.size * 5 >= this.buf.byteLength * 4 ? this.buf.subarray(0, this.size) : this.buf.slice(0, this.size);
    }
}

class OpenOutFile extends OpenFile {
    fd_write(data) {
        if (!this.file.append(data))
            return { ret: wasi.ERRNO_NOSPC, nwritten: 0 };
        return { ret: wasi.ERRNO_SUCCESS, nwritten: data.byteLength };
    }
    fd_filestat_get() {
        return { ret: 0, filestat: this.file.stat() };
    }
    fd_filestat_set_times(atim, mtim, fstFlags) {
        if ((fstFlags & wasi.FSTFLAGS_MTIM) !== 0)
            this.file.mtim = mtim;
        return wasi.ERRNO_SUCCESS;
    }
}

// The folder kezno writes into: new files are OutFiles.
class OutDirectory extends Directory {
    constructor(contents, budget) {
        super(contents);
        this.budget = budget;
    }
    create_entry_for_path(pathStr, isDir) {
        if (isDir || pathStr.includes('/'))
            return { ret: wasi.ERRNO_NOTCAPABLE, entry: null };
        if (this.contents.has(pathStr))
            return { ret: wasi.ERRNO_EXIST, entry: null };
        const entry = new OutFile(this.budget);
        this.contents.set(pathStr, entry);
        return { ret: wasi.ERRNO_SUCCESS, entry };
    }
}

// The archive, read-only, reporting how far it has been read.
class OpenArchive extends OpenFile {
    fd_read(size) {
        const r = super.fd_read(size);
        const read = Number(this.file_pos);
        if (read - this.reported >= 1 << 20 || read === this.file.data.byteLength) {
            this.reported = read;
            postMessage({ type: 'progress', read, size: this.file.data.byteLength });
        }
        return r;
    }
}

class ArchiveFile extends File {
    constructor(bytes) {
        super([], { readonly: true });
        this.data = bytes; // the archive as it came, not a copy of it
    }

    path_open(oflags, rights, fdFlags) {
        const r = super.path_open(oflags, rights, fdFlags);
        if (r.fd_obj !== null) {
            const fd = new OpenArchive(this);
            fd.reported = 0;
            return { ret: r.ret, fd_obj: fd };
        }
        return r;
    }
}

// Bytes a stream writes, kept whole.
function collector() {
    const parts = [];
    return {
        fd: new ConsoleStdout((data) => parts.push(data.slice())),
        bytes: () => {
            const n = parts.reduce((a, p) => a + p.byteLength, 0);
            const out = new Uint8Array(n);
            let at = 0;
            for (const p of parts) {
                out.set(p, at);
                at += p.byteLength;
            }
            return out;
        },
    };
}

function decodeBase64(s) {
    const bin = atob(s);
    const out = new Uint8Array(bin.length);
    for (let i = 0; i < bin.length; i++)
        out[i] = bin.charCodeAt(i);
    return out;
}

async function run({ bytes, mode, budget }) {
    if (module === null)
        module = await WebAssembly.compile(decodeBase64(wasmBase64));
    const limit = new Budget(budget);
    const dir = new PreopenDirectory('.', new Map());
    dir.dir = new OutDirectory(new Map([[ARCHIVE, new ArchiveFile(bytes)]]), limit);
    const stdout = collector();
    const stderr = collector();
    const args = ['kezno', ...(mode === '' ? [] : [mode]), ARCHIVE];
    // Standard output is a terminal (a character device), so that kezno
    // shows names as it does on a terminal, decoded from Mac OS Roman.
    const w = new WASI(args, ['LC_ALL=C.UTF-8'], [new OpenFile(new File([])), stdout.fd, stderr.fd, dir], { debug: false });
    const instance = await WebAssembly.instantiate(module, { wasi_snapshot_preview1: w.wasiImport });
    const status = w.start(instance);
    const files = [];
    for (const [name, entry] of dir.dir.contents) {
        if (name !== ARCHIVE)
            files.push({ name, bytes: entry.bytes(), mtime: Number(entry.mtim / 1000000n) });
    }
    const text = new TextDecoder();
    postMessage(
        {
            type: 'done',
            status,
            listing: text.decode(stdout.bytes()),
            message: text.decode(stderr.bytes()).trimEnd(),
            files,
            overBudget: limit.exceeded,
        },
        files.map((f) => f.bytes.buffer),
    );
}

onmessage = (e) => {
    if (e.data.type === 'run') {
        run(e.data).catch((err) =>
            postMessage({ type: 'done', status: -1, listing: '', message: String(err), files: [], overBudget: false }));
    }
};
