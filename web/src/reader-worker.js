// The reader worker: reads the archive ahead for the kezno worker, several
// slices at once, on a thread of its own. A worker reads a Blob only while
// its own thread is free, and the kezno worker's is busy running the
// program: read there, the slices came in only while the program waited
// for them. Here they are read while it runs, and handed over (not
// copied); the kezno worker says which slice it has reached, and the
// reader keeps at most msg.AHEAD slices ahead of it. Each slice is read
// into a buffer of its own (a byte stream's reader takes the buffer to
// fill), which the kezno worker hands back once it is done with it, to be
// read into again: fresh buffers for every slice piled up faster than the
// collector took them (a 3 GiB archive took Chromium's page process past
// 700 MiB).
import * as msg from './messages.js';

let job = null;
let spare = [];

// The bytes from `at` to `end` of the blob read into `buffer`: the buffer
// (moved by each read) and how many bytes it holds.
async function readInto(blob, at, end, buffer) {
    const reader = blob.slice(at, end).stream().getReader({ mode: 'byob' });
    let filled = 0;
    while (filled < end - at) {
        const { done, value } = await reader.read(new Uint8Array(buffer, filled, end - at - filled));
        if (done)
            break;
        buffer = value.buffer;
        filled += value.byteLength;
    }
    return { buffer, filled };
}

function pump() {
    const { blob, slice } = job;
    while (job.inFlight < msg.READS_AT_ONCE && job.next <= job.reached + msg.AHEAD && job.next * slice < blob.size) {
        const index = job.next++;
        const mine = job;
        mine.inFlight++;
        const buffer = spare.pop() ?? new ArrayBuffer(slice);
        readInto(blob, index * slice, Math.min((index + 1) * slice, blob.size), buffer).then(({ buffer: b, filled }) => {
            postMessage(msg.slice(mine.id, index, b, filled, null), [b]);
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
