// The page in a real browser (Debian's Chromium, driven by puppeteer-core):
// loaded from disk and from a server on 127.0.0.1, archives dropped and
// picked, and everything it shows and hands out checked against the native
// kezno's files.
//
//   KEZNO_PAGE=kezno.html KEZNO_NATIVE=build/kezno KEZNO_ARCHIVES=DIR node --test web/test/
//
// DIR is what make_page_archives writes. CHROMIUM names the browser if it
// is not chromium on PATH; KEZNO_SCREENSHOT, where to save a screenshot.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import puppeteer from 'puppeteer-core';

const PAGE = path.resolve(process.env.KEZNO_PAGE ?? '');
const NATIVE = path.resolve(process.env.KEZNO_NATIVE ?? '');
const ARCHIVES = path.resolve(process.env.KEZNO_ARCHIVES ?? '');
const ZONE = 'America/New_York'; // the browser's and the native kezno's time zone: not UTC
const MAC_TO_UNIX = 2082844800;

const sha256 = (b) => createHash('sha256').update(b).digest('hex');
const archive = (name) => path.join(ARCHIVES, name);

function chromium() {
    if (process.env.CHROMIUM)
        return process.env.CHROMIUM;
    return execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
}

// The files the native kezno writes for an archive, by name.
function nativeFiles(file, mode = '') {
    const dir = mkdtempSync(path.join(tmpdir(), 'kezno-native-'));
    try {
        try {
            execFileSync(NATIVE, [...(mode ? [mode] : []), file], { cwd: dir, env: { ...process.env, TZ: ZONE }, stdio: 'pipe' });
        } catch {
            // A damaged archive ends with status 1; its files are compared all the same.
        }
        const out = new Map();
        for (const n of readdirSync(dir))
            out.set(n, readFileSync(path.join(dir, n)));
        return out;
    } finally {
        rmSync(dir, { recursive: true, force: true });
    }
}

let browser;
let profile;
let downloads;

before(async () => {
    assert.ok(existsSync(PAGE), `no page at ${PAGE}: set KEZNO_PAGE`);
    assert.ok(existsSync(NATIVE), `no kezno at ${NATIVE}: set KEZNO_NATIVE`);
    assert.ok(existsSync(archive('sample.pit')), `no archives in ${ARCHIVES}: set KEZNO_ARCHIVES`);
    const args = ['--disable-gpu', '--disable-background-networking', '--disable-component-update', '--disable-sync',
        '--no-first-run', '--disable-dev-shm-usage'];
    if (process.getuid?.() === 0)
        args.push('--no-sandbox'); // Chromium will not start as root without it
    // A new profile that lets a page download many files, as a person
    // allows when the browser asks the first time.
    profile = mkdtempSync(path.join(tmpdir(), 'kezno-profile-'));
    mkdirSync(path.join(profile, 'Default'));
    writeFileSync(path.join(profile, 'Default', 'Preferences'),
        JSON.stringify({ profile: { default_content_setting_values: { automatic_downloads: 1 } } }));
    browser = await puppeteer.launch({ executablePath: chromium(), headless: true, args, userDataDir: profile,
        env: { ...process.env, TZ: ZONE } });
});

after(async () => {
    await browser?.close();
    if (profile)
        rmSync(profile, { recursive: true, force: true });
});

// A page with its downloads going to a fresh folder, and every request
// after the page's own load recorded.
async function open(url) {
    const page = await browser.newPage();
    downloads = mkdtempSync(path.join(profile, 'downloads-'));
    const cdp = await page.createCDPSession();
    await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
    const requests = [];
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    await page.goto(url, { waitUntil: 'load' });
    page.on('request', (r) => {
        if (!r.url().startsWith('blob:') && !r.url().startsWith('data:'))
            requests.push(r.url());
    });
    return { page, requests, errors };
}

