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
import { compile, usesPrelude, flags } from '../src/compiler/compiler.js';
import { diagnostics } from '../src/page/diagnostics.js';
import { runWasi } from '../src/run/runner.js';
import { tracer } from '../src/run/trace.js';
import { decode } from '../src/stepper/decode.js';
import { labelled } from '../src/page/words.js';
import { pausePrompt } from '../src/page/terminal.js';
import { experimentsIn, applyExperiment } from '../src/page/experiments.js';
import { programs, baseName } from '../src/page/programs.js';
import { standardHeaders } from '../src/compiler/header-names.js';
import { readme, titlesIn } from './readme.mjs';
import en from '../src/i18n/en.js';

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
  return { ...result, crashed: result.fault && en.fault(result.fault), screen };
}

test('the experiments are the README\'s, by their titles', () => {
  const titles = titlesIn(readme);
  assert.ok(titles.length >= 5, titles.join('\n'));
  assert.deepEqual(experimentsIn(readme).map((e) => e.title), titles);
});

test('the README is read the same with Windows line ends, as a core.autocrlf clone has it', () => {
  const crlf = readme.replace(/\n/g, '\r\n');
  assert.ok(experimentsIn(readme).length > 0);
  assert.deepEqual(experimentsIn(crlf), experimentsIn(readme));
  assert.deepEqual(titlesIn(crlf), titlesIn(readme));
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
    source: '#include <cstdio>\n#include <cstdlib>\nint main() { std::puts("before"); std::abort(); }',
    status: 134,
    screen: 'before\n',
    crashed: 'aborted',
  },
  {
    what: 'a stack overflow by recursion crashes',
    source: 'int f(int n) { volatile char b[256]; b[0] = n; return f(n + 1) + b[0]; }\nint main() { return f(0); }',
    status: 139,
    crashed: 'stack overflow, a recursion too deep for the stack of 1 MB',
  },
  {
    // Frames of a few bytes: the engine's own stack runs out first, which the
    // engine says by a RangeError that must end the run as a crash too.
    what: 'a recursion of small frames overflows the engine\'s stack and crashes the same way',
    source: 'int f(int n) { return f(n + 1) + 1; }\nint main() { return f(0); }',
    status: 139,
    crashed: 'stack overflow, a recursion too deep for the stack of 1 MB',
  },
  {
    what: 'a recursion 10000 calls deep fits in the stack, as in a console program\'s 1 MB',
    source: '#include <cstdio>\nint f(int n) { return n == 0 ? 0 : 1 + f(n - 1); }\nint main() { std::printf("%d\\n", f(10000)); }',
    status: 0,
    screen: '10000\n',
  },
  {
    what: 'allocating without end meets the limit and crashes in new',
    source: 'int main() { for (;;) new char[1 << 20]; }',
    status: 134,
    crashed: 'new found no memory left (a program may use 256 MB)',
  },
  {
    what: 'a null pointer written through crashes at its line, as natively with SIGSEGV',
    source: '#include <cstdio>\nint main() {\n    int *p = 0;\n    std::puts("before");\n    *p = 5;\n    std::puts("after");\n}\n',
    status: 139,
    screen: 'before\n',
    crashed: 'a null pointer used, line 5',
  },
  {
    what: 'a member read through a null pointer crashes at its line',
    source: 'struct rec { int age; };\nint age(rec *r) { return r->age; }\nint main() { return age(nullptr); }\n',
    status: 139,
    crashed: 'a null pointer used, line 2',
  },
  {
    what: 'an index past an array\'s end crashes before the write, in a header named by its file',
    files: {
      'main.cpp': '#include "fill.h"\nint main() {\n    int a[2];\n    fill(a, 3);\n    return a[0];\n}\n',
      'fill.h': 'inline void fill(int (&a)[2], int n) {\n    for (int i = 0; i < n; i++)\n        a[i] = i;\n}\n',
    },
    status: 139,
    crashed: 'index past the end of an array, line 3 of fill.h',
  },
  {
    what: 'a pointer far past the program\'s memory traps, as natively with SIGSEGV, at its line',
    source: 'int main() {\n    int *volatile p = (int *)0x7ffffff0;\n    return *p;\n}\n',
    status: 139,
    crashed: "a pointer used beyond the program's memory, line 3",
    fault: { kind: 'memory', line: 3, file: 'program.cpp' },
  },
  {
    what: 'a call through a null function pointer traps, as natively with SIGSEGV',
    source: 'int main() {\n    int (*volatile f)() = nullptr;\n    return f();\n}\n',
    status: 139,
    crashed: 'null function or function signature mismatch',
    fault: { kind: 'nullFunction' },
  },
  {
    what: 'one past the end is an address to take, not an index past the end',
    source: 'int main() {\n    int a[2] = {1, 2};\n    int *end = &a[2];\n    return end - a - 2;\n}\n',
    status: 0,
  },
  {
    what: 'malloc without end meets the limit and returns null',
    source: '#include <cstdio>\n#include <cstdlib>\nint main() { int n = 0; while (std::malloc(1 << 20)) n++; std::printf("%d\\n", n > 200 && n < 256); }',
    screen: '1\n',
    status: 0,
  },
  {
    what: 'system with another command than the pause fails as with no such command',
    source: '#include <cstdio>\n#include <cstdlib>\nint main() { std::printf("%d\\n", system("dir")); system("pause"); }',
    screen: '32512\n' + pausePrompt + '\n',
    status: 0,
  },
  {
    what: 'what goes to cerr reaches the screen as what goes to cout, and time() is today\'s',
    source: '#include <ctime>\n#include <iostream>\nint main() {\n    std::cerr << "to cerr\\n";\n    std::cout << (std::time(nullptr) > 1767225600) << "\\n";\n}\n',
    screen: 'to cerr\n1\n',
    status: 0,
  },
  {
    what: 'reading after the end of input meets the end again',
    source: '#include <cstdio>\nint main() { int c; while ((c = std::getchar()) != EOF) {} std::printf("%d %d\\n", std::getchar(), std::getchar()); }',
    screen: '-1 -1\n',
    status: 0,
  },
];
for (const c of odd) {
  test(c.what, async () => {
    const { module, messages } = await build(c.files || { 'program.cpp': c.source });
    assert.ok(module, messages);
    const run = await session(module);
    assert.equal(run.status, c.status);
    assert.equal(run.crashed, c.crashed);
    if (c.fault) assert.deepEqual(run.fault, c.fault);
    if (c.screen !== undefined) assert.equal(run.screen, c.screen);
  });
}

