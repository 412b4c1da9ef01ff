// The page: archives dropped or picked (each file opened first, unwrap.js:
// what wraps an archive, and every archive of a .zip, found by its
// content) wait in a queue and go to the kezno worker one at a time, each unpacked in the mode chosen when it was added,
// its files kept where the page can keep them (page-store.js). Each is a run
// (model.js), which this controller builds from the worker's messages and
// view.js draws. Whatever happens to a run (the archive cannot be read,
// the worker fails, stops answering or is stopped) ends in words in its
// section, and the queue goes on with a new worker where the old one is
// gone.
import { makeZip } from './downloads.js';
import { canWait } from './engine.js';
import { madeWhole } from './kept.js';
import * as msg from './messages.js';
import { apart, inBrackets, windowsKey, windowsName } from './names.js';
import { VolumeTooFull } from './hfs.js';
import { disksImage, macOSKey, macOSText, SIDECARS } from './outputs.js';
import { Run } from './model.js';
import { chooseStore, forgetSpool, sweepClosedTabs } from './page-store.js';
import { inBlob, readWhole, simplified, TAIL } from './sources.js';
import { END_MARKER } from './texts.js';
import { open } from './unwrap.js';
import * as view from './view.js';

import workerSource from 'worker-source';

// The watchdog: a worker that tells how far it is about ten times a second
// while it runs, and answers when asked whenever it waits, is asked after
// SILENCE ms without a word, and taken for gone after as long again.
const TICK = 1000;
const SILENCE = 15000;

const queue = [];
// The runs that ended, in the order their archives were added (a small
// archive's run can end before the one before it has), which the outputs
// of every archive follow.
const finished = [];
// The files that held no archive to run (empty, or of another format),
// told at once: shown until the results are cleared.
let told = 0;
let running = null;
let worker = null;
let store = null;
let storeView = null;
let bar = null;
let nextId = 1;
let storeSaid = 0;
// Each archive's label: its name, numbered where archives of one name are
// listed (until the results are cleared).
let labelOf = apart((n) => n, inBrackets);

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

// Whether an archive ends with the end marker of a Packit archive: its last
// bytes as reading it through what wraps it found them (`unwrapped`), or
// read where they lie.
async function endsWithMarker(source, unwrapped) {
    const marker = (bytes) => String.fromCharCode(...bytes) === END_MARKER;
    if (!inBlob(source))
        return unwrapped === null || marker(unwrapped.tail); // not read to its end: nothing to say about it
    const { blob } = simplified(source);
    if (blob.size < TAIL)
        return false;
    try {
        return marker(new Uint8Array(await blob.slice(blob.size - TAIL).arrayBuffer()));
    } catch {
        return true; // unreadable: nothing to say about its end
    }
}

// The first and last bytes of a file, as it is: what tells a file
// rewritten since it was chosen (its size and date are those it had then).
// null where it cannot be read.
const ENDS = 4096;
async function endsOf(file) {
    try {
        return [...new Uint8Array(await new Blob([file.slice(0, ENDS), file.slice(Math.max(file.size - ENDS, 0))]).arrayBuffer())];
    } catch {
        return null;
    }
}

async function changedSinceChosen(run) {
    const [then, now] = [await run.ends, await endsOf(run.file)];
    return then !== null && (now === null || now.length !== then.length || now.some((b, i) => b !== then[i]));
}

// A Blob's bytes, read by the page.
const readBytes = async (blob) => new Uint8Array(await blob.arrayBuffer());

// What the page reads an archive in, for a worker that may not read it.
const CHUNK = 16 * 2 ** 20;

async function next() {
    if (running !== null || queue.length === 0 || store === null)
        return;
    const run = queue.shift();
    running = run;
    run.view.started();
    run.heard = Date.now();
    if (worker === null)
        worker = newWorker();
    const { source } = run.item;
    let chunks = null;
    let unwrapped = null;
    // The page reads the archive for a worker that cannot read the file,
    // or cannot read it through what wraps it while the program runs.
    if (store.readsForWorker || (!canWait && !inBlob(source))) {
        // The archive is held in memory whole, and takes its part of the
        // budget: weighed before it is read.
        run.where = store.forArchive(run, store.budget - run.size);
        if (run.size > store.budget) {
            run.where.budget = store.budget;
            end({ failure: msg.FAILURE.tooLarge, listing: '' });
            return;
        }
        try {
            ({ chunks, unwrapped } = await readWhole(source, CHUNK));
        } catch (e) {
            end({ failure: msg.FAILURE.read, detail: msg.errorText(e), listing: '' });
            return;
        }
        if (running !== run)
            return; // stopped meanwhile
    } else {
        run.where = store.forArchive(run);
    }
    worker.postMessage(msg.run(run.id, source, run.mode, run.where.message, chunks, unwrapped),
        chunks?.map((c) => c.buffer) ?? []);
    watch(run);
}

