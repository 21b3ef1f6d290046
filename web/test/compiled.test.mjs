// Programs compiled as the page compiles an edited one (Clang in WebAssembly,
// the prelude the site carries) and run through the page's runner, under
// Node.js: the README's experiments give the screens the README shows, and odd
// programs get a clear end. Usage: node web/test/compiled.test.mjs SITE_DIR
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import os from 'node:os';
import { execFileSync, spawn } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { pageCompiler } from './clang.mjs';
import { compile, diagnostics } from '../src/compiler.js';
import { runWasi } from '../src/runner.js';
import { pausePrompt } from '../src/terminal.js';
import { experimentsIn, applyExperiment } from '../src/experiments.js';
import { programs, baseName } from '../src/programs.js';

const site = process.argv[2];
const root = path.join(path.dirname(fileURLToPath(import.meta.url)), '../..');
const { clang, prelude } = await pageCompiler(site);

// Runs the files; what is typed is echoed into the screen, as a terminal does.
async function build(files) {
  const { wasm, messages } = await compile(clang, files, prelude);
  return { module: wasm && (await WebAssembly.compile(wasm)), messages };
}

async function session(module, typed = []) {
  const decoder = new TextDecoder('big5');
  let screen = '';
  let pending = new Uint8Array(0);
  const result = await runWasi(module, {
    write: (fd, bytes) => {
      screen += decoder.decode(bytes, { stream: true });
    },
    read: (max) => {
      if (pending.length === 0 && typed.length > 0) {
        const line = typed.shift();
        screen += line;
        pending = new TextEncoder().encode(line);
      }
      const bytes = pending.subarray(0, max);
      pending = pending.subarray(bytes.length);
      return bytes;
    },
    pause: () => {
      screen += pausePrompt + '\n'; // and a key, unechoed
    },
  });
  return { ...result, screen };
}

const readme = fs.readFileSync(path.join(root, 'README.md'), 'utf8');

test('the README is read the same with Windows line ends, as a core.autocrlf clone has it', () => {
  const lf = readme.replace(/\r\n/g, '\n');
  assert.ok(experimentsIn(lf).length > 0);
  assert.deepEqual(experimentsIn(lf.replace(/\n/g, '\r\n')), experimentsIn(lf));
});
const sources = {};
for (const { files } of Object.values(programs)) {
  for (const file of files) sources[file] = fs.readFileSync(path.join(root, file), 'utf8');
}

for (const e of experimentsIn(readme)) {
  test('the README\'s "' + e.title + '"', async () => {
    assert.ok(e.screen, 'a screen that starts with "$ ./run" and ends with "$"');
    const files = Object.fromEntries(programs[e.program].files.map((p) => [baseName(p), sources[p]]));
    for (const [p, text] of Object.entries(applyExperiment(sources, e.diff))) files[baseName(p)] = text;
    const { module, messages } = await build(files);
    assert.ok(module, messages);
    const run = await session(module, e.typed.map((answer) => answer + '\n'));
    assert.equal(run.screen, e.screen);
    assert.equal(run.status, 0);
  });
}

const odd = [
  { what: 'a program that returns 3', source: 'int main() { return 3; }', status: 3 },
  {
    what: 'abort() crashes with the status of SIGABRT',
    source: 'int main() { std::puts("before"); std::abort(); }',
    status: 134,
    screen: 'before\n',
    crashed: true,
  },
  {
    what: 'a stack overflow by recursion crashes',
    source: 'int f(int n) { volatile char b[256]; b[0] = n; return f(n + 1) + b[0]; }\nint main() { return f(0); }',
    status: 139,
    crashed: true,
  },
  {
    what: 'allocating without end meets the limit and crashes in new',
    source: 'int main() { for (;;) new char[1 << 20]; }',
    status: 134,
    crashed: true,
  },
  {
    what: 'malloc without end meets the limit and returns null',
    source: 'int main() { int n = 0; while (std::malloc(1 << 20)) n++; std::printf("%d\\n", n > 200 && n < 256); }',
    screen: '1\n',
    status: 0,
  },
  {
    what: 'system with another command than the pause fails as with no such command',
    source: 'int main() { std::printf("%d\\n", system("dir")); system("pause"); }',
    screen: '32512\n' + pausePrompt + '\n',
    status: 0,
  },
  {
    what: 'reading after the end of input meets the end again',
    source: 'int main() { int c; while ((c = std::getchar()) != EOF) {} std::printf("%d %d\\n", std::getchar(), std::getchar()); }',
    screen: '-1 -1\n',
    status: 0,
  },
];
for (const c of odd) {
  test(c.what, async () => {
    const { module, messages } = await build({ 'program.cpp': c.source });
    assert.ok(module, messages);
    const run = await session(module);
    assert.equal(run.status, c.status);
    assert.equal(Boolean(run.crashed), Boolean(c.crashed), String(run.crashed));
    if (c.screen !== undefined) assert.equal(run.screen, c.screen);
  });
}

