// The reader worker: reads the archive ahead for the kezno worker, several
// slices at once, on a thread of its own. A worker reads a Blob only while
// its own thread is free, and the kezno worker's is busy running the
// program: read there, the slices came in only while the program waited
// for them. Here they are read while it runs, and handed over (not
// copied); the kezno worker says which slice it has reached, and the
// reader keeps at most msg.AHEAD slices ahead of it.
import * as msg from './messages.js';

let job = null;

function pump() {
    const { blob, slice } = job;
    while (job.inFlight < msg.READS_AT_ONCE && job.next <= job.reached + msg.AHEAD && job.next * slice < blob.size) {
        const index = job.next++;
        const mine = job;
        mine.inFlight++;
        blob.slice(index * slice, Math.min((index + 1) * slice, blob.size)).arrayBuffer().then((bytes) => {
            postMessage(msg.slice(mine.id, index, bytes, null), [bytes]);
        }, (e) => {
            postMessage(msg.slice(mine.id, index, null, msg.errorText(e)));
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
        job = { id: m.job, blob: m.blob, slice: m.slice, next: 0, reached: 0, inFlight: 0 };
        pump();
    } else if (m.type === msg.TYPE.reached && job?.id === m.job) {
        job.reached = Math.max(job.reached, m.index);
        pump();
    }
};
