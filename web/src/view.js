// The view: every piece of the page's DOM. The store's line; the drop box
// and chooser; one section per archive, with its progress and a button to
// stop it while it runs, then its outcome in words, the program's message,
// its listing as a table and its downloads; the bar of buttons for every
// archive; the log that announces each outcome. Plain DOM.
import { makeZip } from './downloads.js';
import { macBinaries } from './macbinary.js';
import { STORE } from './messages.js';
import { baseName, browserMayRename } from './names.js';
import { KIND, outcome } from './outcome.js';
import { diskImage, infoRecords, macEntries, macZipEntries, zipEntries } from './outputs.js';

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

const byId = (id) => document.getElementById(id);

export function sizeText(n) {
    if (n < 1024)
        return `${n} bytes`;
    if (n < 2 ** 20)
        return `${(n / 1024).toFixed(1)} KiB`;
    if (n < 2 ** 30)
        return `${(n / 2 ** 20).toFixed(1)} MiB`;
    return `${(n / 2 ** 30).toFixed(2)} GiB`;
}

// Hand a Blob to the browser as a download.
function save(name, blob) {
    const url = URL.createObjectURL(blob);
    const a = document.createElement('a');
    a.href = url;
    a.download = name;
    document.body.append(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
}

// ---------------------------------------------------------------------------
// The page as a whole
// ---------------------------------------------------------------------------

// Each outcome announced to screen readers, one line each in a log, so that
// outcomes that come at once are all read out; the last few are kept.
export function announce(text) {
    const log = byId('announce');
    log.append(el('p', {}, text));
    while (log.childElementCount > 10)
        log.firstElementChild.remove();
}

// A browser that lacks `gone` (names of what the page needs), told so.
export function showMissing(gone) {
    byId('store').textContent = `This browser cannot run kezno: it lacks ${gone.join(', ')}. Try a recent Firefox, Chrome, Edge or Safari.`;
    byId('choose').hidden = true;
}

// The mode chosen, as kezno's option ('' for the default).
export const chosenMode = () => document.querySelector('input[name="mode"]:checked').value;

// Archives dropped or picked go to `add([File])`. The whole page takes a
// drop, so a file dropped beside the box is not opened by the browser.
export function wireChooser(add) {
    const drop = byId('drop');
    const pick = byId('pick');
    pick.addEventListener('change', () => {
        add([...pick.files]);
        pick.value = '';
    });
    drop.addEventListener('dragover', (e) => {
        e.preventDefault();
        drop.classList.add('over');
    });
    drop.addEventListener('dragleave', () => drop.classList.remove('over'));
    drop.addEventListener('drop', (e) => {
        e.preventDefault();
        drop.classList.remove('over');
        add([...e.dataTransfer.files]);
    });
    document.addEventListener('dragover', (e) => e.preventDefault());
    document.addEventListener('drop', (e) => {
        e.preventDefault();
        if (!drop.contains(e.target))
            add([...e.dataTransfer.files]);
    });
}

// The line that says where the files are kept, with what is free on disk
// and, where a folder can be chosen, the button for it: `chooseFolder()`
// is called with the folder chosen. Said again with `update()` (after each
// run, as the free space changes).
export function storeLine(store, chooseFolder) {
    const line = byId('store');
    const say = async () => {
        const parts = [];
        if (store.kind === STORE.disk) {
            const room = await store.room();
            parts.push('Files are kept on this device\'s disk, in storage the browser keeps for this page' +
                (room === null ? '' : ` (${sizeText(room.used)} used, ${sizeText(room.free)} more allowed now)`) +
                ', until you clear the results or leave the page. ');
        } else if (store.kind === STORE.folder) {
            parts.push(`Files are written into the folder you chose, ${store.folderName}, each archive in a folder of its own. `);
        } else {
            parts.push(`Files are kept in memory, at most ${sizeText(store.budget)} for one archive, until you clear the ` +
                'results or leave the page. ');
            if (store.readsForWorker)
                parts.push('This browser lets the page\'s worker read no file when the page is opened from disk, so each ' +
                    'archive is read into memory whole before it is unpacked, and counts against that: served from a ' +
                    'web host, it would not. ');
        }
        if (store.can.budgetAsked && store.kind !== STORE.memory)
            parts.push('The budget in the page\'s address (#budget=) applies only to files kept in memory, so not here. ');
        line.replaceChildren(...parts);
        if (store.kind === STORE.memory && store.can.folder) {
            line.append(el('button', {
                type: 'button', id: 'choose-folder', class: 'plain', onclick: async () => {
                    try {
                        chooseFolder(await window.showDirectoryPicker({ mode: 'readwrite' }));
                        say();
                    } catch {
                        // the person chose none
                    }
                },
            }, 'Write them into a folder instead…'));
        }
        line.dataset.store = store.kind;
    };
    return { update: say };
}

// The bar of buttons for every archive at once: `zipAll(mac)` gives the
// .zip's entries (`mac` for the one for a Mac), `clear()` clears the
// results.
export function allBar(zipAll, clear) {
    const state = byId('zip-all-state');
    const buttons = [[byId('zip-all'), 'kezno archives.zip', false], [byId('zip-all-mac'), 'kezno archives (Mac).zip', true]];
    for (const [button, name, mac] of buttons) {
        button.addEventListener('click', async () => {
            if (button.getAttribute('aria-disabled') !== 'true')
                zipDownload(name, await zipAll(mac), button, state);
        });
    }
    byId('clear').addEventListener('click', () => {
        clear();
        byId('results').replaceChildren();
        announce('Results cleared');
        // The button goes off with nothing left to clear: the focus goes on
        // to what comes next, choosing archives.
        byId('pick').focus();
    });
    return {
        update(anyFiles, anything) {
            for (const [button] of buttons)
                button.disabled = !anyFiles;
            byId('clear').disabled = !anything;
        },
    };
}

// A .zip made and downloaded. The button stays where it is, and keeps the
// focus, but takes no second click meanwhile; the zip's progress is told
// beside it.
async function zipDownload(name, entries, button, state) {
    button.setAttribute('aria-disabled', 'true');
    state.textContent = 'Making the zip…';
    try {
        const blob = await makeZip(entries, (done, total) => {
            state.textContent = `Making the zip: ${Math.floor((100 * done) / total)}%`;
        });
        state.textContent = '';
        save(name, blob);
    } catch (e) {
        state.textContent = /NotReadable|NotFound/.test(e.message)
            ? 'The zip could not be made: a file could not be read back from where the page keeps it (the browser ' +
              `gave it up, or the folder it is in was changed). Unpack the archive again to make it anew. (${e.message})`
            : `The zip could not be made: ${e.message}.`;
    } finally {
        button.removeAttribute('aria-disabled');
    }
}

// ---------------------------------------------------------------------------
// One archive
// ---------------------------------------------------------------------------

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
// is called when the person asks to stop it. Added to the results and, if
// `first`, scrolled into view.
export function archiveSection(name, size, mode, stop, first) {
    const progress = el('progress', { max: '1', value: '0', 'aria-label': `Reading ${name}` });
    const state = el('p', { class: 'state', tabindex: '-1' }, 'Waiting for the archives before it.');
    const stopButton = el('button', { type: 'button', class: 'stop', 'aria-label': `Stop ${name}`, onclick: stop }, 'Stop');
    const running = el('div', { class: 'running' }, progress, stopButton);
    const body = el('div', { class: 'body' });
    const section = el('section', { class: 'archive', 'aria-label': name },
        el('h2', {}, name), el('p', { class: 'mode' }, `${sizeText(size)}, extracting: ${MODE_WORDS[mode]}`), state,
        running, body);
    byId('results').append(section);
    if (first)
        section.scrollIntoView({ block: 'start' });
    const view = {
        name,
        files: [],
        infos: new Map(),
        entries: [], // of the default mode, by entry (outputs.js)
        outcome: null,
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
            // The focus on Stop, which goes, stays in the section.
            const hadFocus = running.contains(document.activeElement);
            running.remove();
            if (hadFocus)
                state.focus();
            const rows = parseListing(result.listing ?? '');
            const o = outcome({ ...result, rows });
            if (result.message)
                body.append(el('p', { class: 'message' }, 'kezno said: ', el('code', {}, result.message)));
            if (result.detail)
                body.append(el('details', {}, el('summary', {}, 'Details for a report'), el('code', {}, result.detail)));
            if (rows.length > 0)
                body.append(table(rows, name));
            view.files = result.files ?? [];
            view.infos = await infoRecords(view.files);
            view.entries = macEntries(view.files, view.infos);
            view.outcome = o;
            if (view.files.length > 0)
                body.append(...fileLists(view));
            // Last, once everything of the section is there.
            state.textContent = o.text;
            state.className = o.kind === KIND.ok ? 'state ok' : 'state damaged';
            return o;
        },
        // The .zip's entries of this archive's files, under `folder`, with
        // a note on what is damaged where it did not unpack whole.
        zipEntries(folder = '') {
            return zipEntries(view.files, view.infos, folder, note(view));
        },
        // The same for a Mac: the default mode's entries under their
        // Macintosh names, with their AppleDouble files; the other modes'
        // files as they are.
        macZipEntries(folder = '') {
            if (mode !== '')
                return zipEntries(view.files, view.infos, folder, note(view));
            return macZipEntries(view.entries, view.infos, folder, note(view));
        },
        // The name of the archive's folder in a zip of every archive: its
        // base name, and what befell it where it did not unpack whole.
        folderName() {
            const said = { [KIND.damaged]: ' (damaged)', [KIND.stopped]: ' (incomplete)' }[view.outcome?.kind] ?? '';
            return baseName(name) + said;
        },
    };
    return view;
}

