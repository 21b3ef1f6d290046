// The web page's figures, in headless Chromium from a static server on
// 127.0.0.1:
// - what the page sends for each unedited program, counted from the responses
//   (no compiler may be among them, and the lot must stay under 3 MB), and the
//   time from the start of loading to the program's first text;
// - the compiler's size, raw and as its .br and .gz files;
// - a first visit with an edit and a reload at 10 Mbit/s from the serve
//   command, with brotli;
// - floods of output: frames, gaps and Stop; 10,000 lines;
// - the time from a new fragment (an edit, as a link brings it) to the edited
//   program's first text, cold (the compiler not yet loaded) and warm, against
//   g++ compiling and running the same source here;
// - memory over 100 runs in one page;
// - stepping: Step to the first view against Run to the first text, and
//   Step after a pause in typing, one step, and memory with 10,000 steps kept;
// - under Node, what the levers give: the precompiled prelude, -O0 or -O1;
// - the first edit of a visit, fresh and in a second tab (bench/first-edit.mjs).
// Usage, once the site is built: node bench/web.mjs build/web/site [RUNS]
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import zlib from 'node:zlib';
import os from 'node:os';
import { execFileSync } from 'node:child_process';
import { createRequire } from 'node:module';
import { serve, findChromium, launch, serveCommand, countingProxy } from '../web/test/site.mjs';

const siteDir = process.argv[2] || 'build/web/site';
const runs = Number(process.argv[3] || 10);
const require = createRequire(new URL('../web/package.json', import.meta.url));
const puppeteer = require('puppeteer-core');
const root = path.join(path.dirname(fileURLToPath(import.meta.url)), '..');

const firstText = {
  student_scores: "Student's name:",
  record_by_value: ' before process...',
  member_args: ' before process...',
};
const limit = 3000000;

const server = await serve(siteDir);
const browser = await launch(puppeteer, findChromium());
let failed = false;

const onScreen = (page, text, timeout = 120000) =>
  page
    .waitForFunction(
      (wanted) =>
        [...document.querySelectorAll('.xterm-rows > div')]
          .map((row) => row.textContent.replace(/\u00a0/g, ' '))
          .join('\n')
          .includes(wanted) && performance.now(),
      { polling: 'mutation', timeout },
      text,
    )
    .then((handle) => handle.jsonValue());

const spread = (times) => {
  const t = [...times].sort((a, b) => a - b);
  return [t[0], t[Math.floor(t.length / 2)], t[t.length - 1]];
};

// Each unedited program: the bytes of every response, and the time to its text.
console.log(`The unedited programs, ${runs} loads each, each in a new browser context (nothing cached):\n`);
console.log('| program | bytes sent, all responses | requests | ms to the first text: fastest | median | slowest |');
console.log('|---|---:|---:|---:|---:|---:|');
for (const [program, text] of Object.entries(firstText)) {
  const times = [];
  let bytes = 0;
  let requests = 0;
  for (let i = 0; i < runs; i++) {
    const context = await browser.createBrowserContext();
    const page = await context.newPage();
    const cdp = await page.createCDPSession();
    await cdp.send('Network.enable');
    const urls = new Map();
    const open = new Set();
    let sent = 0;
    let last = performance.now();
    // A worker's script is asked for here but comes in the worker's own
    // session, where its bytes are counted: it never finishes here.
    cdp.on('Network.requestWillBeSent', (e) => {
      urls.set(e.requestId, e.request.url);
      if (!/-worker\.js$/.test(e.request.url)) open.add(e.requestId);
      last = performance.now();
    });
    const finished = (e) => {
      open.delete(e.requestId);
      last = performance.now();
    };
    cdp.on('Network.loadingFailed', finished);
    cdp.on('Network.loadingFinished', (e) => {
      finished(e);
      sent += e.encodedDataLength;
      if (/\/clang\//.test(urls.get(e.requestId) || '')) {
        console.error(`${program} loaded the compiler: ${urls.get(e.requestId)}`);
        failed = true;
      }
    });
    page.on('workercreated', (worker) => {
      worker.client.on('Network.loadingFinished', (e) => (sent += e.encodedDataLength));
      worker.client.send('Network.enable').catch(() => {});
    });
    await page.goto(server.url + 'index.html?program=' + program, { waitUntil: 'domcontentloaded' });
    times.push(await onScreen(page, text, 20000));
    // Nothing in flight for 200 ms.
    while (open.size > 0 || performance.now() - last < 200) await new Promise((resolve) => setTimeout(resolve, 50));
    bytes = sent;
    requests = urls.size;
    await context.close();
  }
  const [fast, median, slow] = spread(times).map((t) => t.toFixed(0));
  console.log(`| \`${program}\` | ${bytes} | ${requests} | ${fast} | ${median} | ${slow} |`);
  if (bytes >= limit) {
    console.error(`${program} sends ${bytes} bytes, ${limit} or more`);
    failed = true;
  }
}

