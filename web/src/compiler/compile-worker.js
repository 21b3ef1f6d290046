// The compiler's worker, kept between runs: it loads Clang and the prelude on
// the first request, reporting the bytes fetched, then compiles each request.
// The same script is also its helper, a worker of its own that it starts once
// Clang has loaded, which instruments a program for Step while this worker
// compiles a guess at what that makes. Their messages, and the page's: the
// compiler's and its helper's in shared/messages.js.
import { buildInstrumented, compile, compileInstrumented, guessInstrumented, instrumentFor, instrumentedBytes, sameNames, sourceTexts, usesPrelude } from './compiler.js';
import { makeClang } from './clang.js';
import { compilerFiles, fetchHashed, fetchChecked } from './compiler-files.js';
import { loaded } from '../shared/alive.js';

/**
 * @typedef {import('../shared/messages.js').Compiled} Compiled
 * @typedef {import('../shared/messages.js').MadeStepped} MadeStepped
 * @typedef {import('../shared/messages.js').ToCompiler} ToCompiler
 * @typedef {import('../shared/messages.js').ToHelper} ToHelper
 * @typedef {import('../shared/messages.js').FromHelper} FromHelper
 * @typedef {import('../shared/messages.js').HelperAnswer} HelperAnswer
 * @typedef {import('../shared/messages.js').TextsAnswer} TextsAnswer
 * @typedef {import('./compiler.js').Clang} Clang
 * @typedef {import('./compiler.js').Prelude} Prelude
 */

const role = new URL(self.location.href).hash;
const isHelper = role === '#helper';
const isWarmUp = role === '#warm-up';
if (!isHelper && !isWarmUp) fetchHashed();
// The helper's end is heard by this worker as this worker's is by the page;
// the warm-up's any message ends it, and its end costs nothing.
if (!isWarmUp) loaded(self);

/** @type {Promise<[Clang, string, Uint8Array]> | null} */
let ready = null;

// Each file's own size, from the build: the bytes a fetch gives are those
// unpacked, whatever came over the wire.
const sizesOf = () =>
  compilerFiles().then((files) => Object.fromEntries(Object.entries(files).map(([name, { size }]) => [name, size])));

/** @returns {Promise<[Clang, string, Uint8Array]>} */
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
    send({ progress: [done, total] });
  };
  const text = fetchChecked('prelude.h', (response) => response.text());
  // A file of clang/ as it comes in, checked against its hash
  // (compiler-files.js; use takes the response itself), and counted for the
  // progress through a clone, as what comes over the wire: a compressed
  // response's own length, where the server gives it (26 MB of the
  // compiler's 107), the unpacked bytes scaled to it. The response itself,
  // with its address, is what is used, so that Chromium keeps the module
  // compiled from it in its code cache for the next visit (a response made
  // here has no address, and nothing compiled from it is kept).
  /** @type {<T>(name: string, use: (response: Response) => Promise<T>) => Promise<T>} */
  const counted = (name, use) =>
    fetchChecked(name, async (response) => {
      const unpacked = (await sizes)[name] || 0;
      const length = Number(response.headers.get('Content-Length')) || 0;
      const wire = unpacked && response.headers.get('Content-Encoding') ? length : 0;
      const total = wire || unpacked || length;
      const share = wire ? wire / unpacked : 1;
      fetched.set(name, [0, total]);
      const reader = response.clone().body.getReader();
      const count = async (done = 0) => {
        for (let read = await reader.read(); !read.done; read = await reader.read()) {
          done += read.value.length;
          const sent = Math.round(done * share);
          fetched.set(name, [sent, Math.max(total, sent)]);
          report();
        }
      };
      count().catch(() => {}); // a failed fetch is heard through the response itself
      return use(response);
    });
  const pch = counted('prelude.h.pch', (response) => response.arrayBuffer()).then((bytes) => new Uint8Array(bytes));
  // Clang's module compiled as it streams in, and its headers and libraries.
  const parts = Promise.all([
    counted('llvm.core.wasm', (response) =>
      // A server that does not say application/wasm still serves the page,
      // without the code cache, as its module is then a response of ours.
      WebAssembly.compileStreaming(
        /^application\/wasm\b/.test(response.headers.get('Content-Type') ?? '')
          ? response
          : new Response(response.body, { headers: { 'Content-Type': 'application/wasm' } }),
      ),
    ),
    counted('llvm-resources.tar', (response) => response.arrayBuffer()),
  ]);
  const clang = parts.then(([module, tar]) => makeClang(module, new Uint8Array(tar)));
  return Promise.all([clang, text, pch, parts]).then(([made, prelude, bytes, [module, tar]]) => {
    forHelper = [module, new Uint8Array(tar), prelude, bytes];
    forWarmUp = forHelper;
    return [made, prelude, bytes];
  });
}

