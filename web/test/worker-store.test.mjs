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
import { wasi } from '@bjorn3/browser_wasi_shim';

import { MemoryStore, OutFolder } from '../src/worker-store.js';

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

// The files of entries, each a list of the names kezno asks for (every
// file's bytes its entry's number and its name), made through the
// worker's folder as kezno makes them: created exclusively, then, where
// the name exists, opened again and truncated.
async function unpacked(entries) {
    let entry = 0;
    const dir = new OutFolder(new Map(), new MemoryStore(2 ** 31, false), () => entry);
    const open = (name, oflags) => dir.path_open(0, name, wasi.OFLAGS_CREAT | oflags, 0n, 0n, 0);
    for (const names of entries) {
        entry++;
        for (const name of names) {
            let { ret, fd_obj: fd } = open(name, wasi.OFLAGS_EXCL);
            if (ret === wasi.ERRNO_EXIST)
                ({ ret, fd_obj: fd } = open(name, wasi.OFLAGS_TRUNC));
            assert.equal(ret, wasi.ERRNO_SUCCESS, name);
            assert.equal(fd.fd_write(new TextEncoder().encode(`${entry}:${name}`)).ret, wasi.ERRNO_SUCCESS);
            assert.equal(fd.fd_close(), wasi.ERRNO_SUCCESS);
        }
    }
    const kept = keptFiles(await dir.store.kept(dir.outputs()));
    return Promise.all(kept.map(async (f) => [f.name, f.asked, f.entry, new TextDecoder().decode(await bytesOf(f))]));
}

test('an entry asking for an earlier entry\'s file moves that one aside, so that no entry is lost', async () => {
    const full = (name) => [`${name}.info`, `${name}.data`, `${name}.rsrc`];
    const cases = [
        {
            what: 'three entries of one name, in the default mode: each earlier one numbered in turn, the last under the name',
            entries: [full('Same'), full('Other'), full('Same'), full('Same')],
            files: [
                ['Same (2).info', 'Same.info', 1, '1:Same.info'], ['Same (2).data', 'Same.data', 1, '1:Same.data'],
                ['Same (2).rsrc', 'Same.rsrc', 1, '1:Same.rsrc'],
                ['Other.info', null, 2, '2:Other.info'], ['Other.data', null, 2, '2:Other.data'], ['Other.rsrc', null, 2, '2:Other.rsrc'],
                ['Same (3).info', 'Same.info', 3, '3:Same.info'], ['Same (3).data', 'Same.data', 3, '3:Same.data'],
                ['Same (3).rsrc', 'Same.rsrc', 3, '3:Same.rsrc'],
                ['Same.info', null, 4, '4:Same.info'], ['Same.data', null, 4, '4:Same.data'], ['Same.rsrc', null, 4, '4:Same.rsrc'],
            ],
        },
        {
            what: 'one file for each entry (-d): a name that is already a numbered one is moved aside again',
            entries: [['x'], ['x (2)'], ['x'], ['x (2)']],
            files: [['x (2) (2)', 'x (2)', 2, '2:x (2)'], ['x (3)', 'x', 1, '1:x'], ['x', null, 3, '3:x'], ['x (2)', null, 4, '4:x (2)']],
        },
    ];
    for (const c of cases) {
        const files = await unpacked(c.entries);
        assert.deepEqual(files.sort(), c.files.sort(), c.what);
    }
});
