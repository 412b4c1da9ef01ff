// The page in a real browser engine (see drivers.mjs): loaded from disk and
// from a server on 127.0.0.1, archives dropped and picked, and everything
// it shows and hands out checked against the native kezno's files, with
// Debian's file(1) and Python's zipfile as outside readers of the
// MacBinary files and the .zip.
//
//   KEZNO_ENGINE=chromium|firefox|webkit KEZNO_PAGE=kezno.html KEZNO_NATIVE=build/kezno KEZNO_ARCHIVES=DIR \
//     node --test web/test/
//
// DIR is what make_page_archives writes. WebKit needs a display (xvfb-run).
// KEZNO_SCREENSHOT names where to save a screenshot. A test of what an
// engine or its driver cannot do skips itself and says why.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { windowsName } from '../src/names.js';
import { disksImage, macOSText } from '../src/outputs.js';
import { byId, fdScript } from '../src/scripts.js';
import * as texts from '../src/texts.js';
import { launch } from './drivers.mjs';
import { assertHolds, readVolume } from './hfs_read.mjs';
import { checkImage } from './hfs_reader.mjs';
import { keptOf, macOutputs, nativeStore } from './mac_outputs.mjs';
import { readAs, typicalNames } from './typical.mjs';
import { runNative } from './native.mjs';
import { stamped, viewDigest } from './screenshot.mjs';
import { NAMED, wrapSample } from './wrapped.mjs';

const ENGINE = process.env.KEZNO_ENGINE || 'chromium';
const PAGE = path.resolve(process.env.KEZNO_PAGE ?? '');
const NATIVE = path.resolve(process.env.KEZNO_NATIVE ?? '');
const ARCHIVES = path.resolve(process.env.KEZNO_ARCHIVES ?? '');
const ZONE = 'America/New_York'; // the browser's and the native kezno's time zone: not UTC
const MAC_TO_UNIX = 2082844800;
const GiB = 2 ** 30;

const sha256 = (b) => createHash('sha256').update(b).digest('hex');
const archive = (name) => path.join(ARCHIVES, name);

// The files the native kezno writes for an archive, their bytes by name,
// and what it said on standard error.
function native(file, mode = '') {
    const { files, err } = runNative(NATIVE, file, { mode, zone: ZONE });
    return { files: new Map([...files].map(([n, f]) => [n, f.bytes])), err };
}
const nativeFiles = (file, mode) => native(file, mode).files;
// What a disk image must hold of `entries` (outputs.js's macEntries) under
// `names` in `folder` (bytes, or null for the root folder), their names'
// script of id `script`: the native kezno's files `nat` of each
// (hfs_read.mjs's assertHolds).
const nativeHeld = (entries, names, nat, folder, script) => entries.map((e, k) => ({
    folder, name: names[k], info: nat.get(`${e.stem}.info`).bytes, data: nat.get(`${e.stem}.data`).bytes,
    rsrc: nat.get(`${e.stem}.rsrc`).bytes, script: fdScript(byId(script)),
}));
// What the page keeps of an archive's files besides the native kezno's
// (see assertSameFiles): again.pit's first entry, whose name its second's
// takes.
const APART = { 'again.pit': ['x_y (2).info', 'x_y (2).data', 'x_y (2).rsrc'] };

let browser;
let server;
let served = [];
let base;
// The sample as people find it, and what the page names (wrapped.mjs).
let wrapped;
const wrappedDir = mkdtempSync(path.join(tmpdir(), 'kezno-wrapped-'));

before(async () => {
    assert.ok(existsSync(PAGE), `no page at ${PAGE}: set KEZNO_PAGE`);
    assert.ok(existsSync(NATIVE), `no kezno at ${NATIVE}: set KEZNO_NATIVE`);
    assert.ok(existsSync(archive('sample.pit')), `no archives in ${ARCHIVES}: set KEZNO_ARCHIVES`);
    browser = await launch(ENGINE, { zone: ZONE });
    const html = readFileSync(PAGE);
    server = createServer((req, res) => {
        served.push(req.url);
        if (req.url === '/kezno.html') {
            res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
            res.end(html);
        } else {
            res.writeHead(404);
            res.end();
        }
    });
    await new Promise((r) => server.listen(0, '127.0.0.1', r));
    base = `http://127.0.0.1:${server.address().port}`;
    wrapped = wrapSample(wrappedDir, archive('sample.pit'));
    // Named as nothing tells BinHex: the page goes by what a file holds.
    wrapped['Game.pit'] = path.join(wrappedDir, 'Game.pit');
    copyFileSync(wrapped['sample.pit.hqx'], wrapped['Game.pit']);
});

after(async () => {
    await browser?.close();
    server?.close();
    rmSync(wrappedDir, { recursive: true, force: true });
});

const FILE = () => `file://${PAGE}`;
const HTTP = () => `${base}/kezno.html`;

// A page, loaded, with its store chosen, and every download it hands out
// kept in the page (window.__saved, by name), where a test reads it back:
// no driver but Chromium's can save a download, so the bytes are checked
// there alike.
async function open(url, b = browser) {
    const page = await b.page();
    await page.goto(url);
    await keepDownloads(page);
    await page.evaluate(() => new Promise((ok) => {
        const check = () => (document.getElementById('store').dataset.store !== undefined ? ok() : setTimeout(check, 20));
        check();
    }));
    return page;
}

async function keepDownloads(page) {
    await page.evaluate(() => {
        window.__saved = {};
        const blobs = new Map();
        const make = URL.createObjectURL;
        URL.createObjectURL = (blob) => {
            const u = make.call(URL, blob);
            blobs.set(u, blob);
            return u;
        };
        HTMLAnchorElement.prototype.click = function () {
            if (this.download)
                window.__saved[this.download] = blobs.get(this.href);
        };
    });
}

async function waitFor(page, fn, arg, timeout = 60000) {
    const deadline = Date.now() + timeout;
    for (;;) {
        if (await page.evaluate(fn, arg))
            return;
        assert.ok(Date.now() < deadline, `timed out waiting for ${fn}`);
        await new Promise((r) => setTimeout(r, 50));
    }
}

// Archives dropped on the drop box, as a person drags them there.
async function drop(page, names) {
    const files = names.map((n) => ({ name: n, b64: readFileSync(archive(n)).toString('base64') }));
    await page.evaluate((files) => {
        const dt = new DataTransfer();
        for (const f of files)
            dt.items.add(new File([Uint8Array.from(atob(f.b64), (c) => c.charCodeAt(0))], f.name));
        document.getElementById('drop').dispatchEvent(new DragEvent('drop', { dataTransfer: dt, bubbles: true, cancelable: true }));
    }, files);
}

async function choose(page, mode) {
    await page.evaluate((mode) => document.querySelector(`input[name="mode"][value="${mode}"]`).click(), mode);
}

// The sections of the archives, once n of them have finished.
async function finished(page, n, timeout = 60000) {
    await waitFor(page, (n) => document.querySelectorAll('.archive .state.ok, .archive .state.damaged, .archive .state.stopped, .archive .state.foreign').length >= n, n, timeout);
    return page.evaluate(() => [...document.querySelectorAll('.archive')].map((s) => ({
        name: s.querySelector('h2').textContent,
        state: s.querySelector('.state').textContent,
        ok: s.querySelector('.state').classList.contains('ok'),
        message: s.querySelector('.message code')?.textContent ?? '',
        detail: s.querySelector('details code')?.textContent ?? '',
        rows: [...s.querySelectorAll('tbody tr')].map((tr) => [...tr.children].map((td) => td.textContent)),
        files: [...s.querySelectorAll('button.file:not(.bin):not(.dsk)')].map((b) => b.textContent),
        images: [...s.querySelectorAll('button.dsk')].map((b) => b.textContent),
        bins: [...s.querySelectorAll('button.bin')].map((b) => b.textContent),
        script: s.querySelector('.script select')?.value ?? 'roman',
        warned: s.querySelector('.warn:not([hidden])') !== null,
    })));
}

// Clicks the buttons of section `index` named `names` and gives what each
// handed out: { size, sha } by name, or with `bytes`, the bytes.
async function download(page, index, names, bytes = false) {
    await page.evaluate((index, names) => {
        const sec = document.querySelectorAll('.archive')[index];
        for (const n of names)
            [...sec.querySelectorAll('button')].find((b) => b.textContent === n).click();
    }, index, names);
    return saved(page, names.map((n) => n.replace(/^Download all as /, '')), bytes);
}

async function saved(page, names, bytes = false) {
    await waitFor(page, (names) => names.every((n) => window.__saved[n] !== undefined), names, 120000);
    const got = await page.evaluate(async (names, bytes) => {
        const out = {};
        for (const n of names) {
            const buf = await window.__saved[n].arrayBuffer();
            const hex = [...new Uint8Array(await crypto.subtle.digest('SHA-256', buf))].map((b) => b.toString(16).padStart(2, '0')).join('');
            let b64 = null;
            if (bytes) {
                let s = '';
                const u = new Uint8Array(buf);
                for (let i = 0; i < u.length; i += 0x8000)
                    s += String.fromCharCode(...u.subarray(i, i + 0x8000));
                b64 = btoa(s);
            }
            out[n] = { size: buf.byteLength, sha: hex, b64 };
            delete window.__saved[n];
        }
        return out;
    }, names, bytes);
    return new Map(Object.entries(got).map(([n, v]) => [n, bytes ? Buffer.from(v.b64, 'base64') : v]));
}

// The page's files `got` are the native kezno's `nat`, and besides them
// those named `apart`: the files of earlier entries whose names a later
// entry's took, which the page keeps.
function assertSameFiles(got, nat, what, apart = []) {
    assert.deepEqual([...got.keys()].sort(), [...nat.keys(), ...apart].sort(), `${what}: file names`);
    for (const [n, b] of nat) {
        const g = got.get(n);
        assert.equal(Buffer.isBuffer(g) ? sha256(g) : g.sha, sha256(b), `${what}: ${n}`);
    }
}

// Names, bytes and DOS dates of a .zip, from its central directory.
function readZip(zip) {
    const v = new DataView(zip.buffer, zip.byteOffset, zip.byteLength);
    let end = zip.byteLength - 22;
    while (v.getUint32(end, true) !== 0x06054b50)
        end--;
    const count = v.getUint16(end + 10, true);
    let at = v.getUint32(end + 16, true);
    const out = new Map();
    for (let i = 0; i < count; i++) {
        assert.equal(v.getUint32(at, true), 0x02014b50);
        const method = v.getUint16(at + 10, true), time = v.getUint16(at + 12, true), date = v.getUint16(at + 14, true);
        const size = v.getUint32(at + 24, true), nameLen = v.getUint16(at + 28, true);
        const extra = v.getUint16(at + 30, true), comment = v.getUint16(at + 32, true), local = v.getUint32(at + 42, true);
        const name = zip.subarray(at + 46, at + 46 + nameLen).toString('utf8');
        const dataAt = local + 30 + v.getUint16(local + 26, true) + v.getUint16(local + 28, true);
        assert.equal(method, 0, `${name} is stored`);
        out.set(name, {
            bytes: zip.subarray(dataAt, dataAt + size),
            fields: [1980 + (date >> 9), (date >> 5) & 15, date & 31, time >> 11, (time >> 5) & 63, (time & 31) * 2],
        });
        at += 46 + nameLen + extra + comment;
    }
    return out;
}

// An outside reader's word on a file: what file(1) calls it, and whether
// Python's zipfile finds every member's CRC right.
function outside(bytes, what) {
    const dir = mkdtempSync(path.join(tmpdir(), 'kezno-outside-'));
    try {
        const f = path.join(dir, 'f');
        writeFileSync(f, bytes);
        if (what === 'file')
            return execFileSync('file', ['-b', f], { encoding: 'utf8' }).trim();
        return execFileSync('python3', ['-c', 'import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); print(z.testzip() or "ok")', f],
            { encoding: 'utf8' }).trim();
    } finally {
        rmSync(dir, { recursive: true, force: true });
    }
}