// The compiler, as the site holds it: each file, and the .br and .gz beside
// those over 1 MB, which a server that serves them sends instead.
console.log('\nThe compiler, loaded on the first run of an edited program:\n');
console.log('| file | bytes | .br | .gz |');
console.log('|---|---:|---:|---:|');
const sum = { raw: 0, br: 0, gz: 0 };
for (const file of fs.readdirSync(path.join(siteDir, 'clang')).sort()) {
  if (/\.(br|gz)$|^files\.json$|^package\.json$/.test(file)) continue;
  const size = (name) => (fs.existsSync(name) ? fs.statSync(name).size : null);
  const at = path.join(siteDir, 'clang', file);
  const [raw, br, gz] = [size(at), size(at + '.br'), size(at + '.gz')];
  sum.raw += raw;
  sum.br += br ?? raw;
  sum.gz += gz ?? raw;
  console.log(`| \`clang/${file}\` | ${raw} | ${br ?? '–'} | ${gz ?? '–'} |`);
}
console.log(`| in all, as sent | ${sum.raw} | ${sum.br} | ${sum.gz} |`);

// An edited record_by_value, given as a new fragment, as a pasted link does.
const original = fs.readFileSync(path.join(root, 'record_by_value/record_by_value.cpp'), 'utf8');
const edit = (n) => original.replace('data.age += 10;', `data.age += ${n};`);
const fragment = (n) => '#source=' + encodeURIComponent(edit(n));
const fromFragment = async (page, n) => {
  const start = await page.evaluate((hash) => {
    const t = performance.now();
    window.location.hash = hash;
    return t;
  }, fragment(n));
  return (await onScreen(page, `age is ${5 + n}`)) - start;
};
const cold = [];
const warm = [];
for (let i = 0; i < runs; i++) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.goto(server.url + 'index.html?program=record_by_value');
  await onScreen(page, ' before process...');
  cold.push(await fromFragment(page, 20));
  for (let j = 0; j < 3; j++) warm.push(await fromFragment(page, 21 + j));
  await context.close();
}

// g++ on the same source, compiled and run (its first text is at the end, as
// nothing is shown before the compiler is done).
const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'bench-web-'));
fs.writeFileSync(path.join(tmp, 'record_by_value.cpp'), edit(20));
fs.copyFileSync(path.join(root, 'common/mydata.h'), path.join(tmp, 'mydata.h'));
const gxx = [];
for (let i = 0; i < runs; i++) {
  const t = performance.now();
  execFileSync('g++', ['-std=c++17', '-O0', '-Wall', '-Wextra', '-o', 'program', 'record_by_value.cpp'], { cwd: tmp });
  execFileSync('./program', { cwd: tmp, input: 'k', env: { PATH: '/nonexistent' }, stdio: ['pipe', 'pipe', 'ignore'] });
  gxx.push(performance.now() - t);
}
fs.rmSync(tmp, { recursive: true });

console.log(`\nMilliseconds from a new fragment to the edited program's text, ${runs} pages:\n`);
console.log('| | runs | fastest | median | slowest | median against g++ |');
console.log('|---|---:|---:|---:|---:|---:|');
const [, gMedian] = spread(gxx);
for (const [what, times] of [['cold: the compiler loads first', cold], ['warm: the compiler already loaded', warm], ['g++ -O0, compile and run', gxx]]) {
  const [fast, median, slow] = spread(times);
  console.log(`| ${what} | ${times.length} | ${fast.toFixed(0)} | ${median.toFixed(0)} | ${slow.toFixed(0)} | ${(median / gMedian).toFixed(2)}× |`);
}
// The gate: a warm edited Run within 1.5 times g++'s compile and run.
const warmRatio = spread(warm)[1] / gMedian;
if (warmRatio > 1.5) {
  console.error(`a warm edited Run took ${warmRatio.toFixed(2)} times g++'s compile and run, more than 1.5`);
  failed = true;
}

