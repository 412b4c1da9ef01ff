// Where an archive's bytes come from: a Blob (the file chosen, or a slice
// of it), or that Blob's bytes through layers that undo what wraps the
// archive, read as they come. A source is { blob, layers, size }: `size`
// the archive's size (as its wrapper declares it), `layers` in order,
// each one of
//
//   { kind: 'slice', start, end, what }  the bytes from start to end
//   { kind: 'inflate', what }            deflate undone (a .zip's member)
//   { kind: 'binhex', what }             a BinHex file's data fork
//   { kind: 'crc32', crc, size, what }   the bytes as they are, whose
//                                        CRC-32 and count must be crc and
//                                        size (a .zip's member)
//
// `what` naming the wrapper for the words. Leading slices are a slice of
// the Blob, read where it lies; a source with other layers is read from
// its start to its end through them, as readPayload does, and what each
// found is told at the end.
import { BinHexDamaged, BinHexFork } from './binhex.js';
import { crc32 } from './crc32.js';

export const layer = {
    slice: (start, end, what) => ({ kind: 'slice', start, end, what }),
    inflate: (what) => ({ kind: 'inflate', what }),
    binhex: (what) => ({ kind: 'binhex', what }),
    crc32: (crc, size, what) => ({ kind: 'crc32', crc, size, what }),
};

// A wrapper that cannot be read to its end: `what` names it (the layer's
// what), the message says how, in words that follow "which" after it
// ("ends before the file it holds does").
export class WrapperDamaged extends Error {
    name = 'WrapperDamaged';
    constructor(what, message) {
        super(message);
        this.what = what;
    }
}

// The file gave fewer bytes than it had when it was chosen: its words,
// where it ended at `at` of `size` bytes.
export class ReadShort extends Error {
    name = 'ReadShort';
}
// How a wrapper that ends `n` bytes early is said (see WrapperDamaged).
export const endsEarly = (n) => `ends ${n} bytes before the file it holds does`;

// What a source that gave only `produced` of its bytes says of its last
// wrapper: the damage, as payloadEnd in messages.js has it, or null.
export const shortfall = (source, produced) =>
    (produced < source.size ? { what: source.layers.at(-1).what, message: endsEarly(source.size - produced) } : null);

// The last TAIL bytes of what has come, `tail` those before `bytes`: where
// a Packit archive's end marker is.
export const TAIL = 4;
export const lastBytes = (tail, bytes) => [...tail, ...bytes.subarray(Math.max(bytes.length - TAIL, 0))].slice(-TAIL);

export const shortWords = (at, size) => `the file ends at byte ${at}, before its size (${size}): it was changed since it was chosen`;

// Where the source's bytes lie in its Blob, its leading slices folded:
// { start, end, layers } (the layers after them). Slicing a Blob costs a
// trip to Chromium's blob registry, so the offsets are found without it.
export function folded({ blob, layers }) {
    let start = 0;
    let end = blob.size;
    let i = 0;
    for (; i < layers.length && layers[i].kind === 'slice'; i++)
        [start, end] = [Math.min(start + layers[i].start, end), Math.min(start + layers[i].end, end)];
    return { start, end, layers: layers.slice(i) };
}

// The source as plain as it can be: its leading slices one slice of the
// Blob.
export function simplified(source) {
    const { start, end, layers } = folded(source);
    const whole = start === 0 && end === source.blob.size;
    return { blob: whole ? source.blob : source.blob.slice(start, end), layers, size: source.size };
}

// Whether the source's bytes lie in a Blob, to be read where they lie.
export const inBlob = (source) => source.layers.every((l) => l.kind === 'slice');

// How many bytes of the source lie in its Blob, for one that lies there.
export const inBlobSize = (source) => {
    const { start, end } = folded(source);
    return end - start;
};

// The source with one more layer, for `size` bytes.
export const within = (source, l, size) => ({ blob: source.blob, layers: [...source.layers, l], size });

// The steps that do each layer's work, as bytes come: push(bytes, emit)
// hands emit() what comes out, at once (emit must have done with the
// bytes when it returns, which may be a view of the step's own buffer);
// end() gives [{ what, check, good }] of what the step checked, or fails
// with WrapperDamaged where it ended early.
class SliceStep {
    constructor({ start, end, what }) {
        Object.assign(this, { from: start, to: end, what });
        this.at = 0;
    }
    push(bytes, emit) {
        const from = Math.max(this.from - this.at, 0);
        const to = Math.min(this.to - this.at, bytes.length);
        this.at += bytes.length;
        if (from < to)
            emit(bytes.subarray(from, to));
    }
    end() {
        if (this.at < this.to)
            throw new WrapperDamaged(this.what, endsEarly(this.to - this.at));
        return [];
    }
}

