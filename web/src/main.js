// The page: archives dropped or picked wait in a queue and go to the
// worker one at a time, each unpacked in the mode chosen when it was added.
import { archiveSection } from './view.js';

import workerSource from 'worker-source';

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

const worker = new Worker(URL.createObjectURL(new Blob([workerSource], { type: 'text/javascript' })));
const queue = [];
let running = null;

function mode() {
    return document.querySelector('input[name="mode"]:checked').value;
}

function next() {
    if (running !== null || queue.length === 0)
        return;
    running = queue.shift();
    running.view.started();
    running.file.arrayBuffer().then((buf) => {
        worker.postMessage({ type: 'run', name: running.file.name, bytes: new Uint8Array(buf), mode: running.mode,
            budget: running.budget }, [buf]);
    });
}

worker.onmessage = (e) => {
    const m = e.data;
    if (m.type === 'progress') {
        running.view.progress(m.read, m.size);
    } else if (m.type === 'done') {
        running.view.done(m, running.budget);
        running = null;
        next();
    }
};

function add(files) {
    const results = document.getElementById('results');
    for (const file of files) {
        const view = archiveSection(file.name, mode());
        results.append(view.section);
        queue.push({ file, mode: mode(), view, budget: memoryBudget() });
    }
    next();
}

const drop = document.getElementById('drop');
const pick = document.getElementById('pick');
pick.addEventListener('change', () => {
    add(pick.files);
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
    add(e.dataTransfer.files);
});
// The whole page takes a drop, so a file dropped beside the box is not
// opened by the browser instead.
document.addEventListener('dragover', (e) => e.preventDefault());
document.addEventListener('drop', (e) => {
    e.preventDefault();
    if (!drop.contains(e.target))
        add(e.dataTransfer.files);
});
