// How long the page takes to unpack one archive in Chromium, from the
// moment it is picked to the moment its downloads are ready, and the
// largest resident memory of the browser's page process meanwhile (Linux):
//
//   KEZNO_PAGE=kezno.html node web/measure.mjs ARCHIVE [RUNS]
//
// Not part of the tests: a measurement, as the README's figures were made.
import { execFileSync } from 'node:child_process';
import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

const [archive, runs = '3'] = process.argv.slice(2);
const page = path.resolve(process.env.KEZNO_PAGE ?? '');
const chromium = process.env.CHROMIUM ?? execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
const args = ['--disable-gpu', '--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--no-first-run', '--disable-dev-shm-usage'];
if (process.getuid?.() === 0)
    args.push('--no-sandbox');

// Resident KiB of every process below pid, by pid.
function tree(pid) {
    const kids = new Map();
    for (const p of readdirSync('/proc').filter((d) => /^\d+$/.test(d))) {
        try {
            const stat = readFileSync(`/proc/${p}/stat`, 'utf8');
            const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
            const rss = Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${p}/status`, 'utf8'))?.[1] ?? 0);
            kids.set(Number(p), { ppid, rss });
        } catch {
            // gone meanwhile
        }
    }
    const out = new Map();
    const walk = (p) => {
        for (const [c, k] of kids)
            if (k.ppid === p) {
                out.set(c, k.rss);
                walk(c);
            }
    };
    walk(pid);
    return out;
}

const browser = await puppeteer.launch({ executablePath: chromium, headless: true, args });
try {
    for (let i = 0; i < Number(runs); i++) {
        const tab = await browser.newPage();
        await tab.goto(`file://${page}`);
        let peak = 0;
        const timer = setInterval(() => {
            for (const rss of tree(browser.process().pid).values())
                peak = Math.max(peak, rss);
        }, 20);
        const t0 = performance.now();
        await (await tab.$('#pick')).uploadFile(path.resolve(archive));
        await tab.waitForFunction(() => document.querySelector('.archive .state.ok, .archive .state.damaged') !== null,
            { timeout: 600000, polling: 10 });
        const seconds = (performance.now() - t0) / 1000;
        clearInterval(timer);
        const state = await tab.$eval('.archive .state', (e) => e.textContent);
        console.log(`run ${i + 1}: ${seconds.toFixed(2)} s, largest process ${(peak / 1024).toFixed(0)} MiB: ${state}`);
        await tab.close();
    }
} finally {
    await browser.close();
}
