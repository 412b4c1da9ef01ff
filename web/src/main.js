// The page: archives dropped or picked wait in a queue and go to the kezno
// worker one at a time, each unpacked in the mode chosen when it was added,
// its files kept where the page can keep them (storage.js). Whatever
// happens to a run (the archive cannot be read, the worker fails, stops
// answering or is stopped) ends in words in its section (view.js), and the
// queue goes on with a new worker where the old one is gone.
import * as msg from './messages.js';
import { apart, inBrackets, windowsKey, windowsName } from './names.js';
import { macOSKey, macOSText, SIDECARS } from './outputs.js';
import { chooseStore, forgetSpool } from './storage.js';
import { END_MARKER } from './texts.js';
import * as view from './view.js';

import workerSource from 'worker-source';

// A worker that says nothing for this long while it runs is taken for
// gone: it tells how far it is about ten times a second.
const SILENCE = 15000;

const queue = [];
const finished = [];
let running = null;
let worker = null;
let store = null;
let storeView = null;
let bar = null;
let nextId = 1;
let storeSaid = 0;

const workerUrl = URL.createObjectURL(new Blob([workerSource], { type: 'text/javascript' }));

function newWorker() {
    const w = new Worker(workerUrl);
    w.onmessage = (e) => heard(w, e.data);
    w.onerror = (e) => {
        e.preventDefault();
        if (w === worker)
            lost(msg.FAILURE.program, e.message || 'the worker failed');
    };
    w.onmessageerror = () => {
        if (w === worker)
            lost(msg.FAILURE.program, 'a message from the worker could not be read');
    };
    return w;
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
    let chunks = null;
    if (store.readsForWorker) {
        // The archive is held in memory whole, and takes its part of the
        // budget: weighed before it is read.
        job.where = store.forArchive(job, store.budget - job.file.size);
        if (job.file.size > store.budget) {
            job.where.budget = store.budget;
            end({ failure: msg.FAILURE.tooLarge, listing: '', files: [] });
            return;
        }
        try {
            chunks = await chunksOf(job.file);
        } catch (e) {
            end({ failure: msg.FAILURE.read, detail: msg.errorText(e), listing: '', files: [] });
            return;
        }
        if (running !== job)
            return; // stopped meanwhile
    } else {
        job.where = store.forArchive(job);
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
            lost(msg.FAILURE.silent, `no word from the worker for ${SILENCE / 1000} s`);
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
        // What is free on disk, as it changes.
        if (Date.now() - storeSaid > 3000) {
            storeSaid = Date.now();
            storeView.update();
        }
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
        lost(msg.FAILURE.stopped, '');
    } else {
        const i = queue.indexOf(job);
        if (i >= 0) {
            queue.splice(i, 1);
            job.view.done({ failure: msg.FAILURE.stopped, size: job.file.size });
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
        result = { ...result, failure: result.failure ?? msg.FAILURE.storage, detail: msg.errorText(e) };
    }
    const failedRun = result.failure !== undefined || result.status !== 0;
    const cutShort = failedRun && result.failure !== msg.FAILURE.stopped && !(await endsWithMarker(job.file));
    if (job.cleared) {
        forgetSpool(job);
        return;
    }
    const o = await job.view.done({ ...result, files, budget: job.where.budget, size: job.file.size, cutShort, can: store.can });
    finished.push(job);
    view.announce(`${job.file.name}: ${o.text}`);
    update();
}

function add(files) {
    let first = true;
    for (const file of files) {
        const job = { id: `${Date.now()}-${nextId++}`, file, mode: view.chosenMode() };
        job.view = view.archiveSection(file.name, file.size, job.mode, () => stop(job), first);
        first = false;
        if (file.size === 0) {
            job.view.done({ size: 0, files: [] });
            view.announce(`${file.name}: empty`);
            continue;
        }
        queue.push(job);
    }
    view.announce(files.length === 1 ? `${files[0].name} added` : `${files.length} archives added`);
    next();
}

function update() {
    bar.update(finished.some((j) => j.view.files.length > 0), finished.length > 0 || running !== null || queue.length > 0);
    storeView.update();
}

// One .zip of the files of every archive, or for a Mac where `mac`, each
// under a folder named after its archive (with what befell it, where it
// did not unpack whole), as that system names it; two folders that are
// one name to it are kept apart, as are a folder and the Mac's sidecars.
function zipAll(mac) {
    const entries = [];
    const free = mac ? apart(macOSKey, inBrackets, [SIDECARS]) : apart(windowsKey, inBrackets);
    for (const job of finished) {
        const name = job.view.folderName();
        const folder = free(mac ? macOSText(name) : windowsName(name));
        entries.push(...(mac ? job.view.macZipEntries(`${folder}/`) : job.view.zipEntries(`${folder}/`)));
    }
    return entries;
}

function clear() {
    queue.splice(0);
    if (running !== null) {
        running.cleared = true;
        lost(msg.FAILURE.stopped, '');
    }
    for (const job of finished.splice(0))
        forgetSpool(job);
    update();
}

// The page needs what every browser of the last years has; where one part
// is missing, it says so rather than fail on the first archive.
function missing() {
    const need = { WebAssembly: typeof WebAssembly, Worker: typeof Worker, Blob: typeof Blob, 'URL.createObjectURL': typeof URL?.createObjectURL };
    return Object.entries(need).filter(([, t]) => t === 'undefined').map(([n]) => n);
}

async function start() {
    const gone = missing();
    if (gone.length > 0) {
        view.showMissing(gone);
        return;
    }
    // Archives dropped meanwhile wait for the store.
    view.wireChooser(add);
    bar = view.allBar(zipAll, clear);
    worker = newWorker();
    store = await chooseStore(worker);
    storeView = view.storeLine(store, (handle) => store.useFolder(handle));
    update();
    next();
}

start();
