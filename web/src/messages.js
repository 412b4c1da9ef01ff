// The messages between the page and its workers, each shape declared once,
// with every value a receiver tells things apart by: the message types, the
// kinds of store, of failure and of limit. Senders and receivers both use
// these constants, never a text of their own. A kezno worker runs the
// program on one archive at a time; a zip worker makes one .zip at a time.
// Every worker answers each request with exactly one final message (done,
// failed, zipped, zip-failed), after any number of progress messages.

// Each message's type.
export const TYPE = {
    probe: 'probe', run: 'run', can: 'can', progress: 'progress', write: 'write', close: 'close', done: 'done',
    failed: 'failed', zip: 'zip', zipProgress: 'zip-progress', zipped: 'zipped', zipFailed: 'zip-failed',
    readAhead: 'read-ahead', reached: 'reached', slice: 'slice', giveBack: 'give-back', ping: 'ping', pong: 'pong',
};

// Where an archive's files are kept: in memory within a budget, in the
// page's origin-private file system (a folder of it), or written by the
// page itself into a folder the person chose (the worker hands over the
// bytes as they come).
export const STORE = { memory: 'memory', disk: 'disk', folder: 'folder' };

// Why a run could not go on to the program's end: the archive could not be
// read; the browser stopped giving its bytes; the files' storage could not
// be opened; the program or the worker failed; the worker fell silent; the
// person stopped it; or the archive would have to be read into memory
// whole and is larger than the budget.
export const FAILURE = {
    read: 'read', stalled: 'stalled', storage: 'storage', program: 'program', silent: 'silent', stopped: 'stopped',
    tooLarge: 'too-large',
};

// Why a write failed: the memory budget, the storage's quota, or the
// browser keeping no more in memory (a Blob it made could not be read
// back).
export const LIMIT = { budget: 'budget', quota: 'quota', kept: 'kept' };

export const store = {
    memory: (budget) => ({ kind: STORE.memory, budget }),
    disk: (folder) => ({ kind: STORE.disk, folder }),
    folder: () => ({ kind: STORE.folder }),
};

// An exception as a line of text for a report.
export const errorText = (e) => `${e?.name ?? 'Error'}: ${e?.message ?? e}`;

// page → kezno worker

// Whether this engine lets a worker keep files on disk, and read `blob`, a
// Blob of the page's: answered by `can`.
export const probe = (blob) => ({ type: TYPE.probe, blob });
// Unpack `file` (a File, read in slices) in `mode` ('', '-d', '-u' or
// '-r'), keeping the files as `where` (one of `store`) says; `id` names its
// spool file. Where the worker cannot read the page's Blobs, `chunks` holds
// the archive's bytes, read by the page.
export const run = (id, file, mode, where, chunks = null) => ({ type: TYPE.run, id, file, mode, store: where, chunks });

// Whether the worker is there: it answers with pong whenever it is not
// running the program (which tells how far it is meanwhile).
export const ping = () => ({ type: TYPE.ping });

// kezno worker → page

export const can = (disk, reads, why) => ({ type: TYPE.can, disk, reads, why });
export const pong = () => ({ type: TYPE.pong });
// The program is running: `read` of `size` bytes of the archive read,
// `written` bytes of files written so far.
export const progress = (read, size, written) => ({ type: TYPE.progress, read, size, written });
// For the folder store: bytes for file `name`, to append (or, with
// `fresh`, to start it anew), and the end of a file.
export const write = (name, data, fresh) => ({ type: TYPE.write, name, data, fresh });
export const close = (name) => ({ type: TYPE.close, name });
// The run's end: kezno's exit status, its listing (as it shows it on a
// terminal) and message, and what its store kept, `kept`: { pieces, files },
// pieces the Blobs that hold the files' bytes (null in the folder store,
// whose files the page wrote) and files, in the order kezno first made
// them, [{ name, size, mtime, entry, cut, extents, info }]: mtime in
// milliseconds since 1970, 0 where none was set; entry the number of the
// entry whose file it is (1 for the first); cut true where the store kept
// only part of what kezno wrote; extents the file's bytes, [[piece, start,
// end], ...] (null in the folder store); info the bytes of an info record
// of the default mode, or null. `limit` is null or one of LIMIT.
export const done = (status, listing, message, kept, limit) => ({ type: TYPE.done, status, listing, message, kept, limit });
// The run could not go on: `what` is one of FAILURE, `detail` says how, for
// a report. What was listed and written before is kept, as with done.
export const failed = (what, detail, listing, kept) => ({ type: TYPE.failed, what, detail, listing, kept });
// What a run keeps when it keeps nothing.
export const NOTHING_KEPT = { pieces: [], files: [] };

// kezno worker → reader worker: read `blob` in slices of `slice` bytes, as
// read `job` (which replaces any before it), ahead of the slice the kezno
// worker has reached, which it tells as it reaches each; at most AHEAD
// slices ahead, READS_AT_ONCE reads at once.
export const AHEAD = 4;
export const READS_AT_ONCE = 4;
export const readAhead = (job, blob, slice) => ({ type: TYPE.readAhead, job, blob, slice });
export const reached = (job, index) => ({ type: TYPE.reached, job, index });

// reader worker → kezno worker: slice `index` of the archive, for read
// `job`: its first `length` bytes of `buffer` (an ArrayBuffer of `slice`
// bytes, handed over), or the error that kept it from being read.
export const slice = (job, index, buffer, length, error) => ({ type: TYPE.slice, job, index, buffer, length, error });
// kezno worker → reader worker: a slice's buffer, handed back to be read
// into again, so that no more buffers are made than are in use at once.
export const giveBack = (buffer) => ({ type: TYPE.giveBack, buffer });

// page → zip worker: one .zip of `entries`, [{ path, data, date, unixTime,
// created }] (see zip.js).
export const zip = (entries) => ({ type: TYPE.zip, entries });

// zip worker → page
export const zipProgress = (done, total) => ({ type: TYPE.zipProgress, done, total });
export const zipped = (blob) => ({ type: TYPE.zipped, blob });
// The zip could not be made: `detail` says why, for a report; `path` names
// the entry that could not be read, or is null.
export const zipFailed = (detail, path) => ({ type: TYPE.zipFailed, detail, path });
