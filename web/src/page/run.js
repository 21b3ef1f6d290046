// The page's program runner: every run, of an unedited program as the build
// compiled it or of an edited one compiled in the page, is a WASI module run
// through the runner (run/runner.js) in a worker of its own, on the console
// (its messages and the worker's: a run's in shared/messages.js). Each
// returns a Run.
import { canWait } from '../shared/can-wait.js';
import { joinBytes } from '../shared/bytes.js';
import { fromDisk } from './from-disk.js';
import { startWorker } from './workers.js';
import { patient } from '../shared/patient.js';

/**
 * @typedef {import('../shared/messages.js').Table} Table
 * @typedef {import('../shared/messages.js').Snapshot} Snapshot
 * @typedef {import('../shared/messages.js').Command} Command
 * @typedef {import('../shared/messages.js').Exited
 *   | import('../shared/messages.js').Crashed
 *   | { error: string, fault?: import('../shared/messages.js').LoadFault }} Ended
 *   how a run ended: its status, how it crashed, or why it could not start
 * @typedef {{ done: Promise<Ended & { last?: Snapshot | null }>, stop: () => void }} Run
 *   done: how it ended, with a stepped run's last state; stop() ends it as
 *   Ctrl-C does, with status 130
 * @typedef {{
 *   table: Table,
 *   command: Command,
 *   stop: (snapshot: Snapshot) => void,
 *   passedAt: (count: number) => void,
 *   passed: (snapshots: Snapshot[]) => void,
 *   reading: () => void,
 *   pausing: () => void,
 *   answered: () => void,
 * }} Stepping
 */

export { canWait };

// Each unedited program's compiled module, once per page; each run is a new
// instance of it.
const modules = {};

function loadScript(src) {
  return new Promise((resolve, reject) => {
    const script = document.createElement('script');
    script.src = src;
    script.onload = resolve;
    script.onerror = () => reject(new Error('could not load ' + src));
    document.head.appendChild(script);
  });
}

// Kept only once it has come: a failed load is tried again on the next run.
function once(cache, name, load) {
  if (!cache[name]) {
    cache[name] = load().catch((e) => {
      delete cache[name];
      throw e;
    });
  }
  return cache[name];
}

// A file's bytes, given up on a server that stops answering (an Error whose
// fault is 'timeout').
/** @param {string} file @returns {Promise<ArrayBuffer>} */
async function patientBytes(file) {
  const { response, timedOut } = await patient(file);
  if (!response.ok) throw new Error('could not load ' + file + ': ' + response.status);
  return response.arrayBuffer().catch((e) => {
    throw timedOut() ? Object.assign(new Error(file + ': no answer'), { fault: 'timeout' }) : e;
  });
}

// The build's module of a program, the one that Step's is made from; without
// Promise Integration its Asyncify copy, which waits without it. Over http the
// .wasm itself, whatever type the server gives it; from the disk, where
// nothing can be fetched, the script that holds it.
const moduleFile = (name) => name + (canWait ? '.wasm' : '.asyncify.wasm');
const loadModule = (name) =>
  once(modules, name, async () => {
    const file = moduleFile(name);
    let bytes;
    if (fromDisk) {
      await loadScript(file + '.js');
      bytes = Uint8Array.from(atob(globalThis.recordsWasm[file]), (c) => c.charCodeAt(0));
    } else {
      bytes = await patientBytes(file);
    }
    return WebAssembly.compile(bytes);
  });

// A page from the disk may start no worker from a file, but may from a blob:
// the worker's script comes in a script of its own (as the .wasm does).
const workerScript = {};
let workerBlob = null;
const workerReady = () =>
  fromDisk
    ? once(workerScript, 'run-worker', async () => {
        await loadScript('run-worker-script.js');
        workerBlob = URL.createObjectURL(new Blob([globalThis.recordsRunWorker], { type: 'text/javascript' }));
      })
    : Promise.resolve();
const workerUrl = () => workerBlob || 'run-worker.js';

// An unedited program as the build compiled it for stepping: { module, table,
// messages }, or null where it cannot be fetched (the page from the disk).
/** @param {string} name @returns {Promise<{ module: WebAssembly.Module, table: Table, messages: string } | null>} */
export async function loadStepped(name) {
  try {
    const [wasm, json] = await Promise.all(
      ['.wasm', '.json'].map((ext) =>
        patientBytes('stepped/' + name + ext).then((bytes) => (ext === '.wasm' ? bytes : JSON.parse(new TextDecoder().decode(bytes)))),
      ),
    );
    return { module: await WebAssembly.compile(wasm), table: json.table, messages: json.messages };
  } catch {
    return null;
  }
}

// Fetches and compiles a program ahead of its run, so that it comes while the
// page sets up its terminal.
export function preload(name) {
  loadModule(name).catch(() => {});
  workerReady().catch(() => {});
}

