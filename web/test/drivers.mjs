// The three browser engines the page is tested in, behind one small face:
// Chromium (Debian's chromium, through puppeteer-core over CDP), Firefox
// (Debian's firefox-esr, puppeteer-core over WebDriver BiDi) and WebKit,
// the engine of Safari (Debian's WebKitGTK MiniBrowser, through its
// WebKitWebDriver and selenium-webdriver; it needs a display, such as
// Xvfb's). Each says what its driver can do, so that a test of something
// a driver cannot do skips itself with the reason.
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import puppeteer from 'puppeteer-core';
import webdriver from 'selenium-webdriver';
import remote from 'selenium-webdriver/remote/index.js';

const which = (cmd) => {
    try {
        return execFileSync('sh', ['-c', `command -v ${cmd}`], { encoding: 'utf8' }).trim();
    } catch {
        return '';
    }
};

// A page of any engine: evaluate(fn, ...args) runs fn in the page (args
// and result as JSON), upload(paths) picks files with the chooser.
class PuppeteerPage {
    constructor(page, engine) {
        this.page = page;
        this.engine = engine;
        this.errors = [];
        this.requests = null; // every request after the page's own load, where the driver tells them
        page.on('pageerror', (e) => this.errors.push(e.message));
    }
    async goto(url) {
        await this.page.goto(url, { waitUntil: 'load' });
        this.requests = [];
        this.page.on('request', (r) => {
            if (!/^(blob|data):/.test(r.url()))
                this.requests.push(r.url());
        });
    }
    evaluate(fn, ...args) {
        return this.page.evaluate(fn, ...args);
    }
    async upload(paths) {
        await (await this.page.$('#pick')).uploadFile(...paths);
    }
    async click(selector) {
        await this.page.click(selector);
    }
    async preload(fn, ...args) {
        await this.page.evaluateOnNewDocument(fn, ...args);
    }
    async viewport(width, height) {
        await this.page.setViewport({ width, height, isMobile: width < 500, hasTouch: width < 500 });
    }
    async keys(...names) {
        for (const n of names)
            await this.page.keyboard.press(n);
    }
    async screenshot(file) {
        await this.page.screenshot({ path: file, fullPage: true });
    }
    async close() {
        await this.page.close();
    }
}

class SeleniumPage {
    constructor(driver, engine) {
        this.driver = driver;
        this.engine = engine;
        this.errors = [];
    }
    async goto(url) {
        await this.driver.get(url);
    }
    async evaluate(fn, ...args) {
        const r = await this.driver.executeAsyncScript(
            `const done = arguments[arguments.length - 1];
             Promise.resolve().then(() => (${fn})(...arguments[0])).then((v) => done({ v }), (e) => done({ e: String(e) }));`,
            args);
        if (r.e !== undefined)
            throw new Error(r.e);
        return r.v;
    }
    async upload(paths) {
        await (await this.driver.findElement(webdriver.By.id('pick'))).sendKeys(paths.join('\n'));
    }
    async click(selector) {
        await (await this.driver.findElement(webdriver.By.css(selector))).click();
    }
    async viewport(width, height) {
        await this.driver.manage().window().setRect({ width, height });
    }
    async keys(...names) {
        const K = webdriver.Key;
        const map = { Tab: K.TAB, ArrowDown: K.ARROW_DOWN, Enter: K.ENTER, Space: K.SPACE };
        await this.driver.actions().sendKeys(...names.map((n) => map[n] ?? n)).perform();
    }
    async screenshot(file) {
        writeFileSync(file, Buffer.from(await this.driver.takeScreenshot(), 'base64'));
    }
    async close() {
        await this.driver.get('about:blank');
    }
}

// What each driver can do beyond the face every page has.
//   preload: run a script in each new document before the page's own
//   downloads: save the browser's downloads into a folder (CDP)
//   quota: make the page's storage tiny, for one browser of its own
//   dark: show the page in the dark theme
export async function launch(engine, { zone, quotaBytes = null, dark = false } = {}) {
    const env = { ...process.env, TZ: zone };
    if (engine === 'chromium') {
        const args = ['--disable-gpu', '--disable-background-networking', '--disable-component-update', '--disable-sync',
            '--no-first-run', '--disable-dev-shm-usage'];
        if (process.getuid?.() === 0)
            args.push('--no-sandbox'); // Chromium will not start as root without it
        // A new profile that lets a page download many files, as a person
        // allows when the browser asks the first time.
        const profile = mkdtempSync(path.join(tmpdir(), 'kezno-profile-'));
        mkdirSync(path.join(profile, 'Default'));
        writeFileSync(path.join(profile, 'Default', 'Preferences'),
            JSON.stringify({ profile: { default_content_setting_values: { automatic_downloads: 1 } } }));
        const browser = await puppeteer.launch({ executablePath: process.env.CHROMIUM || which('chromium'), headless: true,
            args, userDataDir: profile, env });
        return {
            engine,
            can: { preload: true, downloads: true, quota: true, dark: true, viewport: true },
            async page() {
                const p = new PuppeteerPage(await browser.newPage(), engine);
                if (dark)
                    await p.page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: 'dark' }]);
                return p;
            },
            // The page's storage at `origin` made `bytes` large.
            async quota(p, origin, bytes) {
                const cdp = await p.page.createCDPSession();
                await cdp.send('Storage.overrideQuotaForOrigin', { origin, quotaSize: bytes });
            },
            async downloadTo(p, folder) {
                const cdp = await p.page.createCDPSession();
                await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: folder });
            },
            async close() {
                await browser.close();
                rmSync(profile, { recursive: true, force: true });
            },
        };
    }
    if (engine === 'firefox') {
        const prefs = { 'browser.download.dir': tmpdir(), 'dom.storage_access.enabled': true };
        if (quotaBytes !== null)
            prefs['dom.quotaManager.temporaryStorage.fixedLimit'] = Math.ceil(quotaBytes / 1024);
        if (dark)
            prefs['layout.css.prefers-color-scheme.content-override'] = 0;
        const browser = await puppeteer.launch({ browser: 'firefox', executablePath: process.env.FIREFOX || which('firefox-esr'),
            headless: true, extraPrefsFirefox: prefs, env });
        return {
            engine,
            can: { preload: true, downloads: false, quota: 'at launch', dark: 'at launch', viewport: true },
            async page() {
                return new PuppeteerPage(await browser.newPage(), engine);
            },
            async close() {
                await browser.close();
            },
        };
    }
    if (engine === 'webkit') {
        const service = await new remote.DriverService.Builder(process.env.WEBKIT_DRIVER || which('WebKitWebDriver'))
            .setPort(0).setHostname('127.0.0.1').setEnvironment(env).build();
        const url = await service.start();
        const binary = process.env.MINIBROWSER ||
            ['/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser', '/usr/lib/aarch64-linux-gnu/webkit2gtk-4.1/MiniBrowser']
                .find((b) => { try { execFileSync('test', ['-x', b]); return true; } catch { return false; } });
        const caps = { browserName: 'MiniBrowser', 'webkitgtk:browserOptions': { binary, args: ['--automation'] } };
        const driver = await new webdriver.Builder().withCapabilities(caps).usingServer(url).build();
        await driver.manage().setTimeouts({ script: 600000 });
        return {
            engine,
            can: { preload: false, downloads: false, quota: false, dark: false, viewport: true },
            async page() {
                return new SeleniumPage(driver, engine);
            },
            async close() {
                await driver.quit();
                await service.kill();
            },
        };
    }
    throw new Error(`no such engine: ${engine} (chromium, firefox or webkit)`);
}