// Memory over 100 runs of one program in one page: the renderers' resident
// memory (Linux's VmRSS of each renderer process, after a garbage
// collection) and the page's JavaScript heap. Each run is a new instance of
// the module compiled once; the gate is 10 MB of growth from run 10 to 100.
{
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  const cdp = await page.createCDPSession();
  const whole = await browser.target().createCDPSession();
  const measure = async () => {
    await cdp.send('HeapProfiler.collectGarbage');
    const { processInfo } = await whole.send('SystemInfo.getProcessInfo');
    let kb = 0;
    for (const p of processInfo.filter((p) => p.type === 'renderer')) {
      kb += Number(/VmRSS:\s+(\d+)/.exec(fs.readFileSync(`/proc/${p.id}/status`, 'utf8'))[1]);
    }
    const { usedSize } = await cdp.send('Runtime.getHeapUsage');
    return { rss: kb / 1024, heap: usedSize / 1048576 };
  };
  await page.goto(server.url + 'index.html?program=record_by_value');
  const seen = [];
  for (let run = 1; run <= 100; run++) {
    await page.click('#run');
    await onScreen(page, 'Press any key');
    if (run === 1 || run % 10 === 0) seen.push({ run, ...(await measure()) });
  }
  console.log('\nMemory over 100 runs of `record_by_value` in one page (*Run*, to the pause, each time):\n');
  console.log('| after run | renderers, MB | JavaScript heap, MB |');
  console.log('|---:|---:|---:|');
  for (const m of seen) console.log(`| ${m.run} | ${m.rss.toFixed(1)} | ${m.heap.toFixed(1)} |`);
  const growth = seen[seen.length - 1].rss - seen[1].rss;
  console.log(`\nFrom run 10 to run 100 the renderers grew by ${growth.toFixed(1)} MB.`);
  if (growth > 10) {
    console.error(`the renderers grew by ${growth.toFixed(1)} MB over 90 runs, more than 10`);
    failed = true;
  }
  await context.close();
}

