// The stepper under Node.js: programs compiled for stepping as the page does
// it (instrument.js from Clang's JSON AST), run through the page's runner with
// the hooks of trace.js, and each stop decoded by stepper/decode.js and worded
// by page/words.js. A stepped run
// prints what a plain run prints; the view holds the records where the program
// has them. Usage: node web/test/stepping.test.mjs SITE_DIR
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { pageCompiler } from './clang.mjs';
import { atAgePlusTen, anyAddress, everyAddress } from './views.mjs';
import { compile, compileStepped, flags, instrumentFor, instrumentedRefusal, guessInstrumented, sourceTexts } from '../src/compiler/compiler.js';
import { runWasi } from '../src/run/runner.js';
import { tracer } from '../src/run/trace.js';
import { stepLimit } from '../src/shared/limits.js';
import { decode } from '../src/stepper/decode.js';
import { Stepper, maxKept, maxKeptBytes, snapshotBytes } from '../src/page/stepping.js';
import { labelled, stepWords as changes } from '../src/page/words.js';
import { experimentsIn, applyExperiment } from '../src/page/experiments.js';
import { programs, baseName } from '../src/page/programs.js';
import { readme } from './readme.mjs';
import en from '../src/i18n/en.js';

const site = process.argv[2];
const root = path.join(path.dirname(fileURLToPath(import.meta.url)), '../..');
const { clang, prelude } = await pageCompiler(site);

const sources = {};
for (const { files } of Object.values(programs)) {
  for (const file of files) sources[file] = fs.readFileSync(path.join(root, file), 'utf8');
}
const filesOf = (program, diff = null) => {
  const files = Object.fromEntries(programs[program].files.map((p) => [baseName(p), sources[p]]));
  if (diff) for (const [p, text] of Object.entries(applyExperiment(sources, diff))) files[baseName(p)] = text;
  return files;
};

// One run: its output bytes (as latin1 text), status and, stepped, every stop.
// command(snapshot) answers each stop, as the page's buttons do.
// record(snapshot) hears of each state passed without a stop.
async function run(wasm, typed, table = null, command = () => undefined, record = undefined) {
  let out = '';
  let pending = new Uint8Array(0);
  const lines = typed.map((l) => new TextEncoder().encode(l));
  const stops = [];
  const host = {
    write: (fd, bytes) => {
      out += Buffer.from(bytes).toString('latin1');
    },
    read: (max) => {
      if (pending.length === 0 && lines.length) pending = lines.shift();
      const bytes = pending.subarray(0, max);
      pending = pending.subarray(bytes.length);
      return bytes;
    },
    pause: () => {},
  };
  if (table) {
    host.trace = tracer(table, {
      write: host.write,
      stop: (snapshot) => {
        stops.push({ snapshot, out: out.length });
        return command(snapshot);
      },
      record,
    });
  }
  const result = await runWasi(await WebAssembly.compile(wasm), host);
  return { out, ...result, stops, last: host.trace?.last() };
}

// The plain and the stepped program, run alike: the same bytes out.
async function both(files, typed = []) {
  const plain = await compile(clang, files, prelude);
  assert.ok(plain.wasm, plain.messages);
  const stepped = await compileStepped(clang, files, prelude);
  assert.ok(stepped.wasm, (stepped.refused && en.refusal(stepped.refused)) || stepped.messages);
  const a = await run(plain.wasm, typed);
  const b = await run(stepped.wasm, typed, stepped.table);
  assert.equal(b.out, a.out, 'a stepped run prints what a plain run prints');
  assert.equal(b.status, a.status);
  let previous = null;
  let statics = null; // the first stop's, as the page keeps them
  const states = b.stops.map(({ snapshot, out }) => {
    statics ??= snapshot.statics;
    const state = labelled(decode(snapshot, stepped.table, previous, statics));
    previous = snapshot;
    return { ...state, out: b.out.slice(0, out) };
  });
  return { states, table: stepped.table, out: b.out, stepped };
}

// A state's tree as lines of text, two spaces a level, as a screen reader walks it.
const lines = (state) => {
  const out = [];
  const walk = (n, depth) => {
    out.push('  '.repeat(depth) + n.label);
    for (const c of n.children) walk(c, depth + 1);
  };
  for (const f of state.frames) {
    out.push(f.label);
    for (const v of f.vars) walk(v, 1);
  }
  return out;
};
const atLine = (states, line, func) =>
  states.find((s) => s.line === line && s.frames[s.frames.length - 1].func === func);
const varOf = (state, func, name) =>
  state.frames.filter((f) => f.func === func).at(-1)?.vars.find((v) => v.label.startsWith(name + ':'));
const addressOf = (label) => Number(/ at (0x[0-9a-f]+)/.exec(label)[1]);
const memberOf = (node, name) => node.children.find((c) => c.label.startsWith(name + ' ') || c.label === name);

test('record_by_value: 13 steps; main\'s record and func\'s copy at two addresses, and only the copy becomes 15', async () => {
  const { states, out } = await both(filesOf('record_by_value'));
  assert.equal(states.length, 13);
  assert.deepEqual(
    states.map((s) => s.line),
    [17, 19, 20, 21, 22, 11, 12, 13, 23, 25, 26, 27, 28],
  );
  const first = states[0];
  assert.deepEqual(lines(first), ['main, line 17'], 'before the declaration, no record yet');
  const after = atLine(states, 12, 'func'); // age += 10 has run
  assert.deepEqual(lines(after).map(anyAddress), atAgePlusTen);
  const mine = addressOf(varOf(after, 'main', 'data').label);
  const copy = addressOf(varOf(after, 'func', 'data').label);
  assert.notEqual(mine, copy);
  // What the step changed: the copy's age, the four bytes it wrote (one of
  // them differs).
  const changed = varOf(after, 'func', 'data').cells.filter((c) => c.changed);
  assert.deepEqual(changed.map((c) => c.addr - copy), [16, 17, 18, 19]);
  // Each stop shows what the program has written so far.
  assert.equal(atLine(states, 21, 'main').out, '\n before process... \nIn main(),Tina Ho\xa1\xa6s age is 5');
  assert.ok(out.endsWith('age is 5'));
  // After the call, func's frame is gone.
  assert.deepEqual(atLine(states, 23, 'main').frames.map((f) => f.func), ['main']);
});

test('member_args: func\'s name holds the address of main\'s data.name, its age a copy', async () => {
  const { states } = await both(filesOf('member_args'));
  const inFunc = atLine(states, 10, 'func');
  const data = addressOf(varOf(inFunc, 'main', 'data').label);
  const name = varOf(inFunc, 'func', 'name');
  assert.match(name.label, new RegExp(`^name: char \\* at 0x[0-9a-f]+, 4 bytes = 0x${data.toString(16)} → main: data\\.name\\[0\\]$`));
  assert.equal(name.target, data);
  assert.match(varOf(inFunc, 'func', 'age').label, /^age: int at 0x[0-9a-f]+, 4 bytes = 15$/);
  assert.equal(memberOf(varOf(inFunc, 'main', 'data'), 'age').label, 'age = 5');
});

test('student_scores: what is typed is stored in s[0] and s[1] once it is read', async () => {
  const { states } = await both(filesOf('student_scores'), ['ab\n', '90\n', 'cd\n', '75\n']);
  assert.equal(states.length, 32);
  const before = states.find((s) => s.line === 18); // the first getline, about to run
  const s0 = (state) => memberOf(varOf(state, 'main', 's'), '[0]');
  assert.equal(memberOf(s0(before), 'name').label, 'name = ""');
  assert.equal(before.out, "Student's name:", 'the prompt is out before the read');
  const read = states[states.indexOf(before) + 1];
  assert.equal(memberOf(s0(read), 'name').label, 'name = "ab"');
  const end = states[states.length - 1];
  const s = varOf(end, 'main', 's');
  assert.match(s.label, /^s: student\[2\] at 0x[0-9a-f]+, 40 bytes$/);
  assert.deepEqual(
    s.children.map((e) => [e.label, ...e.children.map((c) => c.label)]),
    [
      ['[0]', 'name = "ab"', 'padding, 1 byte', 'math = 90'],
      ['[1]', 'name = "cd"', 'padding, 1 byte', 'math = 75'],
    ],
  );
  // The loop's variable, in scope at its test and in the body only.
  const test = states.find((s) => s.line === 16 && lines(s).some((l) => l.startsWith('  i:')));
  assert.match(lines(test).join('\n'), /i: int at .*, 4 bytes = 0/);
  assert.ok(!lines(end).some((l) => l.startsWith('  i:')));
});

for (const e of experimentsIn(readme)) {
  test(`the README's "${e.title}", stepped: the same screen, and the records where they are`, async () => {
    const { states } = await both(filesOf(e.program, e.diff), e.typed.map((t) => t + '\n'));
    assert.ok(states.length > 10);
    const inFunc = states.filter((s) => s.frames.at(-1).func === 'func').at(-1);
    if (/reference/.test(e.title)) {
      const data = varOf(inFunc, 'main', 'data');
      assert.equal(varOf(inFunc, 'func', 'data').label, `data: mydata & = 0x${addressOf(data.label).toString(16)} → main: data`);
      assert.equal(memberOf(data, 'age').label, 'age = 15', 'one record, changed through the reference');
    } else if (/record's address/.test(e.title)) {
      const data = varOf(inFunc, 'main', 'data');
      assert.match(varOf(inFunc, 'func', 'data').label, new RegExp(`^data: mydata \\* at 0x[0-9a-f]+, 4 bytes = 0x${addressOf(data.label).toString(16)} → main: data$`));
    } else if (/writes through/.test(e.title)) {
      assert.equal(memberOf(varOf(inFunc, 'main', 'data'), 'name').label, 'name = "Nina Ho"');
    } else if (/three students/.test(e.title)) {
      const s = varOf(states.at(-1), 'main', 's');
      assert.match(s.label, /^s: student\[3\] at .*, 60 bytes$/);
      assert.equal(memberOf(memberOf(s, '[2]'), 'name').label, 'name = "ef"');
    } else if (/How big/.test(e.title)) {
      assert.match(varOf(inFunc, 'func', 'data').label, /, 20 bytes$/);
    }
  });
}

