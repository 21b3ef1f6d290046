// The exercise files' format: a fault is told with its file, its line and
// what is wrong, and fails the build; the site carries no solution and no
// wrong attempt. Usage: node web/test/exercise-format.test.mjs SITE_DIR
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { spawnSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { parseExercise, applyEdits } from '../src/exercise/format.js';
import { readExercises } from '../scripts/exercise-files.mjs';
import { programs } from '../src/page/programs.js';

const site = process.argv[2];
const web = path.join(path.dirname(fileURLToPath(import.meta.url)), '..');
const root = path.join(web, '..');
const names = Object.keys(programs);

const good = fs.readFileSync(path.join(root, 'exercises/record_by_value/01-reach-main.md'), 'utf8');
const lineOf = (text, start) => text.split('\n').findIndex((l) => l.startsWith(start)) + 1;

test('a good file reads whole: titles, tasks, checks with their hints, solutions, wrong attempts', () => {
  const e = parseExercise(good, 'x.md', names);
  assert.equal(e.id, 'reach-main');
  assert.equal(e.program, 'record_by_value');
  assert.match(e.title['zh-TW'], /main/);
  assert.deepEqual(e.checks.map((c) => c.id), ['prints-15', 'main-holds-15', 'func-makes-15']);
  const or = e.checks[2].assertion;
  assert.equal(or.kind, 'value');
  assert.equal('or' in or && or.or.path.text, 'func.returns.age');
  assert.equal(e.checks[0].hints.en.length, e.checks[0].hints['zh-TW'].length);
  assert.deepEqual(e.wrong.map((w) => [w.name, w.fails]), [['prints-fifteen', 'main-holds-15'], ['main-adds-ten', 'func-makes-15']]);
});

test('a fault in a file: its line and what is wrong', () => {
  const cases = [
    ['an unknown check', good.replace('output has line "In main()', 'output shows "In main()'), 'output shows', /unknown check "output shows/],
    ['a syntax error in a check', good.replace('at end of main: main.data.age is 15', 'at end of main: main.data.age is'), 'at end of main', /a memory check is/],
    ['a point that is none', good.replace('at end of main:', 'at the end of main:'), 'at the end of main', /is no point/],
    ['a path that is none', good.replace('at end of main: main.data.age', 'at end of main: main.data..age'), 'at end of main', /"main\.data\.\.age" is no path/],
    ['a wrong attempt failing no check', good.replace('fails func-makes-15', 'fails func-makes-16'), '## Wrong main-adds-ten', /which is no check/],
    ['a hint in one language only', good.replace(/- hint\.zh-TW: 執行程式.*\n/, ''), '## Check prints-15', /both languages/],
    ['an unknown section', good.replace('## Start', '## Begin'), '## Begin', /unknown section/],
    ['an unknown program', good.replace('program: record_by_value', 'program: records'), 'program:', /no program is called "records"/],
    ['an unclosed block', good.replace(/```\n$/, ''), good.replace(/```\n$/, '').split('\n').lastIndexOf('```') + 1, /not closed/],
    ['an edit line with no mark', good.replace('+void func(mydata& data)', '*void func(mydata& data)'), '*void', /starts with " ", "-" or "\+"/],
  ];
  for (const [what, text, start, message] of cases) {
    assert.throws(() => parseExercise(text, 'exercises/x.md', names), (e) => {
      assert.match(e.what, message, what);
      assert.equal(e.file, 'exercises/x.md');
      assert.equal(e.line, typeof start === 'number' ? start : lineOf(text, start), `${what}: at its line`);
      return true;
    }, what);
  }
});

test('an edit is found once, or it is an error', () => {
  const sources = { 'a.cpp': 'int a;\nint b;\nint a;\n' };
  assert.deepEqual(applyEdits(sources, [{ path: 'a.cpp', hunks: [{ from: ['int b;'], to: ['int c;', 'int d;'] }] }]), { 'a.cpp': 'int a;\nint c;\nint d;\nint a;\n' });
  assert.throws(() => applyEdits(sources, [{ path: 'a.cpp', hunks: [{ from: ['int a;'], to: [] }] }]), /more than one place/);
  assert.throws(() => applyEdits(sources, [{ path: 'a.cpp', hunks: [{ from: ['int e;'], to: [] }] }]), /no place/);
  assert.throws(() => applyEdits(sources, [{ path: 'b.cpp', hunks: [{ from: ['int a;'], to: [] }] }]), /lacks/);
});

test('the build fails on a bad exercise file, with its file and line', () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'exercises-'));
  try {
    for (const file of [...new Set(Object.values(programs).flatMap((p) => p.files)), 'README.md', 'README.zh-TW.md']) {
      fs.mkdirSync(path.dirname(path.join(dir, file)), { recursive: true });
      fs.copyFileSync(path.join(root, file), path.join(dir, file));
    }
    fs.mkdirSync(path.join(dir, 'exercises/record_by_value'), { recursive: true });
    const bad = good.replace('no crash', '').replace('at end of main:', 'at the end of main:');
    fs.writeFileSync(path.join(dir, 'exercises/record_by_value/01-reach-main.md'), bad);
    const r = spawnSync(process.execPath, [path.join(web, 'scripts', 'site-data.mjs'), dir, path.join(dir, 'data.js')], { encoding: 'utf8' });
    assert.notEqual(r.status, 0);
    assert.match(r.stderr, new RegExp(`^exercises/record_by_value/01-reach-main\\.md:${lineOf(bad, 'at the end of main')}: .*is no point`, 'm'));
    assert.ok(!fs.existsSync(path.join(dir, 'data.js')), 'no data.js is written');
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test('the site has every exercise, and none of their solutions or wrong attempts', { skip: !site && 'no site given' }, () => {
  const text = fs.readFileSync(path.join(site, 'data.js'), 'utf8');
  const data = JSON.parse(text.slice(text.indexOf('{'), text.lastIndexOf('}') + 1));
  const exercises = readExercises(root);
  assert.deepEqual(data.exercises.map((e) => e.id), exercises.map((e) => e.id));
  const shown = [...Object.values(programs).flatMap((p) => p.files), 'README.md', 'README.zh-TW.md'].map((f) => fs.readFileSync(path.join(root, f), 'utf8')).join('\n');
  for (const e of exercises) {
    const own = data.exercises.find((d) => d.id === e.id);
    assert.ok(!('solutions' in own) && !('wrong' in own), e.id);
    assert.deepEqual(own.checks.map((c) => c.hints), e.checks.map((c) => c.hints), `${e.id}: its hints`);
    // Each line an attempt adds that the sources and READMEs do not have.
    for (const a of [...e.solutions, ...e.wrong]) {
      for (const line of a.edits.flatMap((d) => d.hunks.flatMap((h) => h.to.filter((l) => !h.from.includes(l))))) {
        if (line.trim().length > 8 && !shown.includes(line)) assert.ok(!text.includes(JSON.stringify(line).slice(1, -1)), `${e.id} ${a.name}: "${line}" is in data.js`);
      }
    }
  }
});