// Stepping, in one page with the compiler loaded (warm): Step of an edit to
// its first view against Run of an edit to its first text, each a new source;
// one step of the README's three students (41 steps), key to view; and memory
// with 10,000 steps kept for Back.
{
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  const cdp = await page.createCDPSession();
  await page.goto(server.url + 'index.html?program=record_by_value');
  await onScreen(page, ' before process...');
  await fromFragment(page, 20); // the compiler loads
  const shown = (count, timeout = 120000) =>
    page
      .waitForFunction((c) => document.getElementById('step-count').textContent.startsWith(c) && performance.now(), { polling: 'mutation', timeout }, count)
      .then((h) => h.jsonValue());
  const stepFrom = async (hash, count = 'step 1') => {
    const start = await page.evaluate((h) => {
      const t = performance.now();
      window.location.hash = h;
      return t;
    }, hash);
    return (await shown(count)) - start;
  };
  const runTimes = [];
  const stepTimes = [];
  const uneditedTimes = [];
  for (let i = 0; i < runs; i++) {
    runTimes.push(await fromFragment(page, 30 + i));
    stepTimes.push(await stepFrom(fragment(60 + i) + '&step=1&input='));
    uneditedTimes.push(await stepFrom(`#step=1&input=&n=${i}`));
  }
  // Step after a pause in typing: the page has compiled the source for
  // stepping meanwhile, and Step takes that.
  const pausedTimes = [];
  for (let i = 0; i < runs; i++) {
    await page.click('#editor .file:not([hidden]) .cm-content');
    await page.keyboard.down('Control');
    await page.keyboard.press('End');
    await page.keyboard.up('Control');
    await page.keyboard.type(`// ${i}`);
    await new Promise((resolve) => setTimeout(resolve, 3000));
    const t = await page.evaluate(() => {
      document.getElementById('step-count').textContent = '';
      return performance.now();
    });
    await page.click('#step');
    pausedTimes.push((await shown('step 1')) - t);
  }
  console.log(`\nStepping, warm, in one page, ${runs} new edits of \`record_by_value\` each:\n`);
  console.log('| milliseconds | fastest | median | slowest |');
  console.log('|---|---:|---:|---:|');
  for (const [what, times] of [
    ['Run, to the first text', runTimes],
    ['Step, to the first view', stepTimes],
    ['Step of the unedited program (compiled by the build), to the first view', uneditedTimes],
    ['Step, typed in the editor, pressed 3 s after the last key, to the first view', pausedTimes],
  ]) {
    const [fast, median, slow] = spread(times).map((x) => x.toFixed(0));
    console.log(`| ${what} | ${fast} | ${median} | ${slow} |`);
  }
  const ratio = spread(stepTimes)[1] / spread(runTimes)[1];
  console.log(`\nStep's median against Run's: ${ratio.toFixed(2)}×.`);
  if (ratio > 2) {
    console.error(`Step to the first view took ${ratio.toFixed(2)} times Run to the first text, more than 2`);
    failed = true;
  }

  // One step: F10 to the next state drawn, through the README's three students.
  const three = (await import('../web/src/page/experiments.js')).experimentsIn(fs.readFileSync(path.join(root, 'README.md'), 'utf8')).find((e) => /three students/.test(e.title));
  const { applyExperiment } = await import('../web/src/page/experiments.js');
  const scores = 'student_scores/student_scores.cpp';
  const source = applyExperiment({ [scores]: fs.readFileSync(path.join(root, scores), 'utf8') }, three.diff)[scores];
  await page.goto(server.url + 'index.html?program=student_scores#source=' + encodeURIComponent(source) + '&step=1&input=' + encodeURIComponent(three.typed.join('\n') + '\n'));
  await shown('step 1');
  await page.focus('#step');
  const steps = [];
  for (let n = 2; ; n++) {
    const t = await page.evaluate(() => performance.now());
    await page.keyboard.press('F10');
    // The last step runs on into the pause.
    const end = await Promise.race([shown(`step ${n}`, 10000), onScreen(page, 'Press any key', 10000).then(() => null)]);
    if (end === null) break;
    steps.push(end - t);
    if (n > 100) break;
  }
  const [fast, median, slow] = spread(steps).map((x) => x.toFixed(1));
  console.log(`\nOne step of the three students (${steps.length + 1} steps), F10 to the next state drawn, ms: fastest ${fast}, median ${median}, slowest ${slow}.`);

  // Memory: a loop stepped by a link to its 10,000th step, every state kept.
  const measure = async () => {
    await cdp.send('HeapProfiler.collectGarbage');
    const { usedSize } = await cdp.send('Runtime.getHeapUsage');
    return usedSize / 1048576;
  };
  const loop = '#include <cstdio>\nint main()\n{\n    long long sum = 0;\n    for (int i = 0; i < 100000; i++)\n        sum += i;\n    std::printf("%lld\\n", sum);\n}\n';
  const heapBefore = await measure();
  const t = await stepFrom('#source=' + encodeURIComponent(loop) + '&step=10000&input=', 'step 10000');
  const heapAfter = await measure();
  console.log(`\nA loop stepped to its 10,000th step by a link: ${t.toFixed(0)} ms; the page's JavaScript heap ${heapBefore.toFixed(1)} MB before, ${heapAfter.toFixed(1)} MB with the 10,000 states kept.`);

  // Large states: a recursion 150 deep with a 4,000-byte local in each call,
  // opened by a link at step 3,000, and a list of 100 blocks on the heap;
  // then steps, F10 to the next state drawn, the JavaScript heap and the
  // elements of the page. The heap must stay under 300 MB.
  const large = {
    'a recursion 150 deep, 4,000 bytes a call, from step 3,000': ['#include <cstdio>\nint down(int n) {\n    char pad[4000];\n    pad[0] = (char)n;\n    if (n == 0) {\n        for (int i = 0; i < 100000; i++)\n            pad[1] = (char)i;\n        return 0;\n    }\n    return down(n - 1) + pad[0];\n}\nint main() {\n    std::printf("%d\\n", down(150));\n}\n', 3000, 20],
    'a std::vector of 100 records, from step 100': ['#include <cstdio>\n#include <vector>\nstruct student { int id; int score; char name[8]; };\nint main() {\n    std::vector<student> v(100);\n    for (int i = 0; i < 100; i++)\n        v[i].id = i;\n    int sum = 0;\n    for (int k = 0; k < 50; k++)\n        sum += v[k].id;\n    std::printf("%d\\n", sum);\n}\n', 100, 20],
    'a list of 100 heap blocks, from step 250': ['#include <cstdio>\nstruct node { int v; node *next; };\nint main() {\n    node *head = nullptr;\n    for (int i = 0; i < 100; i++)\n        head = new node{i, head};\n    int sum = 0;\n    for (int k = 0; k < 50; k++)\n        sum += k;\n    std::printf("%d\\n", sum + head->v);\n}\n', 250, 20],
  };
  console.log('\n| stepped | opened by the link, ms | JavaScript heap, MB | elements | one step, ms: fastest, median, slowest |');
  console.log('|---|---:|---:|---:|---|');
  for (const [what, [source, at, count]] of Object.entries(large)) {
    const opened = await stepFrom('#source=' + encodeURIComponent(source) + `&step=${at}&input=`, `step ${at}`);
    const used = await measure();
    const elements = await page.evaluate(() => document.getElementsByTagName('*').length);
    await page.focus('#step');
    const times = [];
    for (let n = at + 1; n <= at + count; n++) {
      const t = await page.evaluate(() => performance.now());
      await page.keyboard.press('F10');
      times.push((await shown(`step ${n}`)) - t);
    }
    const [fast, median, slow] = spread(times).map((x) => x.toFixed(1));
    console.log(`| ${what} | ${opened.toFixed(0)} | ${used.toFixed(1)} | ${elements} | ${fast}, ${median}, ${slow} |`);
    if (/std::vector/.test(what) && Number(median) > 50) {
      console.error(`one step of ${what} took ${median} ms (median), over 50`);
      failed = true;
    }
    if (used > 300) {
      console.error(`stepping ${what} took the JavaScript heap to ${used.toFixed(0)} MB, over 300`);
      failed = true;
    }
    // The run's worker takes and sends only the states near the step that the page keeps.
    if (opened > 3000) {
      console.error(`a link to ${what} took ${opened.toFixed(0)} ms to open, over 3 s`);
      failed = true;
    }
  }
  await context.close();
}