async function choose(page, mode) {
    await page.click(`input[name="mode"][value="${mode}"]`);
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

// Archives picked with the file chooser.
async function pick(page, names) {
    const input = await page.$('#pick');
    await input.uploadFile(...names.map(archive));
}

// The sections of the archives, once n of them have finished.
async function finished(page, n, timeout = 60000) {
    await page.waitForFunction((n) => document.querySelectorAll('.archive .state.ok, .archive .state.damaged').length >= n,
        { timeout }, n);
    return page.$$eval('.archive', (secs) => secs.map((s) => ({
        name: s.querySelector('h2').textContent,
        state: s.querySelector('.state').textContent,
        ok: s.querySelector('.state').classList.contains('ok'),
        message: s.querySelector('.message code')?.textContent ?? '',
        rows: [...s.querySelectorAll('tbody tr')].map((tr) => [...tr.children].map((td) => td.textContent)),
        files: [...s.querySelectorAll('button.file:not(.bin)')].map((b) => b.textContent),
        bins: [...s.querySelectorAll('button.bin')].map((b) => b.textContent),
        warned: s.querySelector('.warn') !== null,
    })));
}

// Clicks the download buttons of section `index` whose names are given,
// and returns the downloaded bytes by name.
async function download(page, index, names) {
    // Clicked as a person clicks (the browser allows a page many downloads
    // only on a person's clicks).
    for (const n of names) {
        const button = await page.evaluateHandle((index, n) => {
            const sec = document.querySelectorAll('.archive')[index];
            return [...sec.querySelectorAll('button')].find((b) => b.textContent === n);
        }, index, n);
        await button.asElement().click();
    }
    // A name as the browser saves it: Chromium turns ':' into '_', which some
    // systems forbid in a file's name (the .zip keeps kezno's names).
    const saved = (n) => n.replace(/^Download all as /, '').replaceAll(':', '_');
    const want = names.map(saved);
    const deadline = Date.now() + 30000;
    for (;;) {
        const have = readdirSync(downloads);
        if (want.every((n) => have.includes(n)))
            break;
        assert.ok(Date.now() < deadline, `downloads did not arrive: ${want.filter((n) => !have.includes(n))}`);
        await new Promise((r) => setTimeout(r, 100));
    }
    const out = new Map();
    for (const n of names) {
        const file = path.join(downloads, saved(n));
        out.set(n.replace(/^Download all as /, ''), readFileSync(file));
        rmSync(file);
    }
    return out;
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
        const name = zip.subarray(at + 46, at + 46 + nameLen).toString('latin1');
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

// The fields of a Macintosh date, its clock as it read, to DOS's 2 seconds.
function macFields(mdate) {
    const d = new Date((mdate - MAC_TO_UNIX) * 1000); // the clock's fields, read as UTC
    return [d.getUTCFullYear(), d.getUTCMonth() + 1, d.getUTCDate(), d.getUTCHours(), d.getUTCMinutes(),
        d.getUTCSeconds() - (d.getUTCSeconds() % 2)];
}

function crc16(bytes) {
    let crc = 0;
    for (const b of bytes) {
        crc ^= b << 8;
        for (let i = 0; i < 8; i++)
            crc = crc & 0x8000 ? ((crc << 1) ^ 0x1021) & 0xffff : (crc << 1) & 0xffff;
    }
    return crc;
}

function assertSameFiles(got, native, what) {
    assert.deepEqual([...got.keys()].sort(), [...native.keys()].sort(), `${what}: file names`);
    for (const [n, b] of native)
        assert.equal(sha256(got.get(n)), sha256(b), `${what}: ${n}`);
}

test('from disk: several archives dropped at once, each with its listing, outcome and files', async () => {
    const { page, requests, errors } = await open(`file://${PAGE}`);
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

    if (process.env.KEZNO_SCREENSHOT) {
        await page.setViewport({ width: 960, height: 900 });
        await page.screenshot({ path: process.env.KEZNO_SCREENSHOT, fullPage: true });
    }
    assert.deepEqual(requests, [], 'nothing fetched after load');
    assert.deepEqual(errors, []);
    await page.close();
});

// A page downloads ten files before the browser stops it, even with a
// person's clicks: the files of an archive are fetched eight to a page.
test('every file downloaded is the native kezno\'s, in the default mode and in -d', async () => {
    for (const [name, mode] of [['sample.pit', ''], ['damaged.pit', ''], ['names.pit', ''], ['names.pit', '-d']]) {
        const native = nativeFiles(archive(name), mode);
        const got = new Map();
        let offered = null;
        for (let from = 0; offered === null || from < offered.length; from += 8) {
            const { page, requests } = await open(`file://${PAGE}`);
            if (mode !== '')
                await choose(page, mode);
            await drop(page, [name]);
            const [sec] = await finished(page, 1);
            offered = sec.files;
            for (const [n, b] of await download(page, 0, offered.slice(from, from + 8)))
                got.set(n, b);
            assert.deepEqual(requests, []);
            await page.close();
        }
        assertSameFiles(got, native, `${name} ${mode}`);
        if (name === 'names.pit' && mode === '')
            assert.ok(native.has('Disk_1:_Notes.data') && native.has('Caf__Men___.rsrc') && native.has('Empty.data'));
    }
});

test('the zip: the safe names, the bytes and each entry\'s date as the Macintosh clock read', async () => {
    const { page, requests } = await open(`file://${PAGE}`);
    await drop(page, ['names.pit']);
    await finished(page, 1);
    const zip = readZip((await download(page, 0, ['Download all as names.zip'])).get('names.zip'));
    const native = nativeFiles(archive('names.pit'));
    assert.deepEqual([...zip.keys()].sort(), [...native.keys()].sort());
    for (const [n, b] of native)
        assert.equal(sha256(zip.get(n).bytes), sha256(b), n);
    // Each file's date, as the native kezno sets it in the same time zone,
    // is its entry's date read as local time: the zip carries those local
    // fields, which are the fields of the Macintosh's clock.
    const mdates = { 'Disk_1:_Notes': 0xa8000000, 'Caf__Men___': 0xac000000, Empty: 0xae000000, Cut: 0xb4000000 };
    for (const [n, e] of zip) {
        const mdate = mdates[n.replace(/\.(info|data|rsrc)$/, '')];
        assert.deepEqual(e.fields, macFields(mdate), n);
    }
    assert.deepEqual(requests, []);
    await page.close();
});

test('MacBinary II files: the info record with its version bytes and CRC, then both forks padded', async () => {
    const { page } = await open(`file://${PAGE}`);
    await drop(page, ['sample.pit']);
    const [sample] = await finished(page, 1);
    assert.deepEqual(sample.bins.sort(), ['Icon.bin', 'My_File_1.bin', 'Read_Me.bin']);
    const bins = await download(page, 0, sample.bins);
    const native = nativeFiles(archive('sample.pit'));
    for (const [n, bin] of bins) {
        const stem = n.replace(/\.bin$/, '');
        const info = native.get(`${stem}.info`), data = native.get(`${stem}.data`), rsrc = native.get(`${stem}.rsrc`);
        const pad = (k) => Math.ceil(k / 128) * 128;
        assert.equal(bin.length, 128 + pad(data.length) + pad(rsrc.length), n);
        assert.deepEqual(bin.subarray(0, 122), info.subarray(0, 122), `${n}: the info record`);
        assert.equal(bin[122], 129, `${n}: version`);
        assert.equal(bin[123], 129, `${n}: minimum version`);
        assert.equal(bin.readUInt16BE(124), crc16(bin.subarray(0, 124)), `${n}: header CRC`);
        assert.deepEqual(bin.subarray(128, 128 + data.length), data, `${n}: data fork`);
        assert.ok(bin.subarray(128 + data.length, 128 + pad(data.length)).every((b) => b === 0), `${n}: data padding`);
        const r = 128 + pad(data.length);
        assert.deepEqual(bin.subarray(r, r + rsrc.length), rsrc, `${n}: resource fork`);
        assert.ok(bin.subarray(r + rsrc.length).every((b) => b === 0), `${n}: resource padding`);
    }
    assert.ok(sample.files.length === 9);
    await page.close();
});

test('a 64 MiB archive picked: the progress bar moves, the bytes are the native ones, in every mode chosen', async () => {
    const { page, requests } = await open(`file://${PAGE}`);
    // Every value the progress bar takes, as the page shows it.
    await page.evaluate(() => {
        window.seen = new Set();
        setInterval(() => {
            const p = document.querySelector('.archive progress');
            if (p !== null)
                window.seen.add(`${p.value}/${p.max}`);
        }, 5);
    });
    await choose(page, '-u');
    await pick(page, ['big.pit']);
    await finished(page, 1, 120000);
    const seen = await page.evaluate(() => [...window.seen]);
    const partial = seen.filter((s) => {
        const [v, m] = s.split('/').map(Number);
        return m > 1 && v > 0 && v < m;
    });
    assert.ok(partial.length >= 2, `the progress bar moved: ${seen}`);
    const got = await download(page, 0, ['Big_Text']);
    assertSameFiles(got, nativeFiles(archive('big.pit'), '-u'), 'big -u');
    await choose(page, '-r');
    await drop(page, ['sample.pit']);
    const [, rsrc] = await finished(page, 2);
    assertSameFiles(await download(page, 1, rsrc.files), nativeFiles(archive('sample.pit'), '-r'), 'sample -r');
    assert.deepEqual(requests, []);
    await page.close();
});

test('a fork declared 2 GiB long ends the run at the memory budget, with a message that says so', async () => {
    const { page } = await open(`file://${PAGE}#budget=16`);
    await drop(page, ['cut.pit']);
    const [cut] = await finished(page, 1);
    assert.ok(!cut.ok && cut.warned);
    assert.equal(cut.message, 'Huge.data: No space left on device');
    assert.match(cut.state, /more than the 16 MiB of memory this page may use/);
    assert.deepEqual(cut.rows, [['1', 'Huge', 'TEXT', 'ttxt', '2147483647', '0']]);
    assert.deepEqual(cut.files, ['Huge.data', 'Huge.info']);
    await page.close();
});

test('from a server on 127.0.0.1: the page is the one request, and the sample unpacks', async () => {
    const html = readFileSync(PAGE);
    const served = [];
    const server = createServer((req, res) => {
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
    try {
        const { page, requests } = await open(`http://127.0.0.1:${server.address().port}/kezno.html`);
        await drop(page, ['sample.pit']);
        const [sample] = await finished(page, 1);
        assert.ok(sample.ok);
        assertSameFiles(await download(page, 0, sample.files), nativeFiles(archive('sample.pit')), 'served sample');
        assert.deepEqual(requests, []);
        // A request the page might try is refused by its policy, not sent.
        const refused = await page.evaluate(() => fetch('/kezno.html').then(() => 'sent', () => 'refused'));
        assert.equal(refused, 'refused');
        assert.deepEqual(served, ['/kezno.html']);
        await page.close();
    } finally {
        server.close();
    }
});

test('on a phone\'s screen nothing but the table needs sideways scrolling', async () => {
    const { page } = await open(`file://${PAGE}`);
    await page.setViewport({ width: 360, height: 740, isMobile: true, hasTouch: true });
    await drop(page, ['names.pit', 'damaged.pit']);
    await finished(page, 2);
    const widths = await page.evaluate(() => ({ page: document.documentElement.scrollWidth, screen: innerWidth,
        font: parseFloat(getComputedStyle(document.body).fontSize) }));
    assert.ok(widths.page <= widths.screen, `the page is ${widths.page} px wide on a ${widths.screen} px screen`);
    assert.ok(widths.font >= 16, 'text of a readable size');
    await page.close();
});

test('the page can be used with the keyboard alone', async () => {
    const { page } = await open(`file://${PAGE}`);
    // Tab reaches the chooser and the modes; arrow keys change the mode.
    const focused = [];
    for (let i = 0; i < 4 && !focused.includes('mode'); i++) {
        await page.keyboard.press('Tab');
        focused.push(await page.evaluate(() => document.activeElement.id || document.activeElement.name));
    }
    assert.ok(focused.includes('pick'), `Tab reaches the file chooser: ${focused}`);
    assert.ok(focused.includes('mode'), `Tab reaches the modes: ${focused}`);
    await page.keyboard.press('ArrowDown');
    assert.equal(await page.evaluate(() => document.querySelector('input[name="mode"]:checked').value), '-d');
    await page.close();
});

