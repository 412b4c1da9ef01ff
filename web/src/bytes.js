// Bytes the page writes: numbers field by field, big-endian as Apple's
// formats have them or little-endian as a .zip has them; records laid out
// by a table of named fields; and byte arrays joined.

// Fields written in order from `at`, into `bytes` (or a new array of
// `size` bytes), big-endian unless `little`.
export class Fields {
    constructor(bytes, { at = 0, little = false } = {}) {
        this.bytes = typeof bytes === 'number' ? new Uint8Array(bytes) : bytes;
        this.view = new DataView(this.bytes.buffer, this.bytes.byteOffset, this.bytes.byteLength);
        this.at = at;
        this.little = little;
    }
    u8(v) {
        this.view.setUint8(this.at, v);
        this.at += 1;
        return this;
    }
    u16(v) {
        this.view.setUint16(this.at, v, this.little);
        this.at += 2;
        return this;
    }
    u32(v) {
        this.view.setUint32(this.at, v >>> 0, this.little);
        this.at += 4;
        return this;
    }
    u64(v) {
        this.view.setBigUint64(this.at, BigInt(v), this.little);
        this.at += 8;
        return this;
    }
    raw(b) {
        this.bytes.set(b, this.at);
        this.at += b.length;
        return this;
    }
    skip(n) {
        this.at += n;
        return this;
    }
}

// Little-endian fields, as a .zip wants them.
export const littleFields = (size) => new Fields(size, { little: true });

// A record's layout: its fields in order, each [name, size], a size being
// 1, 2, 4 or 8 for a number, or [n] for n bytes; its total size must be
// `size`. Gives { size, at (each field's offset, by name), write(bytes,
// values), make(values), read(bytes) }: write puts the values given by
// name into a record at the start of `bytes` (bytes for a field of bytes,
// shorter ones padded with zeros; a field not given is left as it is),
// big-endian unless `little`, make writes them into a new record of
// zeros, and read gives the values of the record at the start of `bytes`
// by name (numbers, or views of the bytes; 8-byte numbers as Numbers).
export function layout(size, fields, { little = false } = {}) {
    const at = {};
    let end = 0;
    for (const [name, width] of fields) {
        at[name] = end;
        end += Array.isArray(width) ? width[0] : width;
    }
    if (end !== size)
        throw new Error(`a record of ${end} bytes where its format has ${size}`);
    const write = (bytes, values) => {
        const w = new Fields(bytes, { little });
        for (const [name, width] of fields) {
            const v = values[name];
            if (v === undefined)
                continue;
            w.at = at[name];
            if (Array.isArray(width))
                w.raw(v.subarray(0, width[0]));
            else
                w[{ 1: 'u8', 2: 'u16', 4: 'u32', 8: 'u64' }[width]](v);
        }
        return bytes;
    };
    const read = (bytes) => {
        const v = new DataView(bytes.buffer, bytes.byteOffset, size);
        const values = {};
        for (const [name, width] of fields) {
            const a = at[name];
            values[name] = Array.isArray(width) ? bytes.subarray(a, a + width[0])
                : width === 1 ? v.getUint8(a)
                    : width === 2 ? v.getUint16(a, little)
                        : width === 4 ? v.getUint32(a, little)
                            : Number(v.getBigUint64(a, little));
        }
        return values;
    };
    return { size, at, write, read, make: (values) => write(new Uint8Array(size), values) };
}

// Byte arrays joined into one.
export function concat(parts) {
    const out = new Uint8Array(parts.reduce((n, p) => n + p.byteLength, 0));
    let at = 0;
    for (const p of parts) {
        out.set(p, at);
        at += p.byteLength;
    }
    return out;
}