/** @type {(message: import('../shared/messages.js').FromCompiler, transfer?: Transferable[]) => void} */
const send = (message, transfer = []) => self.postMessage(message, transfer);

// Run first: a compile the page waits on runs its tools as they come; one
// asked later (Step's, done while the learner pauses typing; what the helper
// instruments for a guess) starts a tool only while none of those runs here,
// or, in the helper, while the worker says it runs none (held). A tool once
// started runs to its end.
/** @type {Set<number>} */
const pressing = new Set(); // the compiles waited on, running in this worker
/** @type {Set<number>} */
const later = new Set(); // the compiles asked later, that no one waits on yet
let held = false;
/** @type {Set<() => void>} */
const queued = new Set();
const release = () => queued.forEach((check) => check());
/** @param {number} id @returns {Promise<void>} */
const inTurn = (id) =>
  new Promise((resolve) => {
    const check = () => {
      if (held && later.has(id)) return;
      queued.delete(check);
      resolve();
    };
    queued.add(check);
    check();
  });
// Clang whose every tool for the compile of that id waits its turn.
/** @param {Clang} clang @param {number} id @returns {Clang} */
const inOrder = (clang, id) => ({
  ...clang,
  runClang: (args, files, options = {}) => clang.runClang(args, files, { ...options, turn: () => inTurn(id) }),
});
/** @param {number} id @param {boolean} on */
function press(id, on) {
  if (on) pressing.add(id);
  else pressing.delete(id);
  if (held === pressing.size > 0) return;
  held = pressing.size > 0;
  tellHelper({ hold: held });
  release();
}

// The helper, started once the first request is answered (not to slow that
// one, which may be a page's first compile), with what it needs of Clang; its
// answers by request.
/** @type {Worker | null} */
let helper = null;
/** @type {[WebAssembly.Module, Uint8Array, string, Uint8Array] | null} */
let forHelper = null;
let asked = 0;
/** @type {Map<number, (answer: FromHelper) => void>} */
const answers = new Map();
/** @param {ToHelper} message */
const tellHelper = (message) => helper?.postMessage(message);
/** @param {WebAssembly.Module} module @param {Uint8Array} tar @param {string} text @param {Uint8Array} pch */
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
  tellHelper({ hold: held });
}
// The helper's requests for each compile of this worker, by its id, which the
// helper is told of when the page comes to wait on it.
/** @type {Map<number, number[]>} */
const helperIds = new Map();
/**
 * @param {Record<string, string>} files
 * @param {Record<string, string> | null} guess
 * @param {boolean} only
 * @param {number | null} of the compile it is for; null for none, which is asked later
 * @returns {Promise<FromHelper>}
 */
const askHelper = (files, guess, only, of) =>
  new Promise((resolve) => {
    const id = asked++;
    answers.set(id, resolve);
    if (of !== null) helperIds.set(of, [...(helperIds.get(of) ?? []), id]);
    tellHelper({ id, files, guess, only, later: of === null || later.has(of) });
  });