test('errors and warnings as Clang writes them, with their lines and columns', async () => {
  const error = await build({ 'program.cpp': 'int main()\n{\n    retur 0;\n}\n' });
  assert.equal(error.module, null);
  assert.match(error.messages, /^program\.cpp:3:5: error: use of undeclared identifier 'retur'/m);
  assert.deepEqual(
    diagnostics(error.messages).map((d) => [d.file, d.line, d.column, d.severity]),
    [['program.cpp', 3, 5, 'error']],
  );
  const warning = await build({ 'program.cpp': 'int main()\n{\n    int unused;\n}\n' });
  assert.ok(warning.module, 'a warning does not stop the build');
  assert.match(warning.messages, /^program\.cpp:3:9: warning: unused variable 'unused'/m);
  // The header of a program with more than one file, by its own name.
  const header = await build({ 'main.cpp': '#include "mydata.h"\nint main() {}\n', 'mydata.h': 'int x = ;\n' });
  assert.equal(header.module, null);
  assert.match(header.messages, /^\.\/mydata\.h:1:9: error: expected expression/m);
  assert.deepEqual(
    diagnostics(header.messages).map((d) => [d.file, d.line, d.column]),
    [['mydata.h', 1, 9]],
  );
});

test('Chinese in a string literal is in Big5, as in a source saved on code page 950; columns count characters', async () => {
  const source = '#include <cstring>\nint main() { std::printf("%zu ", std::strlen("王小明")); std::cout << "王小明" << "\\n"; }\n';
  const { module, messages } = await build({ 'program.cpp': source });
  assert.ok(module, messages);
  assert.equal(messages, '', 'no warning for the Big5 bytes');
  assert.equal((await session(module)).screen, '6 王小明\n', 'two bytes a character, as name[15] in the README counts them');

  const line = '    std::cout << "王小明" << x;';
  const files = { 'program.cpp': 'int main()\n{\n' + line + '\n}\n' };
  const error = await build(files);
  assert.match(error.messages, /^program\.cpp:3:30: error: use of undeclared identifier 'x'/m, 'Clang counts bytes');
  assert.deepEqual(
    diagnostics(error.messages, files).map((d) => [d.line, d.column]),
    [[3, line.indexOf('x') + 1]],
  );
});

test('throw is an error, as the compiler has no exceptions', async () => {
  const { module, messages } = await build({ 'program.cpp': 'int main() { throw 1; }' });
  assert.equal(module, null);
  assert.match(messages, /error: cannot use 'throw' with exceptions disabled/);
});

test('a source of 1 MB compiles and runs', async () => {
  const filler = ('// ' + 'x'.repeat(76) + '\n').repeat(13108);
  const source = filler + 'int main() { std::puts("big"); }\n';
  assert.ok(source.length > 1 << 20);
  const { module, messages } = await build({ 'program.cpp': source });
  assert.ok(module, messages);
  assert.equal((await session(module)).screen, 'big\n');
});

// The native program at a terminal (script(1) gives it one), each line typed
// only once the screen shows `wait` for it: resolves to the screen, its CR LF
// as LF, or null when the prompt never showed.
function atTerminal(source, lines) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'prompt-'));
  fs.writeFileSync(path.join(dir, 'p.cpp'), '#include <cstdio>\n#include <iostream>\n' + source);
  execFileSync('g++', ['-std=c++17', '-o', path.join(dir, 'p'), path.join(dir, 'p.cpp')]);
  return new Promise((resolve) => {
    const child = spawn('script', ['-q', '-e', '-c', path.join(dir, 'p'), '/dev/null'], { stdio: ['pipe', 'pipe', 'ignore'] });
    let screen = '';
    const next = [...lines];
    const timer = setTimeout(() => child.kill(), 5000);
    child.stdout.on('data', (d) => {
      screen += d.toString('latin1');
      if (next.length && screen.endsWith(next[0].wait)) child.stdin.write(next.shift().type);
    });
    child.on('close', () => {
      clearTimeout(timer);
      fs.rmSync(dir, { recursive: true });
      resolve(next.length ? null : screen.replace(/\r\n/g, '\n'));
    });
  });
}

test('a prompt shows before the read, written with printf or cout and read with scanf, cin or getchar, as natively at a terminal', async () => {
  for (const [source, screen] of [
    ['int main() { int n = 0; std::printf("A number:"); std::scanf("%d", &n); std::printf("%d\\n", 2 * n); }', 'A number:21\n42\n'],
    ['int main() { int n = 0; std::cout << "A number:"; std::scanf("%d", &n); std::printf("%d\\n", 2 * n); }', 'A number:21\n42\n'],
    ['int main() { int n = 0; std::printf("A number:"); std::cin >> n; std::cout << 2 * n << "\\n"; }', 'A number:21\n42\n'],
    ['int main() { std::printf("A key:"); int c = std::getchar(); std::printf("%c!\\n", c); }', 'A key:21\n2!\n'],
    ['int main() { std::printf("one:"); std::getchar(); std::getchar(); std::getchar(); std::printf("two:"); std::getchar(); }', 'one:21\ntwo:21\n'],
  ]) {
    const { module, messages } = await build({ 'program.cpp': source });
    assert.ok(module, messages);
    assert.equal((await session(module, ['21\n', '21\n'])).screen, screen, source);
    // Natively, each prompt is on the screen before the line is typed.
    const prompts = screen.split('21\n').slice(0, -1).map((before) => before.split('\n').pop());
    assert.equal(await atTerminal(source, prompts.map((wait) => ({ wait, type: '21\n' }))), screen, 'natively: ' + source);
  }
});
