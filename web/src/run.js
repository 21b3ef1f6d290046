// The page's program runner: a run of a prebuilt program (Emscripten's, in the
// page) or of an edited one (compiled in the page, run in a worker of its own),
// both on the same console. Each returns { done, stop }: done resolves to
// { status } or { status, crashed }, or { error } for a program that could not
// start; stop() ends the run as Ctrl-C does, with status 130.
import { canWait } from './runner.js';

export { canWait };

const factories = {};
function loadPrebuilt(name) {
  if (!factories[name]) {
    factories[name] = new Promise((resolve, reject) => {
      const script = document.createElement('script');
      script.src = name + '.js';
      script.onload = () => resolve(window[name]);
      script.onerror = () => {
        delete factories[name];
        reject(new Error('could not load ' + name + '.js'));
      };
      document.head.appendChild(script);
    });
  }
  return factories[name];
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
    const create = await loadPrebuilt(name);
    const program = await create({
      records: con,
      noInitialRun: true,
      onExit: (status) => finish({ status }),
      onAbort: (what) => finish({ status: 134, crashed: String(what) }),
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

export function runCompiled(module, name, con) {
  const worker = new Worker('run-worker.js');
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
      const input = await con.read(data.read);
      worker.postMessage({ input });
    } else if (data.pause) {
      await con.pause();
      worker.postMessage({ input: null });
    } else if (data.error) {
      finish({ error: data.error });
    } else {
      finish(data);
    }
  };
  worker.onerror = (e) => finish({ error: e.message || 'the program could not start' });
  worker.postMessage({ module, name });
  return { done, stop: () => finish({ status: 130 }) };
}
