// The kezno worker: runs kezno.wasm on one archive at a time, the archive
// read in slices from the File the person chose (never whole), or through
// what wraps it, the files kept where the page says (worker-store.js). The
// page stays responsive while it runs, and hears from it every PULSE ms
// or so while it works, so that it knows it is alive.
import { ConsoleStdout, File, OpenFile, WASI, WASIProcExit, wasi } from '@bjorn3/browser_wasi_shim';

import wasmBase64 from 'kezno.wasm';

import { ArchiveFile, ReadFailure, waitingRead } from './archive.js';
import { concat } from './bytes.js';
import { canWait } from './engine.js';
import * as msg from './messages.js';
import { DiskStore, FolderStore, MemoryStore, OpenOutFile, OutFolder } from './worker-store.js';

// The archive's name in the program's folder: one that no output file can
// have, as kezno's output names hold no space.
const ARCHIVE = 'the archive';
const PULSE = 100;
const STEPS = 16;
let module = null;

// What a stream writes, kept whole, as text, with the number of lines it
// has ended so far.
function collector() {
    const parts = [];
    let lines = 0;
    return {
        fd: new ConsoleStdout((data) => {
            parts.push(data.slice());
            for (const b of data)
                lines += b === 0x0a ? 1 : 0;
        }),
        text: () => new TextDecoder().decode(concat(parts)),
        lines: () => lines,
    };
}

function decodeBase64(s) {
    const bin = atob(s);
    const out = new Uint8Array(bin.length);
    for (let i = 0; i < bin.length; i++)
        out[i] = bin.charCodeAt(i);
    return out;
}

// Writes to the output files hand the store a view of the program's memory
// rather than the shim's copy of it: a store on disk writes it out as it
// is, so that unpacking gigabytes leaves no gigabytes of copies for the
// garbage collector. Other writes go through the shim as they are.
function writeInPlace(w) {
    const shim = w.wasiImport.fd_write;
    w.wasiImport.fd_write = (fd, iovs, count, nwrittenAt) => {
        const f = w.fds[fd];
        if (!(f instanceof OpenOutFile))
            return shim(fd, iovs, count, nwrittenAt);
        const mem = w.inst.exports.memory.buffer;
        const view = new DataView(mem);
        let total = 0;
        for (let i = 0; i < count; i++) {
            const at = view.getUint32(iovs + 8 * i, true);
            const len = view.getUint32(iovs + 8 * i + 4, true);
            const { ret } = f.fd_write(new Uint8Array(mem, at, len));
            if (ret !== wasi.ERRNO_SUCCESS) {
                view.setUint32(nwrittenAt, total, true);
                return ret;
            }
            total += len;
        }
        view.setUint32(nwrittenAt, total, true);
        return wasi.ERRNO_SUCCESS;
    };
}

async function openStore(where, id) {
    if (where.kind === msg.STORE.disk)
        return DiskStore.open(where.folder, id);
    if (where.kind === msg.STORE.folder)
        return new FolderStore();
    return new MemoryStore(where.budget, readsBlobs());
}

