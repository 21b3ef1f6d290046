// The compiler's worker, kept between runs: it loads Clang and the prelude on
// the first request, reporting the bytes fetched, then compiles each request.
// Messages in: { id, files, step }. Out: { progress: [done, total] } while
// loading, then { id, wasm, messages } (with step, also { table } or
// { refused }) or { id, error }.
import { compile, compileStepped } from './compiler.js';
import { compilerFiles, fetchHashed, hashed } from './compiler-files.js';

fetchHashed();

let ready = null;

// Each file's own size, from the build: a server that compresses them sends
// another length, and the bytes counted here are those unpacked.
const sizesOf = () =>
  compilerFiles().then((files) => Object.fromEntries(Object.entries(files).map(([name, { size }]) => [name, size])));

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
  const pch = fetch(new URL('clang/prelude.h.pch', self.location.href)).then(async (response) => {
    if (!response.ok) throw new Error('prelude.h.pch: ' + response.status);
    const total = (await sizes)['prelude.h.pch'] || Number(response.headers.get('Content-Length')) || 0;
    const reader = response.body.getReader();
    const parts = [];
    let done = 0;
    for (;;) {
      const { value, done: end } = await reader.read();
      if (end) break;
      parts.push(value);
      done += value.length;
      fetched.set('prelude', [done, Math.max(total, done)]);
      report();
    }
    const all = new Uint8Array(done);
    let at = 0;
    for (const p of parts) {
      all.set(p, at);
      at += p.length;
    }
    return all;
  });
  const clang = compilerFiles().then((files) => import(hashed('clang/bundle.js', files).href)).then(async (clang) => {
    // Fetches the compiler's modules and its headers and libraries, once.
    const known = Object.entries(await sizes).filter(([name]) => /^llvm/.test(name));
    const own = known.reduce((n, [, size]) => n + size, 0);
    await clang.runLLVM(null, {}, {
      fetchProgress: ({ totalLength, doneLength }) => {
        fetched.set('clang', [doneLength, Math.max(doneLength, own || totalLength)]);
        report();
      },
    });
    return clang;
  });
  return Promise.all([clang, text, pch]);
}

self.onmessage = async ({ data: { id, files, step } }) => {
  try {
    ready ??= load();
    const [clang, text, pch] = await ready;
    const { wasm, messages, table, refused } = await (step ? compileStepped : compile)(clang, files, { text, pch });
    self.postMessage({ id, wasm, messages, table, refused }, wasm ? [wasm.buffer] : []);
  } catch (e) {
    ready = null; // a failed load is tried again on the next run
    self.postMessage({ id, error: String(e.message || e) });
  }
};
