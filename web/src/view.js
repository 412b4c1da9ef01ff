// The view: it draws the page and binds the person's actions to the
// handlers main.js gives it, and does nothing else. The store's line; the
// drop box and chooser; one section per archive (a run, model.js), with its
// progress and a button to stop it while it runs, then its outcome in
// words, the program's message, its listing as a table and its downloads;
// the bar of buttons for every archive; the log that announces each
// outcome. Plain DOM.
import { STORE } from './messages.js';
import { baseName, browserMayRename } from './names.js';
import { KIND } from './model.js';
import { SCRIPTS } from './scripts.js';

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
export function save(name, blob) {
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
            // The browser's allowance is not the disk's room: Chromium allows
            // at least 1 GiB on a disk with 32 MiB free.
            parts.push('Files are kept on this device\'s disk, in storage the browser keeps for this page' +
                (room === null ? '' : ` (${sizeText(room.used)} used; the browser allows ${sizeText(room.free)} more, ` +
                    'as far as the disk has room)') +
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

// The bar of buttons for every archive at once: `zip(mac, progress)` makes
// the .zip (`mac` for the one for a Mac) as zipButton wants, `image()`
// downloads the disk image of them all, `clear()` clears the results; each
// fails with words.
export function allBar(zip, image, clear) {
    const state = byId('zip-all-state');
    const buttons = [[byId('zip-all'), 'kezno archives.zip', false], [byId('zip-all-mac'), 'kezno archives (Mac).zip', true]];
    for (const [button, name, mac] of buttons)
        bindZip(button, name, state, (progress) => zip(mac, progress));
    const imageButton = byId('dsk-all');
    imageButton.addEventListener('click', async () => {
        state.replaceChildren();
        try {
            await image();
        } catch (e) {
            state.textContent = e.message;
        }
    });
    byId('clear').addEventListener('click', () => {
        clear();
        byId('results').replaceChildren();
        announce('Results cleared');
        // The button goes off with nothing left to clear: the focus goes on
        // to what comes next, choosing archives.
        byId('pick').focus();
    });
    return {
        update(anyFiles, anyEntries, anything) {
            for (const [button] of buttons)
                button.disabled = !anyFiles;
            imageButton.disabled = !anyEntries;
            byId('clear').disabled = !anything;
        },
    };
}

// A button that makes a .zip and downloads it as `name`: make(progress)
// gives its Blob, telling progress(done, total) how far it has read, or
// fails with words for the person (and, in `detail`, for a report). The
// button stays where it is, and keeps the focus, but takes no second click
// meanwhile; the zip's progress and failure are told in `state`.
function bindZip(button, name, state, make) {
    button.addEventListener('click', async () => {
        if (button.getAttribute('aria-disabled') === 'true')
            return;
        button.setAttribute('aria-disabled', 'true');
        state.replaceChildren('Making the zip…');
        try {
            const blob = await make((done, total) => {
                state.textContent = `Making the zip: ${Math.floor((100 * done) / Math.max(total, 1))}%`;
            });
            state.replaceChildren();
            save(name, blob);
        } catch (e) {
            state.replaceChildren(e.message, ...(e.detail ? [' ', details(e.detail)] : []));
        } finally {
            button.removeAttribute('aria-disabled');
        }
    });
}

const details = (text) => el('details', {}, el('summary', {}, 'Details for a report'), el('code', {}, text));

// ---------------------------------------------------------------------------
// One archive
// ---------------------------------------------------------------------------

const MODE_WORDS = {
    '': 'everything, with Finder information',
    '-d': 'data forks',
    '-u': 'text with Unix line ends',
    '-r': 'resource forks',
};

// The look of each kind of outcome.
const STATE_CLASS = { [KIND.ok]: 'state ok', [KIND.damaged]: 'state damaged', [KIND.stopped]: 'state stopped', [KIND.foreign]: 'state foreign' };

// A section for `run`, added to the results and, if `first`, scrolled into
// view. `on` holds what the person's actions call: stop(), save(file) (a
// file of the run's, its download), saveMade(name, make) (a file made of
// them: make(readSlice) gives its Blob, or a promise of it), zip(mac,
// progress) (its .zip, as bindZip wants; the downloads fail with words),
// script(id) (the names read in another script). Returns what main.js
// tells it: started(), progress(), done() (the run is over: drawn from the
// model) and, once it is, names() (the names to be drawn again).
export function archiveSection(run, on, first) {
    const { label } = run;
    const progress = el('progress', { max: '1', value: '0', 'aria-label': `Reading ${label}` });
    const state = el('p', { class: 'state', tabindex: '-1' }, 'Waiting for the archives before it.');
    const stopButton = el('button', { type: 'button', class: 'stop', 'aria-label': `Stop ${label}`, onclick: on.stop }, 'Stop');
    const running = el('div', { class: 'running' }, progress, stopButton);
    const body = el('div', { class: 'body' });
    const section = el('section', { class: 'archive', 'aria-label': label },
        el('h2', {}, label), el('p', { class: 'mode' }, `${sizeText(run.size)}, extracting: ${MODE_WORDS[run.mode]}`), state,
        running, body);
    byId('results').append(section);
    if (first)
        section.scrollIntoView({ block: 'start' });
    // The listing and the downloads, which the names are drawn in.
    const listing = el('div', {});
    const drawNames = () => listing.replaceChildren(...(run.rows.length > 0 ? [table(run.rows, run.names(), label)] : []),
        ...(run.files.length > 0 ? fileLists(run, on) : []));
    return {
        started() {
            state.textContent = 'Unpacking…';
        },
        progress() {
            progress.max = Math.max(run.size, 1);
            progress.value = run.read;
        },
        done() {
            // The focus on Stop, which goes, stays in the section.
            const hadFocus = running.contains(document.activeElement);
            running.remove();
            if (hadFocus)
                state.focus();
            if (run.message)
                body.append(el('p', { class: 'message' }, 'kezno said: ', el('code', {}, run.message)));
            if (run.detail)
                body.append(details(run.detail));
            if (run.rows.some((r) => r.bytes.some((b) => b >= 0x80)))
                body.append(scriptChooser(run, label, on.script));
            body.append(listing);
            drawNames();
            // Last, once everything of the section is there.
            state.textContent = run.outcome.text;
            state.className = STATE_CLASS[run.outcome.kind];
        },
        names: drawNames,
    };
}

// An item of a list of files: a button that downloads it (by save(), which
// may fail with words, told in `status`), its size, and what it is where
// it cannot be trusted whole (`said`).
function fileItem(name, label, size, save, said, status, cls = 'file') {
    const onclick = async () => {
        try {
            await save();
        } catch (e) {
            status.textContent = e.message;
        }
    };
    const button = el('button', { type: 'button', class: cls, 'aria-label': `${name}, of ${label}`, onclick }, name);
    return el('li', said ? { class: 'suspect' } : {}, button, ` ${sizeText(size)}`, said ? el('strong', {}, ` ${said}`) : '');
}

function fileLists(run, on) {
    const o = run.outcome;
    const { label } = run;
    const out = [];
    // What became of a download, said beside the zips.
    const zipState = el('span', { class: 'zip-state', role: 'status' });
    const list = el('ul', { class: 'files' });
    for (const f of run.files)
        list.append(fileItem(f.name, label, f.size, () => on.save(f), run.suspectWords(f), zipState));
    const base = baseName(run.name);
    const zipButton = (name, mac, cls) => {
        const b = el('button', { type: 'button', class: cls, 'aria-label': `Download all as ${name}, the files of ${label}` },
            `Download all as ${name}`);
        bindZip(b, name, zipState, (progress) => on.zip(mac, progress));
        return b;
    };
    const zips = [zipButton(`${base}.zip`, false, 'zip')];
    if (run.entries.length > 0)
        zips.push(' ', zipButton(`${base} (Mac).zip`, true, 'zip mac'));
    const heading = { [KIND.ok]: 'Files', [KIND.damaged]: 'Files, from a damaged archive', [KIND.stopped]: 'Files, as far as the archive was unpacked' }[o.kind];
    out.push(el('h3', {}, heading));
    if (o.kind === KIND.damaged)
        out.push(el('p', { class: 'warn' }, 'These come from a damaged archive: check them before you rely on them.'));
    out.push(el('p', {}, 'In the order kezno wrote them. The .zip names each file as kezno.exe does on Windows, ' +
        'whatever the script of the names, so that it unpacks there too.' + (run.entries.length > 0 ? ' The (Mac).zip is for a current Mac: each entry ' +
        'is one file under its Macintosh name, its resource fork and Finder information kept beside it as macOS\'s own ' +
        'zips keep them, which Archive Utility (a double click) and ditto -x -k put back.' : '')),
    el('p', {}, ...zips, ' ', zipState));
    if (run.files.some((f) => browserMayRename(f.name)))
        out.push(el('p', { class: 'note' }, 'Your browser may save some of these files under other names: it drops dots at ' +
            'the start of a name (...data may be saved as data, or data.txt) and turns characters that some systems ' +
            'forbid, such as : and ", into _. The .zip keeps the names.'));
    out.push(list);
    if (run.entries.length > 0)
        out.push(...imageList(run, on, zipState));
    const bins = run.macBinaries();
    if (bins.length > 0) {
        const binList = el('ul', { class: 'files' });
        for (const b of bins)
            binList.append(fileItem(b.name, label, b.size, () => on.saveMade(b.name, b.make), run.suspectWords(b), zipState, 'file bin'));
        out.push(el('h3', {}, 'As MacBinary II files'),
            el('p', {}, 'Each entry with its Finder information and both forks in one file, for the Macintosh tools that ' +
                'decode MacBinary (StuffIt Expander, or hcopy -m of hfsutils onto a disk image).'),
            ...macBinaryNotes(bins), binList);
    }
    return out;
}

// The disk image of the default mode's entries, for an emulator of a
// classic Macintosh or a real one.
function imageList(run, on, status) {
    const head = el('h3', {}, 'As a disk image');
    const about = el('p', {}, 'Every entry as a Macintosh file (both forks, type, creator, Finder flags and dates) on ' +
        'one HFS (Mac OS Standard) volume, for an emulator of the classic Macintosh (Mini vMac, Basilisk II, ' +
        'SheepShaver), which opens it as a disk, and, where it is 800K, for a floppy emulator. It is the image of a ' +
        'floppy disk or of a volume, not of a whole hard disk with a partition map, which SCSI emulators want. Every ' +
        'Mac OS of old reads it; macOS 10.15 and later cannot read HFS.');
    const image = run.diskImage();
    if (image.error !== undefined)
        return [head, about, el('p', { class: 'note' }, `No disk image: ${image.error}.`)];
    const notes = [];
    const { renamed } = image;
    if (renamed > 0)
        notes.push(el('p', { class: 'note' }, `${renamed === 1 ? 'One name' : `${renamed} names`} changed on the disk: ` +
            'a Macintosh name holds at most 31 characters and no colon, two files in a folder cannot have names ' +
            'that differ only in case, and the Finder keeps some names in a disk\'s top folder for itself.'));
    // It holds the entry the run ended in, as the other files do.
    const said = { [KIND.damaged]: 'damaged', [KIND.stopped]: 'not complete' }[run.outcome.kind] ?? '';
    const item = fileItem(image.name, run.label, image.size, () => on.saveMade(image.name, image.blob), said, status, 'file dsk');
    return [head, about, ...notes, el('ul', { class: 'files' }, item)];
}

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

// The listing as a table, named by its archive, in a box that scrolls
// sideways on a narrow screen, and says so when it does.
// The choice of the script the names are read in: the page's guess at
// first, which it names.
function scriptChooser(run, label, choose) {
    const select = el('select', { 'aria-label': `The script the names of ${label} are read in` },
        ...SCRIPTS.map((s) => el('option', { value: s.id }, s.label)));
    select.value = run.script.id;
    select.addEventListener('change', () => choose(select.value));
    return el('p', { class: 'script' }, el('label', {}, 'Names read as ', select),
        ` (the page's guess, from the names: ${run.guessed.label}). The listing, the .zip for a Mac and the MacBinary ` +
        'files give the names in the script chosen; the disk image keeps their bytes, as the Macintosh wrote them, and ' +
        'records the script beside each.');
}

function table(rows, names, label) {
    const head = el('tr', {}, ...['#', 'Name', 'Type', 'Creator', 'Data fork', 'Resource fork'].map((h) => el('th', { scope: 'col' }, h)));
    const t = el('table', {}, el('caption', {}, `Entries of ${label}, as the archive lists them`), el('thead', {}, head));
    const tb = el('tbody');
    rows.forEach((r, i) => tb.append(el('tr', {},
        el('td', {}, String(i + 1)), el('td', { class: 'name' }, names[i]), el('td', { class: 'code' }, r.type),
        el('td', { class: 'code' }, r.creator), el('td', { class: 'num' }, String(r.data)),
        el('td', { class: 'num' }, String(r.rsrc)))));
    t.append(tb);
    const box = el('div', { class: 'scroll', tabindex: '0', role: 'region', 'aria-label': `Entries of ${label}` }, t);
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
