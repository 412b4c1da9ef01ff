// The view: one section per archive, with its progress and a button to stop
// it while it runs, then its outcome in words, the program's message, its
// listing as a table and its downloads. Plain DOM.
import { infoRecords, makeZip, save, zipEntries } from './downloads.js';
import { macBinaries } from './macbinary.js';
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

export function sizeText(n) {
    if (n < 1024)
        return `${n} bytes`;
    if (n < 2 ** 20)
        return `${(n / 1024).toFixed(1)} KiB`;
    if (n < 2 ** 30)
        return `${(n / 2 ** 20).toFixed(1)} MiB`;
    return `${(n / 2 ** 30).toFixed(2)} GiB`;
}

// A listing line as kezno shows it on a terminal: the name, then the type
// and creator of four characters each, then the two lengths.
const LINE = /^name="(.*)", type=(.{4}), author=(.{4}), data=(-?\d+), rsrc=(-?\d+)$/u;

function parseListing(text) {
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

// A section for archive `name` (`size` bytes) unpacked in `mode`; `stop()`
// is called when the person asks to stop it.
export function archiveSection(name, size, mode, stop) {
    const progress = el('progress', { max: '1', value: '0', 'aria-label': `Reading ${name}` });
    const state = el('p', { class: 'state' }, 'Waiting for the archives before it.');
    const stopButton = el('button', { type: 'button', class: 'stop', onclick: stop }, 'Stop');
    const body = el('div', { class: 'body' });
    const section = el('section', { class: 'archive', 'aria-label': name },
        el('h2', {}, name), el('p', { class: 'mode' }, `${sizeText(size)}, extracting: ${MODE_WORDS[mode]}`), state,
        el('div', { class: 'running' }, progress, stopButton), body);
    const view = {
        section,
        name,
        files: [],
        infos: new Map(),
        started() {
            state.textContent = 'Unpacking…';
        },
        progress(read, total) {
            progress.max = Math.max(total, 1);
            progress.value = read;
        },
        // The end of the run; `result` as outcome() takes it, with the
        // listing and the files. Returns the outcome.
        async done(result) {
            section.querySelector('.running').remove();
            const rows = parseListing(result.listing ?? '');
            const o = outcome({ ...result, entries: rows.length });
            if (result.message)
                body.append(el('p', { class: 'message' }, 'kezno said: ', el('code', {}, result.message)));
            if (result.detail)
                body.append(el('details', {}, el('summary', {}, 'Details for a report'), el('code', {}, result.detail)));
            if (rows.length > 0)
                body.append(table(rows));
            view.files = (result.files ?? []).slice().sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
            view.infos = await infoRecords(view.files);
            if (view.files.length > 0)
                showFiles(view, !o.ok);
            // Last, once everything of the section is there.
            state.textContent = o.text;
            state.className = o.ok ? 'state ok' : 'state damaged';
            return o;
        },
    };
    return view;
}

function showFiles(view, damaged) {
    const base = view.name.replace(/\.[^.]*$/, '') || view.name;
    const list = el('ul', { class: 'files' });
    for (const f of view.files)
        list.append(el('li', {}, fileButton(f.name, () => f.blob), ` ${sizeText(f.blob.size)}`));
    const zipState = el('span', { class: 'zip-state', role: 'status' });
    const zipButton = el('button', { type: 'button', class: 'zip' }, `Download all as ${base}.zip`);
    zipButton.addEventListener('click', () =>
        zipDownload(`${base}.zip`, zipEntries(view.files, view.infos), zipButton, zipState));
    view.section.querySelector('.body').append(
        el('h3', {}, damaged ? 'Files, from a damaged archive' : 'Files'),
        damaged ? el('p', { class: 'warn' }, 'These come from a damaged archive: check them before you rely on them.') : '',
        el('p', {}, zipButton, ' ', zipState),
        list);
    const bins = macBinaries(view.files, view.infos);
    if (bins.length > 0) {
        const binList = el('ul', { class: 'files' });
        for (const b of bins)
            binList.append(el('li', {}, fileButton(b.name, b.make, 'file bin'), ` ${sizeText(b.size)}`));
        view.section.querySelector('.body').append(el('h3', {}, 'As MacBinary II files'),
            el('p', {}, 'Each entry with its Finder information and both forks in one file, as Macintosh emulators and tools import them.'),
            binList);
    }
}

// A .zip made and downloaded, its button off meanwhile and its progress
// told beside it.
export async function zipDownload(name, entries, button, state) {
    button.disabled = true;
    state.textContent = 'Making the zip…';
    try {
        const blob = await makeZip(entries, (done, total) => {
            state.textContent = `Making the zip: ${Math.floor((100 * done) / total)}%`;
        });
        state.textContent = '';
        save(name, blob);
    } catch (e) {
        state.textContent = `The zip could not be made: ${e.message}. The files can still be downloaded one by one.`;
    } finally {
        button.disabled = false;
    }
}

// A download of a Blob made when it is clicked.
function fileButton(name, make, cls = 'file') {
    return el('button', { type: 'button', class: cls, onclick: () => save(name, make()) }, name);
}

// The listing as a table, in a box that scrolls sideways on a narrow
// screen, and says so when it does.
function table(rows) {
    const head = el('tr', {}, ...['#', 'Name', 'Type', 'Creator', 'Data fork', 'Resource fork'].map((h) => el('th', { scope: 'col' }, h)));
    const t = el('table', {}, el('caption', {}, 'Entries, as the archive lists them'), el('thead', {}, head));
    const tb = el('tbody');
    rows.forEach((r, i) => tb.append(el('tr', {},
        el('td', {}, String(i + 1)), el('td', { class: 'name' }, r.name), el('td', { class: 'code' }, r.type),
        el('td', { class: 'code' }, r.creator), el('td', { class: 'num' }, String(r.data)),
        el('td', { class: 'num' }, String(r.rsrc)))));
    t.append(tb);
    const box = el('div', { class: 'scroll', tabindex: '0', role: 'region', 'aria-label': 'Entries' }, t);
    const hint = el('p', { class: 'scroll-hint', hidden: '' }, 'The table is wider than the screen: scroll it sideways to see every column.');
    const wrap = el('div', { class: 'table' }, hint, box);
    const check = () => {
        const wide = box.scrollWidth > box.clientWidth + 1;
        hint.hidden = !wide;
        wrap.classList.toggle('wide', wide);
    };
    new ResizeObserver(check).observe(box);
    return wrap;
}
