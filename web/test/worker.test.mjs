// The compiler's worker under Node.js: its script run as a worker runs it, on
// a global of its own (self, location, postMessage), fetching the compiler
// from a server of the site. The workers it starts are stand-ins: the helper
// cannot start, so that this one goes without, as in a browser without nested
// workers; the warm-up is noted, with what it is told, and never answers.
// Each tool the compiler starts is noted with its arguments, which name the
// program's source. Usage: node web/test/worker.test.mjs SITE_DIR
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { WASI } from '@bjorn3/browser_wasi_shim';
import { serve } from './site.mjs';

const site = process.argv[2];
const server = await serve(site);
after(() => server.close());

/** @type {Map<number, (message: any) => void>} */
const answered = new Map();
globalThis.self = globalThis;
globalThis.location = /** @type {any} */ (new URL('compile-worker.js', server.url));
globalThis.postMessage = (message) => {
  if ('id' in message) events.push('answered ' + message.id);
  answered.get(message.id)?.(message);
};
// What happens, in order: the warm-up made, told, ended; a compile answered.
const events = [];
globalThis.Worker = /** @type {any} */ (
  class {
    constructor(url) {
      if (!url.endsWith('#warm-up')) throw new Error('no worker here');
      events.push('warm-up made');
    }
    postMessage(message) {
      events.push('warm-up told ' + Object.keys(message).join());
    }
    terminate() {
      events.push('warm-up ended');
    }
  }
);
const tools = [];
const start = WASI.prototype.start;
WASI.prototype.start = function (instance) {
  tools.push(this.args.join(' '));
  return start.call(this, instance);
};
// A worker of its own for each test: the script again, by another address.
let made = 0;
let hears = null;
const newWorker = async () => {
  await import(`../src/compiler/compile-worker.js?${made++}`);
  hears = self.onmessage;
};
const ask = (data) => {
  const heard = 'id' in data ? new Promise((resolve) => answered.set(data.id, resolve)) : null;
  hears(/** @type {MessageEvent} */ ({ data }));
  return heard;
};

const program = (says) => `#include <iostream>\nint main() { std::cout << "${says}\\n"; }\n`;
// The place in `tools` of each tool of the compile of that source.
const toolsOf = (source) => tools.flatMap((args, at) => (args.includes(source) ? [at] : []));

// Step's compile ahead is asked first, then a Run while the compiler still
// loads; then again, with Step pressed (the compile waited on) meanwhile.
test("Step's compile ahead waits while a Run compiles, and goes beside it once Step waits on it", async () => {
  await newWorker();
  const compiles = [
    ask({ id: 0, files: { 'ahead.cpp': program('ahead') }, step: true, later: true }),
    ask({ id: 1, files: { 'run.cpp': program('run') }, step: false }),
  ];
  const [ahead, run] = await Promise.all(compiles);
  assert.ok('table' in ahead && 'wasm' in run && run.wasm, JSON.stringify([ahead, run]).slice(0, 500));
  const [aheadTools, runTools] = [toolsOf('ahead.cpp'), toolsOf('run.cpp')];
  assert.ok(aheadTools.length >= 3 && runTools.length >= 2, tools.join('\n'));
  assert.ok(Math.max(...runTools) < Math.min(...aheadTools), `the Run's tools all first:\n${tools.join('\n')}`);

  tools.length = 0;
  const more = [
    ask({ id: 2, files: { 'waited.cpp': program('waited') }, step: true, later: true }),
    ask({ id: 3, files: { 'other.cpp': program('other') }, step: false }),
  ];
  ask({ waited: 2 });
  await Promise.all(more);
  assert.ok(Math.min(...toolsOf('waited.cpp')) < Math.max(...toolsOf('other.cpp')), `side by side:\n${tools.join('\n')}`);
});

// The page asks for the compiler once the learner edits (warm); the warm-up
// starts once it has loaded, goes on beside a compile ahead, and is ended as
// a compile the page waits on is asked, before that compile is answered.
test('the warm-up starts once the compiler has loaded, once, and ends the moment a compile waited on is asked', async () => {
  await newWorker();
  events.length = 0;
  await ask({ warm: true });
  while (!events.includes('warm-up told adopt')) await new Promise((resolve) => setImmediate(resolve));
  await ask({ id: 4, files: { 'ahead.cpp': program('ahead') }, step: true, later: true });
  assert.deepEqual(events, ['warm-up made', 'warm-up told adopt', 'answered 4']);
  const run = ask({ id: 5, files: { 'run.cpp': program('run') }, step: false });
  assert.deepEqual(events.slice(3), ['warm-up ended'], 'ended as the compile is asked');
  assert.ok('wasm' in (await run));
  await ask({ warm: true });
  await ask({ id: 6, files: { 'run.cpp': program('again') }, step: false });
  assert.deepEqual(events.slice(3), ['warm-up ended', 'answered 5', 'answered 6'], 'one warm-up a page');
});
