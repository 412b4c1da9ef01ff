// The view: one section per archive, with its progress while it runs, then
// its outcome in words, the program's message, its listing as a table and
// its downloads. Plain DOM.
import { macBinaries, save, zipOf } from './downloads.js';
import { outcome } from './outcome.js';

function el(tag, props = {}, ...children) {
    const e = document.createElement(tag);
    for (const [k, v] of Object.entries(props)) {
        if (k === 'class')
            e.className = v;
        else if (k.startsWith('on'))
            e.addEventListener(k.slice(2), v);
        else
            e.setAttribute(k, v);
    }
    e.append(...children);
    return e;
}

function sizeText(n) {
    if (n < 1024)
        return `${n} bytes`;
    if (n < 2 ** 20)
        return `${(n / 1024).toFixed(1)} KiB`;
    return `${(n / 2 ** 20).toFixed(1)} MiB`;
}

// A listing line as kezno shows it on a terminal: the name, then the type
// and creator of four characters each, then the two lengths.
const LINE = /^name="(.*)", type=(.{4}), author=(.{4}), data=(-?\d+), rsrc=(-?\d+)$/u;

export function parseListing(text) {
    const rows = [];
    for (const line of text.split('\n')) {
        const m = LINE.exec(line);
        if (m !== null)
            rows.push({ name: m[1], type: m[2], creator: m[3], data: Number(m[4]), rsrc: Number(m[5]) });
    }
    return rows;
}

const MODE_WORDS = {
    '': 'everything, with Finder information',
    '-d': 'data forks',
    '-u': 'text with Unix line ends',
    '-r': 'resource forks',
};

export function archiveSection(name, mode) {
    const progress = el('progress', { max: '1', value: '0', 'aria-label': `Reading ${name}` });
    const state = el('p', { class: 'state', role: 'status' }, 'Waiting for the archives before it.');
    const body = el('div', { class: 'body' });
    const section = el('section', { class: 'archive', 'aria-label': name },
        el('h2', {}, name), el('p', { class: 'mode' }, `Extracting: ${MODE_WORDS[mode]}`), state, progress, body);
    return {
        section,
        started() {
            state.textContent = 'Unpacking…';
        },
        progress(read, size) {
            progress.max = size;
            progress.value = read;
        },
        done(result, budget) {
            progress.remove();
            show(result, budget, name, state, body);
        },
    };
}

function show(result, budget, name, state, body) {
    const rows = parseListing(result.listing);
    const o = outcome({ status: result.status, message: result.message, entries: rows.length,
        overBudget: result.overBudget, budget });
    state.textContent = o.text;
    state.className = o.ok ? 'state ok' : 'state damaged';
    if (result.message !== '')
        body.append(el('p', { class: 'message' }, 'kezno said: ', el('code', {}, result.message)));
    if (rows.length > 0)
        body.append(table(rows));
    const files = result.files.slice().sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
    if (files.length === 0)
        return;
    const damaged = !o.ok;
    const base = name.replace(/\.[^.]*$/, '') || name;
    const list = el('ul', { class: 'files' });
    for (const f of files)
        list.append(el('li', {}, fileButton(f.name, () => f.bytes), ` ${sizeText(f.bytes.byteLength)}`));
    body.append(
        el('h3', {}, damaged ? 'Files, from a damaged archive' : 'Files'),
        damaged ? el('p', { class: 'warn' }, 'These come from a damaged archive: check them before you rely on them.') : '',
        el('p', {}, el('button', { type: 'button', onclick: () => save(`${base}.zip`, zipOf(files), 'application/zip') },
            `Download all as ${base}.zip`)),
        list);
    const bins = macBinaries(files);
    if (bins.length > 0) {
        const binList = el('ul', { class: 'files' });
        for (const b of bins)
            binList.append(el('li', {}, fileButton(b.name, b.make, 'file bin'), ` ${sizeText(b.size)}`));
        body.append(el('h3', {}, 'As MacBinary II files'),
            el('p', {}, 'Each entry with its Finder information and both forks in one file, as Macintosh emulators and tools import them.'),
            binList);
    }
}

// A download of bytes made when it is clicked.
function fileButton(name, make, cls = 'file') {
    return el('button', { type: 'button', class: cls, onclick: () => save(name, make()) }, name);
}

function table(rows) {
    const head = el('tr', {}, ...['#', 'Name', 'Type', 'Creator', 'Data fork', 'Resource fork'].map((h) => el('th', { scope: 'col' }, h)));
    const t = el('table', {}, el('caption', {}, 'Entries, as the archive lists them'), el('thead', {}, head));
    const tb = el('tbody');
    rows.forEach((r, i) => tb.append(el('tr', {},
        el('td', {}, String(i + 1)), el('td', { class: 'name' }, r.name), el('td', { class: 'code' }, r.type),
        el('td', { class: 'code' }, r.creator), el('td', { class: 'num' }, String(r.data)),
        el('td', { class: 'num' }, String(r.rsrc)))));
    t.append(tb);
    return el('div', { class: 'scroll' }, t);
}
