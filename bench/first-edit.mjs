// The first edit of a visit, in headless Chromium from a static server on
// 127.0.0.1, side by side with g++ compiling and running the same source here
// (one after the other in each round):
// - typed: a learner opens `record_by_value`, clicks into the source, types
//   for 2 s and presses Run at once; from the press to the edited program's
//   first text;
// - a link: the page opened with an edit in its address, which it runs at
//   once; from the start of loading to the edited program's first text.
// Each in a fresh profile (nothing cached: its first visit), and then in a
// second tab of that profile once the browser has kept the compiled compiler
// in its code cache (or 15 s have passed). With a second site (the page as it
// was before a change, say), each round measures both, one after the other.
// It prints the machine's load before and after, as the figures depend on it.
// Usage, once the site is built:
//   node bench/first-edit.mjs build/web/site [RUNS [OTHER_SITE]]
// (bench/web.mjs runs it too, and fails if this does).
import fs from 'node:fs';
import path from 'node:path';
import os from 'node:os';
import { fileURLToPath } from 'node:url';
import { execFileSync, spawnSync } from 'node:child_process';
import { createRequire } from 'node:module';
import { serve, findChromium, launch } from '../web/test/site.mjs';

const siteDir = process.argv[2] || 'build/web/site';
const runs = Number(process.argv[3] || 10);
const require = createRequire(new URL('../web/package.json', import.meta.url));
const puppeteer = require('puppeteer-core');
const root = path.join(path.dirname(fileURLToPath(import.meta.url)), '..');
const spread = (times) => {
  const t = [...times].sort((a, b) => a - b);
  return [t[0], t[Math.floor(t.length / 2)], t[t.length - 1]];
};
const load = () => os.loadavg().map((x) => x.toFixed(1)).join(', ');
const loadBefore = load();

const sites = [siteDir, ...process.argv.slice(4)];
const servers = await Promise.all(sites.map((dir) => serve(dir)));
let server = servers[0];
const original = fs.readFileSync(path.join(root, 'record_by_value/record_by_value.cpp'), 'utf8');
const typed = '// typed for two seconds';

const shown = (page, timeout = 120000) =>
  page
    .waitForFunction(
      () =>
        /\(edited\) is running/.test(document.getElementById('status').textContent) &&
        document.querySelector('.xterm-rows').textContent.includes('before process') &&
        performance.now(),
      { polling: 'mutation', timeout },
    )
    .then((h) => h.jsonValue());

// An edit from a link: from the start of loading to the edited program's first text.
async function fromLink(browser) {
  const page = await browser.newPage();
  await page.setViewport({ width: 1400, height: 900 });
  await page.goto(server.url + 'index.html?program=record_by_value#source=' + encodeURIComponent(original + typed + '\n'));
  const end = await shown(page);
  await page.close();
  return end;
}

// A visit's first edit: the time from Run to the edited program's first text.
async function firstEdit(browser) {
  const page = await browser.newPage();
  await page.setViewport({ width: 1400, height: 900 }); // the terminal in view beside the source, where xterm.js draws
  await page.goto(server.url + 'index.html?program=record_by_value');
  await page.waitForFunction(() => document.querySelector('.xterm-rows')?.textContent.includes('before process'), { timeout: 20000 });
  await page.waitForSelector('#editor .file:not([hidden]) .cm-content');
  await page.click('#editor .file:not([hidden]) .cm-content');
  await page.keyboard.down('Control');
  await page.keyboard.press('End');
  await page.keyboard.up('Control');
  await page.keyboard.type(typed, { delay: 2000 / typed.length });
  const start = await page.evaluate(() => {
    const t = performance.now();
    document.getElementById('run').click();
    return t;
  });
  const end = await shown(page);
  await page.close();
  return end - start;
}

// Whether the profile's code cache holds the compiled module of the compiler
// at this address (an entry by its address names, by a hash, the entry with
// the code).
function kept(profile) {
  const cache = path.join(profile, 'Default', 'Code Cache', 'wasm');
  if (!fs.existsSync(cache)) return false;
  const entries = fs.readdirSync(cache).filter((f) => /_0$/.test(f));
  const read = (entry) => fs.readFileSync(path.join(cache, entry)).toString('latin1');
  const hashes = entries.map(read).filter((t) => t.includes(`${server.url}clang/llvm.core.wasm`)).flatMap((t) => t.match(/[0-9A-F]{64}/g) ?? []);
  return entries.some((entry) => hashes.some((h) => read(entry).slice(0, 200).includes(h)) && fs.statSync(path.join(cache, entry)).size > 1e6);
}

