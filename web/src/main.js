// The page: archives dropped or picked wait in a queue and go to the kezno
// worker one at a time, each unpacked in the mode chosen when it was added,
// its files kept where the page can keep them (storage.js). Whatever
// happens to a run (the archive cannot be read, the worker fails, stops
// answering or is stopped) ends in words in its section, and the queue
// goes on with a new worker where the old one is gone.
import { zipEntries } from './downloads.js';
import * as msg from './messages.js';
import { chooseStore, FolderWriter, forgetSpool } from './storage.js';
import { END_MARKER } from './texts.js';
import { archiveSection, zipDownload } from './view.js';

import workerSource from 'worker-source';

// A worker that says nothing for this long while it runs is taken for
// gone: it tells how far it is about ten times a second.
const SILENCE = 15000;

const results = document.getElementById('results');
const announce = document.getElementById('announce');
const queue = [];
const finished = [];
let running = null;
let worker = null;
let store = null;
let nextId = 1;

const workerUrl = URL.createObjectURL(new Blob([workerSource], { type: 'text/javascript' }));

function newWorker() {
    const w = new Worker(workerUrl);
    w.onmessage = (e) => heard(w, e.data);
    w.onerror = (e) => {
        e.preventDefault();
        if (w === worker)
            lost('program', e.message || 'the worker failed');
    };
    w.onmessageerror = () => {
        if (w === worker)
            lost('program', 'a message from the worker could not be read');
    };
    return w;
}

function mode() {
    return document.querySelector('input[name="mode"]:checked').value;
}

// Whether an archive ends with the end marker of a Packit archive.
async function endsWithMarker(file) {
    if (file.size < 4)
        return false;
    try {
        return new TextDecoder('latin1').decode(await file.slice(file.size - 4).arrayBuffer()) === END_MARKER;
    } catch {
        return true; // unreadable: nothing to say about its end
    }
}

// An archive's bytes, read by the page, for a worker that may not read it.
async function chunksOf(file) {
    const out = [];
    for (let at = 0; at < file.size; at += 16 * 2 ** 20)
        out.push(new Uint8Array(await file.slice(at, Math.min(at + 16 * 2 ** 20, file.size)).arrayBuffer()));
    return out;
}

async function next() {
    if (running !== null || queue.length === 0 || store === null)
        return;
    const job = queue.shift();
    running = job;
    job.view.started();
    job.heard = Date.now();
    if (worker === null)
        worker = newWorker();
    job.where = store.forArchive(job);
    let chunks = null;
    if (store.readsForWorker) {
        try {
            chunks = await chunksOf(job.file);
        } catch (e) {
            end({ failure: 'read', detail: String(e?.message ?? e), listing: '', files: [] });
            return;
        }
        if (running !== job)
            return; // stopped meanwhile
    }
    worker.postMessage(msg.run(job.id, job.file, job.mode, job.where.message, chunks), chunks?.map((c) => c.buffer) ?? []);
    watch(job);
}

// The watchdog of one run: it fires while the run lasts, and takes a
// silent worker for gone.
function watch(job) {
    setTimeout(() => {
        if (running !== job)
            return;
        if (Date.now() - job.heard >= SILENCE)
            lost('silent', `no word from the worker for ${SILENCE / 1000} s`);
        else
            watch(job);
    }, 1000);
}

function heard(w, m) {
    if (w !== worker || running === null)
        return;
    running.heard = Date.now();
    switch (m.type) {
    case msg.TYPE.progress:
        running.view.progress(m.read, m.size);
        break;
    case msg.TYPE.write:
        running.where.write(m.name, m.data, m.fresh);
        break;
    case msg.TYPE.close:
        running.where.close(m.name);
        break;
    case msg.TYPE.done:
        end({ status: m.status, listing: m.listing, message: m.message, files: m.files, limit: m.limit });
        break;
    case msg.TYPE.failed:
        end({ failure: m.what, detail: m.detail, listing: m.listing, files: m.files });
        break;
    }
}

// The worker is gone or of no more use: a new one takes the queue.
function lost(failure, detail) {
    worker?.terminate();
    worker = null;
    if (running !== null)
        end({ failure, detail, listing: '', files: [] });
}

