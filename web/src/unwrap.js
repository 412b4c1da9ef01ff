// What a file the person chose holds, opened before kezno runs: a Packit
// archive as it is, or inside what it was found in (BinHex, MacBinary,
// AppleSingle or AppleDouble, a .zip, one inside another), each told by
// its content. Each archive found is an item of the queue, with the source
// of its bytes (sources.js) and what was opened to reach it; a file that
// holds none is one item, with words that say what it is.
import { FORMAT, formatOf, HEAD } from './formats.js';
import { fromMacRoman } from './macroman.js';
import { endsEarly, inBlob, inBlobSize, layer, peek, simplified, within } from './sources.js';
import { METHOD, windowed, zipEnd, zipMembers } from './zipread.js';

// How many wrappers deep the page looks: a zip of BinHex of MacBinary is
// three.
export const DEPTH = 4;

// The folder and the name's start of the sidecars a Mac puts in a .zip.
const SIDECARS = '__MACOSX/';
const SIDECAR_START = '._';

const ONLY_PACKIT = 'This page reads Packit archives only.';

// The type of a Packit archive's file on a Mac: a wrapped file of this
// type is given to kezno even where it does not begin as an archive (its
// start may be damaged), and one of another type is named.
const PACKIT_TYPE = 'PIT ';

// A name of the Mac's as the page shows it: its Mac OS Roman as text, '/'
// (which a Mac name may hold) as ':', as a current Mac shows it.
const macName = (bytes) => fromMacRoman(bytes).replaceAll('/', ':');

// A type or creator code as text, or null.
const code = (bytes) => (bytes === null ? null : fromMacRoman(bytes));

// What opened a wrapper: its words ("BinHex 4.0 of “sample.pit”"), which
// the checks its layers make at the end are told by; those it made when it
// was opened, [{ check, good }]; and `damage`, where it was found damaged
// then, how (as WrapperDamaged's message says it), or null.
const wrapper = (said, checks = [], damage = null) => ({ said, checks, damage });

// The words for the wrappers opened to reach something, outermost first.
const chain = (wrappers) => wrappers.map((w) => w.said).join(', in it ');

// An item of the queue: { label, name, size, source, wrappers, packit,
// words }: `label` the file's name, or its path in the zip after the zip's
// name; `name` the name of the archive, from the wrapper that holds it
// where it has one; `source` its bytes; `packit` whether they begin as a
// Packit archive does (only such an archive is told it looks cut short);
// `words`, where the item is no archive, what it is instead, and `source`
// null.
const archive = (label, name, source, wrappers, packit) => ({ label, name, size: source.size, source, wrappers, packit, words: null });
const notArchive = (label, name, size, words) => ({ label, name, size, source: null, wrappers: [], packit: false, words });

// What `wrappers` hold, which is `what`, in words.
const holding = (wrappers, what) => (wrappers.length === 0 ? `This is ${what}.` : `This is ${chain(wrappers)}, which holds ${what}.`);

// The items of `file`.
export async function open(file) {
    const source = { blob: file, layers: [], size: file.size };
    return openSource(source, { label: file.name, name: file.name, wrappers: [], inZip: false, type: null, creator: null });
}

