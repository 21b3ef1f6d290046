// @ts-check
// The compiler's worker, kept between runs: it loads Clang and the prelude on
// the first request, reporting the bytes fetched, then compiles each request.
// Messages in: { id, files, step }, or { warm } to load without compiling.
// Out: { progress: [done, total] } while loading, then { id, wasm, messages }
// (with step, also { table } or { refused }) or { id, error }.
// The same script is also its helper, a worker of its own that it starts once
// Clang has loaded and hands Clang to ({ adopt }): for Step, the helper takes
// the syntax tree and instruments the sources while this worker compiles a
// guess at the instrumented form, from the last program stepped or run ({ id,
// files, guess }, answered by { id, same, texts, table, messages } or as a
// Step's compile is). A guess right (the edit of a number, a name) makes Step
// as fast as Run; a guess wrong is compiled by the helper, as if none was made.
import { compile, compileInstrumented, guessInstrumented, instrumentFor, instrumentedBytes, sameNames, sourceTexts, usesPrelude } from './compiler.js';
import { makeClang } from './clang.js';
import { compilerFiles, fetchHashed, fetchChecked } from './compiler-files.js';
import { loaded } from '../shared/alive.js';

/** @typedef {import('../shared/messages.js').Compiled} Compiled */

const isHelper = new URL(self.location.href).hash === '#helper';
if (!isHelper) fetchHashed();
// The helper's end is heard by this worker as this worker's is by the page.
loaded(self);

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
  const text = fetchChecked('prelude.h', (response) => response.text());
  // A file of clang/ as it comes in, counted for the progress, and checked
  // against its hash (compiler-files.js): use takes it as a Response.
  const counted = (name, use, type = '') =>
    fetchChecked(name, async (response) => {
      const total = (await sizes)[name] || Number(response.headers.get('Content-Length')) || 0;
      let done = 0;
      fetched.set(name, [0, total]);
      const count = new TransformStream({
        transform(chunk, stream) {
          done += chunk.length;
          fetched.set(name, [done, Math.max(total, done)]);
          report();
          stream.enqueue(chunk);
        },
      });
      return use(new Response(response.body.pipeThrough(count), { headers: type ? { 'Content-Type': type } : {} }));
    });
  const pch = counted('prelude.h.pch', (response) => response.arrayBuffer()).then((bytes) => new Uint8Array(bytes));
  // Clang's module compiled as it streams in, and its headers and libraries.
  const parts = Promise.all([
    counted('llvm.core.wasm', (response) => WebAssembly.compileStreaming(response), 'application/wasm'),
    counted('llvm-resources.tar', (response) => response.arrayBuffer()),
  ]);
  const clang = parts.then(([module, tar]) => makeClang(module, new Uint8Array(tar)));
  return Promise.all([clang, text, pch, parts]).then(([made, prelude, bytes, [module, tar]]) => {
    forHelper = [module, new Uint8Array(tar), prelude, bytes];
    return [made, prelude, bytes];
  });
}

/** @type {(message: import('../shared/messages.js').FromCompiler, transfer?: Transferable[]) => void} */
const send = (message, transfer = []) => self.postMessage(message, transfer);

