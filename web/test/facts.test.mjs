// Facts that stand in more than one file because each file's language needs
// them there (CMake, the shell, HTML, the page's words): each copy must say
// what the first says. Usage: node web/test/facts.test.mjs
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.join(path.dirname(fileURLToPath(import.meta.url)), '../..');
const read = (file) => fs.readFileSync(path.join(root, file), 'utf8');

test('the three programs, as web/programs.json lists them, in CMake, ./run, the zip and the page\'s buttons', () => {
  const names = Object.keys(JSON.parse(read('web/programs.json')));
  assert.equal(names.length, 3);
  const cmake = read('CMakeLists.txt');
  assert.deepEqual(/^set\(RECORDS_PROGRAMS ([^)]*)\)$/m.exec(cmake)[1].split(' '), names);
  for (const n of names) assert.match(cmake, new RegExp(`^add_subdirectory\\(${n}\\)$`, 'm'));
  const zip = /^ *set\(CPACK_RECORDS_PACKAGE_CONTENTS ([^)]*)\)$/m.exec(cmake)[1].split(' ');
  assert.deepEqual(zip.filter((f) => f.endsWith('.exe')), names.map((n) => n + '.exe'));
  const run = read('run');
  assert.deepEqual([...run.matchAll(/^(\w+) \| \1\/\) prog=\1 ;;$/gm)].map((m) => m[1]), names);
  assert.equal(/PROGRAM is one of: ([\w ]+)\)/.exec(run)[1], names.join(' '));
  assert.deepEqual([...read('web/index.html').matchAll(/data-program="(\w+)"/g)].map((m) => m[1]), names);
});

test('the memory a program may use: the link\'s limit, and the words that name it in both languages', () => {
  const bytes = Number(/--max-memory=(\d+)/.exec(read('web/src/compiler/compiler.js'))[1]);
  const mb = bytes / (1 << 20);
  assert.equal(Number(/may use (\d+) MB/.exec(read('web/src/i18n/en.js'))[1]), mb);
  assert.equal(Number(/每個程式最多 (\d+) MB/.exec(read('web/src/i18n/zh-TW.js'))[1]), mb);
  assert.match(read('web/src/compiler/compiler.js'), new RegExp(`at most ${mb} MB`));
});
