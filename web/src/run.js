// The page's program runner: a run of a prebuilt program (Emscripten's, in the
// page) or of an edited one (compiled in the page, run in a worker of its own),
// both on the same console. Each returns { done, stop }: done resolves to
// { status } or { status, crashed }, or { error } for a program that could not
// start; stop() ends the run as Ctrl-C does, with status 130.
import { canWait } from './runner.js';

export { canWait };

// Each program's script (its factory) and its compiled module, once per page;
// each run is a new instance of the module.
const factories = {};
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

const loadFactory = (name) => once(factories, name, () => loadScript(name + '.js').then(() => window[name]));

// Over http the .wasm itself, whatever type the server gives it; from the
// disk, where nothing can be fetched, the script that holds it.
const loadModule = (name) =>
  once(modules, name, async () => {
    let bytes;
    if (window.location.protocol === 'file:') {
      await loadScript(name + '.wasm.js');
      bytes = Uint8Array.from(atob(globalThis.recordsWasm[name]), (c) => c.charCodeAt(0));
    } else {
      const response = await fetch(name + '.wasm');
      if (!response.ok) throw new Error('could not load ' + name + '.wasm: ' + response.status);
      bytes = await response.arrayBuffer();
    }
    return WebAssembly.compile(bytes);
  });

// An unedited program as the build compiled it for stepping: { module, table,
// messages }, or null where it cannot be fetched (the page from the disk).
export async function loadStepped(name) {
  try {
    const [wasm, json] = await Promise.all(
      ['.wasm', '.json'].map((ext) =>
        fetch('stepped/' + name + ext).then((r) => {
          if (!r.ok) throw new Error(r.status);
          return ext === '.wasm' ? r.arrayBuffer() : r.json();
        }),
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
  loadFactory(name).catch(() => {});
  loadModule(name).catch(() => {});
}

// started() is called once the program has run up to its first wait.
export function runPrebuilt(name, con, started = () => {}) {
  let finish;
  const done = new Promise((resolve) => {
    finish = (result) => {
      con.end();
      resolve(result);
      finish = () => {};
    };
  });
  const stop = () => finish({ status: 130 });
  (async () => {
    const [create, module] = await Promise.all([loadFactory(name), loadModule(name)]);
    const program = await create({
      records: con,
      noInitialRun: true,
      instantiateWasm: (imports, receive) => {
        WebAssembly.instantiate(module, imports).then((instance) => receive(instance, module));
        return {};
      },
      onExit: (status) => finish({ status }),
      onAbort: (what) => finish({ status: 134, crashed: 'aborted (' + what + ')' }),
    });
    // main through ccall, whose promise brings back what it returned after its
    // waits; exit then flushes the streams and reports the status to onExit.
    const running = program.ccall('main', 'number', ['number', 'number'], [0, 0], { async: true });
    started();
    const status = await running;
    try {
      program._exit(status);
    } catch (e) {
      // the exit unwinds by throwing; onExit has seen the status
    }
  })().catch((e) => finish({ error: String(e.message || e) }));
  return { done, stop };
}

// A run's worker is started ahead of need, so that a run does not wait for
// its script: the next one's as each run starts, or the first as an edit
// begins (warmRun).
let spare = null;
function takeWorker() {
  const worker = spare ?? new Worker('run-worker.js');
  spare = new Worker('run-worker.js');
  return worker;
}
export function warmRun() {
  if (!spare && window.location.protocol !== 'file:') spare = new Worker('run-worker.js');
}

// stepping: for a stepped run, { table, command, stop(snapshot), passed(snapshot) }:
// stop hears of each stop, and send(command) goes on from it.
export function runCompiled(module, name, con, stepping = null) {
  const worker = takeWorker();
  let finish;
  const done = new Promise((resolve) => {
    finish = (result) => {
      worker.terminate();
      con.end();
      resolve(result);
      finish = () => {};
    };
  });
  worker.onmessage = async ({ data }) => {
    if (data.output) {
      con.write(1, data.output);
    } else if (data.read !== undefined) {
      stepping?.reading();
      const input = await con.read(data.read);
      stepping?.answered();
      worker.postMessage({ input });
    } else if (data.pause) {
      const paused = con.pause();
      stepping?.pausing();
      await paused;
      stepping?.answered();
      worker.postMessage({ input: null });
    } else if (data.stop) {
      stepping.stop(data.stop);
    } else if (data.passed) {
      stepping.passed(data.passed);
    } else if (data.error) {
      finish({ error: data.error });
    } else {
      finish(data);
    }
  };
  worker.onerror = (e) => finish({ error: e.message || 'the program could not start' });
  worker.postMessage({ module, name, table: stepping?.table, command: stepping?.command });
  return { done, stop: () => finish({ status: 130 }), send: (command) => worker.postMessage({ command }) };
}
