// The compiler's worker under Node.js: its script run as a worker runs it, on
// a global of its own (self, location, postMessage), fetching the compiler
// from a server of the site. Node gives a worker no Worker of its own, so this
// one goes without its helper, as a browser without nested workers does.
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
globalThis.postMessage = (message) => answered.get(message.id)?.(message);
const tools = [];
const start = WASI.prototype.start;
WASI.prototype.start = function (instance) {
  tools.push(this.args.join(' '));
  return start.call(this, instance);
};
await import('../src/compiler/compile-worker.js');
const ask = (data) => {
  const heard = 'id' in data ? new Promise((resolve) => answered.set(data.id, resolve)) : null;
  self.onmessage(/** @type {MessageEvent} */ ({ data }));
  return heard;
};

const program = (says) => `#include <iostream>\nint main() { std::cout << "${says}\\n"; }\n`;
// The place in `tools` of each tool of the compile of that source.
const toolsOf = (source) => tools.flatMap((args, at) => (args.includes(source) ? [at] : []));

// Step's compile ahead is asked first, then a Run while the compiler still
// loads; then again, with Step pressed (the compile waited on) meanwhile.
test("Step's compile ahead waits while a Run compiles, and goes beside it once Step waits on it", async () => {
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