// The items of `source`, as `at` has it: { label, name (as above),
// wrappers (those opened to reach it), inZip (a zip's member, which is no
// item unless it holds an archive), type and creator (the Mac's codes of
// the innermost wrapper's file, or null), read (how its raw bytes are
// read, as readPayload's read; the Blob's own where not given) }.
async function openSource(source, at) {
    const { label, name, wrappers } = at;
    const head = await peek(source, HEAD, at.read);
    const format = formatOf(head, source.size);
    const deeper = (said, checks, l, size, innerName, type, creator) => {
        let inner = within(source, l, size);
        // A slice of the file that lies past its end: its wrapper is cut short.
        let damage = null;
        if (inBlob(inner) && inBlobSize(inner) < size) {
            damage = endsEarly(size - inBlobSize(inner));
            inner = { ...inner, size: inBlobSize(inner) };
        }
        const w = [...wrappers, wrapper(said, checks, damage)];
        if (w.length > DEPTH)
            return [notArchive(label, name, source.size, `This is ${chain(w)}: the page opens what wraps an archive only ${DEPTH} deep.`)];
        return openSource(inner, { ...at, name: innerName, wrappers: w, type, creator });
    };
    switch (format.kind) {
    case FORMAT.packit:
        return [archive(label, name, source, wrappers, true)];
    case FORMAT.binhex: {
        const { header } = format.start;
        if (header === null)
            return [notArchive(label, name, source.size, `${holding(wrappers, 'BinHex 4.0')} Its text ends before the header of the file it holds does.`)];
        const inner = macName(header.name);
        const said = `BinHex 4.0 of “${inner}”`;
        return deeper(said, [{ check: 'header CRC', good: header.crcGood }], layer.binhex(said), header.dataLength, inner,
            code(header.type), code(header.creator));
    }
    case FORMAT.macBinary: {
        const h = format.header;
        const inner = macName(h.name);
        const said = `MacBinary ${h.version} of “${inner}”`;
        return deeper(said, h.crcGood === null ? [] : [{ check: 'header CRC', good: h.crcGood }],
            layer.slice(h.dataStart, h.dataStart + h.dataLength, said), h.dataLength, inner, code(h.type), code(h.creator));
    }
    case FORMAT.appleSingle: {
        const f = format.file;
        const kind = f.single ? 'AppleSingle' : 'AppleDouble';
        const inner = f.name === null ? name : macName(f.name);
        const said = `${kind} of “${inner}”`;
        if (f.data === null || f.data.length === 0) {
            const words = f.single ? `${holding([...wrappers, wrapper(said)], 'no data fork')} ${ONLY_PACKIT}`
                : `${holding(wrappers, `an AppleDouble file of “${inner}”`)} It holds a file's Finder information ` +
                  'and resource fork; its data fork, where an archive would be, is a file of its own beside it: open that one.';
            return [notArchive(label, name, source.size, words)];
        }
        return deeper(said, [], layer.slice(f.data.at, f.data.at + f.data.length, said), f.data.length, inner,
            code(f.type), code(f.creator));
    }
    case FORMAT.foreign:
        return [notArchive(label, name, source.size, `${holding(wrappers, format.what)} ${ONLY_PACKIT}${format.hint ? ` ${format.hint}` : ''}`)];
    default:
        if (format.kind === FORMAT.zip || (inBlob(source) && (await zipEnd(simplified(source).blob)) >= 0))
            return openZip(source, at);
        // Not known: kezno itself says whether it is an archive, where it is
        // not a zip's member (any other file of a zip is no archive), nor a
        // wrapped file of another type than an archive's.
        if (at.inZip)
            return [];
        if (wrappers.length > 0 && at.type !== null && at.type !== PACKIT_TYPE) {
            const kind = `a file of type “${at.type}”${at.creator === null ? '' : ` and creator “${at.creator}”`}`;
            return [notArchive(label, name, source.size, `${holding(wrappers, `no Packit archive, but ${kind}`)} ${ONLY_PACKIT}`)];
        }
        return [archive(label, name, source, wrappers, false)];
    }
}

// The items of the zip `source`: one for each member that holds an
// archive, or one that says it holds none.
async function openZip(source, at) {
    const { label, name, wrappers } = at;
    const none = (why) => [notArchive(label, name, source.size, `${holding(wrappers, why)} ${ONLY_PACKIT}`)];
    if (!inBlob(source))
        return none('a .zip, which the page opens only as a file of its own (unzip it, or unwrap it, first)');
    const zip = simplified(source).blob;
    const heads = windowed(zip);
    let members;
    try {
        members = await zipMembers(zip, heads);
    } catch (e) {
        return [notArchive(label, name, source.size, `${holding(wrappers, 'a .zip')} Its directory cannot be read: ${e.message}.`)];
    }
    const items = [];
    let unread = 0;
    let looked = 0;
    for (const m of members) {
        const base = m.path.slice(m.path.lastIndexOf('/') + 1);
        if (m.path.startsWith(SIDECARS) || base.startsWith(SIDECAR_START))
            continue;
        looked++;
        if ((m.method !== METHOD.stored && m.method !== METHOD.deflated) || m.encrypted) {
            unread++;
            continue;
        }
        const said = `“${m.path}” in the zip`;
        const layers = [layer.slice(m.dataStart, m.dataStart + m.compressed, said),
            ...(m.method === METHOD.deflated ? [layer.inflate(said)] : []), layer.crc32(m.crc, m.size, said)];
        const member = { blob: zip, layers, size: m.size };
        const w = [...wrappers, wrapper(said)];
        // Its first bytes read as the zip's headers are, a window at a time.
        const read = (blob, from, to) => heads.bytes(from, to);
        const found = await openSource(member, { label: `${label}/${m.path}`, name: base, wrappers: w, inZip: true, type: null, creator: null, read });
        // A file of the zip that is no archive, nor wraps one, is left out.
        items.push(...found.filter((i) => i.source !== null));
    }
    if (items.length > 0)
        return items;
    const why = unread > 0
        ? `of its ${looked} ${looked === 1 ? 'file' : 'files'}, ${unread} ${unread === 1 ? 'is' : 'are'} compressed or ` +
          'encrypted in a way the page cannot undo, and no other is one or wraps one'
        : looked === 1 ? 'its one file is none, nor wraps one' : `none of its ${looked} files is one or wraps one`;
    return none(`a .zip that holds no Packit archive (${why})`);
}