test('the view\'s addresses are those that the program itself prints, by value, by reference and through a pointer', async () => {
  const source = [
    '#include <cstdio>',
    'struct rec { char c; double d; short s; };',
    'void show(rec r, rec &byRef, rec *p) {',
    '    p->s = 7;',
    '    std::printf("%p %p %p %p\\n", (void *)&r, (void *)&byRef, (void *)&p, (void *)p);',
    '}',
    'int main() {',
    '    rec mine = {\'x\', 2.5, 3};',
    '    int n = 4;',
    '    std::printf("%p %p\\n", (void *)&mine, (void *)&n);',
    '    show(mine, mine, &mine);',
    '}',
  ].join('\n');
  const { states, out } = await both({ 'program.cpp': source });
  const [main, show] = out.trim().split('\n').map((l) => l.split(' '));
  const inShow = states.find((s) => s.line === 6);
  const vars = (func) => inShow.frames.find((f) => f.func === func).vars;
  const hexOf = (label) => /(?: at | = )(0x[0-9a-f]+)/.exec(label)[1];
  assert.deepEqual(vars('main').map((v) => hexOf(v.label)), main);
  const [r, byRef, p] = vars('show');
  assert.deepEqual([hexOf(r.label), hexOf(byRef.label), hexOf(p.label)], show.slice(0, 3));
  assert.match(p.label, new RegExp(`= ${show[3]} → main: mine$`));
  assert.deepEqual(r.children.map((c) => c.label), ["c = 'x'", 'padding, 7 bytes', 'd = 2.5', 's = 3', 'padding, 6 bytes']);
  // Into a member, into an element, one past the end, nowhere.
  const aim = [
    'struct rec { char c; double d; short s; };',
    'int main() {',
    '    rec mine = {\'x\', 2.5, 3};',
    '    int a[3] = {1, 2, 3};',
    '    short *s = &mine.s;',
    '    int *second = &a[1];',
    '    int *end = a + 3;',
    '    int *none = nullptr;',
    '    return *s + *second - 5 + (end - a) - 3 + (none != nullptr);',
    '}',
  ].join('\n');
  const pointers = (await both({ 'program.cpp': aim })).states.find((st) => st.line === 9);
  assert.deepEqual(
    ['s', 'second', 'end', 'none'].map((n) => /→ (.*)$/.exec(varOf(pointers, 'main', n).label)[1]),
    ['main: mine.s', 'main: a[1]', 'inside no variable, just past the end of main: a', 'null'],
  );
  assert.equal(memberOf(vars('main')[0], 's').label, 's = 7', 'written through the pointer');
});

test('a local that nothing has written shows ??, and its value once a statement names it; the bytes as a plain run has them', async () => {
  const source = [
    '#include <iostream>',
    'int main() {',
    '    int n;',
    '    int kept;',
    '    std::cout << "start\\n";',
    '    n = 0;',
    '    std::cout << kept << "\\n";',
    '    const char *q = "what??";',
    '    std::cout << q << "\\n";',
    '}',
  ].join('\n');
  const { states } = await both({ 'program.cpp': source });
  const at = (line) => states.find((s) => s.line === line);
  assert.match(varOf(at(5), 'main', 'n').label, /= \?\?$/);
  assert.match(varOf(at(6), 'main', 'n').label, /= \?\?$/);
  assert.match(varOf(at(7), 'main', 'n').label, /4 bytes = 0$/, 'n = 0 wrote it, though its bytes were 0 before');
  assert.match(varOf(at(7), 'main', 'kept').label, /= \?\?$/);
  assert.match(varOf(at(8), 'main', 'kept').label, /4 bytes = -?\d+$/, 'read: the view can no longer tell');
  // Heard: an unwritten value as a word, a text's own question marks as they are.
  assert.match(varOf(at(5), 'main', 'n').spoken, /4 bytes = unwritten$/);
  assert.match(varOf(at(9), 'main', 'q').spoken, /→ "what\?\?"$/);
});

test('a local initialised from a call is its caller\'s; a record returned by value is built in the caller\'s storage; each call stops at its brace with what it returns', async () => {
  const source = [
    '#include <cstdio>',
    'struct pair2 { int a; int b; };',
    'int one() { return 1; }',
    'const char *name() { return "Lin"; }',
    'pair2 order(int x, int y) {',
    '    pair2 p = {x, y};',
    '    if (x > y) { p.a = y; p.b = x; }',
    '    return p;',
    '}',
    'pair2 swapped(pair2 q) { return pair2{q.b, q.a}; }',
    'int &pick(int &r) { return r; }',
    'int main() {',
    '    int t = one();',
    '    int u = 2;',
    '    const char *c = name();',
    '    pair2 p = order(9, 4);',
    '    pair2 s = swapped(p);',
    '    pick(u) = 3;',
    '    std::printf("%d %d %s %p %d %d\\n", t, u, c, (void *)&p, p.a, s.a);',
    '}',
  ].join('\n');
  const { states, out } = await both({ 'program.cpp': source });
  const end = states.at(-1);
  assert.deepEqual(
    end.frames[0].vars.map((v) => everyAddress(v.label)),
    [
      't: int at ADDR, 4 bytes = 1',
      'u: int at ADDR, 4 bytes = 3',
      'c: const char * at ADDR, 4 bytes = ADDR → "Lin"',
      'p: pair2 at ADDR, 8 bytes',
      's: pair2 at ADDR, 8 bytes',
    ],
  );
  assert.equal(addressOf(varOf(end, 'main', 'p').label), Number(out.split(' ')[3]), "p is where the program says");
  // At each closing brace, the frame holds what it returns.
  const brace = (line, func) => states.findLast((st) => st.line === line && st.frames.at(-1).func === func);
  const returned = (st) => st.frames.at(-1).vars.find((v) => v.label.startsWith('returns: '));
  assert.equal(returned(brace(3, 'one')).label, 'returns: int = 1');
  assert.match(returned(brace(4, 'name')).label, /^returns: const char \* = 0x[0-9a-f]+ → /);
  const ordered = returned(brace(9, 'order'));
  assert.equal(ordered.label, "returns: pair2, 8 bytes, built in main's frame");
  assert.deepEqual(ordered.children.map((m) => m.label), ['a = 4', 'b = 9']);
  assert.equal(ordered.addr, addressOf(varOf(end, 'main', 'p').label), 'built in main\'s p');
  assert.deepEqual(returned(brace(10, 'swapped')).children.map((m) => m.label), ['a = 9', 'b = 4']);
  assert.equal(everyAddress(returned(brace(11, 'pick')).label), 'returns: int & = ADDR → main: u');
  assert.equal(varOf(brace(10, 'swapped'), 'main', 'p').children[0].label, 'a = 4', 'the caller\'s p, while swapped returns');
  assert.equal(returned(states.find((st) => st.line === 8)), undefined, 'nothing returned before the brace');
});

test('globals: each of the program\'s own, above main, updated at every stop; a pointer into one, and one to a string literal', async () => {
  const source = [
    '#include <iostream>',
    'struct totals { int sum; int count; };',
    'totals all;',
    'const char *title = "Sums";',
    'namespace tally { int hits = 3; }',
    'int main() {',
    '    int *p = &all.count;',
    '    all.sum = 5;',
    '    tally::hits++;',
    '    std::cout << title << all.sum << *p << tally::hits << "\\n";',
    '}',
  ].join('\n');
  const { states, out } = await both({ 'program.cpp': source });
  assert.equal(out, 'Sums504\n');
  const shown = (st) => st.globals.flatMap((g) => [g.label, ...g.children.map((c) => '  ' + c.label)]).map(everyAddress);
  const at = (line) => states.find((st) => st.line === line);
  assert.deepEqual(shown(at(8)), [
    'all: totals at ADDR, 8 bytes', '  sum = 0', '  count = 0',
    'title: const char * at ADDR, 4 bytes = ADDR → "Sums"',
    'tally::hits: int at ADDR, 4 bytes = 3',
  ]);
  assert.deepEqual(shown(at(10)).filter((l) => /sum|hits/.test(l)), ['  sum = 5', 'tally::hits: int at ADDR, 4 bytes = 4']);
  assert.match(varOf(at(8), 'main', 'p').label, /→ globals: all\.count$/);
  assert.equal(at(10).globals[0].cells.some((c) => c.changed), false, 'what the step before changed stands out, no more');
  assert.equal(at(10).globals[2].cells.some((c) => c.changed), true);
  assert.equal(at(9).globals[0].children[0].cells.some((c) => c.changed), true);
});