test('the overrun of "What if the array held three students?" crashes at the third name\'s read, line 18', async () => {
  // The loops to 2 with the array still of 2: natively the third pass writes
  // past the end and the program crashes later, or not at all.
  const source = sources['student_scores/student_scores.cpp'].replaceAll('i <= 1', 'i <= 2');
  const { module, messages } = await build({ 'student_scores.cpp': source });
  assert.ok(module, messages);
  const run = await session(module, ['ab\n', '90\n', 'cd\n', '75\n', 'ef\n', '60\n']);
  // The third prompt was still in the stream's buffer, lost as a crash loses it.
  assert.equal(run.screen, "Student's name:ab\nMath score:90\nStudent's name:cd\nMath score:75\n");
  assert.deepEqual([run.status, run.crashed], [139, 'index past the end of an array, line 18']);
  assert.match(source.split('\n')[17], /cin\.getline\(s\[i\]\.name, 15\)/);
});

// Which headers a program has is what it includes, as with g++: the
// precompiled prelude is used only where it shows nothing more.
test('a header left out is an error at its line; the prelude is used only for programs that include <iostream>', async () => {
  for (const [source, error] of [
    ['int main()\n{\n    std::cout << "x";\n}\n', /^program\.cpp:3:5: error: use of undeclared identifier 'std'/m],
    ['#include <cstdio>\nint main()\n{\n    std::cout << "x";\n}\n', /^program\.cpp:4:10: error: no member named 'cout' in namespace 'std'/m],
    ['#include <iostream>\nint main()\n{\n    std::string s;\n}\n', null],
    ['#include <cstdio>\nint main()\n{\n    return system("pause");\n}\n', /^program\.cpp:4:12: error: use of undeclared identifier 'system'/m],
    ['#include <stdlib.h>\nint main()\n{\n    return system("dir") == 32512 ? 0 : 1;\n}\n', null],
    ['#include <cstdlib>\nint main()\n{\n    return std::system("dir") == 32512 ? 0 : 1;\n}\n', null],
  ]) {
    const made = await build({ 'program.cpp': source });
    if (error) assert.match(made.messages, error, source);
    else assert.ok(made.module && (await session(made.module)).status === 0, made.messages);
  }
  assert.deepEqual(
    [
      { 'a.cpp': '#include "mydata.h"\nint main() {}\n', 'mydata.h': '#include <iostream>\n' },
      { 'a.cpp': '// #include <iostream>\n/* #include <iostream>\n*/ int main() {}\n' },
      { 'a.cpp': '  #  include <iostream>\n', 'b.cpp': '#include <cstdio>\n' },
      { 'a.cpp': '#include <iostream>\n', 'b.cpp': '#include "x.h"\n', 'x.h': '#include <iostream>\n' },
    ].map(usesPrelude),
    [true, false, false, true],
  );
  // The prelude shows nothing more only because <iostream> brings its other headers.
  const prelude = fs.readFileSync(path.join(root, 'web/src/compiler/prelude.h'), 'utf8');
  const named = [...prelude.matchAll(/^#include <(\w+)>/gm)].map((m) => m[1]);
  let heard = '';
  await clang.runClang(['clang++', ...flags, '-H', '-fsyntax-only', 'p.cpp'], { 'p.cpp': '#include <iostream>\n' }, {
    stderr: (b) => b && (heard += new TextDecoder().decode(b)),
  });
  for (const header of named) assert.match(heard, new RegExp('/c\\+\\+/v1/' + header + '$', 'm'), header);
});

// The site's headers are trimmed to those of WebAssembly (web/CMakeLists.txt):
// every standard header still compiles, but for the four that WASI's C library
// refuses whatever is trimmed (no setjmp, no signals).
test('every standard header compiles with the headers the site carries', async () => {
  // The standard ones g++ has too, and three that only Clang's have.
  const headers = [...standardHeaders, 'stdalign.h', 'stdatomic.h', 'wasm_simd128.h'];
  const source = headers.map((h) => `#include <${h}>\n`).join('') + 'int main() { std::puts("all"); }\n';
  const { module, messages } = await build({ 'program.cpp': source });
  assert.ok(module, messages);
  assert.equal((await session(module)).screen, 'all\n');
});

// The page compiles with the native build's C++ standard, ISO and without
// extensions, as the top CMakeLists.txt sets it for the native compiler.
test('the page\'s standard is the native build\'s', () => {
  const cmake = fs.readFileSync(path.join(root, 'CMakeLists.txt'), 'utf8');
  const standard = /^set\(CMAKE_CXX_STANDARD (\d+)\)$/m.exec(cmake)?.[1];
  assert.ok(standard, 'CMAKE_CXX_STANDARD in CMakeLists.txt');
  assert.match(cmake, /^set\(CMAKE_CXX_EXTENSIONS OFF\)$/m);
  assert.deepEqual(flags.filter((f) => f.startsWith('-std=')), [`-std=c++${standard}`]);
});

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
  const source = '#include <cstring>\n#include <iostream>\nint main() { std::printf("%zu ", std::strlen("王小明")); std::cout << "王小明" << "\\n"; }\n';
  const { module, messages } = await build({ 'program.cpp': source });
  assert.ok(module, messages);
  assert.equal(messages, '', 'no warning for the Big5 bytes');
  assert.equal((await session(module)).screen, '6 王小明\n', 'two bytes a character, as name[15] in the README counts them');

  const line = '    std::cout << "王小明" << x;';
  const files = { 'program.cpp': '#include <iostream>\nint main()\n{\n' + line + '\n}\n' };
  const error = await build(files);
  assert.match(error.messages, /^program\.cpp:4:30: error: use of undeclared identifier 'x'/m, 'Clang counts bytes');
  assert.deepEqual(
    diagnostics(error.messages, files).map((d) => [d.line, d.column]),
    [[4, line.indexOf('x') + 1]],
  );
});

