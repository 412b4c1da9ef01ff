// Builds the page: one self-contained HTML file with the WebAssembly module
// and every script inlined, which works opened from disk as from any host.
//
//   node build.mjs KEZNO_WASM OUT_HTML VERSION
import { build } from 'esbuild';
import { readFile, writeFile, mkdir } from 'node:fs/promises';
import path from 'node:path';

const [wasm, out, version] = process.argv.slice(2);
if (!wasm || !out || !version) {
    console.error('usage: node build.mjs KEZNO_WASM OUT_HTML VERSION');
    process.exit(2);
}
const here = path.dirname(new URL(import.meta.url).pathname);

// Bundles an entry point into one script, with the module names the
// sources import resolved to what this build provides.
async function bundle(entry, provided) {
    const r = await build({
        entryPoints: [path.join(here, 'src', entry)],
        bundle: true,
        format: 'iife',
        minify: true,
        write: false,
        target: ['chrome110', 'firefox115', 'safari16'],
        plugins: [{
            name: 'provided',
            setup(b) {
                b.onResolve({ filter: /^(kezno\.wasm|worker-source|zip-worker-source|reader-worker-source)$/ }, (a) => ({ path: a.path, namespace: 'provided' }));
                b.onLoad({ filter: /.*/, namespace: 'provided' }, (a) => ({ contents: provided[a.path], loader: 'text' }));
            },
        }],
    });
    return r.outputFiles[0].text;
}

const readerWorkerJs = await bundle('reader-worker.js', {});
const workerJs = await bundle('worker.js', { 'kezno.wasm': (await readFile(wasm)).toString('base64'), 'reader-worker-source': readerWorkerJs });
const zipWorkerJs = await bundle('zip-worker.js', {});
const mainJs = await bundle('main.js', { 'worker-source': workerJs, 'zip-worker-source': zipWorkerJs });
const css = await readFile(path.join(here, 'src', 'style.css'), 'utf8');
let html = await readFile(path.join(here, 'src', 'index.html'), 'utf8');
// A script may not hold the characters that would end its element.
const safe = (s) => s.replace(/<\/(script|style)/gi, '<\\/$1');
html = html.replace('/*STYLE*/', () => safe(css)).replace('/*SCRIPT*/', () => safe(mainJs)).replace('@VERSION@', version);
await mkdir(path.dirname(out), { recursive: true });
await writeFile(out, html);
console.log(`${out}: ${(html.length / 1024).toFixed(0)} KiB`);