// The fields of a Macintosh date, its clock as it read, to DOS's 2 seconds.
function macFields(mdate) {
    const d = new Date((mdate - MAC_TO_UNIX) * 1000); // the clock's fields, read as UTC
    return [d.getUTCFullYear(), d.getUTCMonth() + 1, d.getUTCDate(), d.getUTCHours(), d.getUTCMinutes(),
        d.getUTCSeconds() - (d.getUTCSeconds() % 2)];
}

const storeOf = (page) => page.evaluate(() => document.getElementById('store').dataset.store);

// ---------------------------------------------------------------------------

test('the messages the page recognises are the ones kezno writes', () => {
    const said = (name) => native(archive(name)).err.trimEnd();
    assert.equal(said('notpit.bin'), texts.UNRECOGNIZED);
    assert.equal(said('header.pit'), texts.HEADER_DAMAGED);
    assert.equal(said('damaged.pit'), texts.FORKS_DAMAGED);
    assert.equal(said('tree.pit'), texts.TREE_TOO_LARGE);
    assert.equal(native(archive('dots.pit'), '-d').err, `..: ${texts.IS_DIRECTORY}\n`);
    assert.equal(native(archive('noname.pit'), '-d').err, `${texts.NO_SUCH_FILE}\n`);
    const full = mkdtempSync(path.join(tmpdir(), 'kezno-full-'));
    try {
        execFileSync('ln', ['-s', '/dev/full', path.join(full, 'Read_Me.info')]);
        let err = '';
        try {
            execFileSync(NATIVE, [archive('sample.pit')], { cwd: full, stdio: 'pipe' });
        } catch (e) {
            err = e.stderr.toString();
        }
        assert.equal(err, `Read_Me.info: ${texts.NO_SPACE}\n`);
    } finally {
        rmSync(full, { recursive: true, force: true });
    }
    assert.equal(readFileSync(archive('sample.pit')).subarray(-4).toString('latin1'), texts.END_MARKER);
});

