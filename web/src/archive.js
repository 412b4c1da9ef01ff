// The archive as the program reads it: a read-only file of the WASI shim
// whose bytes come from the File the person chose (or a slice of it), in
// slices (never whole), or through what wraps it (sources.js), or from
// the chunks the page read for a worker that may not read the File
// itself. Each read of a File costs a trip to the browser's blob store:
// read one after another they took four times as long as several
// at once (Chromium, 146 MB in 8 MiB slices: 326 ms against 72). So where
// the engine can suspend the program while it waits (JavaScript promise
// integration, see worker.js), a worker of its own reads several slices
// ahead at once; elsewhere each slice is read when it is needed, by
// FileReaderSync.
import { File, OpenFile, wasi } from '@bjorn3/browser_wasi_shim';

import { canWait } from './engine.js';
import * as msg from './messages.js';
import { inBlob, simplified } from './sources.js';

import readerSource from 'reader-worker-source';

const SLICE = 8 * 2 ** 20;

// A read of the archive that failed: the File could not be read any more
// (it was changed, moved or removed since it was chosen, or the disk it is
// on went away), or the browser stopped giving its bytes; `what` is
// msg.FAILURE.read or msg.FAILURE.stalled.
export class ReadFailure extends Error {
    name = 'ReadFailure';
    constructor(what, detail) {
        super(detail);
        this.what = what;
    }
}

// A slice waited for this long without coming: the browser has stopped
// giving the archive's bytes (the reader worker gives up a read of its own
// that stops coming long before).
const STALLED = 30000;
const stalledWords = `no slice of the archive came for ${STALLED / 1000} s`;

// Every source: bytes(pos, end) gives bytes from pos on, at most up to end
// (at least one where pos < end), and ready(pos) null where that can be
// done now, or else a promise of the moment it can.

// What a read past the archive's bytes says where what wraps it ended
// first: `damage` as payloadEnd has it.
const damageWords = (damage) => `${damage.what} ${damage.message}`;

// The chunks the page read, in order; where what wraps the archive ended
// before it did (`damage`), a read past them fails.
class HeldSource {
    constructor(chunks, damage) {
        this.chunks = chunks;
        this.damage = damage;
        this.size = chunks.reduce((n, c) => n + c.length, 0);
    }
    ready() {
        return null;
    }
    bytes(pos, end) {
        if (pos >= this.size && this.damage !== null)
            throw new ReadFailure(msg.FAILURE.wrapper, damageWords(this.damage));
        end = Math.min(end, this.size);
        const out = new Uint8Array(end - pos);
        let at = 0;
        for (const c of this.chunks) {
            if (pos < at + c.length && end > at)
                out.set(c.subarray(Math.max(pos - at, 0), Math.min(end - at, c.length)), Math.max(at - pos, 0));
            at += c.length;
        }
        return out;
    }
}

// What FileReaderSync reads at once: WebKit over http took 0.86 s on the
// 256 MiB text-like archive reading 8 MiB at a time, 0.76 s reading 32.
const SYNC_SLICE = 32 * 2 ** 20;

// A slice read when it is needed, by FileReaderSync.
class SyncSource {
    constructor(blob) {
        this.blob = blob;
        this.reader = new FileReaderSync();
        this.cache = new Uint8Array(0);
        this.cacheAt = 0;
    }
    ready() {
        return null;
    }
    bytes(pos, end) {
        if (pos < this.cacheAt || end > this.cacheAt + this.cache.length) {
            const to = Math.min(pos + Math.max(SYNC_SLICE, end - pos), this.blob.size);
            // Copied into memory of the page's own: the browser's buffer for
            // a read is memory the garbage collector does not count, so that
            // it let a gigabyte of them pile up before it ran; the copy is
            // counted, and makes it run in time for both.
            this.cache = new Uint8Array(this.reader.readAsArrayBuffer(this.blob.slice(pos, to))).slice();
            this.cacheAt = pos;
        }
        return this.cache.subarray(pos - this.cacheAt, end - this.cacheAt);
    }
}

// Slices read ahead by the reader worker (reader-worker.js), handed over as
// they come; the program waits (suspended) for one that has not come yet.
let reader = null;
let jobs = 0;