// A run's worker is started ahead of need, so that a run does not wait for
// its script: the next one's as each run starts, or the first as an edit
// begins (warmRun).
// A spare whose script failed to load (a 404, the network gone) is dropped
// for a new one; each is watched from its start (workers.js), so that its
// failure is heard even before a run takes it.
/** @type {import('./workers.js').Watched | null} */
let spare = null;
/** @type {Set<import('./workers.js').Watched>} */
const broken = new Set();
const newWorker = () => {
  const made = startWorker(workerUrl());
  made.ready.catch(() => broken.add(made));
  return made;
};
function takeWorker() {
  const worker = spare && !broken.has(spare) ? spare : newWorker();
  spare = newWorker();
  return worker;
}
export function warmRun() {
  if (!spare && !fromDisk) spare = newWorker();
}

// An unedited program, run as an edit is once its module has come.
// started() is called once it runs.
/** @param {string} name @param {import('./terminal.js').Console} con @returns {Run} */
export function runPrebuilt(name, con, started = () => {}) {
  let run = null;
  let stopped = false;
  const done = Promise.all([loadModule(name), workerReady()]).then(
    ([module]) => {
      if (stopped) return { status: 130 };
      run = runCompiled(module, name, con);
      started();
      return run.done;
    },
    (e) => {
      con.end();
      return { error: String(e.message || e), fault: e.fault };
    },
  );
  const stop = () => {
    stopped = true;
    if (run) run.stop();
    else con.end();
  };
  return { done, stop };
}

// stepping: for a stepped run, its session's hooks (session.js): stop hears of each
// stop, and the Run's send(command) goes on from it; passedAt of where a step
// gone by (on the way to a link's, or after Continue) is, and passed of those
// of them the page can keep; reading and pausing as the program waits for a line
// or a key, answered once it has it.
/**
 * @param {WebAssembly.Module} module
 * @param {string} name
 * @param {import('./terminal.js').Console} con
 * @param {Stepping | null} stepping
 * @returns {Run & { send: (command: Command) => void }}
 */
export function runCompiled(module, name, con, stepping = null) {
  let watched = takeWorker();
  let worker = watched.worker;
  /** @type {(result: Ended) => void} */
  let finish;
  const done = new Promise((resolve) => {
    finish = (result) => {
      worker.terminate();
      con.end();
      resolve(result);
      finish = () => {};
    };
  });
  // Output comes at each line end: what has come is handed to the console
  // once the messages already here are read, so that a flood of short lines
  // costs the page one write for many.
  /** @param {import('../shared/messages.js').ToRun} message */
  const send = (message) => worker.postMessage(message);
  /** @type {Uint8Array[]} */
  let output = [];
  let received = 0; // output messages, told back to the worker once shown
  const show = () => {
    if (output.length === 0) return;
    const all = joinBytes(output);
    output = [];
    con.write(1, all);
    send({ shown: received });
  };
  const heard = async (/** @type {MessageEvent<import('../shared/messages.js').FromRun>} */ { data }) => {
    if ('loaded' in data) return; // its sign of life, heard by workers.js
    if ('output' in data) {
      if (output.length === 0) setTimeout(show, 0);
      output.push(data.output);
      received++;
      return;
    }
    show();
    if ('read' in data) {
      stepping?.reading();
      const input = await con.read(data.read);
      stepping?.answered();
      send({ input });
    } else if ('pause' in data) {
      const paused = con.pause();
      stepping?.pausing();
      await paused;
      stepping?.answered();
      send({ input: null });
    } else if ('stop' in data) {
      stepping.stop(data.stop);
    } else if ('passedAt' in data) {
      stepping.passedAt(data.passedAt);
    } else if ('passed' in data) {
      stepping.passed(data.passed);
    } else if ('error' in data) {
      finish({ error: data.error });
    } else {
      finish(data);
    }
  };
  // A worker whose script did not load ran nothing: another is tried once;
  // if it fails as well, or a script never came, the run says so.
  /** @param {boolean} again */
  const begin = (again) => {
    worker.onmessage = heard;
    worker.onerror = (e) => watched.loaded && finish({ error: e.message || 'the program could not start' });
    const mine = watched;
    mine.ready.then(
      () => mine.ended.then(() => watched === mine && finish({ error: 'its worker stopped', fault: 'stopped' })),
      (why) => {
        if (watched !== mine) return;
        if (!again || why === 'timeout') return finish({ error: 'its worker did not start', fault: why === 'timeout' ? 'timeout' : 'missing' });
        worker.terminate();
        watched = newWorker();
        worker = watched.worker;
        begin(false);
      },
    );
    send(stepping ? { module, name, table: stepping.table, command: stepping.command } : { module, name });
  };
  begin(true);
  return {
    done,
    stop: () => finish({ status: 130 }),
    send: (/** @type {import('../shared/messages.js').Command} */ command) => send({ command }),
  };
}
