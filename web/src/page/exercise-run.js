// @ts-check
// A check's run on the page: the learner's files compiled for stepping by the
// page's compiler worker and run in a run worker of its own, every step's
// snapshot kept (the run passes each on its way, as on the way to a link's
// step), the typed lines given at each read, nothing drawn. Past the step
// limit the run is ended there. What exercise/check.js judges.
import { compile } from './compile.js';
import { runCompiled, canWait } from './run.js';
import { joinBytes } from '../shared/bytes.js';

/**
 * What came of it: the run; or the compiler's words where it did not compile;
 * or why Step cannot take it; or why it could not be run at all.
 * @typedef {{ run: import('../exercise/check.js').Run }
 *   | { messages: string }
 *   | { refused: import('../shared/messages.js').Refusal, messages: string }
 *   | { error: string }} Checked
 */

/** @param {Record<string, string>} files @param {string[]} typed @returns {Promise<Checked>} */
export async function runForCheck(files, typed) {
  if (!canWait) return { error: 'noPromiseIntegration' };
  const made = await compile(files, () => {}, true);
  if ('error' in made) return { error: made.error };
  if ('refused' in made) return { refused: made.refused, messages: made.messages };
  if (!made.wasm || !('table' in made)) return { messages: made.messages };
  const module = await WebAssembly.compile(/** @type {Uint8Array<ArrayBuffer>} */ (made.wasm));
  const lines = typed.map((l) => new TextEncoder().encode(l));
  /** @type {Uint8Array[]} */
  const out = [];
  let length = 0;
  let reads = 0;
  let pending = new Uint8Array(0);
  let limit = false;
  /** @type {import('../exercise/check.js').Stop[]} */
  const stops = [];
  // The console a check's run talks to: the lines it types, no screen.
  const con = {
    write: (fd, bytes) => {
      if (fd !== 1) return;
      out.push(bytes);
      length += bytes.length;
    },
    read: async (max) => {
      if (pending.length === 0) {
        if (!lines.length) return null;
        pending = lines.shift();
        reads++;
      }
      const bytes = pending.subarray(0, max);
      pending = pending.subarray(bytes.length);
      return bytes;
    },
    pause: () => Promise.resolve(),
    end: () => {},
  };
  const keep = (snapshot) => stops.push({ snapshot, reads, out: length });
  // Every state, each a stop: a run that passes states without stopping keeps
  // only those near where it goes, as a link's run does.
  const step = { mode: /** @type {const} */ ('step') };
  const handle = runCompiled(module, 'check', /** @type {any} */ (con), {
    table: made.table,
    command: step,
    passedAt: () => {},
    passed: () => {},
    // Past the limit the run is stopped: it cannot be checked.
    stop: (snapshot) => {
      if (snapshot.limit) {
        limit = true;
        handle.stop();
      } else {
        keep(snapshot);
        handle.send(step);
      }
    },
    reading: () => {},
    pausing: () => {},
    answered: () => {},
  });
  const ended = await handle.done;
  if ('error' in ended) return { error: ended.error };
  return { run: { out: joinBytes(out), ending: ended, stops, table: made.table, limit } };
}