test('throw is an error, as the compiler has no exceptions', async () => {
  const { module, messages } = await build({ 'program.cpp': 'int main() { throw 1; }' });
  assert.equal(module, null);
  assert.match(messages, /error: cannot use 'throw' with exceptions disabled/);
});

test('a source of 1 MB compiles and runs', async () => {
  const filler = ('// ' + 'x'.repeat(76) + '\n').repeat(13108);
  const source = filler + '#include <cstdio>\nint main() { std::puts("big"); }\n';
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
  fs.writeFileSync(path.join(dir, 'p.cpp'), source);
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
  for (let [source, screen] of [
    ['int main() { int n = 0; std::printf("A number:"); std::scanf("%d", &n); std::printf("%d\\n", 2 * n); }', 'A number:21\n42\n'],
    ['int main() { int n = 0; std::cout << "A number:"; std::scanf("%d", &n); std::printf("%d\\n", 2 * n); }', 'A number:21\n42\n'],
    ['int main() { int n = 0; std::printf("A number:"); std::cin >> n; std::cout << 2 * n << "\\n"; }', 'A number:21\n42\n'],
    ['int main() { std::printf("A key:"); int c = std::getchar(); std::printf("%c!\\n", c); }', 'A key:21\n2!\n'],
    ['int main() { std::printf("one:"); std::getchar(); std::getchar(); std::getchar(); std::printf("two:"); std::getchar(); }', 'one:21\ntwo:21\n'],
  ]) {
    source = '#include <cstdio>\n#include <iostream>\n' + source;
    const { module, messages } = await build({ 'program.cpp': source });
    assert.ok(module, messages);
    assert.equal((await session(module, ['21\n', '21\n'])).screen, screen, source);
    // Natively, each prompt is on the screen before the line is typed.
    const prompts = screen.split('21\n').slice(0, -1).map((before) => before.split('\n').pop());
    assert.equal(await atTerminal(source, prompts.map((wait) => ({ wait, type: '21\n' }))), screen, 'natively: ' + source);
  }
});

