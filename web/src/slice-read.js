// One slice of a Blob read into a buffer of the reader's own (see
// reader-worker.js): by a reader of the blob's stream that fills the
// buffer it is given, so that no fresh buffer is made for every slice. But
// in Chromium such reads now and then stop coming, two to four at once
// (3 GiB, four at a time: 6 runs of 10): a read that has brought nothing
// for STUCK ms is given up and made again by the stream's own reader, into
// a new buffer, which never stopped.

const STUCK = 1000;

// Something, or null once `ms` have gone by.
function within(promise, ms) {
    let timer;
    const late = new Promise((resolve) => {
        timer = setTimeout(() => resolve(null), ms);
    });
    return Promise.race([promise, late]).finally(() => clearTimeout(timer));
}

// The bytes from `at` to `end` of the blob read into `buffer` by a reader
// that fills it: { buffer (moved by each read), filled }, or null where
// the read stopped coming, the buffer lost to it.
async function fill(blob, at, end, buffer) {
    const reader = blob.slice(at, end).stream().getReader({ mode: 'byob' });
    let filled = 0;
    while (filled < end - at) {
        const got = await within(reader.read(new Uint8Array(buffer, filled, end - at - filled)), STUCK);
        if (got === null || (got.done && got.value === undefined)) {
            reader.cancel().catch(() => {});
            return null;
        }
        buffer = got.value.buffer;
        if (got.done)
            break;
        filled += got.value.byteLength;
    }
    return { buffer, filled };
}

// The same by the stream's own reader, its pieces copied into `buffer`.
async function copy(blob, at, end, buffer) {
    const reader = blob.slice(at, end).stream().getReader();
    const into = new Uint8Array(buffer, 0, end - at);
    let filled = 0;
    for (;;) {
        const { done, value } = await reader.read();
        if (done)
            return { buffer, filled };
        const n = Math.min(value.length, into.length - filled);
        into.set(value.subarray(0, n), filled);
        filled += n;
    }
}

// The slice from `at` to `end` of the blob, in `buffer` or, where its read
// stopped coming, a new one: { buffer, filled }, filled short of the slice
// where the file ends early (it was changed since it was chosen).
export async function readSlice(blob, at, end, buffer) {
    // The buffer's size taken first: the first read of fill moves it, and
    // a buffer moved has none left.
    const size = buffer.byteLength;
    return (await fill(blob, at, end, buffer)) ?? copy(blob, at, end, new ArrayBuffer(size));
}