// The answer is the one to the request of its id, as help() makes it.
/** @type {(files: Record<string, string>, guess: Record<string, string> | null, of: number) => Promise<HelperAnswer>} */
const askInstrumented = (files, guess, of) => /** @type {Promise<HelperAnswer>} */ (askHelper(files, guess, false, of));
/** @type {(files: Record<string, string>) => Promise<TextsAnswer>} */
const askTexts = (files) => /** @type {Promise<TextsAnswer>} */ (askHelper(files, null, true, null));

// The last program instrumented: its sources and their instrumented texts.
/** @type {{ sources: Record<string, string>, texts: Record<string, string> } | null} */
let last = null;

// Whether the last program instrumented has these files.
/** @param {Record<string, string>} files */
const guessable = (files) => last !== null && sameNames(files, last.sources);
// The helper instruments files, and nothing more, for the next guess.
/** @param {Record<string, string>} files */
function seed(files) {
  const sources = sourceTexts(files);
  askTexts(files).then((heard) => {
    if ('texts' in heard && !guessable(files)) last = { sources, texts: heard.texts };
  });
}

// Compiled for stepping, with the helper where there is one.
/**
 * @param {Clang} clang
 * @param {Record<string, string>} files
 * @param {Prelude} prelude
 * @param {number} id the compile's
 * @returns {Promise<MadeStepped>}
 */
async function stepped(clang, files, prelude, id) {
  const sources = sourceTexts(files);
  if (!helper) {
    const made = await instrumentFor(clang, files, prelude);
    if (!('instrumented' in made)) return made;
    last = { sources, texts: made.texts };
    return compileInstrumented(clang, made, prelude, sources);
  }
  const guess = last ? guessInstrumented(last, sources) : null;
  const answer = askInstrumented(files, guess, id);
  const mine = guess
    ? buildInstrumented(clang, { instrumented: instrumentedBytes(guess), use: usesPrelude(files) }, prelude, sources)
    : null;
  mine?.catch(() => {}); // a wrong guess's compile is not waited for
  const heard = await answer;
  if ('error' in heard) {
    // Without the helper from now on: this worker does it all, as before it came.
    helper?.terminate();
    helper = null;
    await mine?.catch(() => {});
    return stepped(clang, files, prelude, id);
  }
  if ('texts' in heard) last = { sources, texts: heard.texts };
  if (!('same' in heard)) return made(heard);
  const built = await mine;
  return 'wasm' in built ? { wasm: built.wasm, table: heard.table, messages: heard.messages } : { refused: built.refused, messages: heard.messages };
}
// A Step's compile as the helper made it, without the helper's own fields.
/** @param {Exclude<HelperAnswer, { same: true } | { error: string }>} heard @returns {MadeStepped} */
const made = (heard) => {
  if ('refused' in heard) return { refused: heard.refused, messages: heard.messages };
  if ('table' in heard) return { wasm: heard.wasm, table: heard.table, messages: heard.messages };
  return { wasm: null, messages: heard.messages };
};

// The helper's side: instruments, and compiles what the guess did not get.
/** @type {(message: FromHelper, transfer?: Transferable[]) => void} */
const answer = (message, transfer = []) => self.postMessage(message, transfer);
/** @param {Clang} clang @param {Prelude} prelude @param {import('../shared/messages.js').Instrument} request */
async function help(clang, prelude, request) {
  const { id, files, guess, only } = request;
  const made = await instrumentFor(clang, files, prelude);
  if (!('instrumented' in made)) return answer({ id, ...made });
  const { texts, table, messages } = made;
  if (only) return answer({ id, texts });
  const same = guess !== null && sameNames(guess, texts) && Object.keys(texts).every((name) => texts[name] === guess[name]);
  if (same) return answer({ id, same, texts, table, messages });
  const built = await compileInstrumented(clang, made, prelude, sourceTexts(files));
  answer({ id, texts, ...built }, 'wasm' in built ? [built.wasm.buffer] : []);
}