// The unedited programs as the site has them: Run's module and its Asyncify
// copy hold each record of main, at the pause, at the address that Step's
// view gives it, with the same bytes.
test('Run of an unedited program, with or without Promise Integration, puts main\'s records where Step shows them', async () => {
  const typed = { student_scores: ['ab\n', '90\n', 'cd\n', '75\n'], record_by_value: [], member_args: [] };
  const later = (f) => (...args) => new Promise((resolve) => setImmediate(() => resolve(f(...args))));
  // The memory at the pause, of a run of the module; asyncified, its waits
  // come as Promises, as in the page.
  const atPause = async (file, trace = null) => {
    let instance = null;
    let memory = null;
    const lines = [...typed[name]];
    let pending = new Uint8Array(0);
    const read = (max) => {
      if (pending.length === 0 && lines.length) pending = new TextEncoder().encode(lines.shift());
      const bytes = pending.subarray(0, max);
      pending = pending.subarray(bytes.length);
      return bytes;
    };
    const pause = () => {
      memory = new Uint8Array(instance.exports.memory.buffer).slice();
    };
    const asyncify = file.endsWith('.asyncify.wasm');
    // The stepper's hook into the instance, which a plain run has none of, for its memory.
    const hooks = trace || { imports: {}, waiting: [] };
    const attach = hooks.attach?.bind(hooks);
    hooks.attach = (i) => {
      instance = i;
      attach?.(i);
    };
    const host = { write: () => {}, read: asyncify ? later(read) : read, pause: asyncify ? later(pause) : pause, trace: hooks };
    const module = await WebAssembly.compile(fs.readFileSync(path.join(site, file)));
    const result = await runWasi(module, host);
    assert.equal(result.status, 0, file);
    assert.ok(memory, file + ' reached the pause');
    return memory;
  };
  let name;
  for (name of Object.keys(programs)) {
    const { table } = JSON.parse(fs.readFileSync(path.join(site, 'stepped', name + '.json'), 'utf8'));
    let last = null;
    const stepped = await atPause(path.join('stepped', name + '.wasm'), tracer(table, {
      write: () => {},
      stop: (snapshot) => {
        last = snapshot;
        return { mode: 'step' };
      },
    }));
    const { frames } = labelled(decode(last, table, null));
    const records = frames[0].vars.map((v) => /^(\w+): .* at 0x([0-9a-f]+), (\d+) bytes/.exec(v.label)).filter(Boolean);
    assert.ok(records.length > 0, name + ': main\'s records in the view');
    for (const file of [name + '.wasm', name + '.asyncify.wasm']) {
      const run = await atPause(file);
      for (const [, local, at, size] of records) {
        const [from, to] = [parseInt(at, 16), parseInt(at, 16) + Number(size)];
        assert.deepEqual(run.subarray(from, to), stepped.subarray(from, to), `${file}: ${local} at 0x${at}`);
      }
    }
    const text = records.map(([, , at, size]) => Buffer.from(stepped.subarray(parseInt(at, 16), parseInt(at, 16) + Number(size))).toString('latin1')).join();
    assert.match(text, name === 'student_scores' ? /ab\0[^]*cd\0/ : /Tina Ho\0/, name + ': the records hold what the program put there');
  }
});

// The run worker's side of output: each write is sent as it comes, until 512
// are not yet shown by the page; then what comes is held (here, without
// Promise Integration, the program runs on) and goes once the page says it has
// caught up by half, or at the end. The worker's script runs here against a
// `self` of ours, as the page's worker.
test('a run\'s output is sent write by write until 512 are not yet shown, and then waits for the page', async () => {
  const sent = [];
  let done = null;
  const ended = new Promise((resolve) => (done = resolve));
  globalThis.self = {
    postMessage: (message) => {
      sent.push(message);
      if ('status' in message) done(message);
    },
  };
  await import('../src/run/run-worker.js');
  const { module } = await build({ 'p.cpp': '#include <cstdio>\nint main() { for (int i = 0; i < 2000; i++) std::printf("%d\\n", i); }\n' });
  const lines = Array.from({ length: 2000 }, (_, i) => `${i}\n`).join('');
  const text = (messages) => messages.map((m) => new TextDecoder().decode(m.output)).join('');
  // The page shows nothing: the first 512 writes come one to a send, the rest
  // in one at the end.
  self.onmessage({ data: { module, name: 'p' } });
  assert.equal((await ended).status, 0);
  const outputs = sent.filter((m) => m.output);
  assert.equal(outputs.length, 513);
  // printf writes a line as its digits and its line end: a send each.
  assert.ok(outputs.slice(0, 512).every((m) => m.output.length <= 4 && !/\n./.test(new TextDecoder().decode(m.output))));
  assert.equal(text(outputs), lines);
});
