// The page's side of the compiler: one worker, started on the first compile
// and kept, so that Clang is fetched and set up once per page.
let worker = null;
let next = 0;
const waiting = new Map(); // id -> resolve
let onProgress = () => {};

function start() {
  worker = new Worker('compile-worker.js', { type: 'module' });
  worker.onmessage = ({ data }) => {
    if (data.progress) {
      onProgress(...data.progress);
      return;
    }
    const resolve = waiting.get(data.id);
    waiting.delete(data.id);
    if (resolve) resolve(data);
  };
  worker.onerror = (e) => {
    for (const resolve of waiting.values()) resolve({ error: e.message || 'the compiler did not start' });
    waiting.clear();
    worker = null;
    warmed = false;
    ahead = null;
  };
}

// Resolves to { wasm, messages } (wasm null on an error) or { error }; for
// stepping (step true), with the stepper's { table }, or { refused: why }.
// progress(done, total) hears of the bytes fetched while the compiler loads.
export function compile(files, progress, step = false) {
  if (step && ahead?.key === keyOf(files)) {
    onProgress = progress;
    return ahead.result;
  }
  return request(files, progress, step);
}

// progress: null for a compile no one waits on yet, which leaves the
// progress to the one that does.
function request(files, progress, step) {
  if (!worker) start();
  if (progress) onProgress = progress;
  const id = next++;
  return new Promise((resolve) => {
    waiting.set(id, resolve);
    worker.postMessage({ id, files, step });
  });
}

// Clang loaded, and an instance of it made, before the first compile: the
// learner has begun to edit.
let warmed = false;
export function warm() {
  if (warmed) return;
  warmed = true;
  if (!worker) start();
  worker.postMessage({ warm: true });
}

// Step's compile done ahead, while the learner pauses typing: the last such
// source and its result, which Step takes when its source is the same.
let ahead = null; // { key, result }
const keyOf = (files) => JSON.stringify(Object.entries(files).sort(([a], [b]) => (a < b ? -1 : 1)));
export function stepAhead(files) {
  const key = keyOf(files);
  if (ahead?.key === key) return;
  const result = request(files, null, true).then((made) => {
    if (made.error && ahead?.key === key) ahead = null; // tried again at Step
    return made;
  });
  ahead = { key, result };
}
