// The site in headless Chromium, typed at with real key events and read from
// the terminal's text in the page. Usage:
//   node web/test/browser.test.mjs SITE_DIR [SCREENSHOT_DIR]
// Exits with 77 (skipped) when there is no chromium or no puppeteer-core.
import { test as everyTest, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { experimentsIn } from '../src/page/experiments.js';
import { readme } from './readme.mjs';
import { browserTests, countingProxy, serve, serveCommand, sharded, prompt, screen, waitForScreen, waitForStatus } from './site.mjs';

const siteDir = process.argv[2];
const shotDir = process.argv[3];

const site = await browserTests(siteDir, { before, after });
const test = sharded(everyTest);

// watch: keep every text the status line shows, in window.statusesSeen, and
// the compiler's bytes as they load, in window.bytesSeen.
async function open(query, watch = false) {
  const page = await site.browser.newPage();
  if (watch) await watched(page);
  await page.setViewport({ width: 1400, height: 900 }); // wide enough for the source beside
  await page.goto(site.server.url + 'index.html' + query);
  return page;
}

function watched(page) {
  return page.evaluateOnNewDocument(() => {
      window.statusesSeen = [];
      window.bytesSeen = [];
      document.addEventListener('DOMContentLoaded', () => {
        for (const [id, seen] of [
          ['status', window.statusesSeen],
          ['bytes', window.bytesSeen],
        ]) {
          const e = document.getElementById(id);
          // What the page's script said before this (its first status).
          if (e.textContent) seen.push(e.textContent);
          new MutationObserver(() => seen.push(e.textContent)).observe(e, {
            childList: true,
            characterData: true,
            subtree: true,
          });
        }
      });
    });
}

// The text of the editor's shown file, as CodeMirror draws it (the editor
// comes once the program has started).
async function editorText(page) {
  await page.waitForSelector('#editor .file:not([hidden]) .cm-content');
  return page.$eval('#editor .file:not([hidden]) .cm-content', (e) =>
    [...e.querySelectorAll('.cm-line')].map((l) => l.textContent).join('\n'),
  );
}

// The editor loads after the terminal: its source and its files' tabs there.
async function editorReady(page, files) {
  await editorText(page);
  await page.waitForFunction((n) => document.querySelectorAll('[role="tab"][data-file]').length === n, {}, files);
}

async function ctrl(page, key) {
  await page.keyboard.down('Control');
  await page.keyboard.press(key);
  await page.keyboard.up('Control');
}

async function typeLine(page, text) {
  await page.keyboard.type(text);
  await page.keyboard.press('Enter');
}

function shot(page, name) {
  if (shotDir) {
    fs.mkdirSync(shotDir, { recursive: true });
    return page.screenshot({ path: path.join(shotDir, name + '.png'), fullPage: true });
  }
  return null;
}

test('student_scores: a session typed key by key, the listing, the pause, the status', async () => {
  const page = await open('?program=student_scores');
  await waitForScreen(page, "Student's name:");
  await page.click('#terminal');
  for (const [answer, next] of [
    ['ab', 'Math score:'],
    ['90', "Math score:90\nStudent's name:"],
    ['cd', "Student's name:cd\nMath score:"],
  ]) {
    await typeLine(page, answer);
    await waitForScreen(page, next);
  }
  await typeLine(page, '75');
  await waitForScreen(page, prompt);
  assert.equal(await page.$eval('#status', (e) => e.textContent), 'student_scores is running');
  await shot(page, 'student_scores');
  await page.keyboard.press('k');
  await waitForStatus(page, 'student_scores ended with status 0');
  const rows = await screen(page);
  assert.deepEqual(rows.slice(0, 12), [
    "Student's name:ab",
    'Math score:90',
    "Student's name:cd",
    'Math score:75',
    '',
    '**** Output ****',
    "Student's name:ab",
    'Math score=90',
    "Student's name:cd",
    'Math score=75',
    prompt,
    '',
  ]);
  assert.match(await editorText(page), /student s\[2\]/);
  assert.deepEqual(page.problems, []);
  await page.close();
});

// A window narrowed and widened again (a phone turned, a window dragged)
// while a line is typed and at the pause: the lines rewrap, nothing is cut, and
// the cursor stays at its place in the line for the edit that follows.
test('a terminal that narrows and widens keeps the typed line, its cursor and the pause\'s prompt', async () => {
  const page = await open('?program=student_scores');
  await waitForScreen(page, "Student's name:");
  await page.click('#terminal');
  const narrow = () => page.setViewport({ width: 200, height: 900 }); // the terminal's least, 20 columns
  const wide = () => page.setViewport({ width: 1400, height: 900 });
  await page.keyboard.type('Ada Lovelaze');
  await page.keyboard.press('ArrowLeft');
  await page.keyboard.press('ArrowLeft');
  await narrow();
  await waitForScreen(page, "Student's name:Ada L\novelaze");
  await page.keyboard.press('Delete');
  await page.keyboard.type('c');
  await waitForScreen(page, "Student's name:Ada L\novelace\n");
  await wide();
  await waitForScreen(page, "Student's name:Ada Lovelace\n");
  await page.keyboard.press('End');
  await typeLine(page, ' 2');
  await waitForScreen(page, "Student's name:Ada Lovelace 2\nMath score:");
  await typeLine(page, '90');
  // A line that ends at the narrower row's end: the next key wraps it, and
  // Backspace goes back over the wrap.
  await waitForScreen(page, "Math score:90\nStudent's name:");
  await page.keyboard.type('Grace');
  await narrow();
  await waitForScreen(page, "Student's name:Grace\n");
  await page.keyboard.type('x');
  await waitForScreen(page, "Student's name:Grace\nx");
  await page.keyboard.press('Backspace');
  await page.keyboard.press('Backspace');
  await page.waitForFunction(() =>
    [...document.querySelectorAll('.xterm-rows > div')].some((row) => row.textContent.trimEnd() === "Student's name:Grac"),
  );
  await wide();
  await typeLine(page, '');
  // The program runs in a worker: its prompt comes a moment after the line.
  await page.waitForFunction(() => document.querySelectorAll('.xterm-rows > div')[3].textContent.trimEnd() === 'Math score:');
  await typeLine(page, '75');
  await waitForScreen(page, prompt);
  await narrow();
  await waitForScreen(page, 'Press any key to con\ntinue . . .');
  await wide();
  await waitForScreen(page, prompt);
  await page.keyboard.press('k');
  await waitForStatus(page, 'student_scores ended with status 0');
  assert.deepEqual((await screen(page)).slice(0, 12), [
    "Student's name:Ada Lovelace 2",
    'Math score:90',
    "Student's name:Grac",
    'Math score:75',
    '',
    '**** Output ****',
    "Student's name:Ada Lovelace 2",
    'Math score=90',
    "Student's name:Grac",
    'Math score=75',
    prompt,
    '',
  ]);
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('record_by_value: the Big5 apostrophe as on code page 950, and Run', async () => {
  const page = await open('?program=record_by_value');
  await waitForScreen(page, 'In main(),Tina Ho’s age is 5' + prompt);
  const rows = await screen(page);
  assert.deepEqual(rows.slice(0, 7), [
    '',
    ' before process...',
    'In main(),Tina Ho’s age is 5',
    '',
    ' after process...',
    'In func(),Tina Ho’s age is 15',
    'In main(),Tina Ho’s age is 5' + prompt,
  ]);
  assert.match(await page.$eval('#diagram', (e) => e.textContent), /a copy made at the call/);
  await shot(page, 'record_by_value');
  await page.click('#terminal');
  await page.keyboard.press('Space');
  await waitForStatus(page, 'record_by_value ended with status 0');
  await page.click('#run');
  await waitForStatus(page, 'record_by_value is running');
  await waitForScreen(page, 'In main(),Tina Ho’s age is 5' + prompt);
  assert.equal((await screen(page))[0], '', 'the terminal starts afresh');
  await page.close();
});

test('the buttons pick a program, and an unknown name is said to be unknown', async () => {
  const page = await open('?program=nope');
  const notice = await page.$eval('#notice', (e) => e.textContent);
  assert.match(notice, /no program called "nope"/);
  assert.match(notice, /student_scores, record_by_value, member_args/);
  assert.equal(await page.$eval('#status', (e) => e.textContent), '');
  const buttons = await page.$$eval('#choices button', (b) => b.map((e) => e.textContent));
  assert.deepEqual(buttons, ['student_scores', 'record_by_value', 'member_args']);
  await page.click('button[data-program="member_args"]');
  await waitForScreen(page, "In main(),Tina Ho's age is 5\n" + prompt);
  assert.match(page.url(), /\?program=member_args$/);
  await page.click('#terminal');
  await page.keyboard.press('Escape');
  await waitForStatus(page, 'member_args ended with status 0');
  await page.close();
});

test('the line editor: Backspace at the start does nothing; Ctrl-D and Ctrl-Z end the input', async () => {
  const page = await open('?program=student_scores');
  await waitForScreen(page, "Student's name:");
  await page.click('#terminal');
  await page.keyboard.press('Backspace');
  await page.keyboard.press('Backspace');
  await page.keyboard.type('abx');
  await page.keyboard.press('Backspace');
  await typeLine(page, 'c');
  await waitForScreen(page, "Student's name:abc\nMath score:");
  // Ctrl-D ends the input: every read after it meets the end at once.
  await ctrl(page, 'd');
  await waitForScreen(page, prompt);
  const listing = (first) => [
    "Student's name:" + first,
    "Math score:Student's name:Math score:",
    '**** Output ****',
    "Student's name:" + first.replace('^Z', ''),
    'Math score=0',
    "Student's name:",
    'Math score=0',
    prompt,
  ];
  assert.deepEqual((await screen(page)).slice(0, 8), listing('abc'));
  await page.keyboard.press('k');
  await waitForStatus(page, 'student_scores ended with status 0');

  // So does Ctrl-Z, then Enter, as on a Windows console.
  await page.click('#run');
  await waitForScreen(page, "Student's name:");
  await page.click('#terminal');
  await ctrl(page, 'z');
  await page.keyboard.press('Enter');
  await waitForScreen(page, prompt);
  assert.deepEqual((await screen(page)).slice(0, 8), listing('^Z'));
  await page.keyboard.press('k');
  await waitForStatus(page, 'student_scores ended with status 0');
  await page.close();
});

test('a paste of many lines: what the program does not read is dropped when it ends', async () => {
  const page = await open('?program=student_scores');
  await waitForScreen(page, "Student's name:");
  await page.evaluate(() => term.paste('ab\n90\ncd\n75\nextra\nmore\n'));
  // The pause takes the next key typed ahead, so the run ends by itself.
  await waitForStatus(page, 'student_scores ended with status 0');
  // The paste echoes at once, as typed-ahead lines do; the program follows.
  const rows = await screen(page);
  const heading = rows.indexOf('**** Output ****');
  assert.deepEqual(rows.slice(0, 6), ["Student's name:ab", '90', 'cd', '75', 'extra', 'more']);
  assert.deepEqual(rows.slice(heading + 1, heading + 6), [
    "Student's name:ab",
    'Math score=90',
    "Student's name:cd",
    'Math score=75',
    prompt,
  ]);
  await page.click('#run');
  await waitForScreen(page, "Student's name:");
  await page.click('#terminal');
  await typeLine(page, 'zz');
  await waitForScreen(page, "Student's name:zz\nMath score:");
  assert.doesNotMatch((await screen(page)).join('\n'), /extra|more/, 'nothing left from the paste');
  await page.close();
});

test('a paste of 1 MB does not hang the page', async () => {
  const page = await open('?program=student_scores');
  await waitForScreen(page, "Student's name:");
  const started = Date.now();
  await page.evaluate(() => term.paste('x'.repeat(1 << 20) + '\n'));
  await waitForStatus(page, 'student_scores ended with status 0', 30000);
  const seconds = (Date.now() - started) / 1000;
  assert.ok(seconds < 20, `took ${seconds} s`);
  const text = (await screen(page)).join('\n');
  assert.match(text, /\*\*\*\* Output \*\*\*\*\nStudent's name:x{14}\nMath score=0\nStudent's name:\nMath score=0/);
  assert.equal(await page.evaluate(() => 6 * 7), 42, 'the page still answers');
  await page.close();
});

// An edited program: the original with a change, in the address's fragment.
const root = path.join(path.dirname(fileURLToPath(import.meta.url)), '../..');
// As the page has them: a clone with Windows line ends (core.autocrlf) has CR LF
// in its files, which the page's build takes as LF.
const original = (file) => fs.readFileSync(path.join(root, file), 'utf8').replace(/\r\n/g, '\n');
const compiled = 60000; // the first compile also loads the compiler
const statusOf = (page) => page.$eval('#status', (e) => e.textContent);

test('an edited student_scores from the address: compiled in the page, typed at, and kept', async () => {
  const source = original('student_scores/student_scores.cpp').replace('"Math score="', '"Score="');
  const page = await open('?program=student_scores#source=' + encodeURIComponent(source), true);
  await waitForScreen(page, "Student's name:", compiled);
  assert.equal(await statusOf(page), 'student_scores (edited) is running');
  // The bytes as they come; the status, which a screen reader reads out, once.
  const [said, bytes] = await page.evaluate(() => [window.statusesSeen, window.bytesSeen]);
  // Counted against the files' own sizes, which a compressing server does not send.
  const files = JSON.parse(fs.readFileSync(path.join(siteDir, 'clang/files.json'), 'utf8'));
  const total = Object.entries(files).filter(([f]) => /^llvm|\.pch$/.test(f)).reduce((n, [, { size }]) => n + size, 0);
  const ofTotal = new RegExp(`^(\\d+\\.\\d) of ${(total / 1e6).toFixed(1).replace('.', '\\.')} MB \\((\\d+)%\\)$`);
  assert.ok(bytes.some((s) => ofTotal.test(s)), bytes.join('\n'));
  for (const [, done, percent] of bytes.filter((s) => ofTotal.test(s)).map((s) => ofTotal.exec(s))) {
    assert.ok(Math.abs(Number(percent) - (100 * Number(done) * 1e6) / total) < 1.5, `${done} MB is ${percent}%`);
  }
  assert.equal(new Set(said).size, said.length, 'each status said once: ' + said.join('\n'));
  await page.click('#terminal');
  for (const answer of ['ab', '90', 'cd', '75']) await typeLine(page, answer);
  await waitForScreen(page, 'Score=75\n' + prompt);
  await page.keyboard.press('k');
  await waitForStatus(page, 'student_scores ended with status 0');
  const rows = await screen(page);
  assert.deepEqual(rows.slice(rows.indexOf('**** Output ****'), rows.indexOf('**** Output ****') + 6), [
    '**** Output ****',
    "Student's name:ab",
    'Score=90',
    "Student's name:cd",
    'Score=75',
    prompt,
  ]);
  assert.match(await editorText(page), /"Score="/);
  // A reload keeps the edit, and runs it again.
  await page.reload();
  await waitForScreen(page, "Student's name:", compiled);
  assert.match(await editorText(page), /"Score="/);
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('an edit goes into the address as it is typed, each file by its name; Reset brings back the original', async () => {
  const page = await open('?program=member_args');
  await waitForScreen(page, prompt);
  await editorText(page);
  assert.deepEqual(
    await page.$$eval('#files [role=tab]', (tabs) => tabs.map((t) => t.textContent)),
    ['member_args.cpp', 'mydata.h'],
  );
  await page.click('#editor .file:not([hidden]) .cm-content');
  await ctrl(page, 'End');
  await page.keyboard.type('// mine');
  await page.click('#files [data-file="mydata.h"]');
  await page.click('#editor .file:not([hidden]) .cm-content');
  await ctrl(page, 'End');
  await page.keyboard.type('// also mine');
  await page.waitForFunction(() => window.location.hash.includes('mydata.h='), { timeout: 5000 });
  const fragment = new URLSearchParams(new URL(page.url()).hash.slice(1));
  assert.match(fragment.get('source'), /\/\/ mine$/);
  assert.match(fragment.get('mydata.h'), /#endif\n\/\/ also mine$/);
  assert.match(page.url(), /\?program=member_args#/);
  const diagram = () => page.$eval('#diagram', (e) => e.textContent);
  assert.match(await diagram(), /^The original program, before your edit:\n\nmain's record/);

  // A look at another program loses nothing: coming back brings the edit back.
  await page.click('#choices [data-program="record_by_value"]');
  await waitForScreen(page, 'In func()');
  assert.equal(new URL(page.url()).hash, '');
  await page.click('#choices [data-program="member_args"]');
  await page.waitForFunction(() => window.location.hash.includes('mydata.h='), { timeout: 5000 });
  assert.deepEqual([...new URLSearchParams(new URL(page.url()).hash.slice(1))], [...fragment]);
  await waitForStatus(page, 'member_args (edited) is running', compiled);
  await page.click('#reset');
  await page.waitForFunction(() => window.location.hash === '', { timeout: 5000 });
  assert.equal(await editorText(page), original('member_args/member_args.cpp'));
  assert.match(await diagram(), /^main's record/);
  // A Reset by mistake: Ctrl-Z in the editor brings the edit back.
  await page.focus('#editor .file:not([hidden]) .cm-content');
  await ctrl(page, 'z');
  await page.waitForFunction(() => window.location.hash.includes('source='), { timeout: 5000 });
  assert.equal(new URLSearchParams(new URL(page.url()).hash.slice(1)).get('source'), fragment.get('source'));
  await page.close();
});

test('a compile error: Clang\'s words with line and column, a mark at the line, and nothing runs', async () => {
  const source = original('record_by_value/record_by_value.cpp').replace('data.age += 10;', 'data.agee += 10;');
  const line = source.split('\n').findIndex((l) => l.includes('agee')) + 1;
  const page = await open('?program=record_by_value#source=' + encodeURIComponent(source));
  await waitForStatus(
    page,
    'record_by_value did not compile: nothing ran. The errors are in the terminal and marked in the source.',
    compiled,
  );
  const text = (await screen(page)).join('\n');
  assert.match(text, new RegExp(`^record_by_value\\.cpp:${line}:10: error: no member named 'agee'`, 'm'));
  assert.doesNotMatch(text, /before process/);
  assert.ok(await page.$('.cm-lintRange-error'), 'the error is marked in the editor');
  // F8 goes to it, as the page's help line says.
  await page.focus('#editor .file:not([hidden]) .cm-content');
  await page.keyboard.press('F8');
  const at = () => page.evaluate(() => {
    const node = getSelection().anchorNode;
    return (node.nodeType === 1 ? node : node.parentElement).closest('.cm-line').textContent;
  });
  assert.match(await at(), /data\.agee/);
  await shot(page, 'compile-error');
  await page.close();
});

test('Ctrl-C ends an endless printing loop with ^C and status 130, and Stop one that prints nothing', async () => {
  const loud = '#include <cstdio>\nint main() { for (unsigned long i = 0;; i++) std::printf("line %lu\\n", i); }\n';
  const page = await open('?program=student_scores#source=' + encodeURIComponent(loud));
  await waitForScreen(page, 'line 1', compiled);
  await new Promise((resolve) => setTimeout(resolve, 1000)); // a second of it
  await page.click('#terminal');
  await ctrl(page, 'c');
  await waitForStatus(page, 'student_scores ended with status 130');
  await waitForScreen(page, '^C');
  assert.equal(await page.evaluate(() => 6 * 7), 42, 'the page still answers');
  assert.ok((await page.evaluate(() => term.buffer.active.length)) <= 1024, 'only the scrollback is kept');

  const quiet = 'int main() { for (;;) {} }\n';
  await page.goto(site.server.url + 'index.html?program=student_scores#source=' + encodeURIComponent(quiet));
  await waitForStatus(page, 'student_scores (edited) is running', compiled);
  await page.click('#stop');
  await waitForStatus(page, 'student_scores ended with status 130');
  assert.match(page.url(), /#source=/, 'the edit is still in the address');
  await page.close();

  // Stopped before the compiler is even loaded: no status of a program that
  // never ran, and nothing runs once the compiler is done.
  const early = await open('?program=student_scores#source=' + encodeURIComponent('#include <cstdio>\nint main() { std::puts("ran"); }\n'));
  await early.waitForFunction(() => /^(Loading|Compiling)/.test(document.getElementById('status').textContent));
  await early.click('#stop');
  await waitForStatus(early, 'student_scores was stopped while it compiled: nothing ran.');
  await waitForScreen(early, '^C');
  await new Promise((resolve) => setTimeout(resolve, 5000)); // time to compile
  assert.equal(await statusOf(early), 'student_scores was stopped while it compiled: nothing ran.');
  assert.doesNotMatch((await screen(early)).join('\n'), /ran/);
  await early.close();
});

test('the first compile says Compiling once the compiler is loaded; Stop ends a long compile, and the next Run does not wait behind it', async () => {
  // Thousands of functions: a compile of some seconds.
  const functions = Array.from({ length: 4000 }, (_, n) => `int f${n + 1}(int x) {\n    return x * ${n + 1} + f${n}(x - 1);\n}\n`);
  const long = '#include <cstdio>\nint f0(int x) { return x; }\n' + functions.join('') + 'int main() {\n    std::printf("%d\\n", f4000(1) > 0);\n}\n';
  const page = await site.browser.newPage();
  // The workers the page makes and ends, by their script.
  await page.evaluateOnNewDocument(() => {
    window.workersSeen = [];
    const Made = window.Worker;
    window.Worker = class extends Made {
      constructor(url, options) {
        super(url, options);
        const name = String(url).replace(/^.*\//, '');
        window.workersSeen.push('made ' + name);
        const end = this.terminate.bind(this);
        this.terminate = () => {
          window.workersSeen.push('ended ' + name);
          end();
        };
      }
    };
    // Each status from the first, which the page says as its script runs.
    window.statusesSeen = [];
    new MutationObserver(() => {
      const now = document.getElementById('status')?.textContent;
      if (now && now !== window.statusesSeen.at(-1)) window.statusesSeen.push(now);
    }).observe(document, { childList: true, characterData: true, subtree: true });
  });
  await page.goto(site.server.url + 'index.html?program=student_scores#source=' + encodeURIComponent(long));
  await waitForStatus(page, 'Compiling student_scores…', compiled);
  await page.click('#stop');
  await waitForStatus(page, 'student_scores was stopped while it compiled: nothing ran.');
  const said = await page.evaluate(() => window.statusesSeen);
  assert.deepEqual(said, ['Loading the compiler:', 'Compiling student_scores…', 'student_scores was stopped while it compiled: nothing ran.']);
  assert.equal(await page.$eval('#bytes', (e) => e.textContent), '');
  const compilers = async () => (await page.evaluate(() => window.workersSeen)).filter((w) => w.endsWith('compile-worker.js'));
  assert.deepEqual(await compilers(), ['made compile-worker.js', 'ended compile-worker.js', 'made compile-worker.js']);

  await page.evaluate((hash) => (window.location.hash = hash), '#source=' + encodeURIComponent('#include <cstdio>\nint main() { std::puts("small"); }\n'));
  await waitForStatus(page, 'student_scores ended with status 0', compiled);
  assert.match((await screen(page)).join('\n'), /^small$/m);
  assert.equal((await compilers()).length, 3, 'the new worker compiled it');
  assert.deepEqual(page.problems ?? [], []);
  await page.close();
});

test('deep sources that g++ builds compile here too; one too deep for the compiler says so in words', async () => {
  const template = (n) => `template <int N> struct depth {\n    static const int v = depth<N - 1>::v + 1;\n};\ntemplate <> struct depth<0> {\n    static const int v = 0;\n};\nint main() {\n    return depth<${n}>::v - ${n};\n}\n`;
  const chain = (n) => 'int main() {\n    int x = 5;\n    if (x == 0) x = 1;\n' + Array.from({ length: n }, (_, i) => `    else if (x == ${i + 1}) x = ${i};\n`).join('') + '    return x - 4;\n}\n';
  const sum = (n) => `int main() {\n    int a = 0;\n    return ${Array(n).fill('a').join(' + ')};\n}\n`;
  const page = await open('?program=student_scores');
  await waitForScreen(page, "Student's name:");
  for (const [source, status] of [
    [template(300), 'student_scores ended with status 0'],
    [chain(1000), 'student_scores ended with status 0'],
    [sum(2000), 'student_scores ended with status 0'],
    [template(5000), 'student_scores nests too deep for the compiler in this page, which ran out of stack: a template within itself some hundreds deep, an else-if chain or an expression of some thousands. g++ on a console may build it; split it up to build it here.'],
  ]) {
    await page.evaluate((hash) => (window.location.hash = hash), '#source=' + encodeURIComponent(source));
    await page.waitForFunction(() => /^student_scores (ended|nests)|failed/.test(document.getElementById('status').textContent), { timeout: compiled });
    assert.equal(await statusOf(page), status, source.slice(0, 80));
  }
  assert.deepEqual(page.problems, []);
  await page.close();
});

// What a program wrote shows as it wrote it, though it then loops without a
// word: lines ended with endl, and a line without its end that fflush sent.
test('what a program writes before a loop that prints nothing shows at once, and Stop puts ^C after it', async () => {
  for (const [body, before, after] of [
    ['std::cout << "one" << std::endl;\n    std::cout << "two" << std::endl;\n    std::cout << "three" << std::endl;', ['one', 'two', 'three'], ['one', 'two', 'three', '^C', '']],
    ['std::printf("one\\ntwo\\nno line end");\n    std::fflush(stdout);', ['one', 'two', 'no line end'], ['one', 'two', 'no line end^C', '']],
  ]) {
    const source = `#include <cstdio>\n#include <iostream>\nint main() {\n    ${body}\n    while (true) {}\n}\n`;
    const page = await open('?program=student_scores#source=' + encodeURIComponent(source));
    await waitForStatus(page, 'student_scores (edited) is running', compiled);
    await waitForScreen(page, before.at(-1));
    assert.deepEqual((await screen(page)).slice(0, before.length), before, source);
    await page.click('#stop');
    await waitForStatus(page, 'student_scores ended with status 130');
    assert.deepEqual((await screen(page)).slice(0, after.length), after, source);
    await page.close();
  }
});

test('Ctrl-C at a prebuilt program\'s prompt ends it with ^C and status 130; at the pause it is a key', async () => {
  const page = await open('?program=student_scores');
  await waitForScreen(page, "Student's name:");
  await page.click('#terminal');
  await page.keyboard.type('ab');
  await ctrl(page, 'c');
  await waitForStatus(page, 'student_scores ended with status 130');
  assert.equal((await screen(page))[0], "Student's name:ab^C");
  // At the pause Ctrl-C is a key like any other: the program goes on to its end.
  await page.click('#run');
  await waitForScreen(page, "Student's name:");
  await page.click('#terminal');
  await page.evaluate(() => term.paste('ab\n90\ncd\n75\n'));
  await waitForScreen(page, prompt);
  await ctrl(page, 'c');
  await waitForStatus(page, 'student_scores ended with status 0');
  await page.close();
});

test('a crash says what happened and where, with its status, and the edit stays', async () => {
  const source = '#include <cstdlib>\nint main() {\n    int *p = nullptr;\n    return *p + std::abs(1);\n}\n';
  const page = await open('?program=student_scores#source=' + encodeURIComponent(source));
  await page.waitForFunction(() => /crashed/.test(document.getElementById('status').textContent), {
    timeout: compiled,
  });
  assert.equal(await statusOf(page), 'student_scores crashed: a null pointer used, line 4, and ended with status 139');
  assert.match(await editorText(page), /return \*p/);
  assert.match(decodeURIComponent(page.url()), /return \*p/);
  await page.close();
});

test('as with g++: a header left out is refused with the header named, and a division by zero crashes with 136 and its line', async () => {
  const missing = '#include <iostream>\nint main() {\n    char name[15];\n    strcpy(name, "Tina Ho");\n    std::cout << name << "\\n";\n}\n';
  const page = await open('?program=student_scores#source=' + encodeURIComponent(missing));
  await waitForStatus(
    page,
    'student_scores did not compile: nothing ran. The errors are in the terminal and marked in the source.',
    compiled,
  );
  // The line is longer than the terminal's 80 columns: its rows are one line.
  assert.match(
    (await screen(page)).join(''),
    /^student_scores\.cpp:4:5: error: 'strcpy' was not declared in this scope; g\+\+ needs #include <cstring>$/,
  );
  assert.ok(await page.$('.cm-lintRange-error'), 'the error is marked in the editor');
  // A fatal error, which ends the compile, is marked too: at its line.
  await page.evaluate((hash) => (window.location.hash = hash), '#source=' + encodeURIComponent('#include "nothere.h"\nint main() {}\n'));
  await waitForScreen(page, "student_scores.cpp:1:10: fatal error: 'nothere.h' file not found", compiled);
  await page.waitForFunction(() => document.querySelector('#editor .file:not([hidden]) .cm-line')?.querySelector('.cm-lintRange-error'), { timeout: 10000 });
  await page.close();

  const division = '#include <iostream>\nint main() {\n    int students = 0;\n    int total = 150;\n    std::cout << "students: " << students << "\\n";\n    std::cout << "average: ";\n    std::cout << total / students << "\\n";\n}\n';
  const crash = await open('?program=student_scores#source=' + encodeURIComponent(division));
  await crash.waitForFunction(() => /crashed/.test(document.getElementById('status').textContent), { timeout: compiled });
  assert.equal(await statusOf(crash), 'student_scores crashed: division by zero, line 7, and ended with status 136');
  assert.equal((await screen(crash))[0], 'students: 0');
  await crash.close();
});

test('each of the README\'s experiments on the page: applied, shown, run with the proven screen', async () => {
  const experiments = experimentsIn(readme);
  const page = await open('');
  const titles = await page.$$eval('#experiments button', (b) => b.map((e) => e.textContent));
  assert.deepEqual(titles, experiments.map((e) => e.title.replace(/`/g, '')));
  for (const [i, e] of experiments.entries()) {
    await page.click(`#experiments li:nth-child(${i + 1}) button`);
    const lines = e.screen.replace(/\n$/, '').split('\n').map((l) => l.replace(/\s+$/, ''));
    await waitForStatus(page, e.program + ' (edited) is running', compiled);
    await page.click('#terminal');
    for (const [k, answer] of e.typed.entries()) {
      await page.waitForFunction(
        (n) => (document.querySelector('.xterm-rows').textContent.match(/Student's name:|Math score:/g) || []).length > n,
        { timeout: 20000 },
        k,
      );
      await typeLine(page, answer);
    }
    await waitForScreen(page, prompt);
    const rows = await screen(page);
    assert.deepEqual(rows.slice(0, lines.length), lines, e.title);
    assert.equal(await page.$eval('#change', (el) => el.textContent), e.diff);
    await page.keyboard.press('k');
    await waitForStatus(page, e.program + ' ended with status 0');
    if (i === 0) await shot(page, 'experiment');
  }

  // An experiment on the program shown changes it as an edit: Ctrl-Z in the
  // editor brings back what was there before.
  assert.equal(experiments[0].program, experiments[1].program);
  await page.click('#experiments li:nth-child(2) button');
  const before = new URL(page.url()).hash;
  await page.click('#experiments li:nth-child(1) button');
  assert.notEqual(new URL(page.url()).hash, before);
  await page.focus('#editor .file:not([hidden]) .cm-content');
  await ctrl(page, 'z');
  await page.waitForFunction((hash) => window.location.hash === hash, { timeout: 5000 }, before);

  // A note typed into record_by_value, a look at student_scores, and one of
  // record_by_value's experiments: Ctrl-Z brings the note back.
  await page.click('#choices [data-program=record_by_value]');
  await page.focus('#editor .file:not([hidden]) .cm-content');
  await ctrl(page, 'End');
  await page.keyboard.type('\n// my note');
  await page.click('#choices [data-program=student_scores]');
  await page.click('#experiments li:nth-child(1) button');
  assert.doesNotMatch(await editorText(page), /my note/);
  await page.focus('#editor .file:not([hidden]) .cm-content');
  await ctrl(page, 'z');
  assert.match(await editorText(page), /\/\/ my note$/);
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('a link pasted into the open page runs its edit at once; a source of 1 MB too', async () => {
  const page = await open('?program=record_by_value');
  await waitForScreen(page, prompt);
  const changed = original('record_by_value/record_by_value.cpp').replace('data.age += 10;', 'data.age += 40;');
  await page.evaluate((hash) => (window.location.hash = hash), '#source=' + encodeURIComponent(changed));
  await waitForScreen(page, "In func(),Tina Ho’s age is 45", compiled);
  assert.equal(await statusOf(page), 'record_by_value (edited) is running');

  const filler = ('//' + 'x'.repeat(78) + '\n').repeat(13108);
  const big = filler + changed.replace('+= 40', '+= 50');
  assert.ok(big.length > 1 << 20);
  await page.evaluate((hash) => (window.location.hash = hash), '#source=' + encodeURIComponent(big));
  await waitForScreen(page, "In func(),Tina Ho’s age is 55", compiled);
  assert.equal(new URLSearchParams(new URL(page.url()).hash.slice(1)).get('source'), big);
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('an edit too long for an address is kept for a reload of the tab, and the address holds no older edit', async () => {
  const page = await open('?program=record_by_value');
  await waitForScreen(page, prompt);
  await editorText(page);
  await page.click('#editor .file:not([hidden]) .cm-content');
  await ctrl(page, 'End');
  await page.keyboard.type('// mine');
  await page.waitForFunction(() => window.location.hash.includes('source='), { timeout: 5000 });

  // A file of 2.1 MB pasted over the whole source.
  const changed = original('record_by_value/record_by_value.cpp').replace('data.age += 10;', 'data.age += 60;');
  const big = ('//' + 'x'.repeat(78) + '\n').repeat(27000) + changed;
  await ctrl(page, 'a');
  await page.$eval(
    '#editor .file:not([hidden]) .cm-content',
    (e, text) => {
      const data = new DataTransfer();
      data.setData('text/plain', text);
      e.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
    },
    big,
  );
  await page.waitForFunction(() => document.getElementById('kept').textContent !== '', { timeout: 5000 });
  assert.match(await page.$eval('#kept', (e) => e.textContent), /too long for a link/);
  assert.equal(new URL(page.url()).hash, '', 'a reload must not bring back the older edit');

  await page.reload();
  await waitForScreen(page, 'In func(),Tina Ho’s age is 65', compiled);
  assert.match(await page.$eval('#kept', (e) => e.textContent), /too long for a link/);
  // Stepped, its step is kept with it, and a reload opens there.
  await waitForScreen(page, prompt);
  await page.keyboard.press('k');
  await waitForStatus(page, 'record_by_value ended with status 0');
  await page.click('#step');
  await waitForStatus(page, 'record_by_value (edited) is stepping, line 27017', compiled);
  await page.focus('#step');
  for (let n = 2; n <= 4; n++) {
    await page.keyboard.press('F10');
    await page.waitForFunction((c) => document.getElementById('step-count').textContent === c, { timeout: 10000 }, `step ${n}`);
  }
  await page.waitForFunction(() => /"moment":\{"step":4,/.test(sessionStorage.getItem('records-edit')), { timeout: 5000 });
  await page.reload();
  await page.waitForFunction(() => document.getElementById('step-count').textContent === 'step 4', { timeout: compiled });
  assert.match(await statusOf(page), /^record_by_value \(edited\) is stepping, line \d+$/);
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('what was typed the moment before a reload is there after it', async () => {
  const page = await open('?program=record_by_value');
  await waitForScreen(page, prompt);
  await editorText(page);
  await page.click('#editor .file:not([hidden]) .cm-content');
  await ctrl(page, 'End');
  await page.keyboard.type('// typed just before');
  await page.reload(); // within the pause the address waits for
  assert.match(await editorText(page), /\/\/ typed just before$/);
  await waitForScreen(page, 'In func()', compiled);
  // Then the address has it too, for a link.
  await page.waitForFunction(() => window.location.hash.includes('source='), { timeout: 5000 });
  assert.match(new URLSearchParams(new URL(page.url()).hash.slice(1)).get('source'), /\/\/ typed just before$/);
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('an edit that neither the address nor the tab can hold is offered as a download, and says so', async () => {
  const paste = (page, text) =>
    page.$eval(
      '#editor .file:not([hidden]) .cm-content',
      (e, pasted) => {
        const data = new DataTransfer();
        data.setData('text/plain', pasted);
        e.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
      },
      text,
    );
  // A paste of 6 MB; one of 2.1 MB with the tab's storage full already.
  for (const [lines, fill] of [
    [77000, false],
    [27000, true],
  ]) {
    const page = await open('?program=record_by_value');
    await waitForScreen(page, prompt);
    await editorText(page);
    if (fill) {
      await page.evaluate(() => {
        for (let i = 0; ; i++) {
          try {
            sessionStorage.setItem('full' + i, 'x'.repeat(1 << 20));
          } catch {
            break;
          }
        }
      });
    }
    // An older edit, kept, which a reload must not bring back in its place.
    await page.click('#editor .file:not([hidden]) .cm-content');
    await page.keyboard.type('// older ');
    await page.waitForFunction(() => window.location.hash.includes('source='), { timeout: 5000 });
    await ctrl(page, 'a');
    const big = ('//' + 'x'.repeat(78) + '\n').repeat(lines) + original('record_by_value/record_by_value.cpp');
    await paste(page, big);
    await page.waitForFunction(() => document.querySelector('#kept a[download]'), { timeout: 5000 });
    assert.match(await page.$eval('#kept', (e) => e.textContent), /too long for a link and for what this tab can keep/);
    const [name, length] = await page.$eval('#kept a[download]', async (a) => [a.download, (await (await fetch(a.href)).text()).length]);
    assert.deepEqual([name, length], ['record_by_value.cpp', big.length]);
    assert.equal(await page.evaluate(() => sessionStorage.getItem('records-edit')), null, 'no older edit kept to win on a reload');
    assert.deepEqual(page.problems, []);
    await page.close();
  }
});

test('a link that cannot be read whole says so, runs what it could read, and stays in the address', async () => {
  const changed = original('record_by_value/record_by_value.cpp').replace('data.age += 10;', 'data.age += 60; // 50');
  const [before, after] = changed.split('// 50');
  const link = '?program=record_by_value#source=' + encodeURIComponent(before + '// 50') + '%ZZ%FF' + encodeURIComponent(after);
  const page = await open(link);
  await waitForScreen(page, 'In func(),Tina Ho’s age is 65', compiled);
  assert.match(await page.$eval('#kept', (e) => e.textContent), /^Part of this link could not be read \(record_by_value\.cpp\)/);
  assert.match(await editorText(page), /data\.age \+= 60; \/\/ 50%ZZ\uFFFD$/m);
  assert.equal(page.url(), site.server.url + 'index.html' + link, 'the link as it came');
  assert.deepEqual(page.problems, []);
  await page.close();
});

// Chromium 156 has no switch that turns Promise Integration off (V8 has
// shipped it and dropped --experimental-wasm-jspi; --disable-features and
// --disable-blink-features=WebAssemblyJSPromiseIntegration leave it on): it is
// taken away from the page and from each worker it starts, before their
// scripts run, as a browser without it has neither.
async function withoutPromiseIntegration(page) {
  await page.evaluateOnNewDocument(() => {
    const none = 'delete WebAssembly.Suspending; delete WebAssembly.promising;';
    eval(none);
    const Worker = window.Worker;
    window.Worker = class extends Worker {
      constructor(url, options) {
        const script = `${none} importScripts(${JSON.stringify(new URL(url, location.href).href)});`;
        super(URL.createObjectURL(new Blob([script], { type: 'text/javascript' })), options);
      }
    };
  });
}

test('without Promise Integration the unedited programs run through Asyncify, and an edit says it cannot run', async () => {
  const page = await site.browser.newPage();
  await withoutPromiseIntegration(page);
  const fetched = [];
  page.on('request', (r) => fetched.push(new URL(r.url()).pathname.slice(1)));
  await page.goto(site.server.url + 'index.html?program=student_scores');
  await waitForScreen(page, "Student's name:");
  // The page, the worker that runs the program, and any started ahead of need.
  const places = [page, ...page.workers()];
  assert.ok(places.length >= 2, 'a worker runs the program');
  for (const where of places) {
    assert.equal(await where.evaluate(() => typeof WebAssembly.Suspending + ' ' + typeof WebAssembly.promising), 'undefined undefined');
  }
  await page.click('#terminal');
  for (const [answer, next] of [['ab', 'Math score:'], ['90', "Math score:90\nStudent's name:"], ['cd', "Student's name:cd\nMath score:"], ['75', prompt]]) {
    await typeLine(page, answer);
    await waitForScreen(page, next);
  }
  await page.keyboard.press('k');
  await waitForStatus(page, 'student_scores ended with status 0');
  assert.deepEqual((await screen(page)).slice(4, 11), ['', '**** Output ****', "Student's name:ab", 'Math score=90', "Student's name:cd", 'Math score=75', prompt]);
  for (const [name, text] of [['record_by_value', 'In main(),Tina Ho’s age is 5'], ['member_args', "In main(),Tina Ho's age is 5\n"]]) {
    await page.click(`#choices button[data-program="${name}"]`);
    await waitForScreen(page, text + prompt);
    await page.keyboard.press('k');
    await waitForStatus(page, name + ' ended with status 0');
  }
  const modules = fetched.filter((f) => f.endsWith('.wasm') && !f.startsWith('clang/'));
  assert.deepEqual(modules.sort(), ['member_args.asyncify.wasm', 'record_by_value.asyncify.wasm', 'student_scores.asyncify.wasm']);

  const source = original('member_args/member_args.cpp').replace('age += 10;', 'age += 1;');
  await page.goto(site.server.url + 'index.html?program=member_args#source=' + encodeURIComponent(source));
  await page.waitForFunction(() => /cannot run an edited program/.test(document.getElementById('status').textContent));
  await page.click('#reset');
  await page.click('#run');
  await waitForScreen(page, "In main(),Tina Ho's age is 5\n" + prompt);
  await page.close();
});

// The first name typed with these keys, then the rest pasted: what the listing shows.
test('the line editor: Left, Right, Home, End, Delete, Up and Down, Tab, and escapes in a paste', async () => {
  const page = await open('?program=student_scores');
  const cases = [
    { keys: ['ac', 'ArrowLeft', 'b'], name: 'abc' },
    { keys: ['bc', 'Home', 'a', 'End', 'd'], name: 'abcd' },
    { keys: ['abxc', 'ArrowLeft', 'ArrowLeft', 'Delete'], name: 'abc' },
    { keys: ['abc', 'ArrowLeft', 'Backspace', 'ArrowRight', 'ArrowRight', 'd'], name: 'acd' },
    { keys: ['a', 'Tab', 'Backspace', 'c'], name: 'ac' },
    { keys: ['a', 'Tab', 'b'], name: 'a\tb', shown: 'a        b' }, // to the stop at column 24
    { keys: ['ab', 'Tab', 'c'], name: 'ab\tc', shown: 'ab       c' }, // from column 17, 7 cells
    { paste: 'a\x1b[31mb\x1bc\x07d', name: 'abcd' },
    // A wide character takes two cells, and Backspace clears both.
    { keys: ['王', 'a', 'Backspace', 'Backspace', 'b'], name: 'b' },
    // and so do full-width forms: a digit, a sign, a bracket, a small comma.
    { keys: ['０￡︵﹐', 'Backspace', 'Backspace', 'Backspace', 'Backspace', 'b'], name: 'b' },
    // Ctrl-D inside a line hands the line over without ending the input.
    { keys: ['ab', 'Ctrl-D'], name: 'ab', rest: ['Math score=90', "Student's name:cd", 'Math score=75'] },
  ];
  for (const c of cases) {
    await page.click('#run');
    await waitForScreen(page, "Student's name:");
    await page.click('#terminal');
    if (c.paste) await page.evaluate((text) => term.paste(text), c.paste);
    const named = new Set(['ArrowLeft', 'ArrowRight', 'Home', 'End', 'Delete', 'Backspace', 'Tab']);
    for (const key of c.keys || []) {
      if (key === 'Ctrl-D') await ctrl(page, 'd');
      else if (named.has(key)) await page.keyboard.press(key);
      else await page.keyboard.type(key);
    }
    await page.evaluate(() => term.paste('\n90\ncd\n75\n'));
    await waitForScreen(page, prompt);
    const rows = await screen(page);
    const shown = "Student's name:" + (c.shown ?? c.name);
    assert.equal(rows[0], shown, JSON.stringify(c));
    const listed = rows.indexOf('**** Output ****') + 1;
    assert.equal(rows[listed], shown, JSON.stringify(c));
    if (c.rest) assert.deepEqual(rows.slice(listed + 1, listed + 4), c.rest, JSON.stringify(c));
    await page.keyboard.press('k');
    await waitForStatus(page, 'student_scores ended with status 0');
  }

  // Up brings back earlier lines, newest first; Down goes the other way; a
  // line entered again right after itself is kept once.
  await page.click('#run');
  await waitForScreen(page, "Student's name:");
  await page.click('#terminal');
  await typeLine(page, '75');
  await waitForScreen(page, "Student's name:75\nMath score:");
  await typeLine(page, '80');
  await waitForScreen(page, "Math score:80\nStudent's name:");
  for (const key of ['ArrowUp', 'ArrowUp', 'ArrowUp', 'ArrowDown']) await page.keyboard.press(key);
  await page.keyboard.press('Enter'); // '80', after '75' and back down
  await waitForScreen(page, "Student's name:80\nMath score:");
  await page.keyboard.press('ArrowUp');
  await page.keyboard.press('ArrowUp');
  await page.keyboard.press('Enter'); // '75': the second '80' was not kept again
  await waitForScreen(page, prompt);
  const rows = await screen(page);
  assert.deepEqual(rows.slice(rows.indexOf('**** Output ****') + 1, rows.indexOf('**** Output ****') + 5), [
    "Student's name:75",
    'Math score=80',
    "Student's name:80",
    'Math score=75',
  ]);
  await page.close();
});

test('the keyboard leaves the terminal with Escape then Tab; Ctrl-V pastes, Ctrl-C copies a selection', async () => {
  const context = await site.browser.createBrowserContext();
  await context.overridePermissions(site.server.url.replace(/\/$/, ''), ['clipboard-read', 'clipboard-write', 'clipboard-sanitized-write']);
  const page = await context.newPage();
  await page.goto(site.server.url + 'index.html?program=student_scores');
  await waitForScreen(page, "Student's name:");
  await editorReady(page, 1); // the page whole before its order of controls is walked
  await page.click('#terminal');
  assert.match(await page.$eval('#console', (e) => e.textContent), /Escape then Tab/);
  await page.keyboard.press('Escape');
  await page.keyboard.press('Tab');
  // The next control is Step, beside the memory view under the terminal.
  assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Step');
  await page.keyboard.down('Shift');
  await page.keyboard.press('Tab');
  await page.keyboard.up('Shift');
  assert.ok(await page.evaluate(() => document.activeElement.closest('#terminal') !== null), 'back in the terminal');

  await page.evaluate(() => navigator.clipboard.writeText('ab\n90\ncd\n75\n'));
  await ctrl(page, 'v');
  await waitForScreen(page, prompt);
  await page.evaluate(() => term.selectAll());
  await ctrl(page, 'c');
  const copied = await page.evaluate(() => navigator.clipboard.readText());
  assert.match(copied, /\*\*\*\* Output \*\*\*\*\nStudent's name:ab\nMath score=90/);
  assert.equal(await statusOf(page), 'student_scores is running', 'the copy is no interrupt');
  await context.close();
});

test('the keyboard alone: from the terminal into the source, a change typed, Ctrl-Enter runs it, the answers typed', async () => {
  const page = await open('?program=student_scores');
  await waitForScreen(page, "Student's name:");
  await editorReady(page, 1);
  await page.focus('#terminal textarea');
  await page.keyboard.press('Escape');
  // Step, Back, Continue, the file's tab, Reset, the source
  for (let i = 0; i < 6; i++) await page.keyboard.press('Tab');
  assert.equal(await page.evaluate(() => document.activeElement.getAttribute('aria-label')), 'Source of student_scores.cpp');
  await ctrl(page, 'End');
  await page.keyboard.press('Enter');
  await page.keyboard.type('static int said = printf("mine\\n");');
  await ctrl(page, 'Enter');
  await waitForScreen(page, "mine\nStudent's name:", compiled);
  assert.ok(await page.evaluate(() => document.activeElement.closest('#terminal') !== null), 'the answers go to the terminal');
  for (const answer of ['ab', '90', 'cd', '75']) await typeLine(page, answer);
  await waitForScreen(page, 'Math score=75\n' + prompt);
  assert.equal(await statusOf(page), 'student_scores (edited) is running');
  assert.equal(
    new URLSearchParams(new URL(page.url()).hash.slice(1)).get('source'),
    original('student_scores/student_scores.cpp') + '\nstatic int said = printf("mine\\n");',
    'one line added, brackets not doubled',
  );
  assert.deepEqual(page.problems, []);
  await page.close();

  // Two files: one stop for their tabs, and the arrows choose between them.
  const two = await open('?program=member_args');
  await waitForScreen(two, prompt);
  await editorReady(two, 2);
  await two.focus('#terminal textarea');
  await two.keyboard.press('Escape');
  for (let i = 0; i < 4; i++) await two.keyboard.press('Tab'); // past Step, Back and Continue
  const focused = () => two.evaluate(() => [document.activeElement.textContent, document.activeElement.getAttribute('aria-selected')]);
  assert.deepEqual(await focused(), ['member_args.cpp', 'true']);
  await two.keyboard.press('ArrowRight');
  assert.deepEqual(await focused(), ['mydata.h', 'true']);
  await two.keyboard.press('Tab');
  assert.equal(await two.evaluate(() => document.activeElement.id), 'reset');
  await two.keyboard.press('Tab');
  assert.equal(await two.evaluate(() => document.activeElement.getAttribute('aria-label')), 'Source of mydata.h');
  await two.close();
});

test('the program\'s text is in the accessibility tree', async () => {
  const page = await open('?program=record_by_value');
  await waitForScreen(page, prompt);
  await page.waitForFunction(() =>
    document.querySelector('.xterm-accessibility-tree').textContent.includes('age is 15'),
  );
  const tree = JSON.stringify(await page.accessibility.snapshot({ interestingOnly: false }));
  assert.match(tree, /In func\(\),Tina Ho’s age is 15/);
  await page.close();
});

// A phone's keyboard (key 229, then the text), text with no key at all
// (dictation), an IME's composition and plain keys, mixed in one line, as
// Chromium's input events give them: each character once, in order.
test('every input method reaches the program once, in order, with screen reader mode on', async () => {
  const page = await open('?program=student_scores');
  await waitForScreen(page, "Student's name:");
  await page.waitForFunction(() => term.options.screenReaderMode);
  await page.click('#terminal');
  const cdp = await page.createCDPSession();
  const key229 = (type) => cdp.send('Input.dispatchKeyEvent', { type, key: 'Unidentified', code: '', windowsVirtualKeyCode: 229 });
  for (const ch of 'abc') {
    await key229('rawKeyDown');
    await cdp.send('Input.insertText', { text: ch });
    await key229('keyUp');
  }
  await cdp.send('Input.insertText', { text: 'de' });
  await page.keyboard.type('f');
  await cdp.send('Input.imeSetComposition', { text: 'ni', selectionStart: 2, selectionEnd: 2 });
  await cdp.send('Input.imeSetComposition', { text: '你', selectionStart: 1, selectionEnd: 1 });
  await cdp.send('Input.insertText', { text: '你' });
  await page.keyboard.type('g');
  await waitForScreen(page, "Student's name:abcdef你g");
  await page.keyboard.press('Enter');
  await waitForScreen(page, 'Math score:');
  await page.keyboard.type('90\ncd\n75\n');
  await waitForScreen(page, prompt);
  const rows = await screen(page);
  assert.equal(rows[5], '**** Output ****');
  assert.equal(rows[6], "Student's name:abcdef你g");
  await page.close();
});

// The README's serve command, as package.json has it (its headers and where it
// listens are serve.test.mjs's): the page compiles an edit through it, and
// then a second tab and a reload take no byte of the compiler again, which
// the browser keeps by the hashed addresses it asked for. A proxy in between
// sees every request and counts every byte sent.
test('through the serve command an edit compiles; a second tab and a reload then load no compiler bytes', async () => {
  const files = JSON.parse(fs.readFileSync(path.join(siteDir, 'clang/files.json'), 'utf8'));
  const { child, url } = await serveCommand(siteDir, 'serve', ['--port', '0']);
  const proxy = await countingProxy(Number(new URL(url).port));
  const at = `http://127.0.0.1:${proxy.port}/index.html`;
  const compilers = () => proxy.paths.filter((p) => p.startsWith('/clang/'));
  const page = await site.browser.newPage();
  // What the serve command's Content-Security-Policy refuses the page (and its workers).
  const refused = [];
  page.on('console', (m) => /Content Security Policy/i.test(m.text()) && refused.push(m.text()));
  await page.evaluateOnNewDocument(() => {
    window.refused = [];
    document.addEventListener('securitypolicyviolation', (e) => window.refused.push(`${e.violatedDirective} ${e.blockedURI}`));
  });
  try {
    await watched(page);
    const scores = original('student_scores/student_scores.cpp').replace('"Math score="', '"Score="');
    await page.goto(at + '?program=student_scores#source=' + encodeURIComponent(scores));
    await waitForScreen(page, "Student's name:", compiled);
    assert.equal(await statusOf(page), 'student_scores (edited) is running');
    const counted = ['llvm.core.wasm', 'llvm-resources.tar', 'prelude.h.pch'];
    for (const name of counted) {
      assert.ok(compilers().includes(`/clang/${name}?v=${files[name].hash}`), `${name} by its hash: ${compilers().join(' ')}`);
    }
    assert.ok(proxy.sent() > 20e6, `the compiler came, compressed: ${proxy.sent()} bytes`);
    // The progress counts what came over the wire, compressed, not what it unpacks to.
    const wire = ['.br', '.gz'].map((ext) => counted.reduce((n, f) => n + fs.statSync(path.join(siteDir, 'clang', f + ext)).size, 0));
    const progress = (await page.evaluate(() => window.bytesSeen)).filter((b) => / MB /.test(b));
    assert.ok(wire.map((w) => `${(w / 1e6).toFixed(1)} of ${(w / 1e6).toFixed(1)} MB (100%)`).includes(progress.at(-1)), progress.join('\n'));
    // Under the serve command's policy: the editor, a Step (the helper, the memory view), nothing refused.
    await editorText(page);
    await page.click('#step');
    await page.waitForFunction(() => /is stepping, line \d+$/.test(document.getElementById('status').textContent), { timeout: compiled });
    await page.waitForSelector('#memory-view [role=treeitem]');
    assert.deepEqual([...refused, ...(await page.evaluate(() => window.refused))], []);

    const byValue = original('record_by_value/record_by_value.cpp').replace('data.age += 10;', 'data.age += 20;');
    const again = [
      ['a second tab', async () => {
        const tab = await site.browser.newPage();
        await tab.goto(at + '?program=record_by_value#source=' + encodeURIComponent(byValue));
        return tab;
      }],
      ['a reload', async (tab) => {
        await tab.reload();
        return tab;
      }],
    ];
    let tab = null;
    for (const [what, visit] of again) {
      proxy.paths.length = 0;
      const sent = proxy.sent();
      tab = await visit(tab);
      await waitForScreen(tab, 'age is 25', compiled);
      // Only the list of the compiler's files is asked again, and it is unchanged.
      assert.deepEqual(compilers(), ['/clang/files.json'], what);
      assert.ok(proxy.sent() - sent < 2e6, `${what}: ${proxy.sent() - sent} bytes`);
    }
    await tab.close();
  } finally {
    await page.close();
    proxy.close();
    child.kill();
  }
});

// The compiler's module is compiled from the response as fetched, by its
// address, so that Chromium keeps what it compiled in its code cache: a next
// visit takes the compiled code instead of compiling 72 MB again. The cache is
// the profile's files: an entry keyed by the module's address names, by a
// hash, the entry that holds the code.
test('a visit that compiles an edit leaves the compiled compiler in the browser\'s code cache', async () => {
  const profile = site.browser.process().spawnargs.find((a) => a.startsWith('--user-data-dir=')).split('=')[1];
  const cache = path.join(profile, 'Default', 'Code Cache', 'wasm');
  const server = await serve(siteDir); // an origin of its own, which no other test's compile filled
  const address = `${server.url}clang/llvm.core.wasm?v=`;
  const entries = () => (fs.existsSync(cache) ? fs.readdirSync(cache).filter((f) => /_0$/.test(f)) : []);
  const read = (entry) => fs.readFileSync(path.join(cache, entry)).toString('latin1');
  // The bytes of code kept for the module at that address, 0 while none.
  const kept = () => {
    const keys = entries().map(read).filter((text) => text.includes(address));
    const hashes = keys.flatMap((text) => text.match(/[0-9A-F]{64}/g) ?? []);
    const code = entries().filter((entry) => hashes.some((hash) => read(entry).slice(0, 200).includes(hash)));
    return Math.max(0, ...code.map((entry) => fs.statSync(path.join(cache, entry)).size));
  };
  const page = await site.browser.newPage();
  try {
    const byValue = original('record_by_value/record_by_value.cpp').replace('data.age += 10;', 'data.age += 20;');
    await page.goto(server.url + 'index.html?program=record_by_value#source=' + encodeURIComponent(byValue));
    await waitForScreen(page, 'age is 25', compiled);
    // Chromium writes the code once enough of it is compiled at its top tier.
    for (const until = Date.now() + compiled; kept() < 1e6; await new Promise((resolve) => setTimeout(resolve, 100))) {
      assert.ok(Date.now() < until, `no code kept for ${address}: ${entries().length} entries`);
    }
  } finally {
    await page.close();
    server.close();
  }
});

test('on a phone the source has its own Run, just above the editor, which runs the edit', async () => {
  const page = await open('?program=record_by_value');
  await page.setViewport({ width: 375, height: 800 });
  await waitForScreen(page, 'after process...'); // the prompt wraps at this width
  await editorText(page);
  const [button, editor] = await Promise.all(['#run-source', '#editor'].map((s) => page.$eval(s, (e) => e.getBoundingClientRect().toJSON())));
  assert.ok(button.width > 0 && editor.top - button.bottom >= 0 && editor.top - button.bottom < 40, JSON.stringify({ button, editor }));
  const content = '#editor .file:not([hidden]) .cm-content';
  await page.click(content);
  await ctrl(page, 'End');
  await page.keyboard.type('// a note');
  await shot(page, 'phone-edit');
  await page.click('#run-source');
  await waitForStatus(page, 'record_by_value (edited) is running', compiled);
  await shot(page, 'phone-run');
  await page.setViewport({ width: 1400, height: 900 });
  assert.equal(await page.$eval('#run-source', (e) => e.getBoundingClientRect().width), 0, 'beside the terminal, one Run');
  await page.close();
});

test('the first prompt is announced, and the rows are in the tree as soon as on the screen', async () => {
  const page = await open('?program=student_scores');
  await page.waitForFunction(() => document.querySelector('.xterm-rows').textContent.includes("Student's name:"), { polling: 'raf' });
  assert.match(await page.$eval('.xterm-accessibility-tree', (e) => e.textContent), /Student's name:/);
  await page.waitForFunction(() => document.querySelector('.live-region')?.textContent.includes("Student's name:"));
  await page.close();
});

test('output without line ends keeps the screen reader\'s live region to its newest line, and the rows whole', async () => {
  // Numbers that only grow: the newest output is told from the oldest.
  const flood = '#include <cstdio>\nint main() {\n    for (long i = 0;; i++) std::printf("%ld,", i);\n}\n';
  const page = await open('?program=student_scores#source=' + encodeURIComponent(flood));
  await waitForStatus(page, 'student_scores (edited) is running', compiled);
  await page.waitForFunction(() => /\d{5},/.test(document.querySelector('.xterm-accessibility-tree').textContent), { timeout: 30000 });
  let longest = 0;
  for (let i = 0; i < 20; i++) {
    await new Promise((resolve) => setTimeout(resolve, 50));
    longest = Math.max(longest, await page.$eval('.live-region', (e) => e.textContent.length));
  }
  assert.ok(longest > 0 && longest <= 2000, `the live region held ${longest} characters`);
  const heard = await page.$eval('.live-region', (e) => e.textContent);
  assert.match(heard, /^[\d,]+$/);
  assert.ok(Number(heard.split(',')[1]) > 10000, `the live region holds the newest output, not the oldest: ${heard.slice(0, 80)}`);
  const rows = await page.$$eval('.xterm-accessibility-tree > div', (r) => r.map((e) => e.textContent));
  assert.ok(rows.filter((r) => /^[\d,]+$/.test(r) && r.length === rows[0].length).length >= rows.length - 2, rows.join('\n'));
  await page.click('#stop');
  await waitForStatus(page, 'student_scores ended with status 130');
  await page.close();
});

test('Enter in the source indents by 4 as the files do; long lines wrap on a phone only; the terminal says which keys it takes', async () => {
  for (const [width, wraps] of [[1400, false], [375, true]]) {
    const page = await open('?program=student_scores');
    await page.setViewport({ width, height: 800 });
    await waitForScreen(page, "Student's name:");
    await editorText(page);
    const content = '#editor .file:not([hidden]) .cm-content';
    assert.equal(await page.$eval(content, (e) => e.classList.contains('cm-lineWrapping')), wraps, `${width} px`);
    if (!wraps) {
      assert.equal(await page.$eval('#terminal textarea', (e) => document.getElementById(e.getAttribute('aria-describedby')).textContent.includes('Escape then Tab leaves the terminal')), true);
      // At the end of the loop's first line, inside main: 8 spaces.
      await page.click(content);
      await ctrl(page, 'Home');
      for (let i = 0; i < 15; i++) await page.keyboard.press('ArrowDown');
      await page.keyboard.press('End');
      await page.keyboard.press('Enter');
      await page.keyboard.type('x');
      assert.equal((await editorText(page)).split('\n')[16], ' '.repeat(8) + 'x');
    }
    await page.close();
  }
});

test('a phone\'s screen and 200 % zoom: no sideways scroll, letters of 10 px or more, the controls in view', async () => {
  for (const [width, height] of [
    [375, 667],
    [700, 450], // 1400 × 900 at 200 %
  ]) {
    const page = await site.browser.newPage();
    await page.setViewport({ width, height });
    await page.goto(site.server.url + 'index.html?program=student_scores');
    await waitForScreen(page, "Student's name:");
    await page.waitForSelector('#editor .cm-content');
    const fits = await page.evaluate(() => ({
      scroll: document.documentElement.scrollWidth,
      width: document.documentElement.clientWidth,
      cols: term.cols,
      font: parseFloat(getComputedStyle(document.querySelector('.xterm-rows')).fontSize),
      terminal: document.querySelector('#terminal .xterm-screen').getBoundingClientRect().right,
    }));
    assert.ok(fits.scroll <= fits.width, `${width} px: the page is ${fits.scroll} px wide`);
    assert.ok(fits.terminal <= fits.width, `${width} px: the terminal ends at ${fits.terminal} px`);
    assert.ok(fits.font >= 10, `${width} px: letters of ${fits.font} px`);
    for (const id of ['run', 'stop', 'status']) {
      const box = await page.$eval('#' + id, (e) => e.getBoundingClientRect().toJSON());
      assert.ok(box.bottom <= height && box.right <= width, `${width} × ${height}: #${id} at ${JSON.stringify(box)}`);
    }
    if (width < 400) {
      // The pause's line wraps, as in a narrow console window.
      await page.click('#terminal');
      await page.evaluate(() => term.paste('ab\n90\ncd\n75\n'));
      await waitForScreen(page, 'Press any key');
      assert.ok(fits.cols < 80, `${fits.cols} columns`);
      await shot(page, 'phone');

      // An experiment, chosen far below the terminal, runs where it can be
      // seen, with its status.
      await page.click('#experiments button');
      await waitForScreen(page, 'In func()', compiled);
      const inView = async (what) => {
        for (const id of ['status', 'terminal']) {
          const top = await page.$eval('#' + id, (e) => e.getBoundingClientRect().top);
          assert.ok(top > -1 && top < height, `${what}: #${id} at ${top} px`);
        }
      };
      await inView('an experiment');
      // So does Ctrl-Enter pressed in the source straight after typing, while
      // the editor still scrolls to its cursor.
      await page.focus('#editor .file:not([hidden]) .cm-content');
      await ctrl(page, 'End');
      await page.keyboard.type('\nstatic int said = std::printf("mine\\n");');
      await ctrl(page, 'Enter');
      await waitForScreen(page, 'mine', compiled);
      await inView('Ctrl-Enter');
    }
    await page.close();
  }
});

test('a pause in typing compiles the edit for Step ahead, and Step takes it; an edit after it is compiled anew', async () => {
  const page = await site.browser.newPage();
  // What the page asks of the compiler's worker, in order.
  await page.evaluateOnNewDocument(() => {
    window.asked = [];
    window.told = [];
    const post = Worker.prototype.postMessage;
    Worker.prototype.postMessage = function (message, ...rest) {
      if (message && (message.files || message.warm)) window.asked.push(message.warm ? 'warm' : message.step ? 'step' : 'run');
      // A compile asked ahead, and then waited on: the worker lets the others go first until then.
      if (message && (message.later || 'waited' in message)) window.told.push(message.later ? 'later' : 'waited');
      return post.call(this, message, ...rest);
    };
  });
  await page.setViewport({ width: 1400, height: 900 });
  await page.goto(site.server.url + 'index.html?program=record_by_value');
  await waitForScreen(page, ' before process...');
  await editorText(page);
  await page.click('#editor .file:not([hidden]) .cm-content');
  await ctrl(page, 'End');
  await page.keyboard.type('// a');
  await page.waitForFunction(() => window.asked.includes('step'), { timeout: 20000 });
  assert.deepEqual(await page.evaluate(() => window.asked), ['warm', 'step'], 'loaded at the first key, compiled once at the pause');
  await page.click('#step');
  await page.waitForFunction(() => document.getElementById('step-count').textContent.startsWith('step 1'), { timeout: 120000 });
  assert.deepEqual(await page.evaluate(() => window.asked), ['warm', 'step'], 'Step compiled nothing more');
  assert.deepEqual(await page.evaluate(() => window.told), ['later', 'waited'], 'asked ahead, then waited on');
  // Typed again and stepped at once, before the pause: compiled for that Step.
  await page.click('#editor .file:not([hidden]) .cm-content');
  await ctrl(page, 'End');
  await page.keyboard.type('b');
  await page.click('#step');
  await page.waitForFunction(() => window.asked.length === 3, { timeout: 20000 });
  assert.deepEqual(await page.evaluate(() => window.asked), ['warm', 'step', 'step']);
  assert.deepEqual(page.problems ?? [], []);
  await page.close();
});

// The compiler is fetched once the learner shows they will edit, before the
// first key: the focus in the source.
test('the compiler loads at the focus in the source, before anything is typed', async () => {
  const page = await site.browser.newPage();
  await page.evaluateOnNewDocument(() => {
    window.asked = [];
    const post = Worker.prototype.postMessage;
    Worker.prototype.postMessage = function (message, ...rest) {
      if (message && message.warm) window.asked.push('warm');
      return post.call(this, message, ...rest);
    };
  });
  await page.goto(site.server.url + 'index.html?program=record_by_value');
  await waitForScreen(page, ' before process...');
  await editorText(page);
  assert.deepEqual(await page.evaluate(() => window.asked), [], 'nothing of the compiler for an unedited run');
  await page.click('#editor .file:not([hidden]) .cm-content');
  await page.waitForFunction(() => window.asked.includes('warm'), { timeout: 20000 });
  await page.close();
});

test('opened from the disk: the programs run, and an edit says in one line why it cannot', async () => {
  const page = await site.browser.newPage();
  await page.setViewport({ width: 1400, height: 900 });
  const index = pathToFileURL(path.resolve(siteDir, 'index.html')).href;
  await page.goto(index + '?program=record_by_value');
  await waitForScreen(page, "In main(),Tina Ho’s age is 5" + prompt);
  await page.click('#terminal');
  await page.keyboard.press('k');
  await waitForStatus(page, 'record_by_value ended with status 0');
  assert.ok((await page.$eval('#terminal', (e) => e.getBoundingClientRect().width)) <= 800, 'the terminal keeps its size');
  // The other two, typed at: a run worker from the disk too.
  await page.click('#choices button[data-program="member_args"]');
  await waitForScreen(page, "In main(),Tina Ho's age is 5\n" + prompt);
  await page.keyboard.press('k');
  await waitForStatus(page, 'member_args ended with status 0');
  await page.click('#choices button[data-program="student_scores"]');
  await waitForScreen(page, "Student's name:");
  await page.evaluate(() => term.paste('ab\n90\ncd\n75\n'));
  await waitForScreen(page, "Student's name:cd\nMath score=75\n" + prompt);
  await page.keyboard.press('k');
  await waitForStatus(page, 'student_scores ended with status 0');

  const source = original('record_by_value/record_by_value.cpp').replace('+= 10', '+= 11');
  await page.goto(index + '?program=record_by_value#source=' + encodeURIComponent(source));
  await page.waitForFunction(() => /needs the page served over http/.test(document.getElementById('status').textContent));
  assert.match(await editorText(page), /\+= 11/);
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('what a program prints reaches neither the clipboard (OSC 52) nor a link (OSC 8)', async () => {
  const context = await site.browser.createBrowserContext();
  await context.overridePermissions(site.server.url.replace(/\/$/, ''), ['clipboard-read', 'clipboard-write', 'clipboard-sanitized-write']);
  const page = await context.newPage();
  await page.goto(site.server.url + 'index.html?program=record_by_value');
  await waitForScreen(page, prompt);
  await page.evaluate(() => navigator.clipboard.writeText('mine'));
  const source =
    '#include <cstdio>\nint main() { std::printf("\\033]52;c;cHduZWQ=\\a\\033]8;;http://example.com/\\033\\\\here\\033]8;;\\033\\\\ done\\n"); }\n';
  await page.evaluate((hash) => (window.location.hash = hash), '#source=' + encodeURIComponent(source));
  await waitForStatus(page, 'record_by_value ended with status 0', compiled);
  assert.equal((await screen(page))[0], 'here done');
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), 'mine');
  const underlined = await page.$$eval('.xterm-rows span', (spans) =>
    spans.filter((s) => getComputedStyle(s).textDecorationLine.includes('underline')).length,
  );
  assert.equal(underlined, 0, 'no link drawn');
  await context.close();
});

test('what a program asks the terminal is not answered into its input', async () => {
  const page = await open('?program=record_by_value');
  await waitForScreen(page, prompt);
  const queries = ['\\033[c', '\\033[>c', '\\033[=c', '\\033[6n', '\\033[5n', '\\033[?6n', '\\033[?1$p', '\\033[4$p', '\\033[>q', '\\033[18t', '\\033P$qm\\033\\\\', '\\033]11;?\\a', '\\033]4;1;?\\a'];
  const source = `#include <iostream>\n#include <string>\nint main() {\n    std::cout << "${queries.join('')}asked" << std::endl;\n    std::string line;\n    std::getline(std::cin, line);\n    std::cout << "[" << line << "]" << std::endl;\n}\n`;
  await page.evaluate((hash) => (window.location.hash = hash), '#source=' + encodeURIComponent(source));
  await waitForScreen(page, 'asked', compiled);
  await page.click('#terminal');
  await typeLine(page, 'ok');
  await waitForStatus(page, 'record_by_value ended with status 0');
  assert.deepEqual((await screen(page)).slice(0, 3), ['asked', 'ok', '[ok]']);
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('with JavaScript off the page says that it needs it, and where to read more', async () => {
  const page = await site.browser.newPage();
  await page.setJavaScriptEnabled(false);
  await page.goto(site.server.url + 'index.html?program=student_scores');
  const text = await page.evaluate(() => document.body.innerText);
  assert.match(text, /runs the programs with JavaScript, which is off in this browser/);
  assert.match(text, /README\.md/);
  await page.close();
});