test('from disk: several archives dropped at once, each with its listing, outcome and files', async () => {
    served = [];
    const page = await open(FILE());
    assert.equal(await page.evaluate(() => Intl.DateTimeFormat().resolvedOptions().timeZone), ZONE);
    await drop(page, ['sample.pit', 'damaged.pit', 'names.pit', 'notpit.bin']);
    const [sample, damaged, names, notpit] = await finished(page, 4);

    assert.equal(sample.name, 'sample.pit');
    assert.ok(sample.ok);
    assert.match(sample.state, /3 entries, every one checked and complete/);
    assert.deepEqual(sample.rows, [
        ['1', 'Read Me', 'TEXT', 'ttxt', '129', '0'],
        ['2', 'My File/1', 'TEXT', 'R*ch', '2110', '70'],
        ['3', 'Icon', 'APPL', 'kezn', '0', '256'],
    ]);

    assert.ok(!damaged.ok && damaged.warned);
    assert.equal(damaged.message, 'File data/rsrc CRC mismatch');
    assert.match(damaged.state, /damaged in entry 2: its forks fail their check/);
    assert.match(damaged.state, /the files of entry 1 are complete/);
    assert.doesNotMatch(damaged.state, /cut short/, 'a damaged archive that ends with its end marker');

    assert.ok(names.ok);
    assert.deepEqual(names.rows.map((r) => r.slice(1, 4)), [
        ['Disk/1: Notes', 'TEXT', 'ttxt'],
        ['Café Menü •', 'TEXT', 'ttxt'], // Mac OS Roman, as kezno shows it on a terminal
        ['Empty', 'TEXT', 'ttxt'],
        ['Cut', '  AB', 'ttxt'], // up to the NUL; the type padded to four
    ]);

    assert.ok(!notpit.ok);
    assert.equal(notpit.message, 'Unrecognized Packit format');
    assert.match(notpit.state, /not a Packit archive/);
    assert.deepEqual(notpit.files, []);

    const store = await page.evaluate(() => document.getElementById('store').textContent);
    assert.match(store, ENGINE === 'firefox' ? /on this device's disk/ : /in memory, at most/, 'the store is said');

    if (process.env.KEZNO_SCREENSHOT && ENGINE === 'chromium') {
        await page.viewport(960, 900);
        await page.screenshot(process.env.KEZNO_SCREENSHOT);
        // Stamped with the view code it shows (screenshot.test.mjs).
        writeFileSync(process.env.KEZNO_SCREENSHOT, stamped(readFileSync(process.env.KEZNO_SCREENSHOT), viewDigest()));
    }
    assert.deepEqual(served, [], 'nothing fetched');
    if (page.requests !== undefined)
        assert.deepEqual(page.requests, [], 'no request made after the page loaded');
    assert.deepEqual(page.errors, []);
    await page.close();
});

test('every file handed out is the native kezno\'s, in the default mode and in -d', async () => {
    for (const [name, mode] of [['sample.pit', ''], ['damaged.pit', ''], ['names.pit', ''], ['names.pit', '-d'],
        ['again.pit', ''], ['flags.pit', '-u']]) {
        const page = await open(FILE());
        if (mode !== '')
            await choose(page, mode);
        await drop(page, [name]);
        const [sec] = await finished(page, 1);
        assert.ok(sec.files.length > 0, `${name} ${mode}: ${sec.state}`);
        assertSameFiles(await download(page, 0, sec.files), nativeFiles(archive(name), mode), `${name} ${mode}`, APART[name]);
        await page.close();
    }
});

test('Chromium\'s downloads, saved by the browser, are the native kezno\'s', { skip: ENGINE !== 'chromium' && 'only Chromium\'s driver saves downloads' }, async () => {
    const page = await browser.page();
    const folder = mkdtempSync(path.join(tmpdir(), 'kezno-downloads-'));
    try {
        await browser.downloadTo(page, folder);
        await page.goto(FILE());
        await drop(page, ['names.pit']);
        const [sec] = await finished(page, 1);
        await page.evaluate((names) => {
            for (const n of names)
                [...document.querySelectorAll('button.file')].find((b) => b.textContent === n).click();
        }, sec.files.slice(0, 8));
        // A name as the browser saves it: Chromium turns ':' into '_', which
        // some systems forbid in a file's name (the .zip keeps kezno's names).
        const want = sec.files.slice(0, 8);
        const deadline = Date.now() + 30000;
        while (!want.every((n) => existsSync(path.join(folder, n.replaceAll(':', '_'))))) {
            assert.ok(Date.now() < deadline, 'downloads did not arrive');
            await new Promise((r) => setTimeout(r, 100));
        }
        const nat = nativeFiles(archive('names.pit'));
        for (const n of want)
            assert.equal(sha256(readFileSync(path.join(folder, n.replaceAll(':', '_')))), sha256(nat.get(n)), n);
        await page.close();
    } finally {
        rmSync(folder, { recursive: true, force: true });
    }
});

// The files an outside tool unpacks from a .zip, in the test's time zone:
// their modification times (seconds since 1970) by name.
function unpackedTimes(zip, tool) {
    const dir = mkdtempSync(path.join(tmpdir(), 'kezno-unzip-'));
    try {
        const file = path.join(dir, 'the.zip');
        writeFileSync(file, zip);
        const out = path.join(dir, 'out');
        const env = { ...process.env, TZ: ZONE };
        if (tool === 'unzip')
            execFileSync('unzip', ['-q', file, '-d', out], { env });
        else
            execFileSync('7z', ['x', '-bd', `-o${out}`, file], { env, stdio: 'ignore' });
        return new Map(readdirSync(out).map((n) => [n, Math.floor(statSync(path.join(out, n)).mtimeMs / 1000)]));
    } finally {
        rmSync(dir, { recursive: true, force: true });
    }
}

// Python's zipfile on a .zip: each member's name and its DOS date fields.
function zipfileFields(zip) {
    const dir = mkdtempSync(path.join(tmpdir(), 'kezno-zipfile-'));
    try {
        const file = path.join(dir, 'the.zip');
        writeFileSync(file, zip);
        return new Map(JSON.parse(execFileSync('python3', ['-c',
            'import json, sys, zipfile; print(json.dumps([[i.filename, list(i.date_time)] for i in zipfile.ZipFile(sys.argv[1]).infolist()]))',
            file], { encoding: 'utf8' })));
    } finally {
        rmSync(dir, { recursive: true, force: true });
    }
}

// The modification times the native kezno gives an archive's files in the
// test's time zone, by name.
const nativeTimes = (file) =>
    new Map([...runNative(NATIVE, file, { zone: ZONE }).files].map(([n, f]) => [n, Math.floor(f.mtimeMs / 1000)]));

test('the zip: names as kezno.exe gives them on Windows, and the native kezno\'s bytes', async () => {
    const page = await open(FILE());
    await drop(page, ['names.pit', 'long.pit']);
    const [names, long] = await finished(page, 2);
    assert.ok(names.ok && long.ok);
    // kezno.exe's names, as its own tests find them: ':' is refused, and
    // a device name loses its first letter.
    const onWindows = (n) => ({ 'Disk_1:_Notes': 'Disk_1__Notes', con: '_on' })[n.replace(/\.(info|data|rsrc)$/, '')]
        ?.concat(n.slice(n.lastIndexOf('.'))) ?? n;
    for (const [index, name, base] of [[0, 'names.pit', 'names'], [1, 'long.pit', 'long']]) {
        const zipBytes = (await download(page, index, [`Download all as ${base}.zip`], true)).get(`${base}.zip`);
        assert.equal(outside(zipBytes, 'zip'), 'ok', 'Python\'s zipfile finds every CRC right');
        const zip = readZip(zipBytes);
        const nat = nativeFiles(archive(name));
        assert.deepEqual([...zip.keys()].sort(), [...nat.keys()].map(onWindows).sort());
        for (const [n, b] of nat)
            assert.equal(sha256(zip.get(onWindows(n)).bytes), sha256(b), n);
    }
    // Names that differ only in case are one file on Windows: the later
    // entry's under the earlier's name, as kezno.exe leaves them there.
    await drop(page, ['cases.pit']);
    await finished(page, 3);
    const zip = readZip((await download(page, 2, ['Download all as cases.zip'], true)).get('cases.zip'));
    const nat = nativeFiles(archive('cases.pit'));
    assert.deepEqual([...zip.keys()], ['Case.info', 'Case.data', 'Case.rsrc']);
    for (const ext of ['info', 'data', 'rsrc'])
        assert.equal(sha256(zip.get(`Case.${ext}`).bytes), sha256(nat.get(`CASE.${ext}`)), ext);
    await page.close();
});

test('the zip\'s dates from 1904 to 2040, as unzip, 7-Zip and Python\'s zipfile read them', async () => {
    const page = await open(FILE());
    await drop(page, ['dates.pit']);
    await finished(page, 1);
    const zipBytes = (await download(page, 0, ['Download all as dates.zip'], true)).get('dates.zip');
    const nat = nativeTimes(archive('dates.pit'));
    // 7-Zip reads the NTFS times: every date as the native kezno gives it.
    assert.deepEqual(unpackedTimes(zipBytes, '7z'), nat);
    // unzip reads the extended timestamp, which holds 1970 to 2038, and the
    // DOS date beyond: before 1970 it has only the DOS date's first day.
    const unzipped = unpackedTimes(zipBytes, 'unzip');
    const first = 315550800; // 1980-01-01 00:00 in New York
    for (const [n, t] of nat)
        assert.equal(unzipped.get(n), /Date_(1904|1969)/.test(n) ? first : t, n);
    // Python's zipfile reads the DOS date alone: the Macintosh clock's
    // fields, from 1980 on.
    const mdates = { 1904: [1904, 1, 1, 12, 0, 0], 1969: [1969, 7, 20, 20, 17, 40], 1979: [1979, 12, 31, 23, 0, 0],
        2021: [2021, 3, 14, 12, 0, 0], 2038: [2038, 1, 20, 0, 0, 0], 2039: [2039, 6, 1, 12, 0, 0], 2040: [2040, 2, 6, 6, 28, 14] };
    for (const [n, fields] of zipfileFields(zipBytes)) {
        const clock = mdates[/Date_(\d+)/.exec(n)[1]];
        assert.deepEqual(fields, clock[0] < 1980 ? [1980, 1, 1, 0, 0, 0] : clock, n);
    }
    await page.close();
});

// The MacBinary II files the user's guide's recipe makes of the native
// kezno's files of an archive, by name: the recipe, not the page's own
// code, says what each must be.
function recipeBins(file) {
    const source = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../..');
    const recipe = execFileSync('sh', [path.join(source, 'tests/doc_block.sh'), source, 'recipe_tests.cpp'], { encoding: 'utf8' });
    const bins = new Map();
    runNative(NATIVE, file, {
        inFolder(dir) {
            for (const info of readdirSync(dir).filter((n) => n.endsWith('.info'))) {
                const stem = info.slice(0, -'.info'.length);
                writeFileSync(path.join(dir, 'recipe.sh'), recipe.replace(/ NAME\n*$/, ` '${stem}'\n`));
                execFileSync('sh', ['recipe.sh'], { cwd: dir });
                bins.set(`${stem}.bin`, readFileSync(path.join(dir, `${stem}.bin`)));
            }
        },
    });
    return bins;
}

test('MacBinary II files as the user\'s guide makes them, which file(1) calls MacBinary II', async () => {
    const page = await open(FILE());
    await drop(page, ['sample.pit', 'flags.pit']);
    const [sample, flags] = await finished(page, 2);
    // Named by the entries' Macintosh names, as kezno.exe makes names.
    assert.deepEqual(sample.bins, ['Read Me.bin', 'My File_1.bin', 'Icon.bin']);
    assert.deepEqual(flags.bins, ['Flags 0000.bin', 'Flags 000E.bin', 'Flags 4C0A.bin', 'Flags FFFF.bin']);
    // The recipe's, named by kezno's files, paired with the page's by the
    // name their headers hold.
    const nameIn = (bin) => bin.subarray(2, 2 + bin[1]).toString('hex');
    for (const [index, name, sec] of [[0, 'sample.pit', sample], [1, 'flags.pit', flags]]) {
        const bins = await download(page, index, sec.bins, true);
        const want = new Map([...recipeBins(archive(name)).values()].map((b) => [nameIn(b), b]));
        assert.deepEqual([...bins.values()].map(nameIn).sort(), [...want.keys()].sort());
        for (const [n, bin] of bins) {
            assert.equal(sha256(bin), sha256(want.get(nameIn(bin))), `${n}: as the recipe makes it`);
            assert.match(outside(bin, 'file'), /^MacBinary II/, `${n}: file(1) says`);
        }
    }
    await page.close();
});

test('beside the MacBinary files, what a Macintosh makes of names too long for its disks or starting with a control character', async () => {
    const page = await open(FILE());
    await drop(page, ['long.pit', 'sample.pit']);
    await finished(page, 2);
    const notes = await page.evaluate(() => [...document.querySelectorAll('.archive')].map((s) =>
        [...s.querySelectorAll('.note')].map((n) => n.textContent).join(' ')));
    assert.match(notes[0], /One of these names is longer than the 31 characters a Macintosh disk \(HFS\) holds/);
    assert.match(notes[0], /whose name begins with a control character/);
    assert.doesNotMatch(notes[1], /31 characters|control character/);
    await page.close();
});

test('the store\'s line: what is free on disk as it changes, and a budget that does not apply said so', { skip: ENGINE === 'webkit' && 'WebKit here has no page storage on disk' }, async () => {
    const page = await open(HTTP() + '#budget=64');
    assert.equal(await storeOf(page), 'disk');
    const line = () => page.evaluate(() => document.getElementById('store').textContent);
    const free = async () => /\(([\d.]+ \w+) used; the browser allows [\d.]+ \w+ more, as far as the disk has room\)/.exec(await line())?.[1];
    assert.match(await line(), /The budget in the page's address \(#budget=\) applies only to files kept in memory/);
    const before = await free();
    assert.ok(before !== undefined, await line());
    await page.upload([archive('big.pit')]);
    await finished(page, 1, 240000);
    await waitFor(page, (b) => !document.getElementById('store').textContent.includes(`(${b} used`), before);
    await page.close();
});

test('a 64 MiB archive picked: the progress bar moves, the bytes are the native ones, in every mode chosen', async () => {
    const page = await open(FILE());
    // Every value the progress bar takes, as the page sets it.
    await page.evaluate(() => {
        window.seen = new Set();
        new MutationObserver((changes) => {
            for (const c of changes) {
                if (c.target instanceof HTMLProgressElement)
                    window.seen.add(`${c.target.value}/${c.target.max}`);
            }
        }).observe(document.getElementById('results'), { subtree: true, attributes: true, attributeFilter: ['value', 'max'] });
    });
    await choose(page, '-u');
    await page.upload([archive('big.pit')]);
    await finished(page, 1, 240000);
    const seen = await page.evaluate(() => [...window.seen]);
    const partial = seen.filter((s) => {
        const [v, m] = s.split('/').map(Number);
        return m > 1 && v > 0 && v < m;
    });
    assert.ok(partial.length >= 1, `the progress bar moved: ${seen}`);
    assertSameFiles(await download(page, 0, ['Big_Text']), nativeFiles(archive('big.pit'), '-u'), 'big -u');
    await choose(page, '-r');
    await drop(page, ['sample.pit']);
    const [, rsrc] = await finished(page, 2);
    assertSameFiles(await download(page, 1, rsrc.files), nativeFiles(archive('sample.pit'), '-r'), 'sample -r');
    await page.close();
});

test('from a server on 127.0.0.1: the page is the one request, its files kept where the engine allows', async () => {
    served = [];
    const page = await open(HTTP());
    assert.equal(await storeOf(page), ENGINE === 'webkit' ? 'memory' : 'disk');
    await drop(page, ['sample.pit', 'again.pit']);
    const [sample, again] = await finished(page, 2);
    assert.ok(sample.ok && again.ok);
    assertSameFiles(await download(page, 0, sample.files), nativeFiles(archive('sample.pit')), 'served sample');
    assertSameFiles(await download(page, 1, again.files), nativeFiles(archive('again.pit')), 'served again', APART['again.pit']);
    // A request the page might try is refused by its policy, not sent.
    const refused = await page.evaluate(() => fetch('/kezno.html').then(() => 'sent', () => 'refused'));
    assert.equal(refused, 'refused');
    assert.deepEqual(served, ['/kezno.html']);
    await page.close();
});

// A damaged length can declare 2 GiB for a fork. In memory the run stops at
// the budget, whatever it is, with words that say so; kept on disk, the
// filler is written and the fork's CRC fails. No raw error either way.
for (const [what, hash] of [['on the default store', ''], ['in memory, at the default budget', '#store=memory'],
    ['in memory at 1600 MiB', '#store=memory&budget=1600'], ['in memory at 1700 MiB', '#store=memory&budget=1700'],
    ['in memory at 2048 MiB', '#store=memory&budget=2048'], ['in memory at 16 MiB', '#store=memory&budget=16']]) {
    test(`a fork declared 2 GiB long, ${what}, ends in words`, async () => {
        const page = await open(FILE() + hash);
        const store = await storeOf(page);
        await drop(page, ['cut.pit']);
        const [cut] = await finished(page, 1, 300000);
        assert.ok(!cut.ok && cut.warned, cut.state);
        assert.deepEqual(cut.rows, [['1', 'Huge', 'TEXT', 'ttxt', '2147483647', '0']]);
        assert.match(cut.state, /cut short/);
        if (store === 'memory') {
            assert.deepEqual(cut.files, ['Huge.info', 'Huge.data']);
            const budget = await page.evaluate(() => document.getElementById('store').textContent.match(/at most ([\d.]+ \w+)/)[1]);
            const mib = /budget=(\d+)/.exec(hash)?.[1];
            // The page's budget, not the device: kezno's words are for a report.
            assert.equal(cut.message, '');
            assert.match(cut.detail, /kezno said: Huge\.data: No space left on device/);
            assert.match(cut.state, /more than the \d+ MiB of memory this page may use/);
            if (mib !== undefined)
                assert.match(cut.state, new RegExp(`more than the ${mib} MiB`), `the budget of ${budget}`);
        } else if (/storage this browser gives the page is full/.test(cut.state)) {
            assert.equal(cut.message, `Huge.data: ${texts.NO_SPACE}`);
        } else {
            assert.deepEqual(cut.files, ['Huge.info', 'Huge.data', 'Huge.rsrc']);
            assert.equal(cut.message, texts.FORKS_DAMAGED);
        }
        assert.deepEqual(page.errors, []);
        await page.close();
    });
}

test('a name that cannot be a file under -d and -u: the command\'s own message, and words that do not call it damage', async () => {
    for (const mode of ['-d', '-u']) {
        const page = await open(FILE());
        await choose(page, mode);
        await drop(page, ['dots.pit']);
        const [dots] = await finished(page, 1);
        assert.equal(dots.message, native(archive('dots.pit'), mode).err.trimEnd());
        assert.equal(dots.message, `..: ${texts.IS_DIRECTORY}`);
        assert.match(dots.state, /Stopped in entry 2: its name, “\.\.”, cannot be the name of a file/);
        assert.ok(!dots.warned, 'not called damaged');
        assertSameFiles(await download(page, 0, dots.files), nativeFiles(archive('dots.pit'), mode), `dots ${mode}`);
        await page.close();
    }
    const page = await open(FILE());
    await choose(page, '-d');
    await drop(page, ['noname.pit']);
    const [noname] = await finished(page, 1);
    assert.equal(noname.message, texts.NO_SUCH_FILE);
    assert.match(noname.state, /Stopped in entry 1: its name, an empty one, cannot be the name of a file/);
    assert.ok(!noname.warned);
    await page.close();
});

test('a sound archive past the memory budget: told apart from damage, with advice this browser can follow', async () => {
    // (From a web host: WebKit reads an archive opened from disk whole.)
    const page = await open((ENGINE === 'webkit' ? HTTP() : FILE()) + '#store=memory&budget=16');
    await drop(page, ['big.pit']);
    const [big] = await finished(page, 1, 240000);
    assert.match(big.state, /Stopped in entry 1: the files of this archive need more than the 16 MiB of memory/);
    assert.match(big.state, /The archive itself looks sound/);
    assert.doesNotMatch(big.state, /damaged/);
    assert.ok(!big.warned);
    // kezno's "No space left on device" is for a report: the device has room.
    assert.equal(big.message, '');
    assert.match(big.detail, /kezno said: Big_Text\.data: No space left on device/);
    assert.equal(await page.evaluate(() => document.querySelector('.archive .state').className), 'state stopped');
    const heading = await page.evaluate(() => document.querySelector('.archive h3').textContent);
    assert.equal(heading, 'Files, as far as the archive was unpacked');
    // What this browser offers instead: a folder in Chromium (from disk it
    // has no page storage), the disk in Firefox, neither in WebKit.
    const advice = { chromium: /Write them into a folder instead/, firefox: /without #store=memory/, webkit: /without #budget=/ }[ENGINE];
    assert.match(big.state, advice);
    await page.close();
});

test('an archive the page must take out of what wraps it whole, weighed against the budget first', { skip: ENGINE !== 'webkit' && 'only WebKit cannot let the program wait for what it takes out' }, async () => {
    const zip = path.join(wrappedDir, 'big.zip');
    execFileSync('zip', ['-q', '-1', '-j', zip, archive('big.pit')]);
    const page = await open(HTTP() + '#budget=16');
    await page.upload([zip, wrapped['sample.pit.hqx']]);
    const [big, sample] = await finished(page, 2);
    assert.match(big.state, /^Opened “big\.pit” in the zip\. Not unpacked: this browser lets the page take an archive out of what wraps it only by reading it into memory whole first/);
    assert.match(big.state, /larger than the 16 MiB of memory .* use the kezno command on the archive taken out/);
    assert.ok(sample.ok, sample.state);
    await page.close();
});

test('an archive the page would have to read whole, weighed against the budget before it is read', { skip: ENGINE !== 'webkit' && 'only WebKit opened from disk keeps its worker from reading files' }, async () => {
    const page = await open(FILE() + '#budget=16');
    await drop(page, ['big.pit', 'sample.pit']);
    const [big, sample] = await finished(page, 2);
    assert.match(big.state, /Not unpacked: opened from disk, this browser lets the page read an archive only by reading it into memory whole/);
    assert.match(big.state, /larger than the 16 MiB of memory/);
    assert.deepEqual(big.files, []);
    assert.ok(sample.ok, sample.state);
    const said = await page.evaluate(() => document.getElementById('store').textContent);
    assert.match(said, /read into memory whole before it is unpacked, and counts against that/);
    await page.close();
});

// What each file of section `index` gives back when it is saved: its size,
// whether a byte of each of its MiB can be read, and whether its first and
// last MiB are zeros; or that the page refused to make it, in its words
// for a browser that would keep no more in memory just then.
async function readBack(page, index) {
    return page.evaluate(async (index) => {
        const sec = document.querySelectorAll('.archive')[index];
        const state = sec.querySelector('.zip-state');
        const out = [];
        for (const b of sec.querySelectorAll('button.file')) {
            const name = b.textContent;
            state.textContent = '';
            b.click();
            while (window.__saved[name] === undefined && state.textContent === '')
                await new Promise((r) => setTimeout(r, 20));
            if (window.__saved[name] === undefined) {
                out.push({ name, refused: state.textContent.startsWith(`${name} could not be made: the browser would keep no more in memory`) });
                continue;
            }
            const blob = window.__saved[name];
            delete window.__saved[name];
            let ok = true;
            let zeros = true;
            try {
                for (let at = 0; at < blob.size; at += 2 ** 20)
                    await blob.slice(at, at + 1).arrayBuffer();
                for (const at of [0, Math.max(blob.size - 2 ** 20, 0)])
                    zeros &&= new Uint8Array(await blob.slice(at, at + 2 ** 20).arrayBuffer()).every((x) => x === 0);
            } catch {
                ok = false;
            }
            out.push({ name, size: blob.size, ok, zeros });
        }
        return out;
    }, index);
}

// Unpacks fill2g.pit, whose last file takes 2 GiB less 64 KiB: whatever the
// page lists must be saved whole, and whatever it cannot keep it says.
async function unpackLargest(b, url) {
    const page = await open(url, b);
    try {
        await page.upload([archive('fill2g.pit')]);
        const [sec] = await finished(page, 1, 600000);
        const files = await readBack(page, 0);
        for (const f of files)
            assert.ok(f.ok || f.refused, `${f.name}, listed, can be read back, or is refused in words`);
        const fill = files.find((f) => f.name === 'Fill.data');
        if (sec.ok) {
            assert.equal(fill.size, 2147418112);
            assert.ok(fill.zeros);
        } else {
            assert.match(sec.state, /^Stopped in entry 2: .*(more than the \d+ MiB of memory|no more of this archive's files in memory|storage this browser gives the page is full)|^Not unpacked: opened from disk, this browser lets the page read an archive only by reading it into memory whole first, and this one \(2\.00 GiB\) is larger/);
            assert.doesNotMatch(sec.state, /damaged/);
            assert.ok(fill === undefined || fill.size < 2147418112);
        }
        // Kept in memory, the browser may give up what it kept.
        if (sec.files.length > 0 && await storeOf(page) === 'memory')
            await assertZipped(page, 0, 'fill2g.zip');
        return sec;
    } finally {
        // Its 2 GiB given back before the next test, which may want the room.
        await page.evaluate(() => document.getElementById('clear').click());
        await page.close();
    }
}

// The names of the members of a .zip the page handed out, read from its
// central directory in the page (a zip of gigabytes stays there).
function zipMembers(page, name) {
    return page.evaluate(async (name) => {
        const z = window.__saved[name];
        delete window.__saved[name];
        const view = async (at, n) => new DataView(await z.slice(at, at + n).arrayBuffer());
        const tailAt = Math.max(0, z.size - 65558);
        const tail = await view(tailAt, z.size - tailAt);
        let e = tail.byteLength - 22;
        while (tail.getUint32(e, true) !== 0x06054b50)
            e--;
        let [count, cdSize, cdAt] = [tail.getUint16(e + 10, true), tail.getUint32(e + 12, true), tail.getUint32(e + 16, true)];
        if (cdAt === 0xffffffff || count === 0xffff) {
            const z64 = await view(Number(tail.getBigUint64(e - 20 + 8, true)), 56);
            [count, cdSize, cdAt] = [32, 40, 48].map((o) => Number(z64.getBigUint64(o, true)));
        }
        const cd = await view(cdAt, cdSize);
        const names = [];
        for (let at = 0, i = 0; i < count; i++) {
            const n = cd.getUint16(at + 28, true);
            names.push(new TextDecoder().decode(new Uint8Array(cd.buffer, at + 46, n)));
            at += 46 + n + cd.getUint16(at + 30, true) + cd.getUint16(at + 32, true);
        }
        return names;
    }, name);
}

// The zip of section `index`, clicked: made, holding every file the page
// lists, or refused in words of the page's own, never an exception's.
async function assertZipped(page, index, name) {
    await page.evaluate((index) => document.querySelectorAll('.archive')[index].querySelector('button.zip').click(), index);
    await waitFor(page, (name) => window.__saved[name] !== undefined || /could not be made/.test(document.querySelector('.zip-state').textContent),
        name, 300000);
    const state = await page.evaluate(() => document.querySelector('.zip-state').firstChild?.textContent ?? '');
    assert.doesNotMatch(state, /Error|Failed to/, 'no exception\'s words');
    if (state !== '') {
        assert.match(state, /^The zip could not be made: the browser would keep no more in memory just now/);
        return;
    }
    const listed = await page.evaluate((index) => [...document.querySelectorAll('.archive')[index].querySelector('ul.files').children]
        .map((li) => li.querySelector('button').textContent), index);
    const members = await zipMembers(page, name);
    for (const f of listed)
        assert.ok(members.includes(f), `${f}: in the zip`);
}

for (const [what, where] of [['from disk', () => FILE()], ['over http', () => HTTP()], ['in memory', () => FILE() + '#store=memory']]) {
    test(`the largest file a fork can nearly hold, ${what}: listed only where it can be saved`, async () => {
        await unpackLargest(browser, where());
    });
}

// Several archives of 100 MiB in a row, in a browser just started (where
// Chromium keeps less, and a slice of what it keeps in memory costs a copy
// of its bytes): every file each lists can be saved whole, or the page says
// why not in its own words; the zip of every archive holds each one.
test('several large archives in a row, just after the browser starts: every file listed can be saved, and is in the zip', async () => {
    const fresh = await launch(ENGINE, { zone: ZONE });
    try {
        const page = await open(FILE(), fresh);
        const names = Array.from({ length: 6 }, (_, i) => `fork100-${i + 1}.pit`);
        const dir = mkdtempSync(path.join(tmpdir(), 'kezno-row-'));
        try {
            for (const n of names)
                copyFileSync(archive('fork100.pit'), path.join(dir, n));
            await page.upload(names.map((n) => path.join(dir, n)));
            const secs = await finished(page, names.length, 600000);
            for (const [i, sec] of secs.entries()) {
                assert.doesNotMatch(sec.state, /damaged/, `${sec.name}: ${sec.state}`);
                for (const f of await readBack(page, i))
                    assert.ok(f.ok || f.refused, `${sec.name}: ${f.name}, listed, can be read back, or is refused in words`);
            }
            await page.evaluate(() => document.getElementById('zip-all').click());
            await waitFor(page, () => window.__saved['kezno archives.zip'] !== undefined ||
                /could not be made/.test(document.getElementById('zip-all-state').textContent), undefined, 300000);
            const state = await page.evaluate(() => document.getElementById('zip-all-state').firstChild?.textContent ?? '');
            assert.equal(state, '', 'the zip made');
            const members = await zipMembers(page, 'kezno archives.zip');
            const listed = await page.evaluate(() => [...document.querySelectorAll('.archive')].flatMap((s) =>
                [...s.querySelector('ul.files').children].map((li) =>
                    `${s.querySelector('h2').textContent.replace(/\.pit$/, '')}/${li.querySelector('button').textContent}`)));
            for (const f of listed)
                assert.ok(members.some((m) => m.replace(/ \(incomplete\)\//, '/') === f), `${f}: in the zip`);
        } finally {
            rmSync(dir, { recursive: true, force: true });
        }
        await page.close();
    } finally {
        await fresh.close();
    }
});

test('the largest file, where the browser keeps little: it stops in words, and what it lists can be saved', { skip: (ENGINE !== 'chromium' && 'only Chromium gives up Blobs past its room for them, which a small profile folder shows') || (process.getuid?.() !== 0 && 'mounting a small file system for the profile needs root') }, async () => {
    // Chromium keeps at most 2 GiB of Blobs in memory and pages the rest out
    // to its profile's folder, as far as that has room: on a file system of
    // 64 MiB the Blobs past 2 GiB cannot be kept.
    const small = mkdtempSync(path.join(tmpdir(), 'kezno-small-'));
    execFileSync('mount', ['-t', 'tmpfs', '-o', 'size=64m', 'tmpfs', small]);
    const saved = process.env.TMPDIR;
    try {
        process.env.TMPDIR = small;
        const b = await launch(ENGINE, { zone: ZONE });
        try {
            const sec = await unpackLargest(b, FILE());
            assert.match(sec.state, /the browser would keep no more of this archive's files in memory/);
        } finally {
            await b.close();
        }
    } finally {
        if (saved === undefined)
            delete process.env.TMPDIR;
        else
            process.env.TMPDIR = saved;
        execFileSync('umount', [small]);
        rmSync(small, { recursive: true, force: true });
    }
});

test('the sample as it is found, BinHex, MacBinary II, AppleSingle and zipped, from disk and over http: the native kezno\'s files of the bare sample, each naming what was opened', async () => {
    const sample = nativeFiles(archive('sample.pit'));
    const ok = 'Unpacked: 3 entries, every one checked and complete.';
    const cases = [
        // [file, its section, what the outcome says]
        ['Game.pit', 'Game.pit', `Opened BinHex 4.0 of “sample.pit”, checks good. ${ok}`],
        ['mail.hqx', 'mail.hqx', `Opened BinHex 4.0 of “sample.pit”, checks good. ${ok}`],
        ['sample.pit.bin', 'sample.pit.bin', `Opened MacBinary II of “sample.pit”, header CRC good. ${ok}`],
        ['sample.as', 'sample.as', `Opened AppleSingle of “sample.pit”. ${ok}`],
        ['stored.zip', 'stored.zip/Disks/sample.pit', `Opened “Disks/sample.pit” in the zip, CRC-32 good. ${ok}`],
        ['deflated.zip', 'deflated.zip/Disks/sample.pit', `Opened “Disks/sample.pit” in the zip, CRC-32 good. ${ok}`],
        ['hqx.zip', 'hqx.zip/Disks/sample.pit.hqx',
            `Opened “Disks/sample.pit.hqx” in the zip, CRC-32 good; in it, BinHex 4.0 of “sample.pit”, checks good. ${ok}`],
    ];
    for (const url of [FILE(), HTTP()]) {
        const page = await open(url);
        assert.match(await page.evaluate(() => document.getElementById(document.getElementById('pick').getAttribute('aria-describedby')).textContent),
            /BinHex \(\.hqx\),\s+MacBinary \(\.bin\), AppleSingle, or in a \.zip/);
        await page.upload(cases.map(([f]) => wrapped[f]));
        const secs = await finished(page, cases.length);
        assert.deepEqual(secs.map((s) => [s.name, s.state]), cases.map(([, name, state]) => [name, state]), url);
        for (const [i, sec] of secs.entries())
            assertSameFiles(await download(page, i, sec.files), sample, `${url}: ${sec.name}`);
        // The archive's own name, from what wraps it, names what is made of it.
        const zips = await page.evaluate(() => [...document.querySelectorAll('.archive')].map((s) => s.querySelector('button.zip').textContent));
        assert.deepEqual(zips, cases.map(() => 'Download all as sample.zip'));
        await page.close();
    }
});

test('what the page does not read is named in words, in its own look, and no file that does not begin as an archive is called cut short', async () => {
    const page = await open(FILE());
    await page.upload([...NAMED.map(([f]) => wrapped[f]), archive('notpit.bin'), archive('cut.pit')]);
    const secs = await finished(page, NAMED.length + 2);
    const looks = await page.evaluate(() => [...document.querySelectorAll('.archive .state')].map((s) => s.className));
    for (const [i, [name, words]] of NAMED.entries()) {
        assert.equal(secs[i].state, words, name);
        assert.equal(looks[i], 'state foreign', name);
        assert.deepEqual(secs[i].files, [], name);
    }
    const [notpit, cut] = secs.slice(NAMED.length);
    assert.match(notpit.state, /^This is not a Packit archive/);
    assert.doesNotMatch(notpit.state, /cut short/, 'a file that does not begin as an archive');
    assert.match(cut.state, /looks cut short/, 'an archive cut short');
    await page.close();
});

test('a damaged wrapper: words that name it, what it holds unpacked as far as it goes, and the queue goes on', async () => {
    const mended = 'What it holds was unpacked all the same, and the archive\'s own CRCs judge each entry.';
    const cut = 'It looks cut short or damaged, for example by a download that did not finish: a whole copy may unpack.';
    const cases = [
        ['flipped.hqx', new RegExp(`^Opened BinHex 4\\.0 of “sample\\.pit”, whose data fork CRC is wrong\\. ${mended} The archive is damaged in entry \\d`)],
        ['cut.hqx', new RegExp(`^Opened BinHex 4\\.0 of “sample\\.pit”, which ends before the file it holds does\\. ${cut} `)],
        ['badcrc.bin', new RegExp(`^Opened MacBinary II of “sample\\.pit”, whose header CRC is wrong\\. ${mended} Unpacked: 3 entries`)],
        ['cut.bin', new RegExp(`^Opened MacBinary II of “sample\\.pit”, which ends 1348 bytes before the file it holds does\\. ${cut} `)],
        ['badcrc.zip', new RegExp(`^Opened “Disks/sample\\.pit” in the zip, whose CRC-32 is wrong\\. ${mended} Unpacked: 3 entries`)],
    ];
    for (const url of [FILE(), HTTP()]) {
        const page = await open(url);
        await page.upload([...cases.map(([f]) => wrapped[f]), archive('sample.pit')]);
        const secs = await finished(page, cases.length + 1);
        for (const [i, [name, words]] of cases.entries()) {
            assert.match(secs[i].state, words, `${url}: ${name}`);
            // Cut short once, by what wraps it: not again for the archive.
            assert.equal(secs[i].state.split('cut short').length - 1, name.startsWith('cut') ? 1 : 0, `${url}: ${name}: ${secs[i].state}`);
        }
        assert.ok(secs.at(-1).ok, secs.at(-1).state);
        // What the archive held before the wrapper ended is kept.
        assert.ok(secs[1].files.includes('Read_Me.data'), `${url}: ${secs[1].files}`);
        await page.close();
    }
});

test('an empty file is called empty, and an archive cut short is said to look so', async () => {
    const page = await open(FILE());
    await drop(page, ['empty.pit', 'truncated.pit', 'damaged.pit']);
    const [empty, truncated, damaged] = await finished(page, 3);
    assert.match(empty.state, /This file is empty/);
    assert.equal(empty.message, '');
    assert.equal(truncated.message, texts.HEADER_DAMAGED);
    assert.match(truncated.state, /damaged in entry 2.*looks cut short, for example by a download that did not finish/);
    assert.doesNotMatch(damaged.state, /cut short/);
    await page.close();
});

test('a run stopped by the person: words for it, and the next archive goes on', async () => {
    const page = await open(FILE());
    await page.upload([archive('big.pit')]);
    await drop(page, ['sample.pit']);
    // Found running and stopped in one step of the page's: a run that ends
    // in between cannot take the click.
    await waitFor(page, () => {
        const p = document.querySelector('.archive progress');
        if (p === null || p.value === 0)
            return false;
        document.querySelector('.archive button.stop').click();
        return true;
    });
    const [big, sample] = await finished(page, 2);
    assert.match(big.state, /Stopped, as you asked/);
    assert.deepEqual(big.files, []);
    assert.ok(sample.ok, sample.state);
    await page.close();
});

test('an archive that cannot be read any more: words for it, and the queue goes on', async () => {
    // It is removed from the disk after it was chosen, while the archive
    // before it keeps the worker busy.
    const dir = mkdtempSync(path.join(tmpdir(), 'kezno-gone-'));
    try {
        const gone = path.join(dir, 'gone.pit');
        copyFileSync(archive('big.pit'), gone);
        const page = await open(FILE());
        await page.upload([archive('big.pit')]);
        await page.upload([gone]);
        await drop(page, ['sample.pit']);
        rmSync(gone);
        const [big, lost, sample] = await finished(page, 3, 240000);
        assert.ok(big.ok, big.state);
        assert.match(lost.state, /could not be read to its end/);
        assert.ok(sample.ok, sample.state);
        assert.deepEqual(page.errors, []);
        await page.close();
    } finally {
        rmSync(dir, { recursive: true, force: true });
    }
});

test('an archive rewritten after it was chosen: told so, as one that cannot be read, in every engine', async () => {
    const dir = mkdtempSync(path.join(tmpdir(), 'kezno-changed-'));
    try {
        const page = await open(FILE());
        const size = statSync(archive('sample.pit')).size;
        const cases = [['shorter', Buffer.alloc(200)], ['same size', Buffer.alloc(size, 0x41)], ['longer', Buffer.alloc(5 * size, 0x42)]];
        for (const [what] of cases)
            copyFileSync(archive('sample.pit'), path.join(dir, `${what}.pit`));
        // Chosen while the archive before them keeps the worker busy, and
        // rewritten before their turn.
        await page.upload([archive('big.pit')]);
        await page.upload(cases.map(([what]) => path.join(dir, `${what}.pit`)));
        for (const [what, bytes] of cases)
            writeFileSync(path.join(dir, `${what}.pit`), bytes);
        const [, ...secs] = await finished(page, 1 + cases.length, 240000);
        for (const [i, sec] of secs.entries())
            assert.match(sec.state, /^The archive could not be read to its end: the file was changed, moved or removed since it was chosen/, cases[i][0]);
        await page.close();
    } finally {
        rmSync(dir, { recursive: true, force: true });
    }
});

// Injected before the page's own scripts: the kezno worker's source given a
// listener that throws for the archive named throw.pit, and every worker
// kept in window.__workers, so that a test can end one.
function injectFaults() {
    const MakeBlob = window.Blob;
    window.Blob = function (parts, options) {
        if (options?.type === 'text/javascript' && typeof parts[0] === 'string' && parts[0].includes('LC_ALL=C.UTF-8'))
            parts = ['addEventListener("message", (e) => { if (e.data.source?.blob?.name === "throw.pit") throw new Error("injected"); });', ...parts];
        return new MakeBlob(parts, options);
    };
    window.Blob.prototype = MakeBlob.prototype;
    const MakeWorker = window.Worker;
    window.__workers = [];
    window.Worker = function (url, options) {
        const w = new MakeWorker(url, options);
        window.__workers.push(w);
        return w;
    };
}

test('a worker that throws, and one that is ended: words for each, and the queue goes on', { skip: ENGINE === 'webkit' && 'WebKit\'s driver runs no script before the page\'s own' }, async () => {
    const page = await browser.page();
    await page.preload(injectFaults);
    await page.goto(FILE());
    await page.evaluate(() => new Promise((ok) => {
        const check = () => (document.getElementById('store').dataset.store !== undefined ? ok() : setTimeout(check, 20));
        check();
    }));
    const sample = readFileSync(archive('sample.pit')).toString('base64');
    await page.evaluate((b64) => {
        const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
        const dt = new DataTransfer();
        dt.items.add(new File([bytes], 'throw.pit'));
        dt.items.add(new File([bytes], 'after.pit'));
        document.getElementById('drop').dispatchEvent(new DragEvent('drop', { dataTransfer: dt, bubbles: true, cancelable: true }));
    }, sample);
    const [thrown, afterIt] = await finished(page, 2);
    assert.match(thrown.state, /could not run kezno to the end/);
    assert.ok(afterIt.ok, afterIt.state);
    // A worker ended in the middle of a run says nothing more: the page
    // takes its silence for its end.
    await page.upload([archive('big.pit')]);
    await drop(page, ['sample.pit']);
    // Found running and ended in one step of the page's, as a stop is.
    await waitFor(page, () => {
        const p = document.querySelectorAll('.archive progress')[0];
        if (p === undefined || p.value === 0)
            return false;
        window.__workers.at(-1).terminate();
        return true;
    });
    const [, , killed, next] = await finished(page, 4, 60000);
    assert.match(killed.state, /stopped answering/);
    assert.ok(next.ok, next.state);
    await page.close();
});

test('a browser without WebAssembly is told so, in words', { skip: ENGINE === 'webkit' && 'WebKit\'s driver runs no script before the page\'s own' }, async () => {
    const page = await browser.page();
    await page.preload(() => {
        delete window.WebAssembly;
    });
    await page.goto(FILE());
    await waitFor(page, () => /cannot run kezno/.test(document.getElementById('store').textContent));
    assert.equal(await page.evaluate(() => document.getElementById('choose').hidden), true);
    await page.close();
});

test('the page\'s storage running out: words for it, and what was written stays', { skip: ENGINE === 'webkit' && 'WebKit here has no page storage on disk' }, async () => {
    const small = ENGINE === 'firefox' ? await launch('firefox', { zone: ZONE, quotaBytes: 24 * 2 ** 20 }) : browser;
    try {
        const page = await small.page();
        if (ENGINE === 'chromium')
            await small.quota(page, base, 24 * 2 ** 20);
        await page.goto(HTTP());
        await waitFor(page, () => document.getElementById('store').dataset.store !== undefined);
        assert.equal(await storeOf(page), 'disk');
        await page.upload([archive('big.pit')]);
        const [big] = await finished(page, 1, 240000);
        assert.match(big.state, /storage this browser gives the page is full\. There are no complete entries before it\./);
        assert.match(big.message, /Big_Text\.data: No space left on device/);
        assert.deepEqual(big.files, ['Big_Text.info', 'Big_Text.data']);
        await page.close();
    } finally {
        if (small !== browser)
            await small.close();
    }
});

test('files written into a folder given in place of the person\'s choice', { skip: ENGINE !== 'chromium' && 'only Chromium offers a folder to write into' }, async () => {
    // The folder the picker gives: one of the page's own storage, which has
    // the same kind of handle as a folder of the person's.
    const page = await browser.page();
    await page.preload(() => {
        window.showDirectoryPicker = async () => (await navigator.storage.getDirectory()).getDirectoryHandle('chosen', { create: true });
    });
    await page.goto(HTTP() + '#store=memory');
    await waitFor(page, () => document.getElementById('choose-folder') !== null);
    await page.evaluate(() => document.getElementById('choose-folder').click());
    await waitFor(page, () => document.getElementById('store').dataset.store === 'folder');
    await keepDownloads(page);
    // again.pit's first entry's files, written before its second asks for
    // their names, are moved aside in the folder.
    await drop(page, ['sample.pit', 'again.pit']);
    const secs = await finished(page, 2);
    for (const [i, name] of ['sample.pit', 'again.pit'].entries()) {
        assert.ok(secs[i].ok, `${name}: ${secs[i].state}`);
        const written = await page.evaluate(async (folder) => {
            const dir = await (await (await navigator.storage.getDirectory()).getDirectoryHandle('chosen')).getDirectoryHandle(folder);
            const out = [];
            for await (const [n] of dir.entries())
                out.push(n);
            return out.sort();
        }, name.replace(/\.pit$/, ''));
        const nat = nativeFiles(archive(name));
        assert.deepEqual(written, [...nat.keys(), ...(APART[name] ?? [])].sort(), `${name}: the folder's files`);
        assertSameFiles(await download(page, i, secs[i].files), nat, `${name}: in a folder`, APART[name]);
    }
    await page.close();
});

test('clearing the results removes their files from the page\'s storage, and so does a page opened after a tab was closed', { skip: ENGINE === 'webkit' && 'WebKit here has no page storage on disk' }, async () => {
    const page = await open(HTTP());
    await drop(page, ['sample.pit', 'names.pit']);
    await finished(page, 2);
    const spools = () => page.evaluate(async () => {
        const out = [];
        for await (const [n, h] of (await navigator.storage.getDirectory()).entries()) {
            if (h.kind === 'directory' && n.startsWith('tab-')) {
                for await (const [f] of h.entries())
                    out.push(f);
            }
        }
        return out;
    });
    assert.equal((await spools()).length, 2);
    await page.evaluate(() => document.getElementById('clear').click());
    assert.equal(await page.evaluate(() => document.querySelectorAll('.archive').length), 0);
    const deadline = Date.now() + 10000;
    while ((await spools()).length > 0 && Date.now() < deadline)
        await new Promise((r) => setTimeout(r, 100));
    assert.deepEqual(await spools(), []);
    // A tab closed with its results still there: the next page removes
    // its folder, and keeps its own.
    await drop(page, ['sample.pit']);
    await finished(page, 1);
    await page.close();
    const next = await open(HTTP());
    const folders = () => next.evaluate(async () => {
        const out = [];
        for await (const [n, h] of (await navigator.storage.getDirectory()).entries()) {
            if (h.kind === 'directory' && n.startsWith('tab-'))
                out.push(n);
        }
        return out;
    });
    const until = Date.now() + 10000;
    while ((await folders()).length > 1 && Date.now() < until)
        await new Promise((r) => setTimeout(r, 100));
    assert.equal((await folders()).length, 1, 'only the open tab\'s folder is left');
    await next.close();
});

// The folders and files of the page's storage, and what the browser says
// it takes.
const storage = (page) => page.evaluate(async () => {
    const files = [];
    const folders = [];
    for await (const [n, h] of (await navigator.storage.getDirectory()).entries()) {
        if (h.kind === 'directory' && n.startsWith('tab-')) {
            folders.push(n);
            for await (const [f] of h.entries())
                files.push(f);
        }
    }
    return { folders, files, used: (await navigator.storage.estimate()).usage };
});

test('a run stopped, and a tab reloaded in the middle of one, leave nothing in the page\'s storage, and the line says so', { skip: ENGINE === 'webkit' && 'WebKit here has no page storage on disk' }, async () => {
    const page = await open(HTTP());
    // Stopped, or left, with a gigabyte or so written.
    const halfway = () => waitFor(page, () => {
        const p = document.querySelector('.archive progress');
        return p !== null && p.value > p.max / 4;
    });
    await page.upload([archive('fill2g.pit')]);
    await halfway();
    await page.evaluate(() => document.querySelector('.archive button.stop').click());
    const [stopped] = await finished(page, 1);
    assert.match(stopped.state, /Stopped, as you asked/);
    const deadline = Date.now() + 15000;
    while ((await storage(page)).files.length > 0 && Date.now() < deadline)
        await new Promise((r) => setTimeout(r, 200));
    assert.deepEqual((await storage(page)).files, [], 'nothing of the stopped run kept');
    await page.upload([archive('fill2g.pit')]);
    await halfway();
    await page.goto(HTTP());
    await waitFor(page, () => document.getElementById('store').dataset.store !== undefined);
    const until = Date.now() + 40000;
    let seen = await storage(page);
    while ((seen.folders.length > 1 || seen.files.length > 0) && Date.now() < until) {
        await new Promise((r) => setTimeout(r, 200));
        seen = await storage(page);
    }
    assert.equal(seen.folders.length, 1, 'only the reloaded tab\'s own folder');
    assert.deepEqual(seen.files, []);
    assert.ok(seen.used < 2 ** 20, `${seen.used} bytes used`);
    // The line tells it as it is: what the old tab's run took is gone.
    await waitFor(page, () => /\(([\d.]+ bytes|[\d.]+ KiB) used;/.test(document.getElementById('store').textContent), undefined, 20000);
    await page.close();
});

test('the files of every archive as one .zip, each under its archive\'s name, a damaged one\'s marked', async () => {
    const page = await open(FILE());
    await drop(page, ['sample.pit', 'sample.pit', 'damaged.pit']);
    await finished(page, 3);
    await page.evaluate(() => document.getElementById('zip-all').click());
    const zipBytes = (await saved(page, ['kezno archives.zip'], true)).get('kezno archives.zip');
    assert.equal(outside(zipBytes, 'zip'), 'ok');
    const zip = readZip(zipBytes);
    const want = new Map();
    for (const [folder, name] of [['sample', 'sample.pit'], ['sample (2)', 'sample.pit'], ['damaged (damaged)', 'damaged.pit']])
        for (const [n, b] of nativeFiles(archive(name)))
            want.set(`${folder}/${n}`, b);
    const note = 'damaged (damaged)/About these files.txt';
    assert.deepEqual([...zip.keys()].sort(), [...want.keys(), note].sort());
    for (const [n, b] of want)
        assert.equal(sha256(zip.get(n).bytes), sha256(b), n);
    const told = zip.get(note).bytes.toString('utf8');
    assert.match(told, /^damaged\.pit: The archive is damaged in entry 2/);
    assert.match(told, /the run ended \(entry 2, “Second”\):\r\n {2}Second\.info \(damaged\)\r\n {2}Second\.data \(damaged\)\r\n {2}Second\.rsrc \(damaged\)\r\n$/u);
    assert.doesNotMatch(told, /First/);
    await page.close();
});

// What outside readers make of a zip's member names: Python's zipfile's
// list, and unzip's, and the files unzip leaves in an empty folder (none
// outside it, and none asked about twice).
function outsideNames(zip) {
    const dir = mkdtempSync(path.join(tmpdir(), 'kezno-names-'));
    try {
        const file = path.join(dir, 'the.zip');
        writeFileSync(file, zip);
        const listed = JSON.parse(execFileSync('python3', ['-c',
            'import json, sys, zipfile; print(json.dumps(zipfile.ZipFile(sys.argv[1]).namelist()))', file], { encoding: 'utf8' }));
        const unzipList = execFileSync('unzip', ['-Z1', file], { encoding: 'utf8' }).trimEnd().split('\n');
        const out = path.join(dir, 'out', 'in');
        mkdirSync(out, { recursive: true });
        execFileSync('unzip', ['-qn', file, '-d', out]);
        const left = execFileSync('find', [path.join(dir, 'out'), '-type', 'f'], { encoding: 'utf8' }).trimEnd().split('\n')
            .map((f) => path.relative(out, f));
        return { listed, unzipList, left };
    } finally {
        rmSync(dir, { recursive: true, force: true });
    }
}

test('every name in every zip stays in its folder, whatever the archives are called', async () => {
    const page = await open(FILE());
    const sample = readFileSync(archive('sample.pit')).toString('base64');
    const called = ['.pit', '..pit', '...pit', '/x.pit', 'Disk 1/2: Notes.pit'];
    await page.evaluate((b64, called) => {
        const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
        const dt = new DataTransfer();
        for (const n of called)
            dt.items.add(new File([bytes], n));
        document.getElementById('drop').dispatchEvent(new DragEvent('drop', { dataTransfer: dt, bubbles: true, cancelable: true }));
    }, sample, called);
    await drop(page, ['special.pit']);
    await finished(page, called.length + 1);
    const zips = [];
    for (const id of ['zip-all', 'zip-all-mac']) {
        const name = id === 'zip-all' ? 'kezno archives.zip' : 'kezno archives (Mac).zip';
        await page.evaluate((id) => document.getElementById(id).click(), id);
        zips.push([name, (await saved(page, [name], true)).get(name)]);
    }
    for (const [index, sec] of (await finished(page, called.length + 1)).entries()) {
        const base = sec.name.replace(/\.pit$/, '') || sec.name;
        for (const name of [`${base}.zip`, `${base} (Mac).zip`]) {
            await page.evaluate((index, name) => [...document.querySelectorAll('.archive')[index].querySelectorAll('button.zip')]
                .find((b) => b.textContent === `Download all as ${name}`).click(), index, name);
            zips.push([name, (await saved(page, [name], true)).get(name)]);
        }
    }
    for (const [name, zip] of zips) {
        const { listed, unzipList, left } = outsideNames(zip);
        assert.deepEqual(unzipList, listed, `${name}: unzip lists what zipfile lists`);
        assert.equal(new Set(listed).size, listed.length, `${name}: no name twice`);
        for (const member of listed) {
            assert.ok(!member.startsWith('/') && !member.includes('\0'), `${name}: ${JSON.stringify(member)}`);
            for (const part of member.split('/'))
                assert.ok(part !== '' && part !== '.' && part !== '..', `${name}: ${JSON.stringify(member)} has a part ${JSON.stringify(part)}`);
        }
        assert.deepEqual([...left].sort(), [...listed].sort(), `${name}: unzip leaves every file in its folder, each once`);
    }
    await page.close();
});

test('files listed in the order kezno wrote them, the damaged entry\'s marked as such', async () => {
    const page = await open(FILE());
    await drop(page, ['damaged.pit', 'sample.pit']);
    await finished(page, 2);
    const lists = await page.evaluate(() => [...document.querySelectorAll('.archive')].map((s) =>
        [...s.querySelectorAll('ul.files li')].map((li) => li.textContent.replace(/ [\d.]+ (bytes|KiB)/, ''))));
    assert.deepEqual(lists[0], ['First.info', 'First.data', 'First.rsrc', 'Second.info damaged', 'Second.data damaged',
        'Second.rsrc damaged', 'damaged.dsk damaged', 'First.bin', 'Second.bin damaged']);
    assert.deepEqual(lists[1], ['Read_Me.info', 'Read_Me.data', 'Read_Me.rsrc', 'My_File_1.info', 'My_File_1.data',
        'My_File_1.rsrc', 'Icon.info', 'Icon.data', 'Icon.rsrc', 'sample.dsk', 'Read Me.bin', 'My File_1.bin', 'Icon.bin']);
    const zip = readZip((await download(page, 0, ['Download all as damaged.zip'], true)).get('damaged.zip'));
    assert.ok(zip.has('About these files.txt'), 'the zip of a damaged archive says what is damaged');
    await page.close();
});

test('on a phone: the newest result in view and announced, nothing wider than the screen but the tables, which say so, the files in reading order, targets for a finger and the buttons for every archive in reach', async () => {
    const page = await open(FILE());
    await page.viewport(360, 740);
    await drop(page, ['names.pit', 'damaged.pit', 'long.pit', 'sample.pit']);
    await finished(page, 4);
    // The tables' hints follow their size once the browser has laid them out.
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(r, 50)))));
    const seen = await page.evaluate(() => {
        const secs = document.querySelectorAll('.archive');
        const top = secs[0].getBoundingClientRect().top;
        const buttons = [...secs[3].querySelectorAll('button.file:not(.bin)')].map((b) => b.getBoundingClientRect());
        const small = [...document.querySelectorAll('button, .button, fieldset label, summary')]
            .filter((e) => e.offsetParent !== null)
            .map((e) => ({ e, r: e.getBoundingClientRect() }))
            .filter(({ r }) => r.width < 44 || r.height < 44)
            .map(({ e, r }) => `${e.tagName.toLowerCase()} "${e.textContent.trim().slice(0, 20)}" ${Math.round(r.width)}x${Math.round(r.height)}`);
        window.scrollTo(0, document.documentElement.scrollHeight);
        const bar = document.getElementById('zip-all').getBoundingClientRect();
        return {
            page: document.documentElement.scrollWidth,
            screen: innerWidth,
            font: parseFloat(getComputedStyle(document.body).fontSize),
            firstInView: top >= -1 && top < innerHeight,
            announced: [...document.getElementById('announce').children].map((p) => p.textContent),
            hints: [...document.querySelectorAll('.scroll-hint')].map((h) => !h.hidden),
            tablesWide: [...document.querySelectorAll('.scroll')].map((s) => s.scrollWidth > s.clientWidth + 1),
            order: buttons.every((r, i) => i === 0 || r.top > buttons[i - 1].top + 1 ||
                (Math.abs(r.top - buttons[i - 1].top) <= 1 && r.left > buttons[i - 1].left)),
            coarse: matchMedia('(pointer: coarse)').matches,
            small,
            long: document.documentElement.scrollHeight > 2 * innerHeight,
            barInView: bar.top >= 0 && bar.bottom <= innerHeight,
        };
    });
    assert.ok(seen.page <= seen.screen, `the page is ${seen.page} px wide on a ${seen.screen} px screen`);
    assert.ok(seen.font >= 16, 'text of a readable size');
    assert.ok(seen.firstInView, 'the first new result is scrolled into view');
    // Each outcome announced, also those that came at once.
    for (const name of ['names.pit', 'damaged.pit', 'long.pit', 'sample.pit'])
        assert.ok(seen.announced.some((t) => t.startsWith(`${name}: `) && !/added$/.test(t)), `${name}'s outcome announced: ${seen.announced}`);
    assert.deepEqual(seen.hints, seen.tablesWide, 'a wide table says that it scrolls, a narrow one does not');
    assert.ok(seen.tablesWide.some((w) => w), 'some table is wider than a phone');
    assert.ok(seen.order, 'the file buttons come in reading order');
    assert.ok(seen.long, 'the results are longer than the screen');
    assert.ok(seen.barInView, 'the buttons for every archive stay on screen');
    if (seen.coarse)
        assert.deepEqual(seen.small, [], 'every control at least 44 by 44 px for a finger');
    else
        assert.notEqual(ENGINE, 'chromium', 'Chromium emulates a touch screen');
    await page.close();
});

test('the page can be used with the keyboard alone', { skip: ENGINE === 'webkit' && 'WebKit\'s driver sends no Tab to move the focus' }, async () => {
    const page = await open(FILE());
    // Tab reaches the chooser and the modes; arrow keys change the mode.
    const focused = [];
    for (let i = 0; i < 4 && !focused.includes('mode'); i++) {
        await page.keys('Tab');
        focused.push(await page.evaluate(() => document.activeElement.id || document.activeElement.name));
    }
    assert.ok(focused.includes('pick'), `Tab reaches the file chooser: ${focused}`);
    assert.ok(focused.includes('mode'), `Tab reaches the modes: ${focused}`);
    await page.keys('ArrowDown');
    assert.equal(await page.evaluate(() => document.querySelector('input[name="mode"]:checked').value), '-d');
    await page.close();
});

test('archives of one name, their tables and every control told apart, and every outcome announced, a stopped one too', async () => {
    const page = await open(FILE());
    // The first keeps the worker busy while the others wait; the last is
    // stopped while it waits.
    await page.upload([archive('big.pit')]);
    await drop(page, ['sample.pit', 'sample.pit', 'names.pit']);
    // Each file is opened before it is queued.
    await waitFor(page, () => document.querySelectorAll('.archive button.stop').length === 4);
    await page.evaluate(() => document.querySelectorAll('.archive button.stop')[3].click());
    const secs = await finished(page, 4, 240000);
    assert.deepEqual(secs.map((s) => s.name), ['big.pit', 'sample.pit', 'sample.pit (2)', 'names.pit']);
    assert.match(secs[3].state, /Stopped, as you asked/);
    const named = await page.evaluate(() => ({
        regions: [...document.querySelectorAll('.archive')].map((s) => s.getAttribute('aria-label')),
        captions: [...document.querySelectorAll('caption')].map((c) => c.textContent),
        controls: [...document.querySelectorAll('.archive button')].map((b) => b.getAttribute('aria-label') ?? b.textContent),
        announced: [...document.getElementById('announce').children].map((p) => p.textContent),
        stoppedLook: document.querySelectorAll('.archive .state')[3].className,
    }));
    assert.deepEqual(named.regions, ['big.pit', 'sample.pit', 'sample.pit (2)', 'names.pit']);
    assert.equal(new Set(named.captions).size, named.captions.length, `tables told apart: ${named.captions}`);
    assert.equal(new Set(named.controls).size, named.controls.length, 'every control of the results told apart');
    assert.ok(named.controls.includes('Read_Me.data, of sample.pit (2)'));
    assert.ok(named.controls.includes('Download all as sample.zip, the files of sample.pit (2)'));
    for (const label of ['big.pit', 'sample.pit', 'sample.pit (2)', 'names.pit'])
        assert.ok(named.announced.some((t) => t.startsWith(`${label}: `) && !/added$/.test(t)), `${label}'s outcome announced: ${named.announced}`);
    // Stopped is not damage, and does not look so.
    assert.equal(named.stoppedLook, 'state stopped');
    await page.close();
});

test('a page whose own thread is busy for half a minute and more does not take its worker for gone', async () => {
    const page = await open(FILE());
    await page.upload([archive('big.pit')]);
    await waitFor(page, () => document.querySelector('.archive progress')?.value > 0);
    await page.evaluate(() => {
        const until = Date.now() + 35000;
        while (Date.now() < until)
            ; // the page's thread held, as a long drawing holds it
    });
    const [big] = await finished(page, 1, 120000);
    assert.ok(big.ok, big.state);
    await page.close();
});

test('the focus stays on a control after Enter on it, and controls are named by their archive', async () => {
    const page = await open(FILE());
    // Enter on a zip button: the zip is made, and the focus stays there.
    await drop(page, ['sample.pit']);
    await finished(page, 1);
    const active = () => page.evaluate(() => document.activeElement.id || document.activeElement.className || document.activeElement.tagName);
    await page.evaluate(() => document.querySelector('button.zip').focus());
    await page.keys('Enter');
    await saved(page, ['sample.zip']);
    assert.equal(await active(), 'zip');
    await page.evaluate(() => document.getElementById('zip-all').focus());
    await page.keys('Enter');
    await saved(page, ['kezno archives.zip']);
    assert.equal(await active(), 'zip-all');
    // Stop: the focus stays in the archive's section, on its outcome. The
    // last of three is stopped, which two runs stand before, running or
    // waiting, however fast the engine runs them.
    await page.upload([archive('big.pit'), archive('big.pit'), archive('big.pit')]);
    await waitFor(page, () => document.querySelectorAll('.archive')[1]?.querySelector('progress')?.value > 0);
    const names = await page.evaluate(() => ({
        stop: [...document.querySelectorAll('.archive button.stop')].at(-1).getAttribute('aria-label'),
        table: document.querySelector('.archive .scroll').getAttribute('aria-label'),
    }));
    assert.deepEqual(names, { stop: 'Stop big.pit (3)', table: 'Entries of sample.pit' });
    await page.evaluate(() => [...document.querySelectorAll('.archive button.stop')].at(-1).focus());
    await page.keys('Enter');
    await finished(page, 4);
    assert.equal(await active(), 'state stopped');
    // Clear: the focus goes on to choosing archives.
    await page.evaluate(() => document.getElementById('clear').focus());
    await page.keys('Enter');
    assert.equal(await active(), 'pick');
    await page.close();
});

// The contrast of every piece of text with what is behind it, from the
// computed styles, in WCAG's terms: at least 4.5:1.
async function contrasts(page) {
    return page.evaluate(() => {
        const rgb = (c) => {
            const m = c.match(/[\d.]+/g).map(Number);
            return { r: m[0], g: m[1], b: m[2], a: m[3] ?? 1 };
        };
        const lum = ({ r, g, b }) => {
            const f = (v) => {
                v /= 255;
                return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
            };
            return 0.2126 * f(r) + 0.7152 * f(g) + 0.0722 * f(b);
        };
        const behind = (e) => {
            for (let x = e; x !== null; x = x.parentElement) {
                const c = rgb(getComputedStyle(x).backgroundColor);
                if (c.a > 0)
                    return c;
            }
            return rgb(getComputedStyle(document.documentElement).backgroundColor).a > 0
                ? rgb(getComputedStyle(document.documentElement).backgroundColor)
                : (matchMedia('(prefers-color-scheme: dark)').matches ? { r: 18, g: 18, b: 18 } : { r: 255, g: 255, b: 255 });
        };
        const low = [];
        for (const e of document.querySelectorAll('body *')) {
            if (![...e.childNodes].some((n) => n.nodeType === 3 && n.textContent.trim() !== '') || e.closest('[hidden], .hidden'))
                continue;
            const s = getComputedStyle(e);
            if (s.visibility === 'hidden' || s.display === 'none')
                continue;
            let fg = rgb(s.color);
            const bg = behind(e);
            const opacity = [e, ...(function* up(x) { for (x = x.parentElement; x; x = x.parentElement) yield x; })(e)]
                .reduce((o, x) => o * Number(getComputedStyle(x).opacity), 1) * fg.a;
            if (e.matches(':disabled'))
                continue; // WCAG asks nothing of what cannot be used
            fg = { r: fg.r * opacity + bg.r * (1 - opacity), g: fg.g * opacity + bg.g * (1 - opacity), b: fg.b * opacity + bg.b * (1 - opacity) };
            const [hi, lo] = [lum(fg), lum(bg)].sort((a, b) => b - a);
            const ratio = (hi + 0.05) / (lo + 0.05);
            if (ratio < 4.5)
                low.push(`${e.tagName.toLowerCase()}.${e.className} "${e.textContent.trim().slice(0, 30)}": ${ratio.toFixed(2)}`);
        }
        return low;
    });
}

for (const theme of ['light', 'dark']) {
    test(`every text reaches 4.5:1 contrast in the ${theme} theme`, { skip: theme === 'dark' && ENGINE === 'webkit' && 'WebKit\'s driver cannot ask for the dark theme' }, async () => {
        const b = theme === 'dark' ? await launch(ENGINE, { zone: ZONE, dark: true }) : browser;
        try {
            const page = await open(FILE(), b);
            assert.equal(await page.evaluate(() => matchMedia('(prefers-color-scheme: dark)').matches), theme === 'dark');
            await drop(page, ['sample.pit', 'damaged.pit', 'notpit.bin']);
            await finished(page, 3);
            assert.deepEqual(await contrasts(page), []);
            await page.close();
        } finally {
            if (b !== browser)
                await b.close();
        }
    });
}

// The disk image and the .zip for a Mac of each archive, in this engine:
// byte for byte what the page's own code makes in Node of the native
// kezno's files, given them in the order the page lists them; and that
// image read by hfsutils. The outside readers (hfsutils, Python's zipfile,
// and unzip, file(1) and a reader of AppleDouble in maczip.test.mjs) are
// the oracle of what the image and the zip hold; comparing the page's
// bytes with the same code run in Node checks the plumbing between, from
// the worker's files to the downloads, in each engine. The zip of sample.pit is left out: one of its
// entries is undated, so its file's date is the moment it was unpacked.
// An archive of each script's typical names (typical.mjs), whose bytes
// Perl's Encode wrote and reads: each listed as Encode reads it, without
// being told the script (but for the variants of Mac OS Roman that names
// this short seldom tell apart, typical-names.txt's last three), and in the
// script chosen, with the MacBinary files and the .zip for a Mac named so.
test('names in their own script: guessed for each archive, and read in the one chosen, everywhere the page names them', async () => {
    const names = typicalNames();
    const scripts = [...new Set(names.map((n) => n.script))];
    const told = new Set(['icelandic', 'croatian', 'romanian']);
    const page = await open(FILE());
    await page.upload(scripts.map((s) => archive(`names-${s}.pit`)));
    const secs = await finished(page, scripts.length, 120000);
    const chosen = () => page.evaluate(() => [...document.querySelectorAll('.archive .script select')].map((s) => s.value));
    const guessed = await chosen();
    for (const [i, s] of scripts.entries()) {
        const own = names.filter((n) => n.script === s);
        assert.ok(secs[i].ok, `${s}: ${secs[i].state}`);
        if (!told.has(s))
            assert.deepEqual(secs[i].rows.map((r) => r[1]), own.map((n) => n.text), `${s}: guessed ${guessed[i]}`);
    }
    // Chosen: each in its own script, and the Japanese one read as Mac OS
    // Roman too, as the command shows it on a terminal.
    const choose = (index, id) => page.evaluate((index, id) => {
        const select = document.querySelectorAll('.archive .script select')[index];
        select.value = id;
        select.dispatchEvent(new Event('change'));
    }, index, id);
    for (const [i, s] of scripts.entries())
        await choose(i, s);
    const after = await finished(page, scripts.length);
    for (const [i, s] of scripts.entries()) {
        const own = names.filter((n) => n.script === s);
        assert.deepEqual(after[i].rows.map((r) => r[1]), own.map((n) => n.text), `${s}, chosen`);
        assert.deepEqual(after[i].bins, own.map((n) => `${windowsName(n.text)}.bin`), `${s}: the MacBinary files`);
    }
    const ja = scripts.indexOf('japanese');
    const own = names.filter((n) => n.script === 'japanese');
    const zip = (await download(page, ja, ['Download all as names-japanese (Mac).zip'], true)).get('names-japanese (Mac).zip');
    assert.equal(outside(zip, 'zip'), 'ok');
    const { listed, unzipList } = outsideNames(zip);
    const onMac = own.map((n) => macOSText(n.text));
    assert.deepEqual(listed.filter((n) => !n.startsWith('__MACOSX/')), onMac, 'the .zip for a Mac, by zipfile');
    assert.deepEqual(unzipList.filter((n) => !n.startsWith('__MACOSX/')), onMac, 'the .zip for a Mac, by unzip');
    const dir = mkdtempSync(path.join(tmpdir(), 'kezno-7z-'));
    writeFileSync(path.join(dir, 'the.zip'), zip);
    const by7z = execFileSync('7z', ['l', '-slt', path.join(dir, 'the.zip')], { encoding: 'utf8', env: { ...process.env, LC_ALL: 'C.UTF-8' } })
        .split('\n').filter((l) => l.startsWith('Path = ')).map((l) => l.slice('Path = '.length)).slice(1);
    rmSync(dir, { recursive: true, force: true });
    assert.deepEqual(by7z.filter((n) => !n.startsWith('__MACOSX/')), onMac, 'the .zip for a Mac, by 7-Zip');
    await choose(ja, 'roman');
    const roman = (await finished(page, scripts.length))[ja];
    assert.deepEqual(roman.rows.map((r) => r[1]), readAs('MacRoman', own.map((n) => n.bytes)), 'read as Mac OS Roman');
    assert.deepEqual(page.errors, []);
    await page.close();
});

// Twelve entries that give the native kezno four sets of files: seven
// names of six high bytes, each "______" in a file's name, "Same" twice,
// "Read Me" and "Read_Me", and one alone. The page keeps every entry's
// files: the last of one name under it, each earlier one numbered in turn.
// The oracle is the native kezno run on each entry alone (the test-side
// writer's clashes/N.pit), its files under the names this table gives.
test('entries whose names make one file name: every entry kept, in every output, and the outcome says what each is called', async () => {
    const stems = ['______ (2)', '______ (3)', '______ (4)', '______ (5)', '______ (6)', '______ (7)', '______',
        'Same (2)', 'Same', 'Read_Me (2)', 'Read_Me', 'Caf_'];
    const want = new Map();
    for (const [k, stem] of stems.entries()) {
        for (const [n, f] of runNative(NATIVE, archive(`clashes/${k + 1}.pit`)).files)
            want.set(`${stem}${n.slice(n.lastIndexOf('.'))}`, f);
    }
    const page = await open(FILE());
    await drop(page, ['clashes.pit']);
    const [sec] = await finished(page, 1);
    assert.ok(sec.ok, sec.state);
    assert.equal(sec.rows.length, 12);
    assertSameFiles(await download(page, 0, sec.files), new Map([...want].map(([n, f]) => [n, f.bytes])), 'clashes.pit');
    // What the native kezno leaves is there too, under its names.
    for (const [n, bytes] of nativeFiles(archive('clashes.pit')))
        assert.ok(want.get(n).bytes.equals(bytes), n);
    assert.match(sec.state, /7 entries, 1 to 7, make the same file name, “______”: the kezno command keeps only the files of the last \(entry 7\); this page keeps each entry's, entry 1's as “______ \(2\)”, entry 2's as “______ \(3\)”, entry 3's as “______ \(4\)” and 3 more numbered in turn\./u);
    assert.match(sec.state, /Entries 8 and 9 make the same file name, “Same”: .*entry 8's as “Same \(2\)”\./u);
    assert.match(sec.state, /Entries 10 and 11 make the same file name, “Read_Me”: .*entry 10's as “Read_Me \(2\)”\./u);
    // Every output for a Mac holds all twelve.
    assert.equal(sec.bins.length, 12);
    process.env.TZ = ZONE;
    const mac = await macOutputs('clashes.pit', keptOf(want, sec.files), sec.script);
    assert.equal(mac.entries.length, 12);
    const got = await download(page, 0, ['clashes.dsk', 'Download all as clashes (Mac).zip']);
    const image = await mac.image.blob(async (b) => new Uint8Array(await b.arrayBuffer()));
    assert.equal(got.get('clashes.dsk').sha, sha256(new Uint8Array(await image.arrayBuffer())), 'the image');
    assert.equal(got.get('clashes (Mac).zip').sha, sha256(mac.zip), 'the zip for a Mac');
    assert.equal([...readZip(Buffer.from(mac.zip)).keys()].filter((n) => !n.startsWith('__MACOSX/')).length, 12);
    await checkImage(mac.image, mac.entries);
    assertHolds(readVolume(new Uint8Array(await image.arrayBuffer())), nativeHeld(mac.entries, mac.image.names, want, null, sec.script),
        'clashes.dsk');
    await page.close();
});

test('one disk image of every archive: a folder of each, a damaged one\'s marked, read by hfsutils', async () => {
    const names = ['sample.pit', 'damaged.pit', 'names.pit', 'sample.pit'];
    const page = await open(FILE());
    await page.upload(names.map(archive));
    const secs = await finished(page, names.length);
    await page.evaluate(() => document.getElementById('dsk-all').click());
    const got = await saved(page, ['kezno archives.dsk']);
    process.env.TZ = ZONE;
    const folders = ['sample', 'damaged (damaged)', 'names', 'sample'];
    const archives = await Promise.all(names.map(async (n, i) => {
        const { entries } = await macOutputs(n, nativeStore(NATIVE, archive(n), secs[i].files), secs[i].script);
        return { folder: folders[i], entries, script: byId(secs[i].script) };
    }));
    const want = disksImage('kezno archives', archives);
    assert.deepEqual(want.folderNames.map((n) => Buffer.from(n).toString('latin1')), ['sample', 'damaged (damaged)', 'names', 'sample 2']);
    const image = await want.blob(async (b) => new Uint8Array(await b.arrayBuffer()));
    assert.equal(got.get('kezno archives.dsk').sha, sha256(new Uint8Array(await image.arrayBuffer())));
    await checkImage(want, archives.flatMap((a) => a.entries));
    let at = 0;
    const held = archives.flatMap((a, k) => {
        const given = want.names.slice(at, at += a.entries.length);
        return nativeHeld(a.entries, given, runNative(NATIVE, archive(names[k])).files, want.folderNames[k], secs[k].script);
    });
    assertHolds(readVolume(new Uint8Array(await image.arrayBuffer())), held, 'kezno archives.dsk');
    await page.close();
});

test('a disk image and a .zip for a Mac of every archive: the bytes expected, the image read by hfsutils', async () => {
    const names = ['sample.pit', 'names.pit', 'flags.pit', 'mac.pit', 'many.pit', 'fork100.pit', 'special.pit'];
    const page = await open(FILE());
    await page.upload(names.map(archive));
    const secs = await finished(page, names.length, 600000);
    process.env.TZ = ZONE; // the zip's dates, read in Node as in the page
    for (const [i, name] of names.entries()) {
        assert.ok(secs[i].ok, `${name}: ${secs[i].state}`);
        const base = name.replace(/\.pit$/, '');
        assert.deepEqual(secs[i].images, [`${base}.dsk`]);
        const want = await macOutputs(name, nativeStore(NATIVE, archive(name), secs[i].files), secs[i].script);
        const got = await download(page, i, [`${base}.dsk`, `Download all as ${base} (Mac).zip`]);
        // Equal bytes, so what hfsutils and zipfile say of the expected
        // image and zip they say of this engine's.
        const image = await want.image.blob(async (b) => new Uint8Array(await b.arrayBuffer()));
        assert.equal(got.get(`${base}.dsk`).sha, sha256(new Uint8Array(await image.arrayBuffer())), `${name}: the image`);
        assert.equal(outside(want.zip, 'zip'), 'ok', `${name}: the zip for a Mac, read by zipfile`);
        if (name !== 'sample.pit') {
            assert.equal(got.get(`${base} (Mac).zip`).sha, sha256(want.zip), `${name}: the zip for a Mac`);
        } else {
            // An entry of the sample is dated 0, so its files take the time
            // of the write and the zips' dates differ: its members compared.
            const zip = (await download(page, i, [`Download all as ${base} (Mac).zip`], true)).get(`${base} (Mac).zip`);
            assert.equal(outside(zip, 'zip'), 'ok', `${name}: this engine's zip for a Mac, read by zipfile`);
            const members = (z) => [...readZip(z)].map(([n, m]) => [n, sha256(m.bytes)]);
            assert.deepEqual(members(zip), members(Buffer.from(want.zip)), `${name}: the zip for a Mac's members`);
        }
        await checkImage(want.image, want.entries);
        // Read by the tests' own reader, every file against the native
        // kezno's.
        const nat = runNative(NATIVE, archive(name)).files;
        assertHolds(readVolume(new Uint8Array(await image.arrayBuffer())), nativeHeld(want.entries, want.image.names, nat, null, secs[i].script), name);
    }
    await page.close();
});
