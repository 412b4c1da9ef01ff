// How long the page takes to unpack one archive, from the moment it is
// picked (timed in the page, from the chooser's change) to the moment its
// downloads are ready, in turn with the native
// kezno on the same archive, and the largest resident memory of any of the
// browser's processes meanwhile, and of any of its processes that run pages
// (Linux):
//
//   KEZNO_PAGE=kezno.html KEZNO_NATIVE=build/kezno node web/measure.mjs ARCHIVE [RUNS] [ENGINE] [WHERE] [BARE]
//
// ENGINE is chromium (the default), firefox or webkit (which needs a
// display: xvfb-run); WHERE is file (the default) or http, with anything
// after a '#' given to the page's address (such as http#store=memory). The
// native kezno runs under -d in a new folder beside the archive, the page
// in its default mode; for an archive the page takes out of what wraps it
// (ARCHIVE a .hqx, say), BARE names the archive itself, which the native
// kezno is given. The browsers are started as the page's tests start
// them (test/drivers.mjs). Not part of the tests: a measurement, as the
// README's figures were made.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { createServer } from 'node:http';
import path from 'node:path';

import { launch } from './test/drivers.mjs';

const [archive, runs = '3', engine = 'chromium', where = 'file', bare = archive] = process.argv.slice(2);
const page = path.resolve(process.env.KEZNO_PAGE ?? '');
const native = path.resolve(process.env.KEZNO_NATIVE ?? '');

// Resident KiB of every process below pid, by pid, with whether it is one
// that runs pages (Chromium's renderers, Firefox's content processes,
// WebKit's web processes).
function tree(pid) {
    const kids = new Map();
    for (const p of readdirSync('/proc').filter((d) => /^\d+$/.test(d))) {
        try {
            const stat = readFileSync(`/proc/${p}/stat`, 'utf8');
            const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
            const rss = Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${p}/status`, 'utf8'))?.[1] ?? 0);
            const cmd = readFileSync(`/proc/${p}/cmdline`, 'utf8');
            kids.set(Number(p), { ppid, rss, page: /--type=renderer|-contentproc|WebKitWebProcess/.test(cmd) && !/extension/.test(cmd) });
        } catch {
            // gone meanwhile
        }
    }
    const out = new Map();
    const walk = (p) => {
        for (const [c, k] of kids) {
            if (k.ppid === p) {
                out.set(c, k);
                walk(c);
            }
        }
    };
    walk(pid);
    return out;
}

const median = (v) => {
    const s = [...v].sort((a, b) => a - b);
    return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

function nativeSeconds() {
    const dir = mkdtempSync(path.join(path.dirname(path.resolve(bare)), 'kezno-measure-'));
    try {
        const t0 = performance.now();
        try {
            execFileSync(native, ['-d', path.resolve(bare)], { cwd: dir, stdio: 'ignore' });
        } catch {
            // a damaged archive: timed all the same
        }
        return (performance.now() - t0) / 1000;
    } finally {
        rmSync(dir, { recursive: true, force: true });
    }
}

const html = readFileSync(page);
const server = createServer((req, res) => {
    res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
    res.end(html);
});
await new Promise((r) => server.listen(0, '127.0.0.1', r));
const [kind, hash = ''] = where.split('#');
const url = (kind === 'http' ? `http://127.0.0.1:${server.address().port}/kezno.html` : `file://${page}`) + (hash ? `#${hash}` : '');

// The browser is below this process: started by its driver, or by the
// driver's own process (WebKit's).
const browser = await launch(engine, { zone: process.env.TZ ?? 'UTC' });
const ratios = [];
try {
    for (let i = 0; i < Number(runs); i++) {
        const nat = nativeSeconds();
        const tab = await browser.page();
        await tab.goto(url);
        const store = await tab.evaluate(() => new Promise((ok) => {
            const check = () => (document.getElementById('store').dataset.store !== undefined
                ? ok(document.getElementById('store').dataset.store) : setTimeout(check, 20));
            check();
        }));
        let peak = 0;
        let peakPage = 0;
        let peakSum = 0;
        const timer = setInterval(() => {
            const all = [...tree(process.pid).values()].filter((p) => p !== undefined);
            peak = Math.max(peak, ...all.map((p) => p.rss));
            peakPage = Math.max(peakPage, ...all.filter((p) => p.page).map((p) => p.rss));
            peakSum = Math.max(peakSum, all.reduce((a, p) => a + p.rss, 0));
        }, 20);
        // Timed in the page, from the archive's arrival (the chooser's
        // change) to its outcome drawn, so that how fast a driver picks a
        // file (Firefox's takes 0.1 s more) is not counted.
        await tab.evaluate(() => {
            const pick = document.getElementById('pick');
            pick.addEventListener('change', () => {
                window.__picked = performance.now();
            }, { capture: true, once: true });
            new MutationObserver((changes, observer) => {
                if (document.querySelector('.archive .state.ok, .archive .state.damaged, .archive .state.stopped, .archive .state.foreign') !== null) {
                    window.__over = performance.now();
                    observer.disconnect();
                }
            }).observe(document.getElementById('results'), { subtree: true, attributes: true, childList: true });
        });
        await tab.upload([path.resolve(archive)]);
        // Polled here, as not every driver waits for a condition in the page.
        while (!(await tab.evaluate(() => window.__over !== undefined)))
            await new Promise((r) => setTimeout(r, 5));
        const seconds = (await tab.evaluate(() => window.__over - window.__picked)) / 1000;
        clearInterval(timer);
        const state = await tab.evaluate(() => document.querySelector('.archive .state').textContent);
        ratios.push(seconds / nat);
        console.log(`run ${i + 1} (${engine}, ${where}, ${store}): page ${seconds.toFixed(2)} s, native -d ${nat.toFixed(2)} s, ` +
            `ratio ${(seconds / nat).toFixed(2)}; largest process ${(peak / 1024).toFixed(0)} MiB, largest page process ` +
            `${(peakPage / 1024).toFixed(0)} MiB, all ${(peakSum / 1024).toFixed(0)} MiB: ${state.slice(0, 60)}`);
        await tab.evaluate(() => document.getElementById('clear').click());
        await tab.close();
    }
    console.log(`median ratio ${median(ratios).toFixed(2)} of ${ratios.length} pairs`);
} finally {
    await browser.close();
    server.close();
}