test('a record\'s static members are globals, named counter::made, at the address the program prints, whether defined outside the record, inline, const or constexpr; one of a header defined in the other file', async () => {
  const source = [
    '#include <iostream>',
    'struct counter {',
    '    int value;',
    '    static int made;',
    '    static const int most = 5;',
    '    static inline int alive = 0;',
    '    static constexpr double rate = 0.5;',
    '};',
    'int counter::made = 0;',
    'int main() {',
    '    counter c;',
    '    c.value = 1;',
    '    counter::made++;',
    '    counter::alive += 2;',
    '    int *p = &counter::made;',
    '    std::cout << &counter::made << " " << &counter::alive << " " << *p + counter::most + counter::rate << "\\n";',
    '}',
  ].join('\n');
  const { states, out } = await both({ 'program.cpp': source });
  const shown = (st) => st.globals.map((g) => anyAddress(g.label));
  const at = (line) => states.find((st) => st.line === line);
  assert.deepEqual(shown(at(12)), [
    'counter::most: const int at ADDR, 4 bytes = 5',
    'counter::alive: int at ADDR, 4 bytes = 0',
    'counter::rate: const double at ADDR, 8 bytes = 0.5',
    'counter::made: int at ADDR, 4 bytes = 0',
  ]);
  const [made, alive] = out.trim().split(' ').map(Number);
  const global = (name) => at(16).globals.find((g) => g.label.startsWith(name + ':'));
  assert.equal(global('counter::made').addr, made);
  assert.equal(global('counter::alive').addr, alive);
  assert.match(varOf(at(16), 'main', 'p').label, /→ globals: counter::made$/);
  const said = states.map((st, i) => `line ${st.line}: ` + changes(st, i ? states[i - 1].frames.length : null));
  assert.deepEqual(said.slice(3, 5), ['line 14: counter::made = 1', 'line 15: counter::alive = 2']);
  // Declared in a header, defined in one .cpp and used in both: one global.
  const files = {
    'main.cpp': '#include "tally.h"\nint main() {\n    tally::hits++;\n    return bump() + tally::most;\n}\n',
    'tally.cpp': '#include "tally.h"\nint tally::hits = 0;\nconst int tally::most;\nint bump() {\n    return ++tally::hits;\n}\n',
    'tally.h': 'struct tally { static int hits; static const int most = 2; };\nint bump();\n',
  };
  const two = await both(files);
  assert.deepEqual(two.states.at(-1).globals.map((g) => anyAddress(g.label)), ['tally::hits: int at ADDR, 4 bytes = 2', 'tally::most: const int at ADDR, 4 bytes = 2']);
  // Given its value in a header's record and defined nowhere, in both files:
  // one global; and a namespace's variable defined outside it.
  const shared = {
    'main.cpp': '#include "tally.h"\nint main() {\n    return bump() + tally::most + zone::level;\n}\n',
    'tally.cpp': '#include "tally.h"\nint zone::level = 1;\nint bump() {\n    return tally::most;\n}\n',
    'tally.h': 'struct tally { static const int most = 2; };\nnamespace zone { extern int level; }\nint bump();\n',
  };
  // A class's private members, static or not: the hooks read them all the same.
  const closed = await both({ 'program.cpp': 'class counter {\n    int value;\n    static int made;\npublic:\n    counter() : value(1) { made++; }\n    static int total() { return made; }\n};\nint counter::made = 0;\nint main() {\n    counter c;\n    return counter::total() - 1;\n}\n' });
  assert.deepEqual([...closed.states.at(-1).globals.map((g) => anyAddress(g.label)), ...lines(closed.states.at(-1)).map(anyAddress)], ['counter::made: int at ADDR, 4 bytes = 1', 'main, line 12', '  c: counter at ADDR, 4 bytes', '    value = 1', '  returns: int = 0']);
  const three = await both(shared);
  assert.deepEqual(three.states.at(-1).globals.map((g) => anyAddress(g.label)).sort(), ['tally::most: const int at ADDR, 4 bytes = 2', 'zone::level: int at ADDR, 4 bytes = 1']);
});

test('a macro of the program\'s own steps in a loop\'s test, a condition and an array\'s size: i < N, N > i, while (i < SIZE), MAX(a, b)', async () => {
  const source = [
    '#include <iostream>',
    '#define N 2',
    '#define SIZE 3',
    '#define MAX(a, b) ((a) > (b) ? (a) : (b))',
    'int main() {',
    '    int a[N];',
    '    int total = 0;',
    '    for (int i = 0; i < N; i++) a[i] = i + 1;',
    '    for (int i = 0; N > i; i++) total += a[i];',
    '    int i = 0;',
    '    while (i < SIZE) i++;',
    '    do { i--; } while (i > MAX(N, 1));',
    '    if (total < SIZE + N) total = N;',
    '    std::cout << total << " " << i << "\\n";',
    '}',
  ].join('\n');
  const { states, out } = await both({ 'program.cpp': source });
  assert.equal(out, '2 2\n');
  assert.deepEqual(states.map((st) => st.line), [6, 7, 8, 8, 8, 8, 8, 8, 9, 9, 9, 9, 9, 9, 10, 11, 11, 11, 11, 11, 11, 11, 12, 12, 13, 13, 14, 15]);
  assert.equal(varOf(states[2], 'main', 'a').children.length, 2);
});

test('a typedef\'d record, with a name of its own or none, is a record with its members, and a member written is said by its name', async () => {
  const source = [
    '#include <iostream>',
    'typedef struct { char name[8]; int score; } pupil;',
    'typedef struct team_s { int size; pupil lead; } team;',
    'int main() {',
    '    pupil s = { "Lin", 3 };',
    '    team t;',
    '    t.size = 1;',
    '    t.lead = s;',
    '    s.score++;',
    '    std::cout << s.name << s.score << t.lead.score << "\\n";',
    '}',
  ].join('\n');
  const { states, out } = await both({ 'program.cpp': source });
  assert.equal(out, 'Lin43\n');
  assert.deepEqual(lines(states.at(-1)).map(anyAddress), [
    'main, line 11',
    '  s: pupil at ADDR, 12 bytes',
    '    name = "Lin"',
    '    score = 4',
    '  t: team at ADDR, 16 bytes',
    '    size = 1',
    '    lead',
    '      name = "Lin"',
    '      score = 3',
  ]);
  const said = states.map((st, i) => changes(st, i ? states[i - 1].frames.length : null));
  assert.deepEqual(said.slice(4, 6), ['t.lead.name = "Lin"; t.lead.score = 3', 's.score = 4']);
  // Named by an alias: using pupil = struct { … };
  const alias = await both({ 'program.cpp': 'using pupil = struct { int score; };\nint main() {\n    pupil s;\n    s.score = 2;\n    return s.score - 2;\n}\n' });
  assert.deepEqual(lines(alias.states.at(-1)).map(anyAddress), ['main, line 6', '  s: pupil at ADDR, 4 bytes', '    score = 2', '  returns: int = 0']);
});

