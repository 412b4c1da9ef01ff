// Whether the program can be suspended while it waits for a read: the
// engine has JavaScript promise integration for WebAssembly (Chromium and
// Firefox; WebKit not yet). Where it cannot, the archive is read while the
// program runs only where it lies in the file as it is; through what wraps
// it, the page reads it first. (An engine without WebAssembly is told so
// by the page: the question is asked of it all the same.)
const wasm = globalThis.WebAssembly;
export const canWait = typeof wasm?.Suspending === 'function' && typeof wasm?.promising === 'function';