async function run({ id, source, mode, store: where, chunks, unwrapped: held }) {
    let store;
    try {
        store = await openStore(where, id);
    } catch (e) {
        postMessage(msg.failed(msg.FAILURE.storage, msg.errorText(e), '', msg.NOTHING_KEPT));
        return;
    }
    if (module === null)
        module = await WebAssembly.compile(decodeBase64(wasmBase64));
    let last = 0;
    let read = 0n;
    const pulse = (force) => {
        const now = performance.now();
        if (force || now - last >= PULSE) {
            last = now;
            postMessage(msg.progress(Number(read), source.size, store.written));
        }
    };
    const stdout = collector();
    const stderr = collector();
    // kezno prints an entry's listing line before it makes its files, so
    // the lines so far number the entry whose files are being made.
    // Told also as each sixteenth of the archive is read, so that the bar
    // moves on a run shorter than PULSE too.
    let mark = 0n;
    const archive = new ArchiveFile(source, chunks, held?.damage ?? null, canWait, (at) => {
        read = at;
        const step = at >= mark;
        if (step)
            mark = at + BigInt(Math.ceil(source.size / STEPS));
        pulse(step || at === BigInt(source.size));
    });
    const dir = new OutFolder(new Map([[ARCHIVE, archive]]), store, stdout.lines);
    // What reading the archive through what wraps it found: the page's, or
    // read to its end once the program is done, for the wrappers' checks.
    const unwrapped = async () => held ?? await archive.finish((at) => {
        read = BigInt(at);
        pulse(false);
    }).catch(() => null);
    // Every write is heard of too, for the pulse: a damaged length can make
    // kezno write for a long time without reading.
    const append = store.append.bind(store);
    store.append = (f, data) => {
        pulse(false);
        return append(f, data);
    };
    const args = ['kezno', ...(mode === '' ? [] : [mode]), ARCHIVE];
    // Standard output is a terminal (a character device), so that kezno
    // shows names as it does on a terminal, decoded from Mac OS Roman.
    const w = new WASI(args, ['LC_ALL=C.UTF-8'], [new OpenFile(new File([])), stdout.fd, stderr.fd, dir], { debug: false });
    writeInPlace(w);
    const imports = { ...w.wasiImport, fd_read: waitingRead(w) };
    const instance = await WebAssembly.instantiate(module, { wasi_snapshot_preview1: imports });
    pulse(true);
    let status;
    try {
        status = await startProgram(w, instance);
    } catch (e) {
        const what = e instanceof ReadFailure ? e.what : msg.FAILURE.program;
        let kept = msg.NOTHING_KEPT;
        try {
            kept = await store.kept(dir.outputs());
        } catch {
            store.close?.();
        }
        postMessage(msg.failed(what, msg.errorText(e), stdout.text(), kept,
            what === msg.FAILURE.wrapper ? await unwrapped() : null));
        return;
    }
    const kept = await store.kept(dir.outputs());
    postMessage(msg.done(status, stdout.text(), stderr.text().trimEnd(), kept, store.limit, await unwrapped()));
}

// The program run to its end: its exit status. Where it can wait for the
// archive's reads, its start is a promise, and the program is suspended
// at each wait while the worker goes on.
async function startProgram(w, instance) {
    w.inst = instance;
    const start = canWait ? WebAssembly.promising(instance.exports._start) : instance.exports._start;
    try {
        await start();
        return 0;
    } catch (e) {
        if (e instanceof WASIProcExit)
            return e.code;
        throw e;
    }
}

// Whether this worker can read a Blob (WebKit opened from disk lets it read
// none, not even one it made itself).
let blobsRead = null;
function readsBlobs() {
    if (blobsRead === null) {
        try {
            new FileReaderSync().readAsArrayBuffer(new Blob(['kezno']));
            blobsRead = true;
        } catch {
            blobsRead = false;
        }
    }
    return blobsRead;
}

// Whether this engine gives a worker files on disk (the origin-private
// file system with synchronous access handles), and lets it read the
// page's Blobs (WebKit opened from disk does not).
async function probe(blob) {
    let reads = true;
    try {
        new FileReaderSync().readAsArrayBuffer(blob);
    } catch {
        reads = false;
    }
    try {
        const root = await navigator.storage.getDirectory();
        const h = await root.getFileHandle('probe', { create: true });
        const access = await h.createSyncAccessHandle();
        access.close();
        await root.removeEntry('probe');
        postMessage(msg.can(true, reads, ''));
    } catch (e) {
        postMessage(msg.can(false, reads, msg.errorText(e)));
    }
}

onmessage = (e) => {
    if (e.data.type === msg.TYPE.ping)
        postMessage(msg.pong());
    else if (e.data.type === msg.TYPE.probe)
        probe(e.data.blob);
    else if (e.data.type === msg.TYPE.run)
        run(e.data).catch((err) => postMessage(msg.failed(msg.FAILURE.program, msg.errorText(err), '', msg.NOTHING_KEPT)));
};