// An exercise's Check against a Run of the same edit, warm, in one page: the
// edit comes by a new fragment and runs; Check then compiles it for stepping
// and steps it to its end (exercise reach-main, record_by_value's 13 steps).
{
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.goto(server.url + 'index.html?exercise=reach-main&program=record_by_value');
  await onScreen(page, ' before process...');
  await fromFragment(page, 20); // the compiler loads
  const runTimes = [];
  const checkTimes = [];
  for (let i = 0; i < runs; i++) {
    runTimes.push(await fromFragment(page, 40 + i));
    const start = await page.evaluate(() => {
      document.getElementById('verdict').textContent = '';
      document.getElementById('check').click();
      return performance.now();
    });
    const end = await page
      .waitForFunction(
        () => {
          const said = document.getElementById('verdict').textContent;
          return said !== '' && !said.startsWith('Checking') && performance.now();
        },
        { polling: 'mutation', timeout: 120000 },
      )
      .then((h) => h.jsonValue());
    checkTimes.push(end - start);
  }
  console.log(`\nAn exercise's Check against Run, warm, in one page, ${runs} new edits of \`record_by_value\` each:\n`);
  console.log('| milliseconds | fastest | median | slowest |');
  console.log('|---|---:|---:|---:|');
  for (const [what, times] of [['Run, to the first text', runTimes], ['Check of the same edit, to its verdict', checkTimes]]) {
    const [fast, median, slow] = spread(times).map((x) => x.toFixed(0));
    console.log(`| ${what} | ${fast} | ${median} | ${slow} |`);
  }
  const ratio = spread(checkTimes)[1] / spread(runTimes)[1];
  console.log(`\nCheck's median against Run's: ${ratio.toFixed(2)}×.`);
  if (ratio > 1.5) {
    console.error(`Check took ${ratio.toFixed(2)} times Run of the same edit, more than 1.5`);
    failed = true;
  }
  await context.close();
}

