// Where the page keeps the files it unpacks, chosen when it loads:
// - on disk, in the storage the browser keeps for the page (the
//   origin-private file system), where the engine lets a worker write it:
//   no limit but the browser's quota for the page;
// - in memory, within a budget for the files of one archive;
// - in a folder the person chooses, where the engine offers that (Chromium,
//   also from disk, where it has no page storage): the page writes each
//   file there as the worker hands over its bytes.
import { setWorkersRead } from './downloads.js';
import { keptFiles, wholeFile } from './kept.js';
import * as msg from './messages.js';
import { baseName, freeName, zipSafeName } from './names.js';

// What the page's address asks for: #store=memory keeps the files in
// memory where they could go to disk, #budget=N makes the memory budget N
// MiB (to try the limit).
const asked = {
    memory: /(?:^#|&)store=memory(&|$)/.test(location.hash),
    budget: /(?:^#|&)budget=(\d+)/.exec(location.hash)?.[1] ?? null,
};

// Memory the files of one archive may take: a quarter of the device's
// memory where the browser tells it, at most 2 GiB, else 1 GiB; or what
// the address asks for.
function memoryBudget() {
    if (asked.budget !== null)
        return Number(asked.budget) * 2 ** 20;
    const gib = navigator.deviceMemory;
    const bytes = typeof gib === 'number' ? (gib * 2 ** 30) / 4 : 2 ** 30;
    return Math.min(Math.max(bytes, 256 * 2 ** 20), 2 ** 31);
}

const TAB = 'tab-';
let diskFolder = null;

// A folder of the page's storage for this tab, held by a lock while the tab
// lives.
async function tabFolder() {
    const root = await navigator.storage.getDirectory();
    const name = `${TAB}${Date.now().toString(36)}-${Math.random().toString(36).slice(2)}`;
    await root.getDirectoryHandle(name, { create: true });
    if (navigator.locks !== undefined) {
        await new Promise((held) => navigator.locks.request(name, () => {
            held();
            return new Promise(() => {}); // until the tab is closed
        }));
    }
    return name;
}

// `remove()` tried until it succeeds or `tries` have failed, a second
// apart: a file that a worker ended a moment ago still had open cannot be
// removed until the browser has closed it (Chromium: a fraction of a
// second; a tab reloaded in the middle of a run: until the old tab's worker
// is gone). `tried()` hears when the first try is over. Whether it
// succeeded.
async function removeSoon(remove, tries = 10, tried = () => {}) {
    for (let t = 1; ; t++) {
        try {
            await remove();
            return true;
        } catch (e) {
            if (e?.name === 'NotFoundError')
                return true;
            if (t === tries)
                return false;
        } finally {
            if (t === 1)
                tried();
        }
        await new Promise((r) => setTimeout(r, 1000));
    }
}

// The folders of tabs closed (or reloaded) before, removed from the page's
// storage, those of other open tabs left alone: done once the first try at
// each is over, the others made meanwhile; `removed()` hears when one is
// gone.
export async function sweepClosedTabs(removed = () => {}) {
    if (navigator.locks === undefined)
        return;
    let root;
    const names = [];
    try {
        root = await navigator.storage.getDirectory();
        for await (const [n] of root.entries()) {
            if (n.startsWith(TAB) && n !== diskFolder)
                names.push(n);
        }
    } catch {
        return; // no page storage here
    }
    await Promise.all(names.map((n) => new Promise((tried) => {
        navigator.locks.request(n, { ifAvailable: true }, async (lock) => {
            if (lock === null)
                tried();
            else if (await removeSoon(() => root.removeEntry(n, { recursive: true }), 30, tried))
                removed();
        });
    })));
}

// The spool of a run, removed from the page's storage: when its results
// are cleared, or when it keeps nothing.
export async function forgetSpool(run) {
    if (diskFolder === null || run.where?.message?.kind !== msg.STORE.disk)
        return;
    await removeSoon(async () => {
        const folder = await (await navigator.storage.getDirectory()).getDirectoryHandle(diskFolder);
        await folder.removeEntry(`archive-${run.id}.spool`);
    });
}

// The store of the page, probed by the worker `worker`: { kind, budget,
// can, readsForWorker, room(), useFolder(handle), folderName,
// forArchive(run) }. `can` is what outcome.js advises from: whether a
// folder can be chosen, whether the page could keep files on disk, and
// what the address asks for. forArchive gives each run its `where`: the
// store's message for the worker, the memory budget, what to do with the
// bytes the worker hands over (the folder store) and finish(kept), which
// gives the files (kept.js) of what the store kept.
export async function chooseStore(worker) {
    const can = await new Promise((answer) => {
        const listen = (e) => {
            if (e.data.type === msg.TYPE.can) {
                worker.removeEventListener('message', listen);
                answer(e.data);
            }
        };
        worker.addEventListener('message', listen);
        worker.postMessage(msg.probe(new Blob(['kezno'])));
    });
    setWorkersRead(can.reads);
    let kind = msg.STORE.memory;
    if (!asked.memory && can.disk) {
        try {
            diskFolder = await tabFolder();
            kind = msg.STORE.disk;
        } catch {
            kind = msg.STORE.memory;
        }
    }
    let folder = null;
    return {
        get kind() {
            return kind;
        },
        budget: memoryBudget(),
        can: { folder: typeof window.showDirectoryPicker === 'function', disk: can.disk, memoryAsked: asked.memory,
            budgetAsked: asked.budget !== null },
        // Whether the page must read each archive for the worker: then the
        // archive is held in memory whole while it is unpacked.
        readsForWorker: !can.reads,
        get folderName() {
            return folder?.name ?? '';
        },
        useFolder(handle) {
            folder = handle;
            kind = msg.STORE.folder;
        },
        // What the page's storage holds and how much more the browser
        // allows now, or null. (Chromium's allowance grows with what is
        // held, as long as the disk has room, so what is held is the figure
        // that changes there.)
        async room() {
            try {
                const { quota, usage } = await navigator.storage.estimate();
                return { used: usage, free: Math.max(quota - usage, 0) };
            } catch {
                return null;
            }
        },
        forArchive(run, budget = this.budget) {
            if (kind === msg.STORE.disk)
                return { message: msg.store.disk(diskFolder), budget, finish: async (kept) => keptFiles(kept) };
            if (kind === msg.STORE.folder) {
                const w = new FolderWriter(folder, run.name);
                return {
                    message: msg.store.folder(),
                    budget,
                    write: (name, data, fresh) => w.write(name, data, fresh),
                    close: (name) => w.close(name),
                    move: (from, to) => w.move(from, to),
                    finish: (kept) => w.finish(kept.files),
                };
            }
            return { message: msg.store.memory(budget), budget, finish: async (kept) => keptFiles(kept) };
        },
    };
}

// Writes an archive's files into a folder of its own in the chosen folder,
// named after the archive (numbered where that is taken), in the order the
// worker hands the bytes over.
class FolderWriter {
    constructor(parent, archiveName) {
        this.parent = parent;
        this.base = zipSafeName(baseName(archiveName)); // a folder's name cannot be '.' or '..'
        this.dir = null;
        this.open = new Map(); // name → writable stream
        this.chain = Promise.resolve();
        this.error = null;
    }
    async folder() {
        if (this.dir === null) {
            const exists = (name) => this.parent.getDirectoryHandle(name).then(() => true, () => false);
            this.dir = await this.parent.getDirectoryHandle(await freeName(this.base, exists), { create: true });
        }
        return this.dir;
    }
    step(work) {
        this.chain = this.chain.then(() => (this.error === null ? work() : undefined)).catch((e) => {
            this.error ??= e;
        });
    }
    write(name, data, fresh) {
        this.step(async () => {
            let w = this.open.get(name);
            if (fresh || w === undefined) {
                await w?.close();
                const h = await (await this.folder()).getFileHandle(name, { create: true });
                w = await h.createWritable({ keepExistingData: false });
                this.open.set(name, w);
            }
            if (data.byteLength > 0)
                await w.write(data);
        });
    }
    close(name) {
        this.step(async () => {
            await this.open.get(name)?.close();
            this.open.delete(name);
        });
    }
    // A file written before, under a new name: moved where the engine can
    // move a file, else copied and removed.
    move(from, to) {
        this.step(async () => {
            const dir = await this.folder();
            const old = await dir.getFileHandle(from);
            if (typeof old.move === 'function')
                return old.move(to);
            const w = await (await dir.getFileHandle(to, { create: true })).createWritable();
            await (await old.getFile()).stream().pipeTo(w);
            return dir.removeEntry(from);
        });
    }
    async finish(files) {
        await this.chain;
        for (const w of this.open.values())
            await w.close().catch(() => {});
        if (this.error !== null)
            throw this.error;
        const dir = await this.folder();
        return Promise.all(files.map(async (f) => wholeFile(f, await (await dir.getFileHandle(f.name)).getFile())));
    }
}
