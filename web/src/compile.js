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
  };
}

// Resolves to { wasm, messages } (wasm null on an error) or { error }; for
// stepping (step true), with the stepper's { table }, or { refused: why }.
// progress(done, total) hears of the bytes fetched while the compiler loads.
export function compile(files, progress, step = false) {
  if (!worker) start();
  onProgress = progress;
  const id = next++;
  return new Promise((resolve) => {
    waiting.set(id, resolve);
    worker.postMessage({ id, files, step });
  });
}
