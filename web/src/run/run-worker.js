// A program's worker, one per run: the page ends a run by ending its worker,
// so a program that never stops cannot hold the page. Its messages and the
// page's: a run's in shared/messages.js.
import { runWasi } from './runner.js';
import { tracer } from './trace.js';
import { joinBytes } from '../shared/bytes.js';
import { loaded } from '../shared/alive.js';
import { maxKept, maxKeptBytes, snapshotBytes } from '../shared/limits.js';

/** @typedef {import('../shared/messages.js').ToRun} ToRun */
/** @typedef {import('../shared/messages.js').Answer | import('../shared/messages.js').StepCommand} Reply */
/** @typedef {import('../shared/messages.js').Ending} Ending */
/** @type {(message: import('../shared/messages.js').FromRun, transfer?: Transferable[]) => void} */
const send = (message, transfer = []) => self.postMessage(message, transfer);
loaded(self);

// Output is sent as the program writes it (a line end, a full buffer, a
// flush), as a console shows it: nothing else could send it while the program
// loops without a word. Nor may the sends run ahead of the page: a flood of
// them would pile up in its queue until it stopped answering. The page says
// how many it has shown, and past 512 not yet shown the program waits for it
// to catch up by half, as at a console that falls behind; where it cannot wait
// (without Promise Integration) what it writes meanwhile goes at its next
// write after that. Of what piles up, only the last 256 KB are kept, more than
// the terminal's scrollback shows.
const aheadAtMost = 512;
const kept = 256 << 10;
let sent = 0; // sends in all
let shown = 0; // of them, those the page has shown
let caughtUp = null; // resolves a wait for the page
let batch = [];
let batched = 0;
let waiting = null; // the wait for the page, once it is behind

function flush() {
  if (batched === 0) return;
  const all = joinBytes(batch);
  batch = [];
  batched = 0;
  sent++;
  send({ output: all }, [all.buffer]);
}

function write(fd, bytes) {
  batch.push(bytes);
  batched += bytes.length;
  while (batched - batch[0].length >= kept) batched -= batch.shift().length;
  if (waiting) return waiting;
  if (sent - shown < aheadAtMost) return flush();
  waiting = new Promise((resolve) => {
    caughtUp = resolve;
  }).then(() => {
    waiting = null;
    flush();
  });
  return waiting;
}

// The states passed on the way to a link's step, or run through after
// Continue: of them only the newest that the page can keep for Back are held
// here, and sent at the next stop, read, pause or end, not each on its own
// (a deep recursion's are 600 KB each). The page hears at once only where
// each is, as the count of the first state after output has gone (or after
// a read), so that Back shows the screen and the input as they were.
/** @type {import('../shared/messages.js').Snapshot[]} */
let held = [];
let sizes = []; // each one's bytes
let heldBytes = 0;
let noted = -1; // the sends when the page last heard of a state's place

function hold(snapshot) {
  flush();
  if (noted !== sent) {
    noted = sent;
    send({ passedAt: snapshot.count });
  }
  const bytes = snapshotBytes(snapshot);
  held.push(snapshot);
  sizes.push(bytes);
  heldBytes += bytes;
  if (held.length <= maxKept && heldBytes <= maxKeptBytes) return;
  // The oldest go a tenth at a time, not one at each step; the newest stays.
  let gone = 0;
  const least = Math.max(held.length - maxKept, Math.ceil(held.length / 10));
  while (gone < held.length - 1 && (gone < least || heldBytes > maxKeptBytes)) heldBytes -= sizes[gone++];
  if (gone) {
    // The string literals come with the first state only.
    const statics = held.slice(0, gone).find((s) => s.statics)?.statics;
    held = held.slice(gone);
    sizes = sizes.slice(gone);
    if (statics) held[0].statics ??= statics;
  }
}

function sendHeld() {
  if (!held.length) return;
  send({ passed: held });
  held = [];
  sizes = [];
  heldBytes = 0;
}

/** @type {((reply: Reply) => void) | null} */
let answer = null; // resolves the read, the pause or the stop the program waits in
/**
 * @param {import('../shared/messages.js').Read | import('../shared/messages.js').Pause | import('../shared/messages.js').Stopped} message
 * @returns {Promise<Reply>}
 */
function ask(message) {
  flush();
  sendHeld();
  noted = -1; // what is typed may change meanwhile
  send(message);
  return new Promise((resolve) => {
    answer = resolve;
  });
}

self.onmessage = async (/** @type {MessageEvent<ToRun>} */ { data }) => {
  if ('module' in data) {
    /** @type {Ending} */
    let result;
    /** @type {import('./runner.js').Host} */
    const host = {
      write,
      read: (max) => ask({ read: max }).then((d) => ('input' in d ? d.input : null)),
      pause: () => ask({ pause: true }),
    };
    if ('table' in data) {
      host.trace = tracer(data.table, {
        write,
        stop: (snapshot) => ask({ stop: snapshot }).then((d) => ('command' in d ? d.command : undefined)),
        record: hold,
        // Past the step limit after Continue: what is held is no longer just before the end.
        forget: () => {
          held = [];
          sizes = [];
          heldBytes = 0;
        },
      }, data.command);
    }
    try {
      result = await runWasi(data.module, host, data.name);
    } catch (e) {
      result = { status: null, error: String(e.message || e) };
    }
    flush();
    sendHeld();
    send(host.trace ? { ...result, last: host.trace.last() } : result);
  } else if ('shown' in data) {
    shown = data.shown;
    if (caughtUp && sent - shown <= aheadAtMost / 2) {
      const resolve = caughtUp;
      caughtUp = null;
      resolve();
    }
  } else if (answer) {
    const resolve = answer;
    answer = null;
    resolve(data);
  }
};