test('the heap: each block new, new[] and malloc made, arrows into it, freed at the step that lets it go and gone after; addresses as a Run prints them', async () => {
  const source = [
    '#include <cstdlib>',
    '#include <iostream>',
    'struct box { int x; short h; };',
    'int main() {',
    '    int n = 2;',
    '    box *b = new box;',
    '    box *a = new box[n];',
    '    int *q = new int(3);',
    '    char *m = (char *)malloc(5);',
    '    a[1].h = 4;',
    '    delete b;',
    '    std::cout << (void *)b << " " << a << " " << q << " " << (void *)m << "\\n";',
    '    delete[] a;',
    '    free(m);',
    '    return *q - 3;',
    '}',
  ].join('\n');
  const { states, out } = await both({ 'program.cpp': source });
  const printed = out.trim().split(' ').map(Number);
  const at = (line) => states.find((st) => st.line === line);
  const heap = (st) => st.heap.map((h) => everyAddress(h.label));
  assert.deepEqual(heap(at(10)), ['new box #1 at ADDR, 8 bytes', 'new box[2] #2 at ADDR, 16 bytes', 'new int #3 at ADDR, 4 bytes = 3', 'malloc(5) #4 at ADDR, 5 bytes = ??']);
  assert.deepEqual(at(10).heap.map((h) => h.addr), printed);
  assert.deepEqual(lines({ frames: [{ label: 'heap', vars: at(11).heap.slice(0, 2) }] }).slice(1).map(anyAddress), [
    '  new box #1 at ADDR, 8 bytes', '    x = ??', '    h = ??', '    padding, 2 bytes',
    '  new box[2] #2 at ADDR, 16 bytes',
    '    [0]', '      x = ??', '      h = ??', '      padding, 2 bytes',
    '    [1]', '      x = ??', '      h = 4', '      padding, 2 bytes',
  ]);
  assert.equal(at(11).heap[3].cells.every((c) => c.unwritten), true, "malloc's bytes are unwritten");
  assert.match(varOf(at(11), 'main', 'b').label, /= 0x[0-9a-f]+ → heap: new box #1$/);
  assert.match(varOf(at(11), "main", "a").label, /→ heap: \(new box\[2\] #2\)\[0\]$/);
  assert.match(varOf(at(11), 'main', 'm').label, /→ heap: \(malloc\(5\) #4\)\[0\]$/, 'a char block, as its pointer is cast to');
  // delete b: freed at the next stop, then gone; b still holds its address.
  assert.equal(at(12).heap[0].label.endsWith(', freed by the last step'), true);
  assert.match(varOf(at(12), 'main', 'b').label, /→ freed memory$/);
  assert.deepEqual(heap(at(13)).length, 3);
  assert.match(varOf(at(13), 'main', 'b').label, /→ freed memory$/);
  assert.deepEqual(heap(states.at(-1)), ['new int #3 at ADDR, 4 bytes = 3']);
  // What a step did to the heap is marked and said.
  const [box, boxes, , bytes] = printed.map((a) => '0x' + a.toString(16));
  const said = (line) => {
    const i = states.findIndex((st) => st.line === line);
    return changes(states[i], states[i - 1].frames.length);
  };
  assert.equal(said(7), `b is new; (new box #1 at ${box}) made`);
  assert.equal(said(11), `(new box[2] #2 at ${boxes})[1].h = 4`);
  assert.equal(at(11).heap[1].children[1].children[1].cells.some((c) => c.changed), true, 'the bytes it wrote are marked');
  assert.equal(said(12), `(new box #1 at ${box}) freed`);
  assert.equal(said(14), `(new box[2] #2 at ${boxes}) freed`);
  assert.equal(said(15), `(malloc(5) #4 at ${bytes}) freed`);
});

test('heap blocks are numbered in the order they were made, and the arrows name them: a list of three nodes', async () => {
  const source = [
    'struct node { int v; node *next; };',
    'int main() {',
    '    node *a = new node{1, nullptr};',
    '    node *b = new node{2, a};',
    '    node *c = new node{3, b};',
    '    delete a;',
    '    node *d = new node{4, c};',
    '    return d->next->next->v - 2;',
    '}',
  ].join('\n');
  const { states } = await both({ 'program.cpp': source });
  const last = states.at(-1);
  assert.deepEqual(['b', 'c', 'd'].map((n) => varOf(last, 'main', n).label.replace(/^.* → /, '')), ['heap: new node #2', 'heap: new node #3', 'heap: new node #4']);
  // The fourth where the first was, by address: its number is not its place.
  assert.deepEqual(last.heap.map((h) => anyAddress(h.label)), ['new node #4 at ADDR, 8 bytes', 'new node #2 at ADDR, 8 bytes', 'new node #3 at ADDR, 8 bytes']);
  assert.equal(memberOf(last.heap[0], 'next').label.replace(/^.* → /, ''), 'heap: new node #3');
});

test('calloc\'s block is zeros, realloc\'s keeps what was written and lets the old block go; a pointer given a block, or printed, writes nothing in it', async () => {
  const source = [
    '#include <cstdlib>',
    '#include <cstdio>',
    'struct box { int x; short h; };',
    'int main() {',
    '    int *c = (int *)calloc(3, sizeof(int));',
    '    char *r = (char *)malloc(4);',
    '    char *keep = (char *)malloc(4);',
    "    r[0] = 'a';",
    '    r[1] = 0;',
    '    r = (char *)realloc(r, 64);',
    "    r[2] = 'z';",
    '    box *b;',
    '    b = new box;',
    '    b->x = 1;',
    '    std::printf("%p %p %p\\n", (void *)c, (void *)r, (void *)b);',
    '    free(c);',
    '    free(keep);',
    '    free(r);',
    '    delete b;',
    '    return 0;',
    '}',
  ].join('\n');
  const { states, out } = await both({ 'program.cpp': source });
  const [c, r, b] = out.trim().split(' ').map(Number);
  const at = (line) => states.find((st) => st.line === line);
  const block = (st, addr) => st.heap.find((h) => h.addr === addr);
  const bytes = (h) => h.cells.map((cell) => (cell.unwritten ? '??' : cell.byte)).join(' ');
  assert.equal(everyAddress(block(at(6), c).label), 'calloc(3, 4) #1 at ADDR, 12 bytes');
  assert.equal(bytes(block(at(6), c)), '0 0 0 0 0 0 0 0 0 0 0 0');
  // realloc moved it (keep is in the way): the old block freed, the new one
  // with the two bytes written and 62 not.
  const moved = at(11);
  assert.match(moved.heap.find((h) => h.label.startsWith('malloc(4)') && h.addr !== block(moved, r)?.addr && h.label.endsWith('freed by the last step'))?.label ?? '', /^malloc\(4\) #2 at 0x/);
  assert.equal(everyAddress(block(moved, r).label), 'realloc(r, 64) #4 at ADDR, 64 bytes = "a"');
  assert.equal(bytes(block(moved, r)), '97 0' + ' ??'.repeat(62));
  assert.equal(bytes(block(at(12), r)), '97 0 122' + ' ??'.repeat(61));
  // b = new box, and printf of the three: nothing written in the blocks.
  assert.deepEqual(block(at(14), b).children.map((m) => m.label), ['x = ??', 'h = ??', 'padding, 2 bytes']);
  assert.deepEqual(block(at(16), b).children.map((m) => m.label), ['x = 1', 'h = ??', 'padding, 2 bytes']);
  assert.equal(bytes(block(at(16), r)), '97 0 122' + ' ??'.repeat(61));
  assert.match(varOf(at(16), 'main', 'c').label, /→ heap: \(calloc\(3, 4\) #1\)\[0\]$/);
});

test('std::vector: its size and capacity with an arrow to its buffer, a heap block T[capacity] of the elements in use; pointers, references and iterators into it; a reallocation frees the old buffer; std::array\'s elements', async () => {
  const source = [
    '#include <iostream>',
    '#include <vector>',
    '#include <array>',
    'struct student { int id; int score; };',
    'struct klass { int room; std::vector<int> marks; };',
    'int main() {',
    '    std::vector<student> v(2);',
    '    v[0].id = 1;',
    '    v[1].score = 9;',
    '    student *p = &v[1];',
    '    student &r = v[0];',
    '    auto it = v.begin();',
    '    std::vector<int> n;',
    '    n.push_back(4);',
    '    n.push_back(5);',
    '    n.push_back(6);',
    '    klass k;',
    '    k.marks.push_back(7);',
    '    std::array<int, 3> a = {1, 2, 3};',
    '    a[1] = 7;',
    '    std::vector<std::vector<int>> grid(2, std::vector<int>(2));',
    '    grid[1][0] = 5;',
    "    std::vector<char> word = {'o', 'k'};",
    '    std::vector<bool> bits(3);',
    '    std::cout << &v[0] << " " << n.data() << " " << p->score << r.id << it->id << n.size() << a[1] << grid[1][0] << "\\n";',
    '}',
  ].join('\n');
  const { states, out } = await both({ 'program.cpp': source });
  const [buffer, ints] = out.split(' ').map(Number);
  const at = (line) => states.find((st) => st.line === line);
  const heap = (st) => st.heap.map((b) => [everyAddress(b.label), ...b.children.flatMap((c) => [c.label, ...c.children.map((m) => '  ' + m.label)])]);
  assert.equal(everyAddress(varOf(at(10), 'main', 'v').label), 'v: std::vector<student> at ADDR, 12 bytes = size 2, capacity 2 → heap: student[2]');
  assert.deepEqual(heap(at(10)), [['student[2] at ADDR, 16 bytes', '[0]', '  id = 1', '  score = 0', '[1]', '  id = 0', '  score = 9']]);
  assert.equal(at(10).heap[0].addr, buffer, 'where the program has it');
  assert.equal(varOf(at(10), 'main', 'v').target, buffer);
  assert.match(varOf(at(13), 'main', 'p').label, /→ heap: \(student\[2\]\)\[1\]$/);
  assert.match(varOf(at(13), 'main', 'r').label, /→ heap: \(student\[2\]\)\[0\]$/);
  assert.match(varOf(at(13), 'main', 'it').label, /^it: iterator at 0x[0-9a-f]+, 4 bytes = 0x[0-9a-f]+ → heap: \(student\[2\]\)\[0\]$/);
  assert.equal(everyAddress(varOf(at(14), 'main', 'n').label), 'n: std::vector<int> at ADDR, 12 bytes = size 0, capacity 0');
  // Three elements in a buffer of four: the fourth not in use.
  const grown = at(17).heap.find((b) => b.addr === ints);
  assert.deepEqual([everyAddress(grown.label), ...grown.children.map((c) => c.label), grown.more], ['int[4] at ADDR, 16 bytes', '[0] = 4', '[1] = 5', '[2] = 6', 'room for 1 more element']);
  const said = states.map((st, i) => everyAddress(changes(st, i ? states[i - 1].frames.length : null)).replace(/0x[0-9a-f]+/g, 'ADDR'));
  const saidAt = (line) => said[states.indexOf(at(line))];
  assert.equal(saidAt(9), '(student[2] at ADDR)[0].id = 1');
  assert.equal(saidAt(10), '(student[2] at ADDR)[1].score = 9');
  assert.equal(saidAt(16), 'n = size 2, capacity 2 → heap: int[2]; (int[2] at ADDR) made; (int[1] at ADDR) freed');
  assert.equal(at(16).heap.filter((b) => b.freed).length, 1, 'the old buffer, freed at the step that let it go');
  assert.equal(at(17).heap.filter((b) => b.freed).length, 1, 'and the next one');
  assert.equal(at(18).heap.filter((b) => b.freed).length, 0, 'then gone');
  // A vector that is a record's member has its buffer too.
  assert.equal(everyAddress(memberOf(varOf(at(19), 'main', 'k'), 'marks').label), 'marks = size 1, capacity 1 → heap: int[1]');
  assert.deepEqual(varOf(at(21), 'main', 'a').children.map((c) => c.label), ['[0] = 1', '[1] = 7', '[2] = 3']);
  assert.equal(saidAt(21), 'a[1] = 7');
  // A vector's elements that are vectors: their buffers too.
  assert.equal(saidAt(22), 'grid is new; (std::vector<int>[2] at ADDR) made; (int[2] at ADDR) made; (int[2] at ADDR) made');
  assert.equal(saidAt(23), '(int[2] at ADDR)[0] = 5');
  const word = at(24).heap.find((b) => b.label.startsWith('char[2]'));
  assert.deepEqual([everyAddress(word.label), word.cells.map((c) => c.byte)], ['char[2] at ADDR, 2 bytes = "ok" (no NUL)', [0x6f, 0x6b]]);
  // std::vector<bool> packs its bits: its bytes, no size said from them.
  assert.equal(everyAddress(varOf(at(25), 'main', 'bits').label), 'bits: std::vector<bool> at ADDR, 12 bytes');
});

test('a block that malloc or calloc made is shown as what its pointer is cast to: records, or bytes where that is void or does not fit', async () => {
  const source = [
    '#include <cstdlib>',
    'struct lamp { int watts; signed char level; };',
    'int main() {',
    '    lamp *two = (lamp *)calloc(2, sizeof(lamp));',
    '    two[1].level = -3;',
    '    void *raw = malloc(3);',
    '    lamp *odd = static_cast<lamp *>(malloc(12));',
    '    free(odd);',
    '    free(raw);',
    '    free(two);',
    '    return 0;',
    '}',
  ].join('\n');
  const { states } = await both({ 'program.cpp': source });
  const st = states.find((s) => s.line === 8);
  assert.deepEqual(lines({ frames: [{ label: 'heap', vars: st.heap }] }).slice(1).map(anyAddress), [
    '  calloc(2, 8) #1 at ADDR, 16 bytes',
    '    [0]', '      watts = 0', "      level = '\\0'", '      padding, 3 bytes',
    '    [1]', '      watts = 0', '      level = -3', '      padding, 3 bytes',
    '  malloc(3) #2 at ADDR, 3 bytes',
    '  malloc(12) #3 at ADDR, 12 bytes',
  ]);
  assert.match(varOf(st, 'main', 'two').label, /→ heap: \(calloc\(2, 8\) #1\)\[0\]$/);
  assert.match(varOf(st, 'main', 'raw').label, /→ heap: malloc\(3\) #2$/);
});

test('each step in words for a screen reader: what it changed, a call, a return, or nothing', async () => {
  const source = [
    '#include <cstdio>',
    'struct counter { int v; int w; };',
    'int twice(int n) {',
    '    return n * 2;',
    '}',
    'void set(counter *p) {',
    '    p->w = 3;',
    '}',
    'int main() {',
    '    counter c = {0, 0};',
    '    c.v = 1;',
    '    std::puts("");',
    '    int t = twice(c.v);',
    '    set(&c);',
    '    return t - 2;',
    '}',
  ].join('\n');
  const { states } = await both({ 'program.cpp': source });
  const said = states.map((st, i) => `line ${st.line}: ` + changes(st, i ? states[i - 1].frames.length : null));
  assert.deepEqual(said, [
    'line 10: nothing changed',
    'line 11: c is new',
    'line 12: c.v = 1',
    'line 13: nothing changed',
    'line 4: twice called; n is new',
    'line 5: returns: int = 2',
    'line 14: back in main; t is new',
    'line 7: set called; p is new',
    'line 8: main: c.w = 3', // through the pointer, in the caller's record
    'line 15: back in main',
    'line 16: returns: int = 0',
  ]);
});

test('a step marks and says every byte it assigns, even with the value that was there; one that only reads says nothing changed', async () => {
  const source = [
    '#include <cstdio>',
    'struct node { int value; node *next; };',
    'int main() {',
    '    node *n = new node;',
    '    n->next = nullptr;',
    '    n->value = 0;',
    '    int k = 0;',
    '    k = 0;',
    '    k += 0;',
    '    std::printf("%d\\n", k + n->value);',
    '    node *m = n;',
    '    m = n;',
    '    delete n;',
    '}',
  ].join('\n');
  const { states } = await both({ 'program.cpp': source });
  const said = states.map((st, i) => `line ${st.line}: ` + anyAddress(changes(st, i ? states[i - 1].frames.length : null)));
  assert.deepEqual(said.slice(1, 11), [
    'line 5: n is new; (new node #1 at ADDR) made',
    'line 6: (new node #1 at ADDR).next = 0x0 → null',
    'line 7: (new node #1 at ADDR).value = 0',
    'line 8: k is new',
    'line 9: k = 0',
    'line 10: k = 0',
    'line 11: nothing changed',
    'line 12: m is new',
    'line 13: m = ADDR → heap: new node #1',
    'line 14: (new node #1 at ADDR) freed',
  ]);
  // The bytes the view marks: next's four, unwritten before and 0 after.
  const next = memberOf(states.find((st) => st.line === 6).heap[0], 'next');
  assert.equal(next.label, 'next = 0x0 → null');
  assert.deepEqual(next.cells.map((c) => [c.byte, c.changed, c.unwritten]), [[0, true, false], [0, true, false], [0, true, false], [0, true, false]]);
  assert.equal(memberOf(states.find((st) => st.line === 6).heap[0], 'value').cells.some((c) => c.changed), false, 'value is not written yet');
});

test('values as the program prints them: a float and a double by their shortest text, a constructor\'s member as this->w, a union\'s unsigned char bytes as numbers', async () => {
  const source = [
    'struct box {',
    '    int w;',
    '    box() {',
    '        w = 2;',
    '    }',
    '};',
    'union word { int i; unsigned char bytes[4]; };',
    'int main() {',
    '    float f = 0.1f;',
    '    double d = 0.1;',
    '    float third = 1.0f / 3;',
    '    box b;',
    '    word u;',
    '    u.i = 0x41424344;',
    '    return (int)(f + d + third) + b.w + u.bytes[0] - 70;',
    '}',
  ].join('\n');
  const { states } = await both({ 'program.cpp': source });
  const said = states.map((st, i) => `line ${st.line}: ` + changes(st, i ? states[i - 1].frames.length : null));
  assert.ok(said.includes('line 5: this->w = 2'), said.join('\n'));
  const last = states.at(-1);
  const value = (name) => varOf(last, 'main', name).label.replace(/^.* = /, '');
  assert.deepEqual(['f', 'd', 'third'].map(value), ['0.1', '0.1', '0.33333334']);
  const bytes = memberOf(varOf(last, 'main', 'u'), 'bytes');
  assert.deepEqual(bytes.children.map((c) => c.label), ['[0] = 68', '[1] = 67', '[2] = 66', '[3] = 65']);
});

test('std::string as text, short (held inline) and long (on the heap), with its bytes; as a local, a member, a global and in a heap block', async () => {
  const source = [
    '#include <cstdio>',
    '#include <string>',
    'struct student { std::string name; int age; };',
    'std::string motto = "keep going";',
    'int main() {',
    '    std::string a = "Lin Wu";',
    '    std::string b(70, \'x\');',
    '    student s;',
    '    s.name = "Tina Ho";',
    '    student *h = new student{"Wang Xiaoming, a long name for sure", 7};',
    '    std::printf("%p %s\\n", (const void *)b.data(), h->name.c_str());',
    '    delete h;',
    '}',
  ].join('\n');
  const { states, out } = await both({ 'program.cpp': source });
  const onHeap = out.split(' ')[0];
  const at = (line) => states.find((st) => st.line === line);
  assert.equal(everyAddress(varOf(at(7), 'main', 'a').label), 'a: std::string at ADDR, 12 bytes = "Lin Wu"');
  assert.deepEqual(varOf(at(7), 'main', 'a').cells.map((c) => c.byte).slice(0, 6), [...Buffer.from('Lin Wu')], 'its bytes, the text in place');
  assert.equal(varOf(at(8), 'main', 'b').label.replace(/^.* = /, ''), `"${'x'.repeat(60)}…" (70 characters) (on the heap at ${onHeap})`);
  assert.deepEqual(lines(at(9)).slice(-3).map(anyAddress), ['  s: student at ADDR, 16 bytes', '    name = ""', '    age = ??']);
  assert.equal(memberOf(varOf(at(10), 'main', 's'), 'name').label, 'name = "Tina Ho"');
  assert.equal(everyAddress(at(10).globals[0].label), 'motto: std::string at ADDR, 12 bytes = "keep going"');
  const block = at(11).heap[0];
  assert.equal(everyAddress(block.label), 'new student #1 at ADDR, 16 bytes');
  assert.match(block.children[0].label, /^name = "Wang Xiaoming, a long name for sure" \(on the heap at 0x[0-9a-f]+\)$/);
});

test('member functions and constructors step: the frame named record::function, `this` pointing at the object, a constructor\'s initialisers as steps and its object built member by member', async () => {
  const source = [
    '#include <iostream>',
    'struct tally {',
    '    int n;',
    '    int m;',
    '    tally(int start) : n(start), m{2} {',
    '        n++;',
    '    }',
    '    void bump(int by) {',
    '        n += by;',
    '    }',
    '    int get() const;',
    '};',
    'int tally::get() const {',
    '    return n + m;',
    '}',
    'struct plain { int a; int b; void set() { a = 0; } };',
    'int main() {',
    '    tally t(3);',
    '    t.bump(5);',
    '    plain p;',
    '    p.set();',
    '    std::cout << t.get() << p.a << (void *)&t << "\\n";',
    '}',
  ].join('\n');
  const { states, out } = await both({ 'program.cpp': source });
  const where = addressOf(varOf(states.at(-1), 'main', 't').label);
  assert.equal(out, `110${'0x' + where.toString(16)}\n`);
  const building = states.filter((st) => st.frames.at(-1).func === 'tally::tally');
  assert.deepEqual(building.map((st) => [st.line, ...lines(st).slice(2, 5).map(anyAddress)]), [
    [5, '  *this: tally at ADDR, 8 bytes', '    n = ??', '    m = ??'],
    [5, '  *this: tally at ADDR, 8 bytes', '    n = 3', '    m = ??'],
    [6, '  *this: tally at ADDR, 8 bytes', '    n = 3', '    m = 2'],
    [7, '  *this: tally at ADDR, 8 bytes', '    n = 4', '    m = 2'],
  ]);
  assert.equal(addressOf(building[0].frames[1].vars[0].label), where, 'the object it builds is main\'s t');
  const bump = states.find((st) => st.frames.at(-1).label === 'tally::bump, line 9');
  assert.deepEqual(bump.frames[1].vars.map((v) => everyAddress(v.label)), ['this: tally * = ADDR → main: t', 'by: int at ADDR, 4 bytes = 5']);
  const get = states.find((st) => st.frames.at(-1).label === 'tally::get, line 14');
  assert.equal(everyAddress(get.frames[1].vars[0].label), 'this: const tally * = ADDR → main: t');
  assert.ok(states.some((st) => st.frames.at(-1).func === 'tally::get' && st.frames.at(-1).vars.some((v) => v.label === 'returns: int = 11')));
  // What a member function writes through `this` is written in the caller's object, and no more.
  const set = states.find((st) => st.line === 22);
  assert.deepEqual(varOf(set, 'main', 'p').children.map((c) => c.label), ['a = 0', 'b = ??']);
});

test('?? for every byte no statement has written: records, their arrays and members, a char array whose first byte is 0', async () => {
  const source = [
    '#include <iostream>',
    'struct box { int x; short h; };',
    'struct kept { int n = 5; int m; };',
    'int main() {',
    '    box b;',
    '    box arr[2];',
    '    kept k;',
    '    char s[15];',
    '    int i = 1;',
    '    b.x = 0;',
    '    arr[i].h = 0;',
    '    arr[0].x = 7;',
    '    std::cout << b.x << arr[1].h << k.n << "\\n";',
    '}',
  ].join('\n');
  const { states } = await both({ 'program.cpp': source });
  const at = (line) => lines(states.find((st) => st.line === line)).map(anyAddress);
  assert.ok(states.find((st) => st.line === 13));
  assert.deepEqual(at(10), [
    'main, line 10',
    '  b: box at ADDR, 8 bytes', '    x = ??', '    h = ??', '    padding, 2 bytes',
    '  arr: box[2] at ADDR, 16 bytes',
    '    [0]', '      x = ??', '      h = ??', '      padding, 2 bytes',
    '    [1]', '      x = ??', '      h = ??', '      padding, 2 bytes',
    '  k: kept at ADDR, 8 bytes', '    n = 5', '    m = ??',
    '  s: char[15] at ADDR, 15 bytes = ??',
    '  i: int at ADDR, 4 bytes = 1',
  ]);
  assert.deepEqual(at(13).filter((l) => /[xhnm] = /.test(l)), [
    '    x = 0', '    h = ??', // b.x = 0 wrote the 0 that was there; b.h still unwritten
    '      x = 7', '      h = ??', // arr[0]
    '      x = ??', '      h = 0', // arr[1]: the element i picked
    '    n = 5', '    m = ??',
  ]);
});

test('each scalar type at its size with its value; an array cut with how many more, a short one not; a switch stops under default; a recursion past 100 calls', async () => {
  const source = [
    '#include <cstdio>',
    'int walk(int n) {',
    '    if (n == 0)',
    '        return 0;',
    '    return walk(n - 1) + 1;',
    '}',
    'int main() {',
    '    long l = -5;',
    '    unsigned long ul = 4000000000UL;',
    '    short s = -2;',
    '    unsigned short us = 65535;',
    '    long long ll = -1;',
    '    unsigned long long ull = 18446744073709551615ULL;',
    '    float f = 1.5f;',
    '    double d = 0.25;',
    '    bool b = true;',
    '    char c = \'q\';',
    '    unsigned char uc = 200;',
    '    signed char sc = -3;',
    '    char abc[3] = {\'a\', \'b\', \'c\'};',
    '    int many[100] = {};',
    '    int few[2] = {1, 2};',
    '    int k = 3;',
    '    switch (k) {',
    '    case 1:',
    '        k = 10;',
    '        break;',
    '    default:',
    '        k = 20;',
    '    }',
    '    std::printf("%d %d\\n", k, walk(150));',
    '    return 0;',
    '}',
  ].join('\n');
  const { states, out } = await both({ 'program.cpp': source });
  assert.equal(out, '20 150\n');
  const end = states.at(-1);
  const shown = (name) => varOf(end, 'main', name).label.replace(/ at 0x[0-9a-f]+/, '');
  for (const [name, label] of [
    ['l', 'l: long, 4 bytes = -5'],
    ['ul', 'ul: unsigned long, 4 bytes = 4000000000'],
    ['s', 's: short, 2 bytes = -2'],
    ['us', 'us: unsigned short, 2 bytes = 65535'],
    ['ll', 'll: long long, 8 bytes = -1'],
    ['ull', 'ull: unsigned long long, 8 bytes = 18446744073709551615'],
    ['f', 'f: float, 4 bytes = 1.5'],
    ['d', 'd: double, 8 bytes = 0.25'],
    ['b', 'b: bool, 1 byte = true'],
    ['c', "c: char, 1 byte = 'q'"],
    ['uc', 'uc: unsigned char, 1 byte = 200'],
    ['sc', 'sc: signed char, 1 byte = -3'],
    ['abc', 'abc: char[3], 3 bytes = "abc" (no NUL)'],
  ]) assert.equal(shown(name), label);
  assert.equal(varOf(end, 'main', 'many').more, '36 more elements');
  assert.equal(varOf(end, 'main', 'many').children.length, 64);
  assert.equal(varOf(end, 'main', 'few').more, undefined, 'a short array has nothing more');
  // The switch: from line 24 to the statement under default, not case 1's.
  const at24 = states.findIndex((st) => st.line === 24);
  assert.equal(states[at24 + 1].line, 29);
  // 152 frames at the deepest: main and the innermost 99 shown, 52 said.
  const deepest = states.find((st) => st.line === 4);
  assert.equal(deepest.frames.length, 100);
  assert.equal(deepest.hidden, 52);
  assert.equal(deepest.frames[0].label, 'main, line 31');
  assert.deepEqual(deepest.frames.slice(1, 3).map((f) => f.vars[0].label.replace(/ at 0x[0-9a-f]+/, '')), ['n: int, 4 bytes = 98', 'n: int, 4 bytes = 97']);
  assert.equal(deepest.frames.at(-1).vars[0].label.replace(/ at 0x[0-9a-f]+/, ''), 'n: int, 4 bytes = 0');
});

test('an enum by its enumerator\'s name (a scoped one\'s as colour::red), as a local, a member and a return; return {…} stops at its brace too', async () => {
  const source = [
    '#include <cstdio>',
    'enum colour { red, green = 5, blue };',
    'enum class small : unsigned char { a = 200, b };',
    'struct lamp { colour c; small s; };',
    'colour pick() {',
    '    return {green};',
    '}',
    'int zero() {',
    '    return {};',
    '}',
    'int main() {',
    '    colour d;',
    '    d = pick();',
    '    small f = small::b;',
    '    lamp l = {blue, small::a};',
    '    int mix = red | blue | green;',
    '    colour odd = static_cast<colour>(3);',
    '    std::printf("%d %d %d %d\\n", d, (int)f, mix + l.c, zero());',
    '    return 0;',
    '}',
  ].join('\n');
  const { states, out } = await both({ 'program.cpp': source });
  assert.equal(out, '5 201 13 0\n');
  const shown = (st, name) => varOf(st, 'main', name).label.replace(/ at 0x[0-9a-f]+/, '');
  assert.equal(shown(states.find((st) => st.line === 13), 'd'), 'd: colour, 4 bytes = ??');
  const brace = (func) => states.find((st) => st.frames.at(-1).func === func && st.line === { pick: 7, zero: 10 }[func]);
  assert.equal(brace('pick').frames.at(-1).vars.at(-1).label, 'returns: colour = green');
  assert.equal(brace('zero').frames.at(-1).vars.at(-1).label, 'returns: int = 0');
  const end = states.at(-1);
  assert.equal(shown(end, 'd'), 'd: colour, 4 bytes = green');
  assert.equal(shown(end, 'f'), 'f: small, 1 byte = small::b');
  assert.deepEqual(varOf(end, 'main', 'l').children.map((c) => c.label), ['c = blue', 's = small::a', 'padding, 3 bytes']);
  assert.equal(shown(end, 'mix'), 'mix: int, 4 bytes = 7');
  assert.equal(shown(end, 'odd'), 'odd: colour, 4 bytes = 3', 'a value no enumerator has');
});

test('a long text is cut with its length; "(no NUL)" only where the whole array was read', async () => {
  const source = [
    '#include <cstring>',
    'int main() {',
    '    char big[5000];',
    '    std::memset(big, \'x\', 4999);',
    '    big[4999] = 0;',
    '    char full[70];',
    '    std::memset(full, \'y\', 70);',
    '    char short_[8] = "ab";',
    '    return 0;',
    '}',
  ].join('\n');
  const { states } = await both({ 'program.cpp': source });
  const end = states.at(-1);
  assert.equal(varOf(end, 'main', 'big').label.replace(/ at 0x[0-9a-f]+/, ''), `big: char[5000], 5000 bytes = "${'x'.repeat(60)}…" (4,999 bytes)`);
  assert.equal(varOf(end, 'main', 'full').label.replace(/ at 0x[0-9a-f]+/, ''), `full: char[70], 70 bytes = "${'y'.repeat(60)}…" (no NUL)`);
  assert.match(varOf(end, 'main', 'short_').label, /= "ab"$/);
});

test('calls in call order, a recursion frame by frame; values of every kind returned through the closing brace', async () => {
  const source = [
    '#include <cstdio>',
    'int depth(int n) {',
    '    if (n == 0)',
    '        return 0;',
    '    return depth(n - 1) + 1;',
    '}',
    'double half(long long x) { return x / 2.0; }',
    'const char *word(bool b) { return b ? "yes" : "no"; }',
    'long long big() { return 1LL << 40; }',
    'char first(const char *s) { return s[0]; }',
    'void nothing() { return; }',
    'int main() {',
    '    std::printf("%d %g %s %lld %c\\n", depth(3), half(5), word(true), big(), first("q"));',
    '    nothing();',
    '    for (int i = 0; i < 2; i++)',
    '        if (i) std::puts("one"); else std::puts("zero");',
    '    int k = 0;',
    '    while (k < 2) k++;',
    '    do k--; while (k > 0);',
    '    switch (k) { case 0: std::puts("zero"); break; default: break; }',
    '    int a[3] = {1, 2, 3};',
    '    for (int x : a) k += x;',
    '    return k - 6;',
    '}',
  ].join('\n');
  const { states, out } = await both({ 'program.cpp': source });
  assert.equal(out, '3 2.5 yes 1099511627776 q\nzero\none\nzero\n');
  const deepest = states.find((s) => s.frames.length === 5 && s.line === 4);
  assert.deepEqual(deepest.frames.map((f) => f.label), ['main, line 13', 'depth, line 5', 'depth, line 5', 'depth, line 5', 'depth, line 4']);
  assert.deepEqual(
    deepest.frames.slice(1).map((f) => f.vars[0].label.replace(/ at 0x[0-9a-f]+/, '')),
    ['n: int, 4 bytes = 3', 'n: int, 4 bytes = 2', 'n: int, 4 bytes = 1', 'n: int, 4 bytes = 0'],
  );
  // Each call stops at its closing brace, the last one too.
  assert.ok(states.some((s) => s.line === 6 && s.frames.length === 2), 'depth ends at its brace');
  assert.ok(states.some((s) => s.line === 11 && s.frames.at(-1).func === 'nothing'));
  assert.equal(states.at(-1).line, 24);
  assert.match(lines(states.at(-1)).join('\n'), /a: int\[3\] at .*\n    \[0\] = 1\n    \[1\] = 2\n    \[2\] = 3/);
});

test('constants step: a const int and a constexpr local, a const global, at their addresses with their values', async () => {
  const source = [
    '#include <cstdio>',
    'const int size = 3;',
    'int main() {',
    '    const int x = 2;',
    '    constexpr int y = x * size;',
    '    std::printf("%d %d\\n", x, y);',
    '}',
  ].join('\n');
  const { states, out } = await both({ 'program.cpp': source });
  assert.equal(out, '2 6\n');
  const at6 = states.find((st) => st.line === 6);
  assert.equal(everyAddress(varOf(at6, 'main', 'x').label), 'x: const int at ADDR, 4 bytes = 2');
  assert.equal(everyAddress(varOf(at6, 'main', 'y').label), 'y: const int at ADDR, 4 bytes = 6');
  assert.deepEqual(at6.globals.map((g) => everyAddress(g.label)), ['size: const int at ADDR, 4 bytes = 3']);
});

test('a header\'s function steps with its file named; a macro\'s statement is one step', async () => {
  const files = {
    'main.cpp': '#include "util.h"\n#define SAY(x) { std::puts(x); std::puts(x); }\nint main() {\n    SAY("a")\n    return twice(2) - 4;\n}\n',
    'util.h': '#include <cstdio>\ninline int twice(int n) {\n    return n * 2;\n}\n',
  };
  const { states, out } = await both(files);
  assert.equal(out, 'a\na\n');
  assert.ok(states.some((s) => s.frames.at(-1).label === 'twice, line 3 of util.h'));
  assert.equal(states.filter((s) => s.line === 4 && s.frames.length === 1).length, 1);
});

test('a program of headers the stepper cannot take is refused in one line, and runs; one without <iostream> steps', async () => {
  const headers = 'algorithm any array atomic bitset cassert cctype cerrno cfenv cfloat charconv chrono cinttypes climits clocale cmath complex deque iostream';
  const many = headers.split(' ').map((h) => `#include <${h}>\n`).join('') + 'int main() {\n    int n = 2;\n    std::cout << n << "\\n";\n}\n';
  const made = await compileStepped(clang, { 'program.cpp': many }, prelude);
  assert.equal(en.refusal(made.refused), 'it includes more headers than the stepper can take');
  assert.ok((await compile(clang, { 'program.cpp': many }, prelude)).wasm, 'Run compiles it');
  // <sstream> and <iomanip> are within what it takes.
  const stream = '#include <iomanip>\n#include <iostream>\n#include <sstream>\nint main() {\n    std::ostringstream s;\n    s << std::setw(3) << 7;\n    std::cout << s.str() << "\\n";\n}\n';
  assert.equal((await both({ 'program.cpp': stream })).out, '  7\n');
  // A global named as the library's std::count, which g++'s <iostream> does
  // not bring: stepped as Run builds it, the global shown with its value.
  const tally = '#include <iostream>\nusing namespace std;\nint count = 0;\nint main() {\n    count++;\n    cout << count << endl;\n}\n';
  const counted = await both({ 'program.cpp': tally });
  assert.equal(counted.out, '1\n');
  assert.deepEqual(counted.states.at(-1).globals.map((g) => everyAddress(g.label)), ['count: int at ADDR, 4 bytes = 1']);
  // Without the prelude's headers: checked as a console's compiler checks it, then stepped.
  const { states, out } = await both({ 'program.cpp': '#include <cstdio>\nint main() {\n    int n = 2;\n    std::printf("%d\\n", n);\n}\n' });
  assert.equal(out, '2\n');
  assert.ok(states.some((s) => s.line === 4));
  const missing = await compileStepped(clang, { 'program.cpp': 'int main() {\n    std::puts("x");\n}\n' }, prelude);
  assert.equal(missing.wasm, null);
  assert.match(missing.messages, /^program\.cpp:2:5: error: use of undeclared identifier 'std'/m);
});

test('the page compiles with the standard and the warnings that ./run\'s build has', async () => {
  const cmake = fs.readFileSync(path.join(root, 'CMakeLists.txt'), 'utf8');
  const warnings = /^ {2}add_compile_options\((-W[^)]*)\)$/m.exec(cmake)[1].split(/\s+/);
  assert.ok(warnings.includes('-Wpedantic'), warnings.join(' '));
  for (const w of warnings) assert.ok(flags.includes(w), `the page lacks ${w}`);
  assert.match(cmake, /^set\(CMAKE_CXX_STANDARD 17\)$/m);
  assert.match(cmake, /^set\(CMAKE_CXX_EXTENSIONS OFF\)$/m);
  assert.ok(flags.includes('-std=c++17'));
  for (const made of [await compile(clang, { 'program.cpp': 'int main() { char name[0]; (void)name; }\n' }, prelude), await compileStepped(clang, { 'program.cpp': 'int main() { char name[0]; (void)name; }\n' }, prelude)]) {
    assert.match(made.messages, /warning: zero size arrays are an extension/);
  }
});

test('an include of a header that is not there is the compiler\'s own error, for Run and for Step', async () => {
  const files = { 'program.cpp': '#include <iostream>\n#include "mydat.h"\nint main() {}\n', 'mydata.h': 'struct mydata { int a; };\n' };
  for (const made of [await compile(clang, files, prelude), await compileStepped(clang, files, prelude)]) {
    assert.ok(!made.wasm, 'nothing to run');
    assert.match(made.messages, /^program\.cpp:2:10: fatal error: 'mydat\.h' file not found\n/);
  }
});

test('constructs the stepper refuses are refused in one line, with the line, and still compile for Run', async () => {
  for (const [source, why] of [
    ['template <class T> T id(T x) { return x; }\nint main() { return id(0); }', /^a template, line 1$/],
    ['struct s { template <class T> T f(T x) { return x; } };\nint main() { return s().f(0); }', /^a template, line 1$/],
    ['struct s { friend int f(s) { return 0; } };\nint main() { return f(s()); }', /^a friend function, line 1$/],
    ['int main() {\n    auto f = [] { return 0; };\n    return f();\n}', /^a lambda, line 2$/],
    ['struct b { int x : 3; };\nint main() { b v{}; return v.x; }', /^a bit-field \(x\), line 1$/],
    ['struct a { int x; };\nstruct b : a { int y; };\nint main() { b v{}; return v.y; }', /^a record that inherits from another \(b\), line 2$/],
    ['int main() {\n    struct in { int x; } v = {0};\n    return v.x;\n}', /^a type declared inside a function, line 2$/],
    ['int main(int argc, char **) {\n    int v[argc];\n    v[0] = 0;\n    return v[0];\n}', /^an array whose length is known only at run time \(v\), line 2$/],
    ['int f() { return 0; }\nint main() {\n    while (int x = f()) return x;\n}', /^a variable declared in a condition, line 3$/],
    ['int main() {\n    __asm__ volatile("");\n    return 0;\n}', /^inline assembly, line 2$/],
  ]) {
    const made = await compileStepped(clang, { 'program.cpp': source }, prelude);
    assert.match(en.refusal(made.refused), why, source);
    assert.ok((await compile(clang, { 'program.cpp': source }, prelude)).wasm, 'Run still compiles it');
  }
  // In a header of the program's own, the header is named.
  const header = await compileStepped(clang, { 'program.cpp': '#include "f.h"\nint main() { return f(); }\n', 'f.h': 'inline int f() {\n    auto g = [] { return 0; };\n    return g();\n}\n' }, prelude);
  assert.equal(en.refusal(header.refused), 'a lambda, line 2 of f.h');
  // A source with an error is the compiler's to report, as for Run.
  const error = await compileStepped(clang, { 'program.cpp': 'int main() { retur 0; }' }, prelude);
  assert.equal(error.wasm, null);
  assert.equal(error.refused, undefined);
  assert.match(error.messages, /program\.cpp:1:14: error: use of undeclared identifier 'retur'/);
});

test('a program whose hooks do not compile is not said as the learner\'s error: the line of theirs that Clang points at, as written, and Clang\'s line kept for a bug report', async () => {
  // A variable that hides its record's name: the hooks' sizeof(point) and
  // offsetof(point, x), after the program's last line, no longer name the record.
  const hidden = 'struct point { int x; };\nint point = 2;\nint main() {\n    struct point p;\n    p.x = point;\n    return p.x - 2;\n}\n';
  const made = await compileStepped(clang, { 'program.cpp': hidden }, prelude);
  assert.equal(made.refused.reason, 'instrumented');
  assert.match(made.refused.said, /^program\.cpp:8:\d+: error: /);
  assert.equal(en.refusal(made.refused), 'something the stepper cannot follow');
  assert.ok((await compile(clang, { 'program.cpp': hidden }, prelude)).wasm, 'Run still compiles it');
  const sources = sourceTexts({ 'program.cpp': '#include "f.h"\nint main() {\n    counter::made++;\n    return 0; // \u5206\u6578 ' + 'x'.repeat(40) + '\n}\n', 'f.h': 'struct counter {\n  static int made;\n};\n' });
  for (const [said, words] of [
    ['program.cpp:3:85: error: no member named \'made\'', 'something the stepper cannot follow in "counter::made++;", line 3'],
    ['./program.cpp:4:5: error: x', 'something the stepper cannot follow in "return 0; // \u5206\u6578 xxxxxxxxxxxxxxxxxxxxxxx…", line 4'],
    ['f.h:2:3: error: x', 'something the stepper cannot follow in "static int made;", line 2 of f.h'],
    ['program.cpp:9:1: error: x', 'something the stepper cannot follow'],
    ['clang++: error: linker command failed', 'something the stepper cannot follow'],
  ]) {
    const refusal = instrumentedRefusal(said, sources);
    assert.equal(en.refusal(refusal), words, said);
    assert.equal(refusal.said, said);
  }
});

test(`a run that passes ${stepLimit} steps stops stepping and says so; Continue runs it to its end`, async () => {
  const source = '#include <cstdio>\nint main() {\n    long long n = 0;\n    for (int i = 0; i < 70000; i++)\n        n += i;\n    std::printf("%lld\\n", n);\n}\n';
  const stepped = await compileStepped(clang, { 'program.cpp': source }, prelude);
  let asked = 0;
  const result = await run(stepped.wasm, [], stepped.table, (snapshot) => {
    asked++;
    return snapshot.limit ? { mode: 'continue' } : { mode: 'to', to: 10 * stepLimit };
  });
  assert.equal(result.out, '2449965000\n');
  assert.equal(asked, 2, 'the first stop, then the limit');
  assert.equal(result.stops[1].snapshot.count, stepLimit + 1);
  assert.equal(result.stops[1].snapshot.limit, true);
  // Continue's view: the last state, at main's closing brace.
  assert.equal(decode(result.last, stepped.table).line, 7);
});

test('Back after Continue reaches the states before the end, each with the output it had', async () => {
  const source = '#include <cstdio>\nint main() {\n    int n = 0;\n    for (int i = 0; i < 3; i++)\n        n += i;\n    std::printf("%d\\n", n);\n}\n';
  const stepped = await compileStepped(clang, { 'program.cpp': source }, prelude);
  const passed = [];
  let out = '';
  const result = await run(stepped.wasm, [], stepped.table, () => ({ mode: 'continue' }), (snapshot) => passed.push({ snapshot, out: out.length }));
  out = result.out;
  assert.equal(out, '3\n');
  // Every step after the first stop, the last among them.
  assert.deepEqual(passed.map((p) => p.snapshot.count), Array.from({ length: result.last.count - 1 }, (_, i) => i + 2));
  // The page's side: Continue at the first stop, then the end.
  const shown = [];
  const stepper = new Stepper(stepped.table, { show: (state) => shown.push(state), send: () => {}, typed: () => 0 });
  stepper.arrived(result.stops[0].snapshot);
  stepper.continue();
  stepper.passed(passed.map((p) => p.snapshot));
  stepper.ended(result.last);
  assert.equal(shown.at(-1).line, 7);
  stepper.back();
  assert.equal(shown.at(-1).count, result.last.count - 1);
  assert.equal(shown.at(-1).line, 6, 'the printf, before the end');
  while (stepper.canBack()) stepper.back();
  assert.equal(shown.at(-1).count, 1);
});

test('on the way to a link\'s step the tracer takes only the states the page can keep: all of a small loop\'s, the newest 64 MB of a deep recursion\'s', async () => {
  const deep = '#include <cstdio>\nint down(int n) {\n    char pad[4000];\n    pad[0] = (char)n;\n    if (n == 0) {\n        for (int i = 0; i < 100000; i++)\n            pad[1] = (char)i;\n        return 0;\n    }\n    return down(n - 1) + pad[0];\n}\nint main() {\n    std::printf("%d\\n", down(150));\n}\n';
  const small = '#include <cstdio>\nint main() {\n    int n = 0;\n    for (int i = 0; i < 100; i++)\n        n += i;\n    std::printf("%d\\n", n);\n}\n';
  for (const [source, to, all] of [[small, 150, true], [deep, 3000, false]]) {
    const stepped = await compileStepped(clang, { 'program.cpp': source }, prelude);
    const recorded = [];
    const host = { write: () => {}, read: () => new Uint8Array(0), pause: () => {} };
    let stopped = null;
    host.trace = tracer(stepped.table, {
      write: () => {},
      stop: (snapshot) => {
        stopped ??= snapshot;
        return { mode: 'continue' };
      },
      record: (snapshot) => stopped || recorded.push(snapshot),
    }, { mode: 'to', to });
    await runWasi(await WebAssembly.compile(stepped.wasm), host);
    assert.equal(stopped.count, to);
    const counts = recorded.map((r) => r.count);
    assert.equal(counts.at(-1), to - 1);
    if (all) {
      assert.deepEqual(counts, Array.from({ length: to - 1 }, (_, i) => i + 1));
      continue;
    }
    // The newest, one after another, reach past what the page keeps.
    let run = recorded.length - 1;
    while (run > 0 && counts[run - 1] === counts[run] - 1) run--;
    const bytes = recorded.slice(run).reduce((n, r) => n + snapshotBytes(r), 0);
    assert.ok(bytes >= maxKeptBytes, `${bytes} bytes of states before the step`);
    assert.ok(recorded.length < (to - 1) / 5, `${recorded.length} states taken of ${to - 1}`);
  }
});

test(`the page keeps at most ${maxKept} states for Back, the newest, and Step goes forward through them before the program runs on`, () => {
  const table = {
    main: 'a.cpp',
    functions: [{ name: 'main', file: 'a.cpp', line: 1 }],
    steps: [{ func: 0, line: 2, file: 'a.cpp', kind: 'statement', scope: [], touches: [] }],
    locals: [],
    records: [],
  };
  const sent = [];
  const shown = [];
  const stepper = new Stepper(table, { show: (state) => shown.push(state), send: (c) => sent.push(c), typed: () => 0 });
  const snapshot = (count) => ({ count, step: 0, frames: [{ func: 0, step: 0, vars: [] }], layouts: [] });
  for (let n = 1; n <= maxKept + 2500; n++) stepper.passed([snapshot(n)]);
  stepper.arrived(snapshot(maxKept + 2501));
  assert.ok(stepper.states.length <= maxKept);
  assert.equal(stepper.states.at(-1).snapshot.count, maxKept + 2501);
  assert.equal(shown.at(-1).count, maxKept + 2501);
  stepper.back();
  stepper.back();
  assert.equal(shown.at(-1).count, maxKept + 2499);
  stepper.step();
  assert.equal(shown.at(-1).count, maxKept + 2500, 'forward through a kept state');
  assert.deepEqual(sent, [], 'nothing ran');
  stepper.step();
  stepper.step();
  assert.deepEqual(sent, [{ mode: 'step' }], 'at the newest state, the program runs on');
  while (stepper.canBack()) stepper.back();
  assert.equal(shown.at(-1).count, stepper.states[0].snapshot.count);
  assert.ok(stepper.states[0].snapshot.count > 2500, 'the oldest were let go');
});

test(`the states kept for Back hold at most about ${maxKeptBytes >> 20} MB, the newest always, and the string literals outlive the first`, () => {
  const table = {
    main: 'a.cpp',
    functions: [{ name: 'main', file: 'a.cpp', line: 1 }],
    steps: [{ func: 0, line: 2, file: 'a.cpp', kind: 'statement', scope: [0], touches: [] }],
    locals: [{ name: 'big', type: 'char[100000]', shown: 'char[100000]', func: 0 }],
    records: [],
    globals: [],
  };
  const shown = [];
  const stepper = new Stepper(table, { show: (state) => shown.push(state), send: () => {}, typed: () => 0 });
  const literal = new Uint8Array([0x48, 0x69, 0]);
  const snapshot = (count) => ({
    count,
    step: 0,
    // A deep recursion's: 100 calls, each a local read as far as a snapshot reads one.
    frames: Array.from({ length: 100 }, (_, i) => ({ func: 0, step: 0, vars: [{ local: 0, addr: 4096 + i * 100000, size: 100000, bytes: new Uint8Array(4096) }] })),
    layouts: [],
    ...(count === 1 ? { statics: { start: 1024, bytes: literal } } : {}),
  });
  for (let n = 1; n <= 2000; n++) stepper.passed([snapshot(n)]);
  stepper.arrived(snapshot(2001));
  const held = stepper.states.reduce((n, s) => n + snapshotBytes(s.snapshot), 0);
  assert.ok(held <= maxKeptBytes, `${held} bytes kept`);
  assert.ok(stepper.states.length > 100, `${stepper.states.length} states kept`);
  assert.equal(stepper.states.at(-1).snapshot.count, 2001);
  assert.equal(shown.at(-1).count, 2001);
  stepper.back();
  assert.equal(shown.at(-1).count, 2000, 'Back still reaches the states kept');
  // A pointer to the literal, long after the state that brought it went.
  const later = { ...snapshot(2002), frames: [snapshot(2002).frames[0]] };
  later.frames[0].vars.push({ local: 1, addr: 8, size: 4, bytes: new Uint8Array([0, 4, 0, 0]) });
  table.locals.push({ name: 'p', type: 'const char *', shown: 'const char *', func: 0 });
  stepper.arrived(later);
  assert.match(labelled(shown.at(-1)).frames[0].vars[1].label, /= 0x400 → "Hi"$/);
});

test('a decoded state is what its table and run say, whatever was decoded before: two tables with one list of records, each its own enums; two runs, each its own string literals', () => {
  const records = [];
  const table = (values) => ({
    main: 'a.cpp',
    functions: [{ name: 'main', file: 'a.cpp', line: 1 }],
    steps: [{ func: 0, line: 2, file: 'a.cpp', kind: 'statement', scope: [0, 1], touches: [] }],
    locals: [
      { name: 'c', type: 'colour', shown: 'colour', func: 0 },
      { name: 'p', type: 'const char *', shown: 'const char *', func: 0 },
    ],
    records,
    enums: [{ name: 'colour', size: 4, signed: false, values }],
    globals: [],
  });
  const red = table([['red', '1']]);
  const blue = table([['blue', '1']]);
  const snapshot = {
    count: 1,
    step: 0,
    layouts: [],
    frames: [{ func: 0, step: 0, vars: [{ local: 0, addr: 8, size: 4, bytes: new Uint8Array([1, 0, 0, 0]) }, { local: 1, addr: 12, size: 4, bytes: new Uint8Array([0, 4, 0, 0]) }] }],
  };
  const literal = (text) => ({ start: 1024, bytes: new Uint8Array([...Buffer.from(text), 0]) });
  const shown = (t, statics) => labelled(decode(snapshot, t, null, statics)).frames[0].vars.map((v) => v.label.replace(/ at 0x[0-9a-f]+/, ''));
  for (const [t, statics, c, p] of [
    [red, literal('Hi'), 'red', '"Hi"'],
    [blue, literal('Yo'), 'blue', '"Yo"'],
    [red, null, 'red', 'inside no variable'],
    [red, literal('Hi'), 'red', '"Hi"'],
  ]) {
    assert.deepEqual(shown(t, statics), [`c: colour, 4 bytes = ${c}`, `p: const char *, 4 bytes = 0x400 → ${p}`]);
  }
});

test('the site carries each unedited program compiled for stepping, as the page compiles it', async () => {
  for (const program of Object.keys(programs)) {
    const made = await compileStepped(clang, filesOf(program), prelude);
    const shipped = JSON.parse(fs.readFileSync(path.join(site, 'stepped', program + '.json'), 'utf8'));
    assert.deepEqual(shipped.table, made.table, program);
    assert.deepEqual(new Uint8Array(fs.readFileSync(path.join(site, 'stepped', program + '.wasm'))), made.wasm, program);
  }
});

test('a guess at an edit\'s instrumented form from the last one stepped: right for a number or a name changed, and no guess or another text where the edit adds a statement, a file or changes what is found more than once', async () => {
  const before = filesOf('record_by_value');
  const made = await instrumentFor(clang, before, prelude);
  const last = { sources: sourceTexts(before), texts: made.texts };
  const edit = (from, to) => ({ ...before, 'record_by_value.cpp': before['record_by_value.cpp'].replace(from, to) });
  const right = [
    ['a number', edit('data.age += 10;', 'data.age += 200;')],
    ['a name', edit('mydata data = {"Tina Ho", 5};', 'mydata data = {"Tina Chen", 5};')],
    ['a header left as it was', before],
    ['the record in the header', { ...before, 'mydata.h': before['mydata.h'].replace('char name[15];', 'char name[16];') }],
  ];
  for (const [what, files] of right) {
    const truly = await instrumentFor(clang, files, prelude);
    assert.deepEqual(guessInstrumented(last, sourceTexts(files)), truly.texts, what);
  }
  const wrong = [
    ['a statement added', edit('data.age += 10;', 'data.age += 10;\n    data.age += 1;')],
    ['a file added', { ...before, 'extra.h': '#pragma once\n' }],
    ['a text found twice changed', edit('cout << "In main()," << data.name', 'cout << "In main():" << data.name')],
  ];
  for (const [what, files] of wrong) {
    const guess = guessInstrumented(last, sourceTexts(files));
    const truly = await instrumentFor(clang, files, prelude);
    assert.notDeepEqual(guess, truly.texts, what);
  }
});
