// The page's side of the compiler: one worker, started on the first compile
// and kept, so that Clang is fetched and set up once per page (its messages
// and the worker's: the compiler's in shared/messages.js).
/** @typedef {import('../shared/messages.js').Compiled} Compiled */
/** @typedef {(done: number, total: number) => void} OnProgress */
import { startWorker } from './workers.js';

/** @type {Worker | null} */
let worker = null;
let next = 0;
/** @type {Map<number, (made: Compiled) => void>} */
const waiting = new Map();
/** @type {OnProgress} */
let onProgress = () => {};
// Whether Clang is loaded in the worker, and who hears when it is.
let clangLoaded = false;
let onLoaded = () => {};
export const compilerLoaded = () => clangLoaded;

/** @param {import('../shared/messages.js').ToCompiler} message */
const send = (message) => worker?.postMessage(message);

// Every request waiting answered with FAULT, and the worker forgotten, so
// that the next compile starts another.
function fail(fault, error) {
  for (const [id, resolve] of waiting) resolve({ id, error, fault });
  waiting.clear();
  worker?.terminate();
  worker = null;
  warmed = false;
  ahead = null;
  clangLoaded = false;
}

function start() {
  const watched = startWorker('compile-worker.js', { type: 'module' });
  const mine = watched.worker;
  worker = mine;
  // A script that never came, and a worker that ended on its own (closed,
  // crashed) with a request unanswered or none: heard, not waited for.
  watched.ready.catch((why) => worker === mine && fail(why === 'timeout' ? 'timeout' : 'missing', 'the compiler did not start'));
  watched.ended.then(() => worker === mine && fail('stopped', 'the compiler stopped'));
  worker.onmessage = (/** @type {MessageEvent<import('../shared/messages.js').FromCompiler>} */ { data }) => {
    if ('loaded' in data) return; // its sign of life, heard by workers.js
    if ('progress' in data) {
      onProgress(...data.progress);
      return;
    }
    if ('clangLoaded' in data) {
      clangLoaded = true;
      onLoaded();
      return;
    }
    const resolve = waiting.get(data.id);
    waiting.delete(data.id);
    if (resolve) resolve(data);
  };
  worker.onerror = (e) => {
    if (worker === mine) fail(watched.loaded ? undefined : 'missing', e.message || 'the compiler did not start');
  };
}

// Stop during a compile: Clang cannot be interrupted, and the next compile
// would wait behind this one, so the worker is ended and made anew, loading
// Clang again (from the browser's cache) ahead of the next Run.
export function stopCompiling() {
  if (!worker || waiting.size === 0) return;
  fail(undefined, 'stopped');
  warm();
}

// Resolves to what the compiler made of the files, for stepping when step is
// true, or why it failed; progress(done, total) hears of the bytes fetched
// while the compiler loads, and
// once Clang is loaded, loaded() hears of it.
/**
 * @param {Record<string, string>} files
 * @param {OnProgress} progress
 * @returns {Promise<Compiled>}
 */
export function compile(files, progress, step = false, ready = () => {}) {
  onLoaded = ready;
  if (step && ahead?.key === keyOf(files)) {
    onProgress = progress;
    send({ waited: ahead.id }); // its tools wait no more for another's
    return ahead.result;
  }
  return request(files, progress, step).result;
}

// progress: null for a compile no one waits on yet, which leaves the
// progress to the one that does, and lets those go first.
/**
 * @param {Record<string, string>} files
 * @param {OnProgress | null} progress
 * @param {boolean} step
 * @returns {{ id: number, result: Promise<Compiled> }}
 */
function request(files, progress, step) {
  if (!worker) start();
  if (progress) onProgress = progress;
  const id = next++;
  const result = new Promise((resolve) => {
    waiting.set(id, resolve);
    send(progress ? { id, files, step } : { id, files, step, later: true });
  });
  return { id, result };
}

// Clang loaded, and an instance of it made, before the first compile: the
// learner has begun to edit.
let warmed = false;
export function warm() {
  if (warmed) return;
  warmed = true;
  if (!worker) start();
  send({ warm: true });
}

// Step's compile done ahead, while the learner pauses typing: the last such
// source and its result, which Step takes when its source is the same.
/** @type {{ key: string, id: number, result: Promise<Compiled> } | null} */
let ahead = null;
const keyOf = (files) => JSON.stringify(Object.entries(files).sort(([a], [b]) => (a < b ? -1 : 1)));
/** @param {Record<string, string>} files */
export function stepAhead(files) {
  const key = keyOf(files);
  if (ahead?.key === key) return;
  const { id, result } = request(files, null, true);
  ahead = {
    key,
    id,
    result: result.then((made) => {
      if ('error' in made && ahead?.key === key) ahead = null; // tried again at Step
      return made;
    }),
  };
}