function stop(job) {
    if (running === job) {
        lost('stopped', '');
    } else {
        const i = queue.indexOf(job);
        if (i >= 0) {
            queue.splice(i, 1);
            job.view.done({ failure: 'stopped', size: job.file.size });
        }
    }
}

async function end(result) {
    const job = running;
    running = null;
    next();
    let files = result.files ?? [];
    try {
        files = await job.where.finish(files);
    } catch (e) {
        result = { ...result, failure: result.failure ?? 'storage', detail: String(e?.message ?? e) };
    }
    const failedRun = result.failure !== undefined || result.status !== 0;
    const cutShort = failedRun && result.failure !== 'stopped' && !(await endsWithMarker(job.file));
    if (job.cleared) {
        forgetSpool(job);
        return;
    }
    const o = await job.view.done({ ...result, files, budget: job.where.budget, size: job.file.size, cutShort });
    finished.push(job);
    announce.textContent = `${job.file.name}: ${o.text}`;
    updateAll();
}

function add(files) {
    let first = true;
    for (const file of files) {
        const job = { id: `${Date.now()}-${nextId++}`, file, mode: mode() };
        job.view = archiveSection(file.name, file.size, job.mode, () => stop(job));
        results.append(job.view.section);
        if (first) {
            job.view.section.scrollIntoView({ block: 'start' });
            first = false;
        }
        if (file.size === 0) {
            job.view.done({ size: 0, files: [] });
            announce.textContent = `${file.name}: empty`;
            continue;
        }
        queue.push(job);
    }
    announce.textContent = files.length === 1 ? `${files[0].name} added` : `${files.length} archives added`;
    next();
}

// The buttons for every archive at once: one .zip of the files of all of
// them, each under a folder named after its archive, and clearing them.
const allButton = document.getElementById('zip-all');
const allState = document.getElementById('zip-all-state');
const clearButton = document.getElementById('clear');

function updateAll() {
    allButton.disabled = !finished.some((j) => j.view.files.length > 0);
    clearButton.disabled = finished.length === 0 && running === null && queue.length === 0;
}

allButton.addEventListener('click', () => {
    const entries = [];
    const used = new Set();
    for (const job of finished) {
        let folder = job.file.name.replace(/\.[^.]*$/, '') || job.file.name;
        for (let n = 2; used.has(folder); n++)
            folder = `${job.file.name} (${n})`;
        used.add(folder);
        entries.push(...zipEntries(job.view.files, job.view.infos, `${folder}/`));
    }
    zipDownload('kezno archives.zip', entries, allButton, allState);
});

clearButton.addEventListener('click', () => {
    queue.splice(0);
    if (running !== null) {
        running.cleared = true;
        lost('stopped', '');
    }
    for (const job of finished.splice(0))
        forgetSpool(job);
    results.replaceChildren();
    announce.textContent = 'Results cleared';
    updateAll();
});

// The page needs what every browser of the last years has; where one part
// is missing, it says so rather than fail on the first archive.
function missing() {
    const need = { WebAssembly: typeof WebAssembly, Worker: typeof Worker, Blob: typeof Blob, 'URL.createObjectURL': typeof URL?.createObjectURL };
    return Object.entries(need).filter(([, t]) => t === 'undefined').map(([n]) => n);
}

async function start() {
    const gone = missing();
    const storeLine = document.getElementById('store');
    if (gone.length > 0) {
        storeLine.textContent = `This browser cannot run kezno: it lacks ${gone.join(', ')}. Try a recent Firefox, Chrome, Edge or Safari.`;
        document.getElementById('choose').hidden = true;
        return;
    }
    // Archives dropped meanwhile wait for the store.
    wire();
    worker = newWorker();
    store = await chooseStore(worker, storeLine, FolderWriter);
    updateAll();
    next();
}

function wire() {
    const drop = document.getElementById('drop');
    const pick = document.getElementById('pick');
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
    // The whole page takes a drop, so a file dropped beside the box is not
    // opened by the browser instead.
    document.addEventListener('dragover', (e) => e.preventDefault());
    document.addEventListener('drop', (e) => {
        e.preventDefault();
        if (!drop.contains(e.target))
            add([...e.dataTransfer.files]);
    });
}

start();
