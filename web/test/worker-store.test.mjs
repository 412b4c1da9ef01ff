// The kezno worker's store of files in memory, run in Node: files written
// one after another, as kezno writes them, come back whole from the
// pieces; a large file lies in pieces of its own, which its Blob is made
// of without a slice (a slice of a Blob Chromium keeps in memory costs a
// copy), and small files share them; the budget stops a write.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { keptFiles } from '../src/kept.js';
import { LIMIT } from '../src/messages.js';
import { PIECE } from '../src/parts.js';
import { MemoryStore } from '../src/worker-store.js';

// A file as the store sees it (worker-store.js's OutFile).
const out = (name) => ({ name, size: 0, mtim: 0n, entry: 1, head: null });

// `files` ([name, size]) written into a store of `budget` bytes in writes
// of at most `chunk` bytes, each byte of a file its own (i * 7 + k) & 0xff;
// gives the store, the files it kept and whether every write was taken.
async function written(files, { budget = 2 ** 31, chunk = 1 << 20 } = {}) {
    const store = new MemoryStore(budget, false);
    const outs = [];
    let taken = true;
    for (const [k, [name, size]] of files.entries()) {
        const f = out(name);
        outs.push(f);
        store.start(f);
        for (let at = 0; at < size && taken; at += chunk) {
            const data = Uint8Array.from({ length: Math.min(chunk, size - at) }, (_, i) => ((at + i) * 7 + k) & 0xff);
            taken = store.append(f, data);
            if (taken)
                f.size += data.length;
        }
        taken &&= store.end(f);
    }
    return { store, kept: keptFiles(await store.kept(outs)), taken };
}

const bytesOf = async (f) => new Uint8Array(await f.blob().arrayBuffer());

test('files come back whole; a large one in pieces of its own, small ones sharing', async () => {
    const sizes = [['a.info', 128], ['a.data', 3], ['a.rsrc', 0], ['big.data', PIECE + 100000], ['b.info', 128],
        ['mid.data', 70000], ['c.data', 65536]];
    const { store, kept } = await written(sizes);
    for (const [k, f] of kept.entries()) {
        assert.equal(f.size, sizes[k][1], f.name);
        const b = await bytesOf(f);
        assert.ok(b.every((x, i) => x === ((i * 7 + k) & 0xff)), `${f.name}: its bytes`);
    }
    // Whole pieces for every file larger than 64 KiB.
    for (const f of kept.filter((x) => x.size > 65536)) {
        for (const { blob, start, end } of f.spans)
            assert.ok(start === 0 && end === blob.size, `${f.name}: a piece of its own`);
    }
    // The small ones share a piece.
    const pieceOf = (name) => kept.find((f) => f.name === name).extents[0][0];
    assert.equal(pieceOf('a.info'), pieceOf('a.data'));
    assert.notEqual(pieceOf('b.info'), pieceOf('mid.data'));
    assert.ok(store.pieces.every((p) => p.size <= PIECE));
});

test('a small file that grows past a piece keeps its bytes in order', async () => {
    // Written in small writes, after others, so that it becomes large while
    // its first bytes share the staging buffer with theirs.
    const { kept } = await written([['x.info', 128], ['grow.data', 200000], ['y.info', 128]], { chunk: 1000 });
    const b = await bytesOf(kept[1]);
    assert.equal(b.length, 200000);
    assert.ok(b.every((x, i) => x === ((i * 7 + 1) & 0xff)));
});

test('the budget refuses the write past it, and says why', async () => {
    const { store, kept, taken } = await written([['small', 1000], ['large', 3 << 20]], { budget: 2 << 20 });
    assert.equal(taken, false);
    assert.equal(store.limit, LIMIT.budget);
    assert.equal(kept[0].size, 1000);
    assert.ok(kept[1].size <= 2 << 20);
});
