// The reader worker: reads the archive ahead for the kezno worker, several
// slices at once, on a thread of its own. A worker reads a Blob only while
// its own thread is free, and the kezno worker's is busy running the
// program: read there, the slices came in only while the program waited
// for them. Here they are read while it runs, and handed over (not
// copied); the kezno worker says which slice it has reached, and the
// reader keeps at most msg.AHEAD slices ahead of it. Each slice is copied,
// piece by piece as the blob's stream gives them, into a buffer the kezno
// worker hands back once it is done with it, to be filled again: fresh
// buffers for every slice piled up faster than the collector took them (a
// 3 GiB archive took Chromium's page process past 700 MiB). The stream's
// own reader, not a reader that fills a buffer it is given: in Chromium
// such reads of a blob now and then never ended (3 GiB, four at a time:
// 6 of 10 runs hung, each with two to four reads left).
import * as msg from './messages.js';

let job = null;
let spare = [];

// The bytes from `at` to `end` of the blob copied into `buffer`; fewer
// than that where the file ends early (it was changed since it was chosen).
async function readInto(blob, at, end, buffer) {
    const reader = blob.slice(at, end).stream().getReader();
    const into = new Uint8Array(buffer, 0, end - at);
    let filled = 0;
    for (;;) {
        const { done, value } = await reader.read();
        if (done)
            return filled;
        const n = Math.min(value.length, into.length - filled);
        into.set(value.subarray(0, n), filled);
        filled += n;
    }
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
        readInto(blob, at, end, buffer).then((filled) => {
            if (filled === end - at) {
                postMessage(msg.slice(mine.id, index, buffer, filled, null), [buffer]);
            } else {
                spare.push(buffer);
                postMessage(msg.slice(mine.id, index, null, 0, `the file ends at byte ${at + filled}, before its size ` +
                    `(${blob.size}): it was changed since it was chosen`));
            }
        }, (e) => {
            spare.push(buffer);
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