// The helper's messages.
/** @param {MessageEvent<ToHelper>} event */
async function helperHears({ data }) {
  if ('adopt' in data) {
    const { module, tar, text, pch } = data.adopt;
    ready = Promise.resolve([makeClang(module, tar, 2), text, pch]);
    return;
  }
  if ('hold' in data || 'waited' in data) {
    if ('hold' in data) held = data.hold;
    else later.delete(data.waited);
    release();
    return;
  }
  if (data.later) later.add(data.id);
  const [clang, text, pch] = await ready;
  try {
    await help(inOrder(clang, data.id), { text, pch }, data);
  } catch (e) {
    answer({ id: data.id, error: String(e.message || e) });
  } finally {
    later.delete(data.id);
  }
}

// The warm-up: two small programs as the lessons write them, one that writes
// and one that reads, compiled in a worker of its own once Clang has loaded
// before any compile the page waits on. The code Clang runs through is
// compiled by the browser on first use, and again, faster, once it runs often,
// and that code is the module's, shared by every worker that has it: the
// learner's first Run then finds it ready. It is ended the moment a compile
// the page waits on is asked, so that it never slows one.
const warmUps = [
  '#include <iostream>\n\nint main()\n{\n    std::cout << "Name: " << 42 << \' \' << 1.5 << std::endl;\n    return 0;\n}\n',
  '#include <cstdio>\n#include <iostream>\n#include <string>\n\nint main()\n{\n    std::string name;\n    int age = 0;\n' +
    '    std::getline(std::cin, name);\n    std::cin >> age;\n    printf("%s %d\\n", name.c_str(), age);\n    return 0;\n}\n',
];
/** @type {Worker | null} */
let warmUp = null;
/** @type {[WebAssembly.Module, Uint8Array, string, Uint8Array] | null} */
let forWarmUp = null;
let waitedOn = false; // a compile the page waits on has been asked: no warm-up
function startWarmUp() {
  if (!forWarmUp || waitedOn) return;
  const [module, tar, text, pch] = forWarmUp;
  forWarmUp = null; // once a page
  try {
    warmUp = new Worker(self.location.href.replace(/#.*$/, '') + '#warm-up', { type: 'module' });
  } catch {
    return;
  }
  warmUp.onmessage = endWarmUp; // done
  warmUp.onerror = endWarmUp;
  warmUp.postMessage({ adopt: { module, tar, text, pch } });
}
function endWarmUp() {
  warmUp?.terminate();
  warmUp = null;
}
// The warm-up's side: compiles them, then says so.
/** @param {MessageEvent<{ adopt: { module: WebAssembly.Module, tar: Uint8Array, text: string, pch: Uint8Array } }>} event */
async function warmUpHears({ data }) {
  const { module, tar, text, pch } = data.adopt;
  const clang = makeClang(module, tar, 1);
  for (const source of warmUps) await compile(clang, { 'main.cpp': source }, { text, pch });
  self.postMessage({ warmedUp: true });
}

// The page's messages.
/** @param {MessageEvent<ToCompiler>} event */
async function workerHears({ data }) {
  try {
    // The page says "Compiling" once Clang is loaded.
    ready ??= load().then((loaded) => {
      send({ clangLoaded: true });
      return loaded;
    });
    if ('warm' in data) {
      await ready;
      startWarmUp();
      return;
    }
    if ('waited' in data) {
      later.delete(data.waited);
      for (const id of helperIds.get(data.waited) ?? []) tellHelper({ waited: id });
      release();
      return;
    }
    const { id, files, step } = data;
    if (data.later) later.add(id);
    else {
      waitedOn = true;
      endWarmUp();
      press(id, true);
    }
    try {
      const [loaded, text, pch] = await ready;
      const clang = inOrder(loaded, id);
      const result = await (step ? stepped(clang, files, { text, pch }, id) : compile(clang, files, { text, pch }));
      const wasm = 'wasm' in result ? result.wasm : null;
      send({ id, ...result }, wasm ? [wasm.buffer] : []);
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
    } finally {
      later.delete(id);
      helperIds.delete(id);
      press(id, false);
    }
  } catch {
    ready = null; // a warm load that failed: the next request tries again
  }
}

self.onmessage = isHelper ? helperHears : isWarmUp ? warmUpHears : workerHears;
