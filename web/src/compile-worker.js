// @ts-check
// The compiler's worker, kept between runs: it loads Clang and the prelude on
// the first request, reporting the bytes fetched, then compiles each request.
// Messages in: { id, files, step }, or { warm } to load without compiling.
// Out: { progress: [done, total] } while loading, then { id, wasm, messages }
// (with step, also { table } or { refused }) or { id, error }.
import { compile, compileStepped } from './compiler.js';
import { makeClang } from './clang.js';
import { compilerFiles, fetchHashed } from './compiler-files.js';

fetchHashed();

let ready = null;

// Each file's own size, from the build: a server that compresses them sends
// another length, and the bytes counted here are those unpacked.
const sizesOf = () =>
  compilerFiles().then((files) => Object.fromEntries(Object.entries(files).map(([name, { size }]) => [name, size])));

/** @returns {Promise<[{ runClang: Function, Exit: Function }, string, Uint8Array]>} */
function load() {
  const fetched = new Map(); // source -> [done, total]
  const sizes = sizesOf();
  const report = () => {
    let done = 0;
    let total = 0;
    for (const [d, t] of fetched.values()) {
      done += d;
      total += t;
    }
    self.postMessage({ progress: [done, total] });
  };
  const text = fetch(new URL('clang/prelude.h', self.location.href)).then((response) => {
    if (!response.ok) throw new Error('prelude.h: ' + response.status);
    return response.text();
  });
  // A file of clang/ as it comes in, counted for the progress.
  const counted = (name, type = '') =>
    fetch(new URL('clang/' + name, self.location.href)).then(async (response) => {
      if (!response.ok) throw new Error(name + ': ' + response.status);
      const total = (await sizes)[name] || Number(response.headers.get('Content-Length')) || 0;
      let done = 0;
      const count = new TransformStream({
        transform(chunk, stream) {
          done += chunk.length;
          fetched.set(name, [done, Math.max(total, done)]);
          report();
          stream.enqueue(chunk);
        },
      });
      return new Response(response.body.pipeThrough(count), { headers: type ? { 'Content-Type': type } : {} });
    });
  const pch = counted('prelude.h.pch')
    .then((response) => response.arrayBuffer())
    .then((bytes) => new Uint8Array(bytes));
  // Clang's module compiled as it streams in, and its headers and libraries.
  const clang = Promise.all([
    counted('llvm.core.wasm', 'application/wasm').then((response) => WebAssembly.compileStreaming(response)),
    counted('llvm-resources.tar').then((response) => response.arrayBuffer()),
  ]).then(([module, tar]) => makeClang(module, new Uint8Array(tar)));
  return Promise.all([clang, text, pch]);
}

/** @type {(message: import('./messages.js').FromCompiler, transfer?: Transferable[]) => void} */
const send = (message, transfer = []) => self.postMessage(message, transfer);

self.onmessage = async (/** @type {MessageEvent<import('./messages.js').ToCompiler>} */ { data }) => {
  try {
    ready ??= load();
    if ('warm' in data) {
      await ready;
      return;
    }
    const { id, files, step } = data;
    try {
      const [clang, text, pch] = await ready;
      const { wasm, messages, table, refused } = await (step ? compileStepped : compile)(clang, files, { text, pch });
      send({ id, wasm, messages, table, refused }, wasm ? [wasm.buffer] : []);
    } catch (e) {
      ready = null; // a failed load is tried again on the next run
      send({ id, error: String(e.message || e) });
    }
  } catch {
    ready = null; // a warm load that failed: the next request tries again
  }
};
