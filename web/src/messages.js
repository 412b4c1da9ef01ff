// The messages between the page and its workers, each shape declared once,
// with every value a receiver tells things apart by: the message types, the
// kinds of store, of failure and of limit. Senders and receivers both use
// these constants, never a text of their own. A kezno worker runs the
// program on one archive at a time; a zip worker makes one .zip at a time.
// Every worker answers each request with exactly one final message (done,
// failed, zipped, zip-failed), after any number of progress messages.

// Each message's type.
export const TYPE = {
    probe: 'probe', run: 'run', can: 'can', progress: 'progress', write: 'write', close: 'close', move: 'move', done: 'done',
    failed: 'failed', zip: 'zip', zipProgress: 'zip-progress', zipped: 'zipped', zipFailed: 'zip-failed',
    readAhead: 'read-ahead', reached: 'reached', slice: 'slice', giveBack: 'give-back', drain: 'drain', drained: 'drained',
    payloadEnd: 'payload-end', ping: 'ping', pong: 'pong',
};

// Where an archive's files are kept: in memory within a budget, in the
// page's origin-private file system (a folder of it), or written by the
// page itself into a folder the person chose (the worker hands over the
// bytes as they come).
export const STORE = { memory: 'memory', disk: 'disk', folder: 'folder' };

// Why a run could not go on to the program's end: the archive could not be
// read; what wraps it ended before it did (damaged, or cut short); the
// browser stopped giving its bytes; the files' storage could not be
// opened; the program or the worker failed; the worker fell silent; the
// person stopped it; or the archive would have to be read into memory
// whole and is larger than the budget.
export const FAILURE = {
    read: 'read', wrapper: 'wrapper', stalled: 'stalled', storage: 'storage', program: 'program', silent: 'silent',
    stopped: 'stopped', tooLarge: 'too-large',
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
// Unpack the archive of `source` (sources.js: a File, or a slice of one,
// read in slices, or its bytes through what wraps it) in `mode` ('', '-d',
// '-u' or '-r'), keeping the files as `where` (one of `store`) says; `id`
// names its spool file. Where the worker cannot read the page's Blobs, or
// cannot read through the wrappers while the program runs, `chunks` holds
// the archive's bytes, read by the page, and `unwrapped` what reading them
// found (see done), else null.
export const run = (id, source, mode, where, chunks = null, unwrapped = null) =>
    ({ type: TYPE.run, id, source, mode, store: where, chunks, unwrapped });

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
// `fresh`, to start it anew), the end of a file, and a file written before
// moved to a name of its own (where a later entry asks for its name).
export const write = (name, data, fresh) => ({ type: TYPE.write, name, data, fresh });
export const close = (name) => ({ type: TYPE.close, name });
export const move = (from, to) => ({ type: TYPE.move, from, to });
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
// `unwrapped`, for an archive read through what wraps it, is what reading
// it found, as payloadEnd says it: { checks, tail, damage, error }; else
// null.
export const done = (status, listing, message, kept, limit, unwrapped) =>
    ({ type: TYPE.done, status, listing, message, kept, limit, unwrapped });
// The run could not go on: `what` is one of FAILURE, `detail` says how, for
// a report. What was listed and written before is kept, as with done, and
// what reading the wrappers found, where they were read to their end.
export const failed = (what, detail, listing, kept, unwrapped = null) =>
    ({ type: TYPE.failed, what, detail, listing, kept, unwrapped });
// What a run keeps when it keeps nothing.
export const NOTHING_KEPT = { pieces: [], files: [] };

// kezno worker → reader worker: read the archive of `source` in slices of
// `slice` bytes, as read `job` (which replaces any before it), ahead of the
// slice the kezno worker has reached, which it tells as it reaches each; at
// most AHEAD slices ahead, READS_AT_ONCE reads at once. A source read
// through what wraps it is read to its end, once the program is done by
// drain, and its end told by payloadEnd.
export const AHEAD = 4;
export const READS_AT_ONCE = 4;
export const readAhead = (job, source, slice) => ({ type: TYPE.readAhead, job, source, slice });
export const reached = (job, index) => ({ type: TYPE.reached, job, index });
export const drain = (job) => ({ type: TYPE.drain, job });

// reader worker → kezno worker: slice `index` of the archive, for read
// `job`: its first `length` bytes of `buffer` (an ArrayBuffer of `slice`
// bytes, handed over), or the error that kept it from being read.
export const slice = (job, index, buffer, length, error) => ({ type: TYPE.slice, job, index, buffer, length, error });
// kezno worker → reader worker: a slice's buffer, handed back to be read
// into again, so that no more buffers are made than are in use at once.
export const giveBack = (buffer) => ({ type: TYPE.giveBack, buffer });

// reader worker → kezno worker: how far a drain has read, `at` bytes of
// the archive; and the end of an archive read through what wraps it:
// `checks` what its layers checked ([{ what, check, good }], sources.js),
// `tail` its last bytes (at most 4, as an array), `damage` { what, message }
// where a wrapper ended before the archive did (WrapperDamaged), `error`
// the words of a read of the file that failed; each null where none.
export const drained = (job, at) => ({ type: TYPE.drained, job, at });
export const payloadEnd = (job, checks, tail, damage, error) => ({ type: TYPE.payloadEnd, job, checks, tail, damage, error });

// page → zip worker: one .zip of `entries`, [{ path, data, date, unixTime,
// created }] (see zip.js).
export const zip = (entries) => ({ type: TYPE.zip, entries });

// zip worker → page
export const zipProgress = (done, total) => ({ type: TYPE.zipProgress, done, total });
export const zipped = (blob) => ({ type: TYPE.zipped, blob });
// The zip could not be made: `detail` says why, for a report; `path` names
// the entry that could not be read, or is null.
export const zipFailed = (detail, path) => ({ type: TYPE.zipFailed, detail, path });
