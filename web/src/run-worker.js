// An edited program's worker, one per run: the page ends a run by ending its
// worker, so a program that never stops cannot hold the page. Messages in:
// { module } to start, then { input } and { paused } as answers. Out: { output }
// in batches, { read: max }, { pause: true }, and at the end { status, crashed }.
// A stepped run is started with the stepper's { table, command } as well: it
// then sends { stop: snapshot } at each stop and waits for { command }, sends
// { passed: snapshot } for a step gone by without stopping, and ends with
// { last: snapshot } too, the state last taken.
import { runWasi } from './runner.js';
import { tracer } from './trace.js';

// Output is sent at most every 30 ms, so that a program printing without end
// cannot flood the page; of what piles up in between only the last 256 KB are
// kept, more than the terminal's scrollback shows.
const interval = 30;
const kept = 256 << 10;
let batch = [];
let batched = 0;
let sent = 0;

function flush() {
  if (batched === 0) return;
  const all = new Uint8Array(batched);
  let at = 0;
  for (const part of batch) {
    all.set(part, at);
    at += part.length;
  }
  batch = [];
  batched = 0;
  sent = Date.now();
  self.postMessage({ output: all }, [all.buffer]);
}

function write(fd, bytes) {
  batch.push(bytes);
  batched += bytes.length;
  while (batched - batch[0].length >= kept) batched -= batch.shift().length;
  if (Date.now() - sent >= interval) flush();
}

let answer = null; // resolves the read, the pause or the stop the program waits in
function ask(message) {
  flush();
  self.postMessage(message);
  return new Promise((resolve) => {
    answer = resolve;
  });
}

self.onmessage = async ({ data }) => {
  if (data.module) {
    let result;
    const host = {
      write,
      read: (max) => ask({ read: max }).then((d) => d.input ?? null),
      pause: () => ask({ pause: true }),
    };
    if (data.table) {
      host.trace = tracer(data.table, {
        write,
        stop: (snapshot) => ask({ stop: snapshot }).then((d) => d.command),
        // Its output first, so that the page marks its screen where it was.
        record: (snapshot) => {
          flush();
          self.postMessage({ passed: snapshot });
        },
      }, data.command);
    }
    try {
      result = await runWasi(data.module, host, data.name);
    } catch (e) {
      result = { status: null, error: String(e.message || e) };
    }
    flush();
    if (host.trace) result.last = host.trace.last();
    self.postMessage(result);
  } else if (answer) {
    const resolve = answer;
    answer = null;
    resolve(data);
  }
};
