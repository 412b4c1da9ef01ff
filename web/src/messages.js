// The messages between the page and its workers, each shape declared once.
// A kezno worker runs the program on one archive at a time; a zip worker
// makes one .zip at a time. Every worker answers each request with exactly
// one final message (done, failed, zipped), after any number of progress
// messages.

// Where an archive's files are kept: in memory within a budget, in the
// page's origin-private file system ('disk', a folder of that system
// named `folder`), or written by the page itself into a folder the person
// chose ('folder': the worker hands over the bytes as they come).
export const store = {
    memory: (budget) => ({ kind: 'memory', budget }),
    disk: (folder) => ({ kind: 'disk', folder }),
    folder: () => ({ kind: 'folder' }),
};

// Each message's type, by which its receiver tells it: compared against
// these, never against a text of its own.
export const TYPE = {
    probe: 'probe', run: 'run', can: 'can', progress: 'progress', write: 'write', close: 'close', done: 'done',
    failed: 'failed', zip: 'zip', zipProgress: 'zip-progress', zipped: 'zipped', zipFailed: 'zip-failed',
};

// page → kezno worker

// Whether this engine lets a worker keep files on disk, and read `blob`, a
// Blob of the page's: answered by `can`.
export const probe = (blob) => ({ type: TYPE.probe, blob });
// Unpack `file` (a File, read in slices) in `mode` ('', '-d', '-u' or
// '-r'), keeping the files as `store` says; `id` names its spool file.
// Where the worker cannot read the page's Blobs, `chunks` holds the
// archive's bytes, read by the page.
export const run = (id, file, mode, where, chunks = null) => ({ type: TYPE.run, id, file, mode, store: where, chunks });

// kezno worker → page

export const can = (disk, reads, why) => ({ type: TYPE.can, disk, reads, why });
// The program is running: `read` of `size` bytes of the archive read,
// `written` bytes of files written so far.
export const progress = (read, size, written) => ({ type: TYPE.progress, read, size, written });
// For the folder store: bytes for file `name`, to append (or, with
// `fresh`, to start it anew), and the end of a file.
export const write = (name, data, fresh) => ({ type: TYPE.write, name, data, fresh });
export const close = (name) => ({ type: TYPE.close, name });
// The run's end: kezno's exit status, its listing (as it shows it on a
// terminal) and message, and its files, [{ name, blob, mtime }] (mtime in
// milliseconds since 1970, 0 where none was set; blob null in the folder
// store, whose files the page wrote). `limit` tells why a write failed:
// null, 'budget' (the memory budget) or 'quota' (the storage is full).
export const done = (status, listing, message, files, limit) => ({ type: TYPE.done, status, listing, message, files, limit });
// The run could not go on: `what` is 'read' (the archive could not be
// read), 'storage' (the files' storage could not be opened) or 'program'
// (the program itself failed); `detail` says how, for a report. What was
// listed and written before is kept, as with done.
export const failed = (what, detail, listing, files) => ({ type: TYPE.failed, what, detail, listing, files });

// page → zip worker: one .zip of `entries`, [{ path, blob, date }], each
// date the fields [year, month, day, hours, minutes, seconds] of the time
// its file shows.
export const zip = (entries) => ({ type: TYPE.zip, entries });

// zip worker → page
export const zipProgress = (done, total) => ({ type: TYPE.zipProgress, done, total });
export const zipped = (blob) => ({ type: TYPE.zipped, blob });
export const zipFailed = (detail) => ({ type: TYPE.zipFailed, detail });
