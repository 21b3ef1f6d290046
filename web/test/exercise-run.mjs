// A check's run under Node.js, as the page makes it: the learner's files
// compiled for stepping by the page's compiler, run through the page's runner
// with the stepper's hooks, every stop kept with the reads and the output so
// far. Past the step limit the run is stopped there.
import { compile, compileStepped } from '../src/compiler/compiler.js';
import { runWasi } from '../src/run/runner.js';
import { tracer } from '../src/run/trace.js';

const stopped = Symbol('past the step limit');

// { messages } where it does not compile, { refused } where Step cannot take
// it, else the run for judge().
export async function checkRun(clang, prelude, files, typed) {
  const plain = await compile(clang, files, prelude);
  if (!plain.wasm) return { messages: plain.messages };
  const made = await compileStepped(clang, files, prelude);
  if ('refused' in made) return { refused: made.refused };
  if (!made.wasm) return { messages: made.messages };
  const chunks = [];
  let length = 0;
  let reads = 0;
  let pending = new Uint8Array(0);
  const lines = typed.map((l) => new TextEncoder().encode(l));
  const stops = [];
  let limit = false;
  const host = {
    write: (fd, bytes) => {
      if (fd !== 1) return;
      chunks.push(Uint8Array.from(bytes));
      length += bytes.length;
    },
    read: (max) => {
      if (pending.length === 0 && lines.length) {
        pending = lines.shift();
        reads++;
      }
      const bytes = pending.subarray(0, max);
      pending = pending.subarray(bytes.length);
      return bytes;
    },
    pause: () => {},
  };
  host.trace = tracer(made.table, {
    write: host.write,
    stop: (snapshot) => {
      if (snapshot.limit) {
        limit = true;
        throw stopped;
      }
      stops.push({ snapshot, reads, out: length });
      return { mode: 'step' };
    },
  });
  let ending;
  try {
    ending = await runWasi(await WebAssembly.compile(made.wasm), host);
  } catch (e) {
    if (e !== stopped) throw e;
    ending = { status: null, error: 'limit' };
  }
  const out = new Uint8Array(length);
  let at = 0;
  for (const c of chunks) out.set(c, (at += c.length) - c.length);
  return { run: { out, ending, stops, table: made.table, limit: limit || ('error' in ending && ending.error === 'limit') } };
}
