// The reader worker: reads the archive ahead for the kezno worker, several
// slices at once, on a thread of its own. A worker reads a Blob only while
// its own thread is free, and the kezno worker's is busy running the
// program: read there, the slices came in only while the program waited
// for them. Here they are read while it runs, and handed over (not
// copied); the kezno worker says which slice it has reached, and the
// reader keeps at most msg.AHEAD slices ahead of it.
//
// Each slice is read into a buffer the kezno worker hands back once it is
// done with it, to be read into again (slice-read.js): fresh buffers for
// every slice, or the stream's own pieces copied, piled up faster than the
// collector took them (3 GiB in Chromium: the page's process past 570 MiB,
// where it stays near 290 this way).
import * as msg from './messages.js';
import { readSlice } from './slice-read.js';

let job = null;
let spare = [];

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
