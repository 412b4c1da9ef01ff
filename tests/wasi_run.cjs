// Runs kezno.wasm under Node's WASI as if it were the command, for the
// tests (as qemu-user runs the builds for other CPUs):
//
//   node wasi_run.cjs kezno.wasm [ARGUMENT...]
//
// The module is given the file system the native command sees: the root,
// and the current folder as PWD, where it starts (WASI has no current
// folder of its own). So names are taken as the native command takes them,
// and a link at an output name is followed wherever it leads, as on Linux.
// Standard streams, the exit status and a signal that ends Node (SIGXFSZ,
// say) come through as the command's own. A CommonJS script, compiling the
// module synchronously: the tests run the command thousands of times, and
// this starts a fifth faster than a module script.
'use strict';
const { readFileSync } = require('node:fs');
const process = require('node:process');
const { WASI } = require('node:wasi');

// Node warns that its WASI is experimental, on standard error, which is the
// command's.
process.removeAllListeners('warning');

const [, , wasmPath, ...args] = process.argv;
const env = { ...process.env, PWD: process.cwd() };
const wasi = new WASI({ version: 'preview1', args: ['kezno', ...args], env, preopens: { '/': '/' }, returnOnExit: true });
const instance = new WebAssembly.Instance(new WebAssembly.Module(readFileSync(wasmPath)), wasi.getImportObject());
process.exitCode = wasi.start(instance);