class AheadSource {
    constructor(source) {
        this.layered = !inBlob(source);
        this.job = ++jobs;
        this.slices = new Map(); // index → { buffer, bytes, error }
        this.reached = 0;
        this.waiter = null; // { pos, done } while the program waits
        if (reader === null)
            reader = new Worker(URL.createObjectURL(new Blob([readerSource], { type: 'text/javascript' })));
        reader.onmessage = (e) => this.heard(e.data);
        // A reader that fails fails every read still to come.
        reader.onerror = (e) => {
            e.preventDefault();
            this.failure = e.message || 'the reader worker failed';
            this.waiter?.done();
            this.draining?.done();
        };
        this.failure = null;
        this.stalled = false;
        this.end = null; // the payloadEnd of a layered source, once it has come
        this.draining = null; // { tell, done } while the rest is read
        reader.postMessage(msg.readAhead(this.job, source, SLICE));
    }
    heard(m) {
        if (m.job === this.job && m.type === msg.TYPE.payloadEnd) {
            this.end = { checks: m.checks, tail: m.tail, damage: m.damage, error: m.error };
            this.waiter?.done();
            this.draining?.done();
            return;
        }
        if (m.job === this.job && m.type === msg.TYPE.drained) {
            this.draining?.tell(m.at);
            return;
        }
        if (m.type !== msg.TYPE.slice || m.job !== this.job || m.index < this.reached) {
            if (m.buffer instanceof ArrayBuffer)
                reader.postMessage(msg.giveBack(m.buffer), [m.buffer]);
            return;
        }
        this.slices.set(m.index, {
            buffer: m.buffer, bytes: m.buffer === null ? null : new Uint8Array(m.buffer, 0, m.length), error: m.error,
        });
        if (this.waiter !== null && AheadSource.holds(this.slices.get(Math.floor(this.waiter.pos / SLICE)), this.waiter.pos)) {
            this.waiter.done();
            this.waiter = null;
        }
    }
    // The slice that holds pos, or undefined; reaching it, the slices
    // before are let go and the reader told.
    at(pos) {
        const index = Math.floor(pos / SLICE);
        if (index > this.reached) {
            for (const [i, s] of this.slices) {
                if (i < index) {
                    this.slices.delete(i);
                    if (s.buffer !== null)
                        reader.postMessage(msg.giveBack(s.buffer), [s.buffer]);
                }
            }
            this.reached = index;
            reader.postMessage(msg.reached(this.job, index));
        }
        return this.slices.get(index);
    }
    // Whether slice `s` holds the byte at `pos`, or tells why it does not:
    // the last slice of a source read through what wraps it may end short
    // of the archive's size, where the wrapper ended first.
    static holds(s, pos) {
        return s !== undefined && (s.error !== null || pos < Math.floor(pos / SLICE) * SLICE + s.bytes.length);
    }
    ready(pos) {
        if (AheadSource.holds(this.at(pos), pos) || this.failure !== null || this.stalled || this.end !== null)
            return null;
        return new Promise((done) => {
            const timer = setTimeout(() => {
                this.stalled = true;
                done();
            }, STALLED);
            this.waiter = {
                pos,
                done: () => {
                    clearTimeout(timer);
                    done();
                },
            };
        });
    }
    bytes(pos, end) {
        const s = this.at(pos);
        if (!AheadSource.holds(s, pos)) {
            if (this.stalled)
                throw new ReadFailure(msg.FAILURE.stalled, stalledWords);
            if (this.end?.damage)
                throw new ReadFailure(msg.FAILURE.wrapper, damageWords(this.end.damage));
            throw new ReadFailure(msg.FAILURE.read, this.end?.error ?? this.failure ?? 'the archive ended before its size');
        }
        if (s.error !== null)
            throw new ReadFailure(msg.FAILURE.read, s.error);
        const at = Math.floor(pos / SLICE) * SLICE;
        return s.bytes.subarray(pos - at, Math.min(end, at + s.bytes.length) - at);
    }
    // What reading a layered source to its end found (payloadEnd's), the
    // rest read once the program is done, `tell(at)` hearing how far; null
    // for a source read where it lies. Fails with ReadFailure where the
    // reader falls silent.
    async finish(tell) {
        if (!this.layered)
            return null;
        if (this.end === null) {
            reader.postMessage(msg.drain(this.job));
            await new Promise((done, fail) => {
                let timer;
                const quiet = () => {
                    clearTimeout(timer);
                    timer = setTimeout(() => fail(new ReadFailure(msg.FAILURE.stalled, stalledWords)), STALLED);
                };
                quiet();
                this.draining = {
                    tell: (at) => {
                        quiet();
                        tell(at);
                    },
                    done: () => {
                        clearTimeout(timer);
                        done();
                    },
                };
                if (this.failure !== null)
                    this.draining.done();
            });
        }
        return this.end ?? { checks: [], tail: [], damage: null, error: this.failure };
    }
}

class OpenArchive extends OpenFile {
    constructor(archive) {
        super(archive);
        this.source = archive.source;
        this.tell = archive.tell;
    }
    // null where a read can be done now; else a promise of the moment it
    // can (a read that fails is told by fd_read).
    waiting() {
        const pos = Number(this.file_pos);
        return pos < this.file.length ? this.source.ready(pos) : null;
    }
    fd_read(size) {
        const pos = Number(this.file_pos);
        const end = Math.min(pos + size, this.file.length);
        let data;
        try {
            data = pos < end ? this.source.bytes(pos, end) : new Uint8Array(0);
        } catch (e) {
            throw e instanceof ReadFailure ? e : new ReadFailure(msg.FAILURE.read, msg.errorText(e));
        }
        this.file_pos += BigInt(data.length);
        this.tell(this.file_pos);
        return { ret: wasi.ERRNO_SUCCESS, data };
    }
}

// The archive of `source`, read ahead where `ahead` (which a source read
// through what wraps it must be, unless the page read its bytes), or from
// `chunks` where the page read them (`damage` what the page found ended
// before it, or null); `tell(pos)` hears how far it has been read.
export class ArchiveFile extends File {
    constructor(source, chunks, damage, ahead, tell) {
        super([], { readonly: true });
        this.length = source.size;
        this.source = chunks !== null ? new HeldSource(chunks, damage)
            : ahead ? new AheadSource(source) : new SyncSource(simplified(source).blob);
        this.tell = tell;
    }
    get size() {
        return BigInt(this.length);
    }
    // What reading the source through what wraps it found, once the program
    // is done (AheadSource's finish), or null.
    finish(tell) {
        return this.source instanceof AheadSource ? this.source.finish(tell) : Promise.resolve(null);
    }
    path_open() {
        return { ret: wasi.ERRNO_SUCCESS, fd_obj: new OpenArchive(this) };
    }
}

// The shim's fd_read, made to wait for the archive's next slice where it
// is being read (with canWait). Returns the import to give the module.
export function waitingRead(w) {
    const read = w.wasiImport.fd_read;
    if (!canWait)
        return read;
    return new WebAssembly.Suspending((fd, iovs, count, nread) => {
        const f = w.fds[fd];
        const wait = f instanceof OpenArchive ? f.waiting() : null;
        return wait === null ? read(fd, iovs, count, nread) : wait.then(() => read(fd, iovs, count, nread));
    });
}
