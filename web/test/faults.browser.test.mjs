// The page against a server that fails it, through a proxy that cuts a file,
// answers 404, closes the connection or never answers (site.mjs's faultProxy),
// and against a worker that ends on its own: each said in one line, and the
// next Run works once the fault is mended. Usage:
//   node web/test/faults.browser.test.mjs SITE_DIR
// Exits with 77 (skipped) when there is no chromium or no puppeteer-core.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { fetchTimeout } from '../src/shared/limits.js';
import { browserTests, faultProxy, prompt, screen, waitForScreen, waitForStatus } from './site.mjs';

const site = await browserTests(process.argv[2], { before, after });

const root = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const byValue = fs
  .readFileSync(path.join(root, 'record_by_value/record_by_value.cpp'), 'utf8')
  .replace(/\r\n/g, '\n')
  .replace('data.age += 10;', 'data.age += 20;');
const edited = '?program=record_by_value#source=' + encodeURIComponent(byValue);
const compiled = 60000; // the first compile also loads the compiler
const timedOut = fetchTimeout + compiled; // the page's own time-out, and some for a busy machine

// A page through a fault proxy, with the proxy; close() closes both and
// checks that the page had no problem but a request that failed for the
// files named (as a fault's request does).
async function through(query, failing = []) {
  const proxy = await faultProxy(Number(new URL(site.server.url).port));
  const page = await site.browser.newPage();
  const close = async () => {
    page.problems.splice(0, page.problems.length, ...page.problems.filter((p) => !failing.some((f) => p.startsWith('failed: ') && p.includes(f))));
    await page.close();
    proxy.close();
  };
  return { proxy, page, close, go: () => page.goto(`http://127.0.0.1:${proxy.port}/index.html${query}`) };
}

// Until ready() is true, of what the proxy has seen the page ask; a failure
// after a minute, which says what.
async function until(ready, what) {
  const deadline = Date.now() + compiled;
  while (!ready()) {
    assert.ok(Date.now() < deadline, what());
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

const damaged = "Nothing ran: the compiler's files came damaged; reload, or ask whoever serves this page.";

test("the compiler's files cut in half are fetched again past the cache, said in one line while they stay cut, and taken whole once mended", async () => {
  const { proxy, page, close, go } = await through(edited);
  const files = ['llvm.core.wasm', 'llvm-resources.tar', 'prelude.h.pch'];
  const asked = (file) => proxy.asked.filter((p) => p.startsWith(`/clang/${file}?v=`)).length;
  try {
    for (const file of files) proxy.fault('/clang/' + file, 'half', 2);
    await go();
    await waitForStatus(page, damaged, compiled);
    // Each file's fetches go on by themselves, once one has failed the load.
    await until(() => files.every((file) => asked(file) === 2), () => `each asked again: ${proxy.asked.join(' ')}`);
    assert.deepEqual((await screen(page)).filter((row) => row), [], 'no engine message in the terminal');
    // The server mended: the browser keeps the cut files as immutable, and the
    // check takes each past the cache once more.
    proxy.asked.length = 0;
    await page.click('#run');
    await waitForScreen(page, 'age is 25', compiled);
    for (const file of files) assert.equal(asked(file), 1, `${file}: ${proxy.asked.join(' ')}`);
  } finally {
    await close();
  }
});

test("a run's worker that does not load is replaced by another, or the run says so in one line: a 404, a closed connection, a server that never answers (for the program's module too)", async () => {
  const { proxy, page, close, go } = await through('?program=record_by_value', ['/run-worker.js', '/record_by_value.wasm']);
  const running = 'record_by_value is running';
  try {
    // The program's module never sent: the run says so, and the next Run
    // fetches it again; the first worker the page makes then gets a 404.
    proxy.fault('/record_by_value.wasm', 'hold', 1);
    proxy.fault('/run-worker.js', '404', 1);
    await go();
    await waitForStatus(page, 'Could not run record_by_value: the server stopped answering; reload, or ask whoever serves this page.', timedOut);
    await page.click('#run');
    await waitForScreen(page, prompt);
    assert.equal(await page.$eval('#status', (e) => e.textContent), running);
    // Every one from now, its connection closed unanswered (as Chromium tries
    // such a request twice, one would not do): the spare made ahead, which the
    // next run takes, and any made for the run after.
    proxy.fault('/run-worker.js', 'gone');
    await page.click('#run');
    await page.click('#run');
    await waitForStatus(page, "Could not run record_by_value: its worker could not load (is the network gone?); reload, or ask whoever serves this page.");
    proxy.mend('/run-worker.js');
    await page.click('#run');
    await waitForStatus(page, running);
    await waitForScreen(page, prompt);
    proxy.fault('/run-worker.js', 'hold');
    await page.click('#run');
    await page.click('#run');
    await waitForStatus(page, 'Could not run record_by_value: the server stopped answering; reload, or ask whoever serves this page.', timedOut);
  } finally {
    await close();
  }
});

test('the compiler whose file never comes, or whose worker ends while it loads or after a compile: said in one line, and the next Run starts it anew; its helper ended, Step goes without', async () => {
  const wasm = '/clang/llvm.core.wasm';
  const { proxy, page, close, go } = await through(edited, [wasm]);
  // The compiler's worker, closed as if it had ended on its own.
  const closeCompiler = async () => {
    const worker = page.workers().find((w) => w.url().endsWith('/compile-worker.js'));
    assert.ok(worker, page.workers().map((w) => w.url()).join(' '));
    await worker.evaluate(() => self.close());
  };
  try {
    proxy.fault(wasm, 'hold');
    await go();
    await waitForStatus(page, 'Nothing ran: the server stopped answering while the compiler loaded; reload, or ask whoever serves this page.', timedOut);
    assert.equal(proxy.held(wasm), 1);
    await page.click('#run');
    await until(() => proxy.held(wasm) === 2, () => `asked again: ${proxy.asked.join(' ')}`);
    await closeCompiler();
    await waitForStatus(page, 'Nothing ran: the compiler stopped before it answered; Run starts it anew.');
    proxy.mend(wasm);
    await page.click('#run');
    await waitForScreen(page, 'age is 25', compiled);
    await page.click('#stop');
    await waitForStatus(page, 'record_by_value ended with status 130');
    await closeCompiler();
    await page.click('#run');
    await waitForStatus(page, 'record_by_value (edited) is running', compiled);
    await waitForScreen(page, 'age is 25');
    // The compiler's helper, which Step asks first (once it has stepped, so it
    // has surely started), closed as well: Step goes on without it.
    const stepping = 'record_by_value (edited) is stepping, line 17';
    await page.click('#step');
    await waitForStatus(page, stepping, compiled);
    await page.click('#stop');
    const helper = page.workers().find((w) => w.url().endsWith('/compile-worker.js#helper'));
    assert.ok(helper, page.workers().map((w) => w.url()).join(' '));
    await helper.evaluate(() => self.close());
    await page.click('#step');
    await waitForStatus(page, stepping, compiled);
  } finally {
    await close();
  }
});
