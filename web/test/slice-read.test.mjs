// The reader worker's read of one slice, run in Node against Blobs whose
// streams behave as Chromium's now and then do: a read into the buffer
// given that never comes, a stream that ends before the slice does.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { readSlice } from '../src/slice-read.js';

const SLICE = 1 << 16;
const bytes = Uint8Array.from({ length: 3 * SLICE }, (_, i) => (i * 7) & 0xff);

// A Blob of `bytes` whose first `stalls` streams bring nothing, ever, to
// a reader that fills a buffer of its own; `ends` cuts every stream short
// by that many bytes.
function flaky({ stalls = 0, ends = 0 } = {}) {
    let streams = 0;
    const slice = (a, b) => ({
        stream() {
            const stalled = streams++ < stalls;
            let at = a;
            return new ReadableStream({
                type: 'bytes',
                pull(c) {
                    if (stalled)
                        return new Promise(() => {});
                    const end = Math.min(at + 1000, b - ends);
                    if (at >= end) {
                        c.close();
                        c.byobRequest?.respond(0);
                        return undefined;
                    }
                    c.enqueue(bytes.slice(at, end));
                    at = end;
                    return undefined;
                },
            });
        },
    });
    return { slice, size: bytes.length };
}

test('a slice read whole, also where the read into the buffer given never comes', async () => {
    for (const stalls of [0, 1]) {
        const got = await readSlice(flaky({ stalls }), SLICE, 2 * SLICE, new ArrayBuffer(SLICE));
        assert.equal(got.filled, SLICE, `${stalls} stalled`);
        assert.deepEqual(new Uint8Array(got.buffer, 0, got.filled), bytes.subarray(SLICE, 2 * SLICE), `${stalls} stalled`);
    }
});

test('a file that ends before its slice does: the bytes there are, counted', async () => {
    for (const stalls of [0, 1]) {
        const got = await readSlice(flaky({ stalls, ends: 100 }), 0, SLICE, new ArrayBuffer(SLICE));
        assert.equal(got.filled, SLICE - 100, `${stalls} stalled`);
        assert.deepEqual(new Uint8Array(got.buffer, 0, got.filled), bytes.subarray(0, SLICE - 100));
    }
});