// What a file is, where it cannot be trusted whole: one its store could not
// keep whole, and those of the entry the run ended in, when that one is
// damaged or was cut short.
function suspectWords(view, f) {
    if (f.cut)
        return 'cut short';
    if (f.entry !== view.outcome.suspect)
        return '';
    return view.outcome.kind === KIND.damaged ? 'damaged' : 'not complete';
}

// A text file for a zip of the files of an archive that did not unpack
// whole: what happened, and which files cannot be trusted.
function note(view) {
    if (view.outcome.kind === KIND.ok)
        return null;
    const suspect = view.files.filter((f) => suspectWords(view, f) !== '').map((f) => `  ${f.name} (${suspectWords(view, f)})`);
    const text = [`${view.name}: ${view.outcome.text}`, '',
        ...(suspect.length > 0 ? ['These files are from the entry where the run ended:', ...suspect] : ['Every file here is complete.'])];
    return { name: 'About these files.txt', text: `${text.join('\r\n')}\r\n` };
}

function fileLists(view) {
    const o = view.outcome;
    const out = [];
    const list = el('ul', { class: 'files' });
    for (const f of view.files) {
        const said = suspectWords(view, f);
        list.append(el('li', said ? { class: 'suspect' } : {}, fileButton(f.name, () => f.blob), ` ${sizeText(f.blob.size)}`,
            said ? el('strong', {}, ` ${said}`) : ''));
    }
    const zipState = el('span', { class: 'zip-state', role: 'status' });
    const base = baseName(view.name);
    const zipButton = (name, entries, cls) => {
        const b = el('button', { type: 'button', class: cls }, `Download all as ${name}`);
        b.addEventListener('click', () => {
            if (b.getAttribute('aria-disabled') !== 'true')
                zipDownload(name, entries(), b, zipState);
        });
        return b;
    };
    const zips = [zipButton(`${base}.zip`, () => view.zipEntries(), 'zip')];
    if (view.entries.length > 0)
        zips.push(' ', zipButton(`${base} (Mac).zip`, () => view.macZipEntries(), 'zip mac'));
    const heading = { [KIND.ok]: 'Files', [KIND.damaged]: 'Files, from a damaged archive', [KIND.stopped]: 'Files, as far as the archive was unpacked' }[o.kind];
    out.push(el('h3', {}, heading));
    if (o.kind === KIND.damaged)
        out.push(el('p', { class: 'warn' }, 'These come from a damaged archive: check them before you rely on them.'));
    out.push(el('p', {}, 'In the order kezno wrote them. The .zip names each file as kezno.exe does on Windows, ' +
        'so that it unpacks there too.' + (view.entries.length > 0 ? ' The (Mac).zip is for a current Mac: each entry ' +
        'is one file under its Macintosh name, its resource fork and Finder information kept beside it as macOS\'s own ' +
        'zips keep them, which Archive Utility (a double click) and ditto -x -k put back.' : '')),
    el('p', {}, ...zips, ' ', zipState));
    if (view.files.some((f) => browserMayRename(f.name)))
        out.push(el('p', { class: 'note' }, 'Your browser may save some of these files under other names: it drops dots at ' +
            'the start of a name (...data may be saved as data, or data.txt) and turns characters that some systems ' +
            'forbid, such as : and ", into _. The .zip keeps the names.'));
    out.push(list);
    if (view.entries.length > 0)
        out.push(...imageList(view));
    const bins = macBinaries(view.entries);
    if (bins.length > 0) {
        const binList = el('ul', { class: 'files' });
        for (const b of bins) {
            const said = suspectWords(view, { entry: b.entry, cut: b.cut });
            binList.append(el('li', said ? { class: 'suspect' } : {}, fileButton(b.name, b.make, 'file bin'),
                ` ${sizeText(b.size)}`, said ? el('strong', {}, ` ${said}`) : ''));
        }
        out.push(el('h3', {}, 'As MacBinary II files'),
            el('p', {}, 'Each entry with its Finder information and both forks in one file, for the Macintosh tools that ' +
                'decode MacBinary (StuffIt Expander, or hcopy -m of hfsutils onto a disk image).'),
            ...macBinaryNotes(bins), binList);
    }
    return out;
}