class BinHexStep {
    constructor({ what }) {
        this.what = what;
        this.fork = new BinHexFork();
    }
    push(bytes, emit) {
        try {
            this.fork.push(bytes, emit);
        } catch (e) {
            throw e instanceof BinHexDamaged ? new WrapperDamaged(this.what, e.message) : e;
        }
    }
    end() {
        try {
            return this.fork.end().map(({ what, good }) => ({ what: this.what, check: `${what} CRC`, good }));
        } catch (e) {
            throw e instanceof BinHexDamaged ? new WrapperDamaged(this.what, e.message) : e;
        }
    }
}

class Crc32Step {
    constructor({ crc, size, what }) {
        Object.assign(this, { expected: crc, size, what });
        this.crc = 0;
        this.count = 0;
    }
    push(bytes, emit) {
        this.crc = crc32(bytes, this.crc);
        this.count += bytes.length;
        emit(bytes);
    }
    end() {
        return [{ what: this.what, check: 'CRC-32', good: this.crc === this.expected && this.count === this.size }];
    }
}

const STEPS = { slice: SliceStep, binhex: BinHexStep, crc32: Crc32Step };

// What the steps are handed at once: small enough that what one piece
// makes (a BinHex run makes up to 255 bytes of 4 characters, deflate up to
// 1032 of one byte) stays within a few of the reader's slices.
const PIECE = 64 * 1024;

// The raw bytes are read this many at a time.
export const RAW = 8 * 2 ** 20;

// A Blob's bytes from `at` to `end`, read as they are.
const readBlob = async (blob, at, end) => new Uint8Array(await blob.slice(at, end).arrayBuffer());

// What deflate may make of one piece fed to it, about: the stream makes
// all it can of a piece at once, before any wait, and a piece of zeros
// deflated makes 1032 times its size. So the pieces fed are cut to the
// ratio seen so far (64 KiB of zeros in Firefox had taken its page's
// process past 590 MiB).
const INFLATED_PIECE = 256 * 1024;
const FED_MIN = 1024;

// Deflate undone by the engine's DecompressionStream, fed by feed() and
// closed by close(); what it makes goes to push(), with a wait on ready()
// after each piece. Its failures are told as damage of `what`; push's and
// ready's go on as they are.
class Inflate {
    constructor(what, push, ready) {
        this.what = what;
        this.fed = 0;
        this.made = 0;
        const stream = new DecompressionStream('deflate-raw');
        this.writer = stream.writable.getWriter();
        const reader = stream.readable.getReader();
        this.drained = (async () => {
            for (;;) {
                const { done, value } = await reader.read().catch((e) => this.damaged(e));
                if (done)
                    return;
                const bytes = value instanceof Uint8Array ? value : new Uint8Array(value.buffer, value.byteOffset, value.byteLength);
                this.made += bytes.length;
                for (let p = 0; p < bytes.length; p += PIECE) {
                    push(bytes.subarray(p, p + PIECE));
                    await ready();
                }
            }
        })();
        // A failure of the reading side leaves no write waiting.
        this.drained.catch((e) => this.writer.abort(e).catch(() => {}));
    }
    damaged(e) {
        throw new WrapperDamaged(this.what, `holds damaged compressed data (${e?.message ?? e})`);
    }
    // Each piece copied: the raw bytes' buffer is read into again.
    async feed(bytes) {
        for (let p = 0; p < bytes.length;) {
            const ratio = this.fed === 0 ? 1032 : Math.max(this.made / this.fed, 1);
            const n = Math.max(FED_MIN, Math.min(PIECE, Math.floor(INFLATED_PIECE / ratio)));
            const piece = bytes.slice(p, p + n);
            p += piece.length;
            this.fed += piece.length;
            await Promise.race([this.writer.write(piece).catch((e) => this.damaged(e)), this.drained]);
        }
    }
    async close() {
        await Promise.race([this.writer.close().catch((e) => this.damaged(e)), this.drained]);
        await this.drained;
    }
}