// The watchdog of one run. The time the page itself could not listen (its
// thread busy drawing the archive before, or the machine) is not the
// worker's silence: a tick that comes late starts it anew.
function watch(run) {
    let last = Date.now();
    let asked = false;
    const tick = () => {
        if (running !== run)
            return;
        const now = Date.now();
        if (now - last > 3 * TICK)
            run.heard = Math.max(run.heard, now - TICK);
        last = now;
        const quiet = now - run.heard;
        if (quiet >= 2 * SILENCE) {
            lost(msg.FAILURE.silent, `no word from the worker for ${Math.round(quiet / 1000)} s, nor an answer when asked`);
            return;
        }
        if (quiet >= SILENCE && !asked) {
            asked = true;
            worker.postMessage(msg.ping());
        } else if (quiet < SILENCE) {
            asked = false;
        }
        setTimeout(tick, TICK);
    };
    setTimeout(tick, TICK);
}

function heard(w, m) {
    if (w !== worker || running === null)
        return;
    running.heard = Date.now();
    switch (m.type) {
    case msg.TYPE.progress:
        running.read = m.read;
        running.view.progress();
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
    case msg.TYPE.move:
        running.where.move(m.from, m.to);
        break;
    case msg.TYPE.done:
        end({ status: m.status, listing: m.listing, message: m.message, kept: m.kept, limit: m.limit, unwrapped: m.unwrapped });
        break;
    case msg.TYPE.failed:
        end({ failure: m.what, detail: m.detail, listing: m.listing, kept: m.kept, unwrapped: m.unwrapped });
        break;
    }
}

// The worker is gone or of no more use: a new one takes the queue.
function lost(failure, detail) {
    worker?.terminate();
    worker = null;
    if (running !== null)
        end({ failure, detail, listing: '' });
}

function stop(run) {
    if (running === run) {
        lost(msg.FAILURE.stopped, '');
        return;
    }
    const i = queue.indexOf(run);
    if (i >= 0) {
        queue.splice(i, 1);
        run.end({ failure: msg.FAILURE.stopped, size: run.size });
        run.view.done();
        view.announce(`${run.label}: ${run.outcome.text}`);
        update();
    }
}

async function end(result) {
    const run = running;
    running = null;
    next();
    let files = [];
    try {
        files = await run.where.finish(result.kept ?? msg.NOTHING_KEPT);
    } catch (e) {
        result = { ...result, failure: result.failure ?? msg.FAILURE.storage, detail: msg.errorText(e) };
    }
    const failedRun = result.failure !== undefined || result.status !== 0;
    // A file rewritten since it was chosen is read as it is now by some
    // engines (WebKit and Firefox opened from disk): what the run made of
    // it is not the chosen file's fault, and is not told as damage.
    if (failedRun && result.failure === undefined && await changedSinceChosen(run))
        result = { ...result, failure: msg.FAILURE.read, detail: 'its first or last bytes are not those it had when it was chosen' };
    // Only an archive that begins as one is told it looks cut short.
    const cutShort = run.item.packit && failedRun && result.failure !== msg.FAILURE.stopped &&
        !(await endsWithMarker(run.item.source, result.unwrapped ?? null));
    // A run that keeps nothing (stopped, or its worker gone) leaves nothing
    // in the page's storage either; nor do tabs closed meanwhile.
    if (run.cleared || files.length === 0)
        forgetSpool(run);
    sweepClosedTabs(() => storeView.update());
    if (run.cleared)
        return;
    run.end({ ...result, files, budget: run.where.budget, size: run.size, cutShort, can: store.can, wrapped: !inBlob(run.item.source) });
    run.view.done();
    const after = finished.findIndex((r) => r.order > run.order);
    finished.splice(after < 0 ? finished.length : after, 0, run);
    view.announce(`${run.label}: ${run.outcome.text}`);
    update();
}

// A file that cannot be opened: an item that says why when it ends.
const unreadable = (file, e) => ({
    label: file.name, name: file.name, size: file.size, source: null, wrappers: [], packit: false, words: null,
    failure: msg.FAILURE.read, detail: msg.errorText(e),
});

// The items of `file` (unwrap.js), read as it was chosen.
async function itemsOf(file) {
    if (file.size === 0)
        return [{ label: file.name, name: file.name, size: 0, source: null, wrappers: [], packit: false, words: null }];
    try {
        return await open(file);
    } catch (e) {
        return [unreadable(file, e)];
    }
}

// Files dropped or picked, opened in the order they come, each archive
// found in them a run of the queue; those that hold none, or are empty,
// end at once with words. Files added while others are being opened wait
// for them.
let adding = Promise.resolve();
function add(files) {
    const mode = view.chosenMode();
    // The files' ends are taken as they are chosen, as what tells them
    // rewritten later.
    const ends = files.map(endsOf);
    adding = adding.then(() => addFiles(files, ends, mode));
}

