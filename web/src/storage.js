// Where the page keeps the files it unpacks, chosen when it loads and said
// on the page:
// - on disk, in the storage the browser keeps for the page (the
//   origin-private file system), where the engine lets a worker write it:
//   no limit but the browser's quota for the page;
// - in memory, within a budget for the files of one archive;
// - in a folder the person chooses, where the engine offers that (Chromium,
//   also from disk, where it has no page storage): the page writes each
//   file there as the worker hands over its bytes.
import { setWorkersRead } from './downloads.js';
import * as msg from './messages.js';
import { sizeText } from './view.js';

// Memory the files of one archive may take: a quarter of the device's
// memory where the browser tells it, at most 2 GiB, else 1 GiB; or as many
// MiB as the page's address asks for after #budget= (to try the limit).
function memoryBudget() {
    const asked = /(?:^#|&)budget=(\d+)/.exec(location.hash);
    if (asked !== null)
        return Number(asked[1]) * 2 ** 20;
    const gib = navigator.deviceMemory;
    const bytes = typeof gib === 'number' ? (gib * 2 ** 30) / 4 : 2 ** 30;
    return Math.min(Math.max(bytes, 256 * 2 ** 20), 2 ** 31);
}

// A folder of the page's storage for this tab, held by a lock while the tab
// lives; the folders of tabs closed before are removed, those of other open
// tabs left alone.
async function tabFolder() {
    const root = await navigator.storage.getDirectory();
    const name = `tab-${Date.now().toString(36)}-${Math.random().toString(36).slice(2)}`;
    await root.getDirectoryHandle(name, { create: true });
    if (navigator.locks !== undefined) {
        await new Promise((held) => navigator.locks.request(name, () => {
            held();
            return new Promise(() => {}); // until the tab is closed
        }));
        for await (const [n] of root.entries()) {
            if (n.startsWith('tab-') && n !== name) {
                navigator.locks.request(n, { ifAvailable: true }, async (lock) => {
                    if (lock !== null)
                        await root.removeEntry(n, { recursive: true }).catch(() => {});
                });
            }
        }
    }
    return name;
}

let diskFolder = null;

// The spool of a run whose results are cleared, removed from the page's
// storage.
export async function forgetSpool(job) {
    if (diskFolder === null || job.where?.message?.kind !== 'disk')
        return;
    try {
        const root = await navigator.storage.getDirectory();
        const folder = await root.getDirectoryHandle(diskFolder);
        await folder.removeEntry(`archive-${job.id}.spool`);
    } catch {
        // gone already
    }
}

async function freeSpace() {
    try {
        const { quota, usage } = await navigator.storage.estimate();
        return quota - usage;
    } catch {
        return null;
    }
}

// The store of the page: probed by the worker `worker`, said in the
// element `line`. Returns { forArchive(job) }, which gives each run its
// `where`: the store's message for the worker, the memory budget, what to
// do with the bytes the worker hands over (the folder store) and
// finish(files), which gives the files with their Blobs.
export async function chooseStore(worker, line, Writer) {
    let kind = 'memory';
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
    if (!/(?:^#|&)store=memory(&|$)/.test(location.hash)) {
        if (can.disk) {
            try {
                diskFolder = await tabFolder();
                kind = 'disk';
            } catch {
                kind = 'memory';
            }
        }
    }
    const budget = memoryBudget();
    let folder = null;
    const say = async () => {
        line.replaceChildren();
        if (kind === 'disk') {
            const free = await freeSpace();
            line.append(`Files are kept on this device's disk, in storage the browser keeps for this page` +
                (free === null ? '' : ` (${sizeText(free)} free)`) + ', until you clear the results or leave the page.');
        } else if (kind === 'folder') {
            line.append(`Files are written into the folder you chose, ${folder.name}, each archive in a folder of its own.`);
        } else {
            line.append(`Files are kept in memory, at most ${sizeText(budget)} for one archive, until you clear the ` +
                'results or leave the page. ');
            if (!can.reads)
                line.append('This browser lets the page\'s worker read no file when the page is opened from disk, so each ' +
                    'archive is read into memory whole before it is unpacked; served from a web host, it would not be. ');
            if (typeof window.showDirectoryPicker === 'function') {
                const b = document.createElement('button');
                b.type = 'button';
                b.id = 'choose-folder';
                b.textContent = 'Write them into a folder instead…';
                b.addEventListener('click', async () => {
                    try {
                        folder = await window.showDirectoryPicker({ mode: 'readwrite' });
                        kind = 'folder';
                        say();
                    } catch {
                        // the person chose none
                    }
                });
                line.append(b);
            }
        }
        line.dataset.store = kind;
    };
    await say();
    return {
        // Whether the page must read each archive for the worker.
        readsForWorker: !can.reads,
        forArchive(job) {
            if (kind === 'disk')
                return { message: msg.store.disk(diskFolder), budget, finish: async (files) => files };
            if (kind === 'folder') {
                const w = new Writer(folder, job.file.name);
                return {
                    message: msg.store.folder(),
                    budget,
                    write: (name, data, fresh) => w.write(name, data, fresh),
                    close: (name) => w.close(name),
                    finish: (files) => w.finish(files),
                };
            }
            return { message: msg.store.memory(budget), budget, finish: async (files) => files };
        },
    };
}

// Writes an archive's files into a folder of its own in the chosen folder,
// named after the archive (with " (2)" and so on where that is taken), in
// the order the worker hands the bytes over.
export class FolderWriter {
    constructor(parent, archiveName) {
        this.parent = parent;
        this.base = archiveName.replace(/\.[^.]*$/, '') || archiveName;
        this.dir = null;
        this.open = new Map(); // name → writable stream
        this.chain = Promise.resolve();
        this.error = null;
    }
    async folder() {
        if (this.dir === null) {
            for (let n = 1; ; n++) {
                const name = n === 1 ? this.base : `${this.base} (${n})`;
                try {
                    await this.parent.getDirectoryHandle(name);
                } catch {
                    this.dir = await this.parent.getDirectoryHandle(name, { create: true });
                    break;
                }
            }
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
    async finish(files) {
        await this.chain;
        for (const w of this.open.values())
            await w.close().catch(() => {});
        if (this.error !== null)
            throw this.error;
        const dir = await this.folder();
        return Promise.all(files.map(async (f) => ({ ...f, blob: await (await dir.getFileHandle(f.name)).getFile() })));
    }
}
