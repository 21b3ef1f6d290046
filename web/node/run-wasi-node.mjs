// Runs a program that the page's compiler made, through the page's runner,
// under Node.js as a process on pipes: standard input is read as it comes,
// standard output gets the program's raw bytes, the pause prints its prompt and
// takes at most one byte of input (as the pause stand-in does off a terminal),
// and the exit status is the program's. Node's reads block, so the program
// needs no Promise Integration here; a module made for Asyncify gets them as
// Promises, as in the page, so that it waits as it does there.
// Usage: node run-wasi-node.mjs PROGRAM.wasm
import fs from 'node:fs';
import { runWasi, isAsyncified } from '../src/run/runner.js';
import { pausePrompt } from '../src/page/terminal.js';
import en from '../src/i18n/en.js';

function read(max) {
  const buffer = Buffer.alloc(Math.max(1, Math.min(max, 65536)));
  for (;;) {
    try {
      return new Uint8Array(buffer.subarray(0, fs.readSync(0, buffer, 0, buffer.length, null)));
    } catch (e) {
      if (e.code === 'EAGAIN') continue;
      if (e.code === 'EOF') return new Uint8Array(0);
      throw e;
    }
  }
}

function write(fd, bytes) {
  try {
    fs.writeSync(fd, bytes);
  } catch {
    // a closed or full output: nothing to do, as for the native programs
  }
}

function pause() {
  write(1, Buffer.from(pausePrompt));
  read(1);
  write(1, Buffer.from('\n'));
}

const module = await WebAssembly.compile(fs.readFileSync(process.argv[2]));
const later = (f) => (...args) => new Promise((resolve) => setImmediate(() => resolve(f(...args))));
const host = isAsyncified(module) ? { read: later(read), write, pause: later(pause) } : { read, write, pause };
const result = await runWasi(module, host);
if (result.fault) process.stderr.write('crashed: ' + en.fault(result.fault) + '\n');
process.exitCode = result.status;
