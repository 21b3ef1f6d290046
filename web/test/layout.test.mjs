// The page's code kept apart by where it runs: ESLint refuses an import across
// a boundary and the DOM outside the page, tsc checks every module, and the
// run worker's bundle holds no words. Usage: node web/test/layout.test.mjs SITE_DIR
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { ESLint } from 'eslint';
import { tables } from '../src/i18n/i18n.js';

const web = path.join(path.dirname(fileURLToPath(import.meta.url)), '..');
const siteDir = process.argv[2];
const eslint = new ESLint({ cwd: web });

// The rules ESLint finds broken in TEXT, were it the file at FILE (under web/).
async function broken(file, text) {
  const [result] = await eslint.lintText(text, { filePath: path.join(web, file) });
  return result.messages.map((m) => m.ruleId);
}

test('an import across a boundary, or the DOM outside the page, is refused', async () => {
  for (const [file, text, rule] of [
    ['src/page/x.js', "import { compile } from '../compiler/compiler.js';\ncompile();\n", 'no-restricted-imports'],
    ['src/page/x.js', "import { runWasi } from '../run/runner.js';\nrunWasi();\n", 'no-restricted-imports'],
    ['src/compiler/x.js', "import { tracer } from '../run/trace.js';\ntracer();\n", 'no-restricted-imports'],
    ['src/run/x.js', "import { compile } from '../compiler/compiler.js';\ncompile();\n", 'no-restricted-imports'],
    ['src/run/x.js', "import { t } from '../i18n/i18n.js';\nt();\n", 'no-restricted-imports'],
    ['src/shared/x.js', "import { Console } from '../page/terminal.js';\nnew Console();\n", 'no-restricted-imports'],
    ['src/stepper/x.js', 'export const here = document.title;\n', 'no-undef'],
    ['src/shared/x.js', 'export const at = window.location.href;\n', 'no-undef'],
    ['src/run/x.js', "export const e = document.createElement('p');\n", 'no-undef'],
  ]) {
    assert.deepEqual(await broken(file, text), [rule], `${file}: ${text}`);
  }
  // And what each may take: the page the stepper, the run the shared values.
  for (const [file, text] of [
    ['src/page/x.js', "import { decode } from '../stepper/decode.js';\nimport { stepLimit } from '../shared/limits.js';\ndecode(document, stepLimit);\n"],
    ['src/run/x.js', "import { parseType } from '../stepper/types.js';\nimport { joinBytes } from '../shared/bytes.js';\nparseType(joinBytes);\n"],
    ['src/compiler/x.js', "import { scalars } from '../stepper/types.js';\nself.postMessage(scalars);\n"],
  ]) {
    assert.deepEqual(await broken(file, text), [], `${file}: ${text}`);
  }
});

// tsc's own view of a tsconfig (under web/).
const tsc = (...args) =>
  execFileSync(process.execPath, [path.join(web, 'node_modules/typescript/bin/tsc'), ...args], { cwd: web, encoding: 'utf8' });

test('tsc checks every module of src/, in the page\'s program or the workers\'', () => {
  const checked = new Set();
  for (const config of ['tsconfig.page.json', 'tsconfig.worker.json']) {
    assert.equal(JSON.parse(tsc('-p', config, '--showConfig')).compilerOptions.checkJs, true, `${config} checks JavaScript`);
    for (const file of tsc('-p', config, '--listFilesOnly').split(/\r?\n/)) if (file) checked.add(path.resolve(web, file));
  }
  const modules = fs
    .readdirSync(path.join(web, 'src'), { recursive: true })
    .filter((file) => file.endsWith('.js'))
    .map((file) => path.join(web, 'src', file));
  assert.ok(modules.includes(path.join(web, 'src/shared/messages.js')), 'the modules are found');
  assert.deepEqual(modules.filter((file) => !checked.has(file)), [], 'modules tsc does not check');
});

// A text as it is in a bundle: itself, or with every character past ASCII
// escaped, as esbuild writes it.
const inBundle = (bundle, text) =>
  bundle.includes(text) ||
  bundle.includes(text.replace(/[^\x00-\x7f]/g, (c) => '\\u' + c.charCodeAt(0).toString(16).toUpperCase().padStart(4, '0')));

test('the run worker\'s bundle holds no word table', { skip: !siteDir && 'no site given' }, () => {
  const worker = fs.readFileSync(path.join(siteDir, 'run-worker.js'), 'utf8');
  const page = fs.readFileSync(path.join(siteDir, 'app.js'), 'utf8');
  // Words long enough to be only the tables': each is in the page's bundle.
  for (const language of ['en', 'zh-TW']) {
    for (const key of ['choose', 'terminalKeys']) {
      const w = tables[language][key];
      assert.ok(inBundle(page, w), `the page has ${language} ${key}`);
      assert.ok(!inBundle(worker, w), `the run worker has ${language} ${key}`);
    }
    // A crash leaves it as a value: its words are the page's.
    for (const kind of ['nullPointer', 'stackOverflow', 'outOfMemory']) {
      const w = tables[language].fault({ kind });
      assert.ok(inBundle(page, w), `the page has ${language} ${kind}`);
      assert.ok(!inBundle(worker, w), `the run worker has ${language} ${kind}`);
    }
  }
});
