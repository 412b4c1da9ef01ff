// Runs kezno.wasm under Node's WASI as if it were the command, for the
// tests (as qemu-user runs the builds for other CPUs):
//
//   node wasi_run.cjs kezno.wasm [ARGUMENT...]
//
// A WASI program sees only the folders it is given, and has no current
// folder of its own: every path it opens is taken from the root of what it
// was given. So the current folder is given as the root, where the output
// files go, and the archive named on the command line (the one argument
// that is not an option) is given by its absolute path, its folder given
// under that same path. Standard streams, the exit status and a signal
// that ends Node (SIGXFSZ, say) come through as the command's own. A
// CommonJS script, compiling the module synchronously: the tests run the
// command thousands of times, and this starts a fifth faster than a module
// script.
'use strict';
const { readFileSync } = require('node:fs');
const path = require('node:path');
const process = require('node:process');
const { WASI } = require('node:wasi');

// Node warns that its WASI is experimental, on standard error, which is the
// command's.
process.removeAllListeners('warning');

const [, , wasmPath, ...args] = process.argv;
const cwd = process.cwd();
const preopens = { '/': cwd };
const mapped = args.map((a) => {
    // An option (only its second character counts) or the empty argument
    // pass as they are; any other argument is an archive's name.
    if (a === '' || (a.startsWith('-') && a !== '-'))
        return a;
    const abs = path.resolve(cwd, a);
    const rel = path.relative(cwd, abs);
    if (rel !== '' && !rel.startsWith('..') && !path.isAbsolute(rel))
        return rel;
    // Outside the current folder: by its absolute path (which is then the
    // name a message shows).
    preopens[path.dirname(abs)] = path.dirname(abs);
    return abs;
});

const wasi = new WASI({ version: 'preview1', args: ['kezno', ...mapped], env: process.env, preopens, returnOnExit: true });
const instance = new WebAssembly.Instance(new WebAssembly.Module(readFileSync(wasmPath)), wasi.getImportObject());
process.exitCode = wasi.start(instance);
