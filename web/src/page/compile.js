// The page's side of the compiler: one worker, started on the first compile
// and kept, so that Clang is fetched and set up once per page (its messages
// and the worker's: the compiler's in shared/messages.js).
/** @typedef {import('../shared/messages.js').Compiled} Compiled */
/** @typedef {(done: number, total: number) => void} OnProgress */

/** @type {Worker | null} */
let worker = null;
let next = 0;
/** @type {Map<number, (made: Compiled) => void>} */
const waiting = new Map();
/** @type {OnProgress} */
let onProgress = () => {};

/** @param {import('../shared/messages.js').ToCompiler} message */
const send = (message) => worker?.postMessage(message);

function start() {
  worker = new Worker('compile-worker.js', { type: 'module' });
  worker.onmessage = (/** @type {MessageEvent<import('../shared/messages.js').FromCompiler>} */ { data }) => {
    if ('progress' in data) {
      onProgress(...data.progress);
      return;
    }
    const resolve = waiting.get(data.id);
    waiting.delete(data.id);
    if (resolve) resolve(data);
  };
  worker.onerror = (e) => {
    for (const [id, resolve] of waiting) resolve({ id, error: e.message || 'the compiler did not start' });
    waiting.clear();
    worker = null;
    warmed = false;
    ahead = null;
  };
}

// Resolves to what the compiler made of the files, for stepping when step is
// true, or why it failed; progress(done, total) hears of the bytes fetched
// while the compiler loads.
/**
 * @param {Record<string, string>} files
 * @param {OnProgress} progress
 * @returns {Promise<Compiled>}
 */
export function compile(files, progress, step = false) {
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