// The helper, started once the first request is answered (not to slow that
// one, which may be a page's first compile), with what it needs of Clang; its
// answers by request.
/** @type {Worker | null} */
let helper = null;
/** @type {[WebAssembly.Module, Uint8Array, string, Uint8Array] | null} */
let forHelper = null;
let asked = 0;
/** @typedef {import('../shared/messages.js').FromHelper} FromHelper */
/** @type {Map<number, (answer: FromHelper) => void>} */
const answers = new Map();
/** @param {import('../shared/messages.js').ToHelper} message */
const tellHelper = (message) => helper?.postMessage(message);
function startHelper(module, tar, text, pch) {
  /** @type {Worker} */
  let mine;
  try {
    mine = new Worker(self.location.href.replace(/#.*$/, '') + '#helper', { type: 'module' });
  } catch {
    return; // no worker in a worker here: Step goes without
  }
  helper = mine;
  // Its error, or its end on its own (closed, crashed): what it was asked is
  // answered so, and Step goes on without it.
  const lost = () => {
    if (helper !== mine) return;
    helper = null;
    for (const [id, resolve] of answers) resolve({ id, error: 'the helper stopped' });
    answers.clear();
  };
  helper.onmessage = (/** @type {MessageEvent<FromHelper | import('../shared/messages.js').Loaded>} */ { data }) => {
    if ('loaded' in data) {
      if (data.loaded) navigator.locks.request(data.loaded, lost).catch(() => {});
      return;
    }
    answers.get(data.id)?.(data);
    answers.delete(data.id);
  };
  helper.onerror = lost;
  tellHelper({ adopt: { module, tar, text, pch } });
}
/** @returns {Promise<FromHelper>} */
const askHelper = (files, guess, only = false) =>
  new Promise((resolve) => {
    const id = asked++;
    answers.set(id, resolve);
    tellHelper({ id, files, guess, only });
  });

// The last program instrumented: its sources and their instrumented texts.
/** @type {{ sources: Record<string, string>, texts: Record<string, string> } | null} */
let last = null;

// Whether the last program instrumented has these files.
const guessable = (files) => last !== null && sameNames(files, last.sources);
// The helper instruments files, and nothing more, for the next guess.
function seed(files) {
  const sources = sourceTexts(files);
  askHelper(files, null, true).then((heard) => {
    if (heard.texts && !guessable(files)) last = { sources, texts: heard.texts };
  });
}

// Compiled for stepping, with the helper where there is one.
/** @returns {Promise<Omit<Compiled, 'id'>>} */
async function stepped(clang, files, prelude) {
  const sources = sourceTexts(files);
  if (!helper) {
    const made = await instrumentFor(clang, files, prelude);
    if (!made.instrumented) return made;
    last = { sources, texts: made.texts };
    return compileInstrumented(clang, made, prelude);
  }
  const guess = last ? guessInstrumented(last, sources) : null;
  const answer = askHelper(files, guess);
  const mine = guess
    ? compileInstrumented(clang, { instrumented: instrumentedBytes(guess), use: usesPrelude(files) }, prelude)
    : null;
  mine?.catch(() => {}); // a wrong guess's compile is not waited for
  const heard = await answer;
  if (heard.error) {
    // Without the helper from now on: this worker does it all, as before it came.
    helper?.terminate();
    helper = null;
    await mine?.catch(() => {});
    return stepped(clang, files, prelude);
  }
  if (heard.texts) last = { sources, texts: heard.texts };
  if (!heard.same) return heard;
  const built = await mine;
  return built.wasm ? { wasm: built.wasm, table: heard.table, messages: heard.messages } : { refused: built.refused, messages: heard.messages };
}

// The helper's side: instruments, and compiles what the guess did not get.
/** @type {(message: FromHelper, transfer?: Transferable[]) => void} */
const answer = (message, transfer = []) => self.postMessage(message, transfer);
/** @param {any} clang @param {any} prelude @param {import('../shared/messages.js').Instrument} request */
async function help(clang, prelude, request) {
  const { id, files, guess, only } = request;
  const made = await instrumentFor(clang, files, prelude);
  if (!made.instrumented) return answer({ id, ...made });
  const { texts, table, messages } = made;
  if (only) return answer({ id, texts });
  const same = guess !== null && sameNames(guess, texts) && Object.keys(texts).every((name) => texts[name] === guess[name]);
  if (same) return answer({ id, same, texts, table, messages });
  const built = await compileInstrumented(clang, made, prelude);
  answer({ id, texts, ...built }, built.wasm ? [built.wasm.buffer] : []);
}

self.onmessage = async (/** @type {MessageEvent<any>} */ { data }) => {
  if (isHelper) {
    if (data.adopt) {
      const { module, tar, text, pch } = data.adopt;
      ready = Promise.resolve([makeClang(module, tar, 2), text, pch]);
      return;
    }
    const [clang, text, pch] = await ready;
    try {
      await help(clang, { text, pch }, data);
    } catch (e) {
      answer({ id: data.id, error: String(e.message || e) });
    }
    return;
  }
  try {
    ready ??= load();
    if ('warm' in data) {
      await ready;
      return;
    }
    const { id, files, step } = data;
    try {
      const [clang, text, pch] = await ready;
      /** @type {Omit<Compiled, 'id'>} */
      const result = await (step ? stepped : compile)(clang, files, { text, pch });
      const { wasm, messages, table, refused } = result;
      send({ id, wasm, messages, table, refused }, wasm ? [wasm.buffer] : []);
      if (forHelper) {
        startHelper(...forHelper);
        forHelper = null;
      }
      // A program run that Step has no guess for is instrumented meanwhile,
      // so that Step of it, or of an edit of it, has one.
      if (!step && wasm && helper && !guessable(files)) seed(files);
    } catch (e) {
      ready = null; // a failed load is tried again on the next run
      send({ id, error: String(e.message || e), fault: e.fault });
    }
  } catch {
    ready = null; // a warm load that failed: the next request tries again
  }
};
