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
//
// An archive inside what wraps it (sources.js) is read from its start to
// its end through its layers, its bytes gathered into slices as they
// come; where the program has ended before its end, the rest is read
// for the wrappers' checks, and no more slices are handed over. The end
// is told with what the checks found.
import * as msg from './messages.js';
import { readSlice } from './slice-read.js';
import { inBlob, lastBytes, readPayload, ReadShort, shortfall, shortWords, simplified, WrapperDamaged } from './sources.js';

let job = null;
let spare = [];

// How often a drain says how far it is.
const PULSE = 100;

function pump() {
    if (job.layered)
        return;
    const { blob, slice } = job;
    while (job.inFlight < msg.READS_AT_ONCE && job.next <= job.reached + msg.AHEAD && job.next * slice < blob.size) {
        const index = job.next++;
        const mine = job;
        mine.inFlight++;
        const at = index * slice;
        const end = Math.min(at + slice, blob.size);
        readSlice(blob, at, end, buffer(slice)).then(({ buffer: b, filled }) => {
            if (filled === end - at) {
                postMessage(msg.slice(mine.id, index, b, filled, null), [b]);
            } else {
                spare.push(b);
                postMessage(msg.slice(mine.id, index, null, 0, shortWords(at + filled, blob.size)));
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

// A spare buffer of the job's slice size, or a new one.
const buffer = (size) => spare.pop() ?? new ArrayBuffer(size);

// Thrown where a read of an archive is given up for the next archive's.
const GONE = Symbol('gone');

// The layered archive of `mine` read through, its slices posted as each
// fills, at most msg.AHEAD ahead of the one reached (none once drained).
async function readLayered(mine) {
    const { id, slice, size } = mine;
    let current = null;
    let filled = 0;
    let index = 0;
    let produced = 0;
    let tail = [];
    let said = 0;
    const post = () => {
        if (!mine.draining)
            postMessage(msg.slice(id, index, current.buffer, filled, null), [current.buffer]);
        index++;
        current = null;
        filled = 0;
    };
    const sink = (bytes) => {
        // The archive is as long as its wrapper says: what comes past it is
        // no part of it.
        const b = bytes.subarray(0, Math.max(0, Math.min(bytes.length, size - produced)));
        produced += b.length;
        tail = lastBytes(tail, b);
        if (mine.draining) {
            if (performance.now() - said >= PULSE) {
                said = performance.now();
                postMessage(msg.drained(id, produced));
            }
            return;
        }
        for (let from = 0; from < b.length;) {
            current ??= new Uint8Array(buffer(slice));
            const n = Math.min(slice - filled, b.length - from);
            current.set(b.subarray(from, from + n), filled);
            filled += n;
            from += n;
            if (filled === slice)
                post();
        }
    };
    const ready = () => {
        if (mine !== job)
            throw GONE;
        return mine.draining || index <= mine.reached + msg.AHEAD ? null : new Promise((wake) => {
            mine.wake = wake;
        });
    };
    // The raw bytes read into one buffer again and again.
    let raw = new ArrayBuffer(slice);
    const read = async (blob, at, end) => {
        const r = await readSlice(blob, at, end, raw);
        raw = r.buffer;
        return new Uint8Array(raw, 0, r.filled);
    };
    let checks = [];
    let damage = null;
    let error = null;
    try {
        checks = await readPayload(mine.source, { sink, ready, read, raw: slice });
    } catch (e) {
        if (e === GONE)
            return;
        if (e instanceof WrapperDamaged)
            damage = { what: e.what, message: e.message };
        else
            error = e instanceof ReadShort ? e.message : msg.errorText(e);
    }
    if (current !== null)
        post();
    if (damage === null && error === null)
        damage = shortfall(mine.source, produced);
    postMessage(msg.payloadEnd(id, checks, tail, damage, error));
}

onmessage = (e) => {
    const m = e.data;
    if (m.type === msg.TYPE.readAhead) {
        if (job?.slice !== m.slice)
            spare = [];
        job?.wake?.();
        const layered = !inBlob(m.source);
        job = {
            id: m.job, blob: simplified(m.source).blob, source: m.source, size: m.source.size, slice: m.slice, layered,
            next: 0, reached: 0, inFlight: 0, draining: false, wake: null,
        };
        if (layered)
            readLayered(job);
        else
            pump();
    } else if (m.type === msg.TYPE.reached && job?.id === m.job) {
        job.reached = Math.max(job.reached, m.index);
        job.wake?.();
        pump();
    } else if (m.type === msg.TYPE.drain && job?.id === m.job) {
        job.draining = true;
        job.wake?.();
    } else if (m.type === msg.TYPE.giveBack && m.buffer.byteLength === job?.slice) {
        spare.push(m.buffer);
    }
};