// Over a slow line: the README's serve command (brotli) behind a shaper of
// 10 Mbit/s that holds all the browser's connections to one line and counts
// every byte sent. A first visit with an edit, on a port the browser never
// asked before (nothing cached), then a reload of the same page, which compiles
// the edit again: the bytes, the requests, those for the compiler's files
// (clang/), and the time from the start of loading to the edited program's
// first text.
{
  console.log('\nAt 10 Mbit/s, from the serve command (brotli): a first visit with an edit, then a reload\n');
  console.log('| | bytes on the wire | requests | of them to clang/ | to the edited program\'s first text, s |');
  console.log('|---|---:|---:|---:|---:|');
  const seen = { first: [], reload: [] };
  for (let i = 0; i < 3; i++) {
    const { child, url } = await serveCommand(siteDir, 'serve', ['--port', '0']);
    const shaper = await countingProxy(Number(new URL(url).port), { bitsPerSecond: 10e6 });
    const page = await browser.newPage();
    for (const [what, visit] of [
      ['first', () => page.goto(`http://127.0.0.1:${shaper.port}/index.html?program=record_by_value${fragment(30)}`)],
      ['reload', () => page.reload()],
    ]) {
      shaper.restart();
      shaper.paths.length = 0;
      const sent = shaper.sent();
      await visit();
      const t = await onScreen(page, 'age is 35', 600000);
      const row = [shaper.sent() - sent, shaper.paths.length, shaper.paths.filter((p) => p.startsWith('/clang/')).length, t / 1000];
      seen[what].push(row);
      console.log(`| ${what} | ${row[0]} | ${row[1]} | ${row[2]} | ${row[3].toFixed(2)} |`);
    }
    await page.close();
    shaper.close();
    child.kill();
  }
  if (seen.reload.some(([bytes]) => bytes > 2e6)) {
    console.error('a reload took 2 MB or more: the compiler is not kept');
    failed = true;
  }
}

// Floods: a program that prints without end, with and without line ends. The
// page's frames over 3 s once it is drawing, the longest gap between two, and
// Stop: from the click's event to its handler's end (the page's own clock).
// The gate: 30 frames a second, no gap over 200 ms, Stop within 200 ms.
{
  console.log('\nFloods, 3 s each once the output is drawn, screen reader mode on:\n');
  console.log('| program | frames a second | longest gap, ms | Stop, ms |');
  console.log('|---|---:|---:|---:|');
  for (const [what, body] of [
    ['`for (;;) std::cout << "x";`', 'for (;;) std::cout << "x";'],
    ['`for (;;) std::printf("x");`', 'for (;;) std::printf("x");'],
    ['a line end every 79 characters', 'for (int i = 0;; i++) std::printf(i % 79 == 78 ? "x\\n" : "x");'],
    // Each line end is sent as it is written: the most messages a flood makes.
    ['`for (;;) std::puts("xxxxxxxxxx");`', 'for (;;) std::puts("xxxxxxxxxx");'],
  ]) {
    const source = `#include <cstdio>\n#include <iostream>\nint main() { ${body} }\n`;
    const page = await browser.newPage();
    await page.goto(server.url + 'index.html?program=student_scores#source=' + encodeURIComponent(source));
    await onScreen(page, 'xxxxxxxxxx');
    const { fps, gap } = await page.evaluate(
      () =>
        new Promise((resolve) => {
          const start = performance.now();
          let last = start;
          let frames = 0;
          let gap = 0;
          const tick = (t) => {
            frames++;
            gap = Math.max(gap, t - last);
            last = t;
            if (t - start < 3000) requestAnimationFrame(tick);
            else resolve({ fps: frames / ((t - start) / 1000), gap });
          };
          requestAnimationFrame(tick);
        }),
    );
    await page.evaluate(() =>
      document.getElementById('stop').addEventListener('click', (e) => {
        window.stopTook = performance.now() - e.timeStamp;
      }),
    );
    await page.click('#stop');
    await page.waitForFunction(() => /status 130/.test(document.getElementById('status').textContent));
    const stopTook = await page.evaluate(() => window.stopTook);
    console.log(`| ${what} | ${fps.toFixed(0)} | ${gap.toFixed(0)} | ${stopTook.toFixed(0)} |`);
    if (fps < 30 || gap > 200 || stopTook > 200) {
      console.log(`FAIL: ${what} left the page at ${fps.toFixed(0)} frames a second, a gap of ${gap.toFixed(0)} ms, Stop in ${stopTook.toFixed(0)} ms`);
      failed = true;
    }
    await page.close();
  }
}

