// Every exercise, checked as the page checks it (the page's compiler and
// stepper, under Node.js): its starting code does not pass, each of its
// solutions passes every check, and each named wrong attempt fails first at
// the check it names. Each with two draws of the typed values, so that no
// pass rests on one input. Usage: node web/test/exercises.test.mjs SITE_DIR
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { pageCompiler } from './clang.mjs';
import { checkRun } from './exercise-run.mjs';
import { readExercises } from '../scripts/exercise-files.mjs';
import { applyEdits, parseAssertion } from '../src/exercise/format.js';
import { draw, judge } from '../src/exercise/check.js';
import { programs, baseName } from '../src/page/programs.js';

const site = process.argv[2];
const root = path.join(path.dirname(fileURLToPath(import.meta.url)), '../..');
const { clang, prelude } = await pageCompiler(site);
const exercises = readExercises(root);

const sources = {};
for (const { files } of Object.values(programs)) {
  for (const file of files) sources[file] = fs.readFileSync(path.join(root, file), 'utf8').replace(/\r\n/g, '\n');
}

// The program's files as the compiler takes them, after the edits.
const filesOf = (program, ...edits) => {
  let now = Object.fromEntries(programs[program].files.map((p) => [p, sources[p]]));
  for (const e of edits) now = { ...now, ...applyEdits(now, e) };
  return Object.fromEntries(Object.entries(now).map(([p, t]) => [baseName(p), t]));
};

// Edits written as an exercise file has them.
const applyAll = (lines) => {
  const path = lines[0].slice(4);
  const hunk = { from: [], to: [] };
  for (const l of lines.slice(2)) {
    if (l[0] !== '+') hunk.from.push(l.slice(1));
    if (l[0] !== '-') hunk.to.push(l.slice(1));
  }
  return [{ path, hunks: [hunk] }];
};

const seeds = [1, 2];
async function verdicts(exercise, files) {
  const out = [];
  for (const seed of seeds) {
    const { typed, values } = draw(exercise.input, seed);
    const made = await checkRun(clang, prelude, files, typed);
    assert.ok(made.run, `it compiles and steps: ${made.messages ?? JSON.stringify(made.refused)}`);
    out.push({ result: judge(exercise, made.run, values), typed });
  }
  return out;
}

test('the exercises: ten or more, the three the lesson names among them', () => {
  assert.ok(exercises.length >= 10, `${exercises.length} exercises`);
  for (const id of ['reach-main', 'third-student', 'rename-by-address']) assert.ok(exercises.some((e) => e.id === id), id);
});

for (const exercise of exercises) {
  test(`${exercise.id}: the start does not pass, each solution does, each wrong attempt fails where it says`, async () => {
    const start = exercise.start;
    for (const { result, typed } of await verdicts(exercise, filesOf(exercise.program, start))) {
      assert.equal(result.passed, false, `the starting code passes, typed ${JSON.stringify(typed)}`);
    }
    for (const s of exercise.solutions) {
      for (const { result, typed } of await verdicts(exercise, filesOf(exercise.program, start, s.edits))) {
        assert.equal(result.passed, true, `solution ${s.name}, typed ${JSON.stringify(typed)}: ${JSON.stringify(result.passed === false ? { check: result.check.id, miss: result.miss } : result)}`);
      }
    }
    for (const w of exercise.wrong) {
      for (const { result, typed } of await verdicts(exercise, filesOf(exercise.program, start, w.edits))) {
        assert.equal(result.passed, false, `wrong attempt ${w.name} passes, typed ${JSON.stringify(typed)}`);
        assert.equal(result.check.id, w.fails, `wrong attempt ${w.name} fails first at: ${JSON.stringify(result.miss)}`);
      }
    }
  });
}

// What each kind of check says, over one run of each program: a table of
// checks, each with whether it holds and, where not, why.
const runOf = async (program, typed, ...edits) => {
  const made = await checkRun(clang, prelude, filesOf(program, ...edits), typed);
  assert.ok(made.run);
  return made.run;
};
const single = (line) => {
  const fail = (what) => {
    throw new Error(`${line}: ${what}`);
  };
  return { checks: [{ id: 'c', line: 1, source: line, hints: { en: ['h'], 'zh-TW': ['h'] }, assertion: parseAssertion(line, fail) }] };
};

