// The reader worker: reads the archive ahead for the kezno worker, several
// slices at once, on a thread of its own. A worker reads a Blob only while
// its own thread is free, and the kezno worker's is busy running the
// program: read there, the slices came in only while the program waited
// for them. Here they are read while it runs, and handed over (not
// copied); the kezno worker says which slice it has reached, and the
// reader keeps at most msg.AHEAD slices ahead of it.
//
// Each slice is read into a buffer the kezno worker hands back once it is
// done with it, to be read into again, by a reader of the blob's stream
// that fills the buffer it is given: fresh buffers for every slice, or the
// stream's own pieces copied, piled up faster than the collector took them
// (3 GiB in Chromium: the page's process past 570 MiB, where it stays near
// 290 this way). But in Chromium such reads now and then stop coming, two
// to four at once (3 GiB, four at a time: 6 runs of 10): a read that has
// brought nothing for STUCK ms is given up and made again by the stream's
// own reader, into a new buffer, which never stopped.
import * as msg from './messages.js';

const STUCK = 1000;

let job = null;
let spare = [];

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
async function readSlice(blob, at, end, buffer) {
    return (await fill(blob, at, end, buffer)) ?? copy(blob, at, end, new ArrayBuffer(buffer.byteLength));
}

function pump() {
    const { blob, slice } = job;
    while (job.inFlight < msg.READS_AT_ONCE && job.next <= job.reached + msg.AHEAD && job.next * slice < blob.size) {
        const index = job.next++;
        const mine = job;
        mine.inFlight++;
        const buffer = spare.pop() ?? new ArrayBuffer(slice);
        const at = index * slice;
        const end = Math.min(at + slice, blob.size);
        readSlice(blob, at, end, buffer).then(({ buffer: b, filled }) => {
            if (filled === end - at) {
                postMessage(msg.slice(mine.id, index, b, filled, null), [b]);
            } else {
                spare.push(b);
                postMessage(msg.slice(mine.id, index, null, 0, `the file ends at byte ${at + filled}, before its size ` +
                    `(${blob.size}): it was changed since it was chosen`));
            }
        }, (e) => {
            postMessage(msg.slice(mine.id, index, null, 0, msg.errorText(e)));
        }).finally(() => {
            mine.inFlight--;
            if (job === mine)
                pump();
        });
    }
}

onmessage = (e) => {
    const m = e.data;
    if (m.type === msg.TYPE.readAhead) {
        if (job?.slice !== m.slice)
            spare = [];
        job = { id: m.job, blob: m.blob, slice: m.slice, next: 0, reached: 0, inFlight: 0 };
        pump();
    } else if (m.type === msg.TYPE.reached && job?.id === m.job) {
        job.reached = Math.max(job.reached, m.index);
        pump();
    } else if (m.type === msg.TYPE.giveBack && m.buffer.byteLength === job?.slice) {
        spare.push(m.buffer);
    }
};