// 10,000 lines, each sent as it is written: from a new fragment to the last
// line on the screen, less the same for a program of one line (its compile).
{
  const page = await browser.newPage();
  await page.goto(server.url + 'index.html?program=student_scores');
  await onScreen(page, "Student's name:");
  const times = { one: [], printf: [], endl: [] };
  for (let k = 0; k < runs; k++) {
    for (const [what, body] of [
      ['one', ''],
      ['printf', 'for (int i = 0; i < 10000; i++) std::printf("line %d\\n", i);'],
      ['endl', 'for (int i = 0; i < 10000; i++) std::cout << "line " << i << std::endl;'],
    ]) {
      const source = `#include <cstdio>\n#include <iostream>\nint main() { ${body} std::puts("end ${what} ${k}"); }\n`;
      const start = await page.evaluate((h) => {
        const t = performance.now();
        window.location.hash = h;
        return t;
      }, '#source=' + encodeURIComponent(source));
      times[what].push((await onScreen(page, `end ${what} ${k}`)) - start);
    }
  }
  await page.close();
  const [, one] = spread(times.one);
  console.log(`\n10,000 lines, from a new fragment to the last line shown, less a program of one line (${one.toFixed(0)} ms), ${runs} runs, ms:\n`);
  console.log('| lines written by | fastest | median | slowest |');
  console.log('|---|---:|---:|---:|');
  for (const what of ['printf', 'endl']) {
    const [fast, median, slow] = spread(times[what]).map((x) => (x - one).toFixed(0));
    console.log(`| \`${what}\` | ${fast} | ${median} | ${slow} |`);
  }
}

await browser.close();
server.close();

// The levers, under Node with the same compiler and flags: the precompiled
// prelude, which a program has when every source includes <iostream> (else it
// compiles its headers itself), and the optimisation level. Warm: the
// compiler is loaded once, first.
const { compile } = await import('../web/src/compiler/compiler.js');
const { clang, prelude } = await (await import('../web/test/clang.mjs')).pageCompiler(siteDir);
const files = { 'record_by_value.cpp': edit(20), 'mydata.h': fs.readFileSync(path.join(root, 'common/mydata.h'), 'utf8') };
const cstdio = { 'p.cpp': '#include <cstdio>\nint main() { std::puts("hi"); }\n' };
console.log(`\nMilliseconds to compile and link under Node, warm, ${runs} runs each:\n`);
console.log('| how | fastest | median | slowest |');
console.log('|---|---:|---:|---:|');
for (const [what, once] of [
  ['record_by_value as the page does: -O0, the prelude precompiled', () => compile(clang, files, prelude)],
  ['record_by_value, -O0, the prelude left out', () => compile(clang, files, prelude, { prelude: false })],
  ['record_by_value, -O1, the prelude left out', () => compile(clang, files, prelude, { prelude: false, flags: ['-O1'] })],
  ['a <cstdio> program as the page does: no prelude', () => compile(clang, cstdio, prelude)],
]) {
  const times = [];
  for (let i = 0; i < runs; i++) {
    const t = performance.now();
    const { wasm, messages } = await once();
    times.push(performance.now() - t);
    if (!wasm) throw new Error(what + ': ' + messages);
  }
  const [fast, median, slow] = spread(times).map((x) => x.toFixed(0));
  console.log(`| ${what} | ${fast} | ${median} | ${slow} |`);
}

// The first edit of a visit, fresh and in a second tab (its own script, with its gates).
try {
  execFileSync(process.execPath, [path.join(root, 'bench/first-edit.mjs'), siteDir, String(runs)], { stdio: 'inherit' });
} catch {
  failed = true;
}
process.exit(failed ? 1 : 0);