// The disk image of the default mode's entries, for an emulator of a
// classic Macintosh or a real one.
function imageList(view) {
    const head = el('h3', {}, 'As a disk image');
    const about = el('p', {}, 'Every entry as a Macintosh file (both forks, type, creator, Finder flags and dates) on ' +
        'one HFS (Mac OS Standard) volume, for an emulator of the classic Macintosh (Mini vMac, Basilisk II, ' +
        'SheepShaver), which opens it as a disk, and, where it is 800K, for a floppy emulator. It is the image of a ' +
        'floppy disk or of a volume, not of a whole hard disk with a partition map, which SCSI emulators want. Every ' +
        'Mac OS of old reads it; macOS 10.15 and later cannot read HFS.');
    let image;
    try {
        image = diskImage(view.name, view.entries);
    } catch (e) {
        return [head, about, el('p', { class: 'note' }, `No disk image: ${e.message}.`)];
    }
    // It holds the entry the run ended in, as the other files do.
    const said = { [KIND.damaged]: 'damaged', [KIND.stopped]: 'not complete' }[view.outcome.kind] ?? '';
    const notes = [];
    const renamed = image.names.filter((n, i) => !sameBytes(n, view.entries[i].info.subarray(2, 2 + view.entries[i].info[1]))).length;
    if (renamed > 0)
        notes.push(el('p', { class: 'note' }, `${renamed === 1 ? 'One name' : `${renamed} names`} changed on the disk: ` +
            'a Macintosh name holds at most 31 characters and no colon, and two files in a folder cannot have names ' +
            'that differ only in case.'));
    const item = el('li', said ? { class: 'suspect' } : {}, fileButton(image.name, () => image.blob, 'file dsk'),
        ` ${sizeText(image.size)}`, said ? el('strong', {}, ` ${said}`) : '');
    return [head, about, ...notes, el('ul', { class: 'files' }, item)];
}