async function addFiles(files, endsAll, mode) {
    let first = true;
    let found = 0;
    for (const [i, file] of files.entries()) {
        const ends = endsAll[i];
        const items = await itemsOf(file);
        for (const item of items) {
            const run = new Run(`${Date.now()}-${nextId}`, item, file, mode, labelOf(item.label));
            run.order = nextId++;
            run.ends = ends;
            run.view = view.archiveSection(run, {
                stop: () => stop(run),
                save: (f) => saveMade(f.name, () => f.blob()),
                saveMade,
                zip: (mac, progress) => zipped(mac ? run.macZipEntries() : run.zipEntries(), progress),
                script: (id) => {
                    run.chooseScript(id);
                    run.view.names();
                },
            }, first);
            first = false;
            if (item.source === null || item.size === 0) {
                run.end({ size: item.size, failure: item.failure, detail: item.detail });
                run.view.done();
                view.announce(`${run.label}: ${run.outcome.text}`);
                told++;
                update();
                continue;
            }
            found++;
            queue.push(run);
            next();
        }
    }
    view.announce(files.length === 1 ? `${files[0].name} added` : `${files.length} files added, ${found} ${found === 1 ? 'archive' : 'archives'} in them`);
}

// Said where the browser would keep nothing more in memory for a file
// the page makes.
const NO_ROOM = 'the browser would keep no more in memory just now (it keeps only so much for all pages, and ' +
    'less in its first seconds). Clear the results of other archives, or try again in a moment.';

// A file of a run, or one made of its files by make(readSlice),
// downloaded as `name`. Fails with words for the person.
async function saveMade(name, make) {
    const blob = await make(readBytes);
    if (!(await madeWhole(blob)))
        throw new Error(`${name} could not be made: ${NO_ROOM}`);
    view.save(name, blob);
}

function update() {
    bar.update(finished.some((r) => r.files.length > 0), finished.some((r) => r.entries.length > 0),
        finished.length > 0 || told > 0 || running !== null || queue.length > 0);
    storeView?.update();
}

// The .zip of `entries`. Fails with words for the person.
async function zipped(entries, progress) {
    let blob;
    try {
        blob = await makeZip(entries, progress);
    } catch (e) {
        const words = e.path === null
            ? 'The zip could not be made: something in the page failed, not the files, as far as it can tell. Try again.'
            : 'The zip could not be made: a file could not be read back from where the page keeps it. If the files are ' +
              'in a folder you chose, something there was changed; unpack the archive again to make it anew.';
        throw Object.assign(new Error(words), { detail: e.message });
    }
    if (!(await madeWhole(blob)))
        throw new Error(`The zip could not be made: ${NO_ROOM}`);
    return blob;
}

// One .zip of the files of every archive, or for a Mac where `mac`, each
// under a folder named after its archive (with what befell it, where it
// did not unpack whole), as that system names it; two folders that are
// one name to it are kept apart, as are a folder and the Mac's sidecars.
function zipAll(mac, progress) {
    const entries = [];
    const free = mac ? apart(macOSKey, inBrackets, [SIDECARS]) : apart(windowsKey, inBrackets);
    for (const run of finished) {
        const name = run.folderName();
        const folder = free(mac ? macOSText(name) : windowsName(name));
        entries.push(...(mac ? run.macZipEntries(`${folder}/`) : run.zipEntries(`${folder}/`)));
    }
    return zipped(entries, progress);
}

// One disk image of every archive unpacked in the default mode, each in a
// folder named as its folder in the zip of every archive (hfs.js keeps
// two that are one name to the Mac apart). Fails with words.
async function imageAll() {
    const archives = finished.filter((run) => run.entries.length > 0)
        .map((run) => ({ folder: run.folderName(), entries: run.entries, script: run.script }));
    let image;
    try {
        image = disksImage('kezno archives', archives);
    } catch (e) {
        if (!(e instanceof VolumeTooFull))
            throw e;
        throw new Error(`No disk image: ${e.message}.`);
    }
    await saveMade(image.name, image.blob);
}

async function clear() {
    queue.splice(0);
    told = 0;
    labelOf = apart((n) => n, inBrackets);
    if (running !== null) {
        running.cleared = true;
        lost(msg.FAILURE.stopped, '');
    }
    const gone = finished.splice(0).map((run) => forgetSpool(run));
    update();
    await Promise.all(gone);
    storeView.update();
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
    bar = view.allBar(zipAll, imageAll, clear);
    worker = newWorker();
    // What closed tabs left takes from the room there is: removed first.
    await sweepClosedTabs(() => storeView?.update());
    store = await chooseStore(worker);
    storeView = view.storeLine(store, (handle) => store.useFolder(handle));
    update();
    next();
}

start();
