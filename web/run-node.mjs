// Runs one program of the web build under Node.js as a process on pipes:
// standard input is read as it comes, standard output gets the program's raw
// bytes, the pause prints its prompt and takes at most one byte of input (as
// the pause stand-in does off a terminal), and the exit status is the
// program's. Usage: node run-node.mjs PROGRAM.js
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';
import { pausePrompt } from './src/terminal.js';

const require = createRequire(import.meta.url);

const script = path.resolve(process.argv[2]);
const wasm = script.replace(/\.js$/, '.wasm');

let ended = false; // standard input has reached its end
let pending = []; // bytes read from standard input, not yet taken
let waiting = null; // a read waiting for input

process.stdin.on('data', (chunk) => {
  pending.push(chunk);
  wake();
});
process.stdin.on('end', () => {
  ended = true;
  wake();
});
process.stdin.on('error', () => {
  ended = true;
  wake();
});

function wake() {
  if (waiting) {
    const w = waiting;
    waiting = null;
    w();
  }
}

function take(max) {
  const all = Buffer.concat(pending);
  const bytes = all.subarray(0, max);
  pending = all.length > max ? [all.subarray(max)] : [];
  return new Uint8Array(bytes);
}

function read(max) {
  return new Promise((resolve) => {
    const attempt = () => {
      if (pending.length > 0) resolve(take(max));
      else if (ended) resolve(new Uint8Array(0));
      else waiting = attempt;
    };
    attempt();
  });
}

function write(fd, bytes) {
  try {
    fs.writeSync(fd, bytes);
  } catch (e) {
    // a closed or full output: nothing to do, as for the native programs
  }
}

async function pause() {
  write(1, Buffer.from(pausePrompt));
  await read(1);
  write(1, Buffer.from('\n'));
}

// As the page does: main through ccall, then exit with what it returned,
// which ends this process with that status.
const create = require(script);
(async () => {
  const program = await create({
    records: { read, write, pause },
    wasmBinary: fs.readFileSync(wasm),
    noInitialRun: true,
  });
  const status = await program.ccall('main', 'number', ['number', 'number'], [0, 0], { async: true });
  program._exit(status);
})();