const sameBytes = (a, b) => a.length === b.length && a.every((x, i) => x === b[i]);

// What to know of some MacBinary files before taking them to a Macintosh.
function macBinaryNotes(bins) {
    const notes = [];
    const long = bins.filter((b) => b.nameLength > 31).length;
    if (long > 0)
        notes.push(`${long === 1 ? 'One of these names is' : `${long} of these names are`} longer than the 31 characters ` +
            'a Macintosh disk (HFS) holds: hcopy refuses such a file ("file name too long"), and a Macintosh shortens ' +
            'it or refuses it.');
    if (bins.some((b) => b.controlFirst))
        notes.push('file(1) takes a MacBinary file whose name begins with a control character for plain data; tools ' +
            'that check the header\'s CRC read it all the same.');
    return notes.map((n) => el('p', { class: 'note' }, n));
}

// A download of a Blob made when it is clicked.
function fileButton(name, make, cls = 'file') {
    return el('button', { type: 'button', class: cls, onclick: () => save(name, make()) }, name);
}

// The listing as a table, in a box that scrolls sideways on a narrow
// screen, and says so when it does.
function table(rows, name) {
    const head = el('tr', {}, ...['#', 'Name', 'Type', 'Creator', 'Data fork', 'Resource fork'].map((h) => el('th', { scope: 'col' }, h)));
    const t = el('table', {}, el('caption', {}, 'Entries, as the archive lists them'), el('thead', {}, head));
    const tb = el('tbody');
    rows.forEach((r, i) => tb.append(el('tr', {},
        el('td', {}, String(i + 1)), el('td', { class: 'name' }, r.name), el('td', { class: 'code' }, r.type),
        el('td', { class: 'code' }, r.creator), el('td', { class: 'num' }, String(r.data)),
        el('td', { class: 'num' }, String(r.rsrc)))));
    t.append(tb);
    const box = el('div', { class: 'scroll', tabindex: '0', role: 'region', 'aria-label': `Entries of ${name}` }, t);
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
