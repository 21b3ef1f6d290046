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

// A newcomer types the READMEs' commands word for word.
const commandsOf = (text) =>
  [...text.replace(/\r\n/g, '\n').matchAll(/```sh\n([\s\S]*?)```/g)].map((m) =>
    m[1].split('\n').map((line) => line.replace(/\s+#.*$/, '').trimEnd()),
  );

test('README.zh-TW.md gives README.md\'s commands, and each names a script, a preset or a file there is', () => {
  assert.deepEqual(commandsOf(read('README.zh-TW.md')), commandsOf(read('README.md')));
  const { scripts } = JSON.parse(read('web/package.json'));
  const presets = JSON.parse(read('CMakePresets.json'));
  const names = (kind) => presets[kind].filter((p) => !p.hidden).map((p) => p.name);
  for (const file of ['README.md', 'README.zh-TW.md', 'CONTRIBUTING.md', 'web/README.md', 'docs/windows.md']) {
    const text = read(file);
    const found = { run: 0, workflow: 0, configure: 0, node: 0 };
    for (const [, name] of text.matchAll(/npm --prefix web run (\w+)/g)) {
      assert.ok(name in scripts, `${file}: npm --prefix web run ${name}`);
      found.run++;
    }
    for (const [, name] of text.matchAll(/cmake --workflow --preset ([\w-]+)/g)) {
      assert.ok(names('workflowPresets').includes(name), `${file}: cmake --workflow --preset ${name}`);
      found.workflow++;
    }
    for (const [, name] of text.matchAll(/cmake --preset ([\w-]+)/g)) {
      assert.ok(names('configurePresets').includes(name), `${file}: cmake --preset ${name}`);
      found.configure++;
    }
    for (const [, script] of text.matchAll(/\bnode (web\/[\w./-]+\.mjs)/g)) {
      assert.ok(fs.existsSync(path.join(root, script)), `${file}: node ${script}`);
      found.node++;
    }
    if (file.startsWith('README')) assert.ok(found.run >= 2 && found.workflow >= 2, `${file}: ${JSON.stringify(found)}`);
  }
  // The serve commands serve where the web preset leaves the site.
  const web = presets.configurePresets.find((p) => p.name === 'web').cacheVariables.RECORDS_WEB_DIR;
  assert.equal(web, '${sourceDir}/build/web');
  for (const name of ['serve', 'room']) assert.match(scripts[name], /^node node\/serve\.mjs \.\.\/build\/web\/site\b/, name);
});