const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'bench-first-edit-'));
fs.writeFileSync(path.join(tmp, 'record_by_value.cpp'), original + typed + '\n');
fs.copyFileSync(path.join(root, 'common/mydata.h'), path.join(tmp, 'mydata.h'));
const gxx = () => {
  const t = performance.now();
  execFileSync('g++', ['-std=c++17', '-O0', '-Wall', '-Wextra', '-o', 'program', 'record_by_value.cpp'], { cwd: tmp });
  // Its status is not its own to give here: the pause's command is not on the PATH.
  const ran = spawnSync('./program', { cwd: tmp, input: 'k', env: { PATH: '/nonexistent' }, encoding: 'latin1' });
  if (!ran.stdout.includes('age is 15')) throw new Error('g++: ' + ran.stdout + ran.stderr);
  return performance.now() - t;
};

// For each site: { typed: [fresh, second], link: [fresh, second], kept }.
const times = sites.map(() => ({ typed: [[], []], link: [[], []], kept: 0 }));
const gxxTimes = [];
// A fresh profile's visit, then a second tab's once the code is kept.
async function visits(measure, into, site) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'bench-profile-'));
  const browser = await launch(puppeteer, findChromium(), { userDataDir: profile });
  into[0].push(await measure(browser));
  gxxTimes.push(gxx());
  for (const until = Date.now() + 15000; !kept(profile) && Date.now() < until; ) await new Promise((r) => setTimeout(r, 100));
  if (kept(profile)) site.kept++;
  into[1].push(await measure(browser));
  gxxTimes.push(gxx());
  await browser.close();
  fs.rmSync(profile, { recursive: true, force: true });
}
for (let i = 0; i < runs; i++) {
  for (const [k, site] of times.entries()) {
    server = servers[k];
    await visits(firstEdit, site.typed, site);
    await visits(fromLink, site.link, site);
  }
}
fs.rmSync(tmp, { recursive: true });
for (const each of servers) each.close();

console.log(`\nThe first edit of a visit, ${runs} rounds, ms (load average before: ${loadBefore}; after: ${load()}; ${os.cpus().length} cores):\n`);
console.log('| site | | runs | fastest | median | slowest | median against g++ |');
console.log('|---|---|---:|---:|---:|---:|---:|');
const [, gMedian] = spread(gxxTimes);
const row = (site, what, list) => {
  const [fast, median, slow] = spread(list);
  console.log(`| ${site} | ${what} | ${list.length} | ${fast.toFixed(0)} | ${median.toFixed(0)} | ${slow.toFixed(0)} | ${(median / gMedian).toFixed(2)}× |`);
};
let failed = false;
for (const [k, { typed: t, link, kept: n }] of times.entries()) {
  const name = k === 0 ? 'this' : sites[k];
  row(name, 'typed 2 s, Run at once: a fresh profile', t[0]);
  row(name, 'typed 2 s, Run at once: a second tab', t[1]);
  row(name, 'a link, from loading: a fresh profile', link[0]);
  row(name, 'a link, from loading: a second tab', link[1]);
  const ofFresh = spread(link[1])[1] / spread(link[0])[1];
  console.log(`| ${name} | a link: second tab's median against a fresh profile's | | | ${ofFresh.toFixed(2)} | | |`);
  console.log(`| ${name} | the compiled compiler kept in the code cache | ${n} of ${2 * runs} profiles | | | | |`);
  // The gates, for this site only, with room for a busy machine: the first
  // edit typed within 2.5 times g++ (a compiler still loading or cold at the
  // Run takes 3.5 to 5 times), and the compiled compiler kept for a second
  // visit in most profiles (none, if the module is not compiled from the
  // response).
  if (k === 0 && spread(t[0])[1] / gMedian > 2.5) {
    console.error(`a fresh profile's first edit took ${(spread(t[0])[1] / gMedian).toFixed(2)} times g++, more than 2.5`);
    failed = true;
  }
  if (k === 0 && n <= runs) {
    console.error(`the compiled compiler was kept in ${n} of ${2 * runs} profiles, half or fewer`);
    failed = true;
  }
}
row('', 'g++ -O0, compile and run', gxxTimes);
process.exit(failed ? 1 : 0);