test('each kind of check, where it holds and where not', async () => {
  const runs = {
    record_by_value: await runOf('record_by_value', []),
    student_scores: await runOf('student_scores', ['ab\n', '90\n', 'cd\n', '75\n']),
  };
  const cases = [
    ['record_by_value', 'output has line "In main(),Tina Ho’s age is 5"', null],
    ['record_by_value', 'output has line "In main(),Tina Ho’s age is 6"', { kind: 'line', expected: 'In main(),Tina Ho’s age is 6', actual: 'In main(),Tina Ho’s age is 5' }],
    ['record_by_value', 'output lacks line "In main(),Tina Ho’s age is 15"', null],
    ['record_by_value', 'output lacks line "In func(),Tina Ho’s age is 15"', { kind: 'extraLine', line: 'In func(),Tina Ho’s age is 15' }],
    ['record_by_value', 'at start of func: func.data.name is "Tina Ho"', null],
    ['record_by_value', 'at start of func: func.data.name[0] is \'T\'', null],
    ['record_by_value', 'at end of func: func.data.age is 15', null],
    ['record_by_value', 'at return from func: main.data.age is 5', null],
    ['record_by_value', 'at return from func: func.data.age is 15', { kind: 'missing', path: 'func.data.age' }],
    ['record_by_value', 'at start of func: func.data is not main.data', null],
    ['record_by_value', 'at start of func: func.data is main.data', { kind: 'same', path: 'func.data', other: 'main.data' }],
    ['record_by_value', 'at start of func: func.data has type "mydata"', null],
    ['record_by_value', 'at start of func: func.data has size 20', null],
    ['record_by_value', 'at start of func: func.data has size 19', { kind: 'size', path: 'func.data', expected: 19, actual: 20 }],
    ['record_by_value', 'at start of nothing: main.data.age is 5', { kind: 'notReached', point: { at: 'start', func: 'nothing' } }],
    ['record_by_value', 'func.data.age changed in func', null],
    ['record_by_value', 'main.data.age changed in func', { kind: 'unchanged', path: 'main.data.age', func: 'func' }],
    ['record_by_value', 'main returns 0', null],
    ['record_by_value', 'main returns 1', { kind: 'status', expected: 1, actual: 0 }],
    ['record_by_value', 'no crash', null],
    ['student_scores', 'at read 1: main.s[0].name is "ab"', null],
    ['student_scores', 'at read 1: main.s[0].math is 0', null],
    // Just after the read: the score is read, not yet stored.
    ['student_scores', 'at read 2: main.s[0].math is 0', null],
    ['student_scores', 'at read 3: main.s[0].math is 90', null],
    ['student_scores', 'at read 3: main.s[1].name is "cd"', null],
    ['student_scores', 'at read 5: main.s[1].name is "cd"', { kind: 'notReached', point: { at: 'read', n: 5 } }],
    ['student_scores', 'at end of main: main.s[1].math is 76', { kind: 'value', path: 'main.s[1].math', expected: '76', actual: '75' }],
    ['student_scores', 'at end of main: main.s[1].math is 76 or main.s[0].math is 90', null],
    ['student_scores', 'at end of main: main.s has type "student[2]"', null],
    ['student_scores', 'at end of main: main.s has size 40', null],
    ['student_scores', 'output matches /^Math score=75$/', null],
    ['student_scores', 'output matches /^Math score=76$/', { kind: 'pattern', source: '^Math score=76$' }],
  ];
  for (const [program, line, miss] of cases) {
    const result = judge(single(line), runs[program]);
    if (miss === null) assert.deepEqual(result, { passed: true }, line);
    else assert.deepEqual(result.passed === false && result.miss, miss, line);
  }
});

test('a pointer and a reference at a variable, and an address printed', async () => {
  const edits = applyAll([
    '--- member_args/member_args.cpp',
    '@@',
    '     age += 10;',
    '+    cout << (void*)name << endl;',
  ]);
  const run = await runOf('member_args', [], edits);
  for (const [line, holds] of [
    ['at start of func: func.name points at main.data.name', true],
    ['at start of func: func.name points at main.data.age', false],
    ['at start of func: func.age points at main.data.age', false],
    ['output has address of main.data.name', true],
    ['output has address of main.data.age', false],
  ]) {
    assert.equal(judge(single(line), run).passed, holds, line);
  }
});

test('a run past the step limit has no verdict; a crash fails "no crash" at its last stop', async () => {
  const endless = applyAll(['--- record_by_value/record_by_value.cpp', '@@', '     data.age += 10;', '+    while (data.age > 0) data.age++;']);
  const limited = await runOf('record_by_value', [], endless);
  assert.equal(limited.limit, true);
  assert.deepEqual(judge(single('no crash'), limited), { passed: null, limit: true });
  const crash = await runOf('student_scores', ['a\n', '1\n', 'b\n', '2\n', 'c\n', '3\n'], applyAll(['--- student_scores/student_scores.cpp', '@@', '-    for (int i = 0; i <= 1; i++) {', '+    for (int i = 0; i <= 2; i++) {', '         cout << "Student\'s name:";']));
  const result = judge(single('no crash'), crash);
  assert.equal(result.passed, false);
  assert.deepEqual(result.passed === false && [result.miss, result.stop], [{ kind: 'crash', fault: { kind: 'index', line: 18, file: 'student_scores.cpp' } }, crash.stops.length - 1]);
});

test('a program that does not compile is not run', async () => {
  const made = await checkRun(clang, prelude, filesOf('record_by_value', applyAll(['--- record_by_value/record_by_value.cpp', '@@', '-    data.age += 10;', '+    data.age += ;'])), []);
  assert.ok(!made.run);
  assert.match(made.messages, /error: expected expression/);
});