// Reads `source` from its start to its end through its layers, handing
// sink() its bytes in order (a view it must have done with when it
// returns), and waiting where ready() gives a promise (null to go on),
// after each piece; `read(blob, at, end)` reads the raw bytes from `at` to
// `end` of the source's Blob (a view, which may be read into again once
// the next read is asked for). Gives [{ what, check, good }] of each check
// the layers made, or fails with WrapperDamaged or ReadShort, or with what
// sink or ready threw.
export async function readPayload(source, { sink, ready = () => null, read = readBlob, raw = RAW }) {
    const { start, end: stop, layers } = folded(source);
    const inflate = layers[0]?.kind === 'inflate';
    const steps = layers.slice(inflate ? 1 : 0).map((l) => {
        if (STEPS[l.kind] === undefined)
            throw new Error(`a layer of kind ${l.kind} where it cannot be`);
        return new STEPS[l.kind](l);
    });
    let push = sink;
    for (const step of steps.toReversed()) {
        const next = push;
        push = (bytes) => step.push(bytes, next);
    }
    const wait = async () => {
        const w = ready();
        if (w !== null)
            await w;
    };
    const inflater = inflate ? new Inflate(layers[0].what, push, wait) : null;
    for (let at = start; at < stop; at += raw) {
        const end = Math.min(at + raw, stop);
        const bytes = await read(source.blob, at, end);
        if (bytes.length < end - at)
            throw new ReadShort(shortWords(at - start + bytes.length, stop - start));
        if (inflater !== null) {
            await inflater.feed(bytes);
        } else {
            for (let p = 0; p < bytes.length; p += PIECE) {
                push(bytes.subarray(p, p + PIECE));
                await wait();
            }
        }
    }
    await inflater?.close();
    return steps.flatMap((s) => s.end());
}

const STOP = Symbol('enough');

// The first `count` bytes of the source (fewer where it has fewer), read
// and the rest let go; damage further on is not looked for. `read` reads
// the raw bytes, as readPayload's does.
export async function peek(source, count, read = readBlob) {
    const { start, end } = folded(source);
    if (inBlob(source))
        return read(source.blob, start, Math.min(start + count, end));
    const out = new Uint8Array(count);
    let n = 0;
    const sink = (bytes) => {
        const k = Math.min(bytes.length, count - n);
        out.set(bytes.subarray(0, k), n);
        n += k;
        if (n === count)
            throw STOP;
    };
    try {
        await readPayload(source, { sink, raw: count, read });
    } catch (e) {
        if (e !== STOP && !(e instanceof WrapperDamaged))
            throw e;
    }
    return out.subarray(0, n);
}

// The source's bytes read whole, by the page, for a worker that cannot
// read them while the program runs, in chunks of `chunk` bytes: { chunks,
// unwrapped } (unwrapped as payloadEnd in messages.js has it, or null for
// bytes read where they lie). A file that gives fewer bytes than it had
// when it was chosen fails with ReadShort.
export async function readWhole(source, chunk) {
    const { blob } = simplified(source);
    const chunks = [];
    if (inBlob(source)) {
        for (let at = 0; at < blob.size; at += chunk) {
            const bytes = await readBlob(blob, at, Math.min(at + chunk, blob.size));
            if (bytes.length !== Math.min(chunk, blob.size - at))
                throw new ReadShort(shortWords(at + bytes.length, blob.size));
            chunks.push(bytes);
        }
        return { chunks, unwrapped: null };
    }
    let current = null;
    let filled = 0;
    let produced = 0;
    let tail = [];
    const sink = (bytes) => {
        const b = bytes.subarray(0, Math.max(0, Math.min(bytes.length, source.size - produced)));
        produced += b.length;
        tail = lastBytes(tail, b);
        for (let from = 0; from < b.length;) {
            current ??= new Uint8Array(Math.min(chunk, source.size - (produced - b.length + from)));
            const n = Math.min(current.length - filled, b.length - from);
            current.set(b.subarray(from, from + n), filled);
            filled += n;
            from += n;
            if (filled === current.length) {
                chunks.push(current);
                [current, filled] = [null, 0];
            }
        }
    };
    let checks = [];
    let damage = null;
    try {
        checks = await readPayload(source, { sink });
    } catch (e) {
        if (!(e instanceof WrapperDamaged))
            throw e;
        damage = { what: e.what, message: e.message };
    }
    if (current !== null)
        chunks.push(current.subarray(0, filled));
    return { chunks, unwrapped: { checks, tail, damage: damage ?? shortfall(source, produced), error: null } };
}
