// The web page's figures: what each program sends, and the time from loading
// the page to the program's first text, in headless Chromium. It fails when a
// program sends 1 MB or more. Usage, once the site is built:
//   node bench/web.mjs build/web/site [RUNS]
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';
import { serve, findChromium, launch } from '../web/test/site.mjs';

const siteDir = process.argv[2] || 'build/web/site';
const runs = Number(process.argv[3] || 10);
const require = createRequire(new URL('../web/package.json', import.meta.url));
const puppeteer = require('puppeteer-core');

const firstText = {
  student_scores: "Student's name:",
  record_by_value: ' before process...',
  member_args: ' before process...',
};
const sources = {
  student_scores: ['student_scores.cpp'],
  record_by_value: ['record_by_value.cpp', 'mydata.h'],
  member_args: ['member_args.cpp', 'mydata.h'],
};
const page_files = ['index.html', 'app.js', 'style.css', 'xterm.js', 'xterm.css'];
const size = (file) => fs.statSync(path.join(siteDir, file)).size;

let failed = false;
console.log('| program | page, xterm.js and CSS | program .js | .wasm | source shown | in all |');
console.log('|---|---:|---:|---:|---:|---:|');
for (const program of Object.keys(firstText)) {
  const page = page_files.reduce((sum, f) => sum + size(f), 0);
  const js = size(program + '.js');
  const wasm = size(program + '.wasm');
  const shown = sources[program].reduce((sum, f) => sum + size('src/' + f), 0);
  const all = page + js + wasm + shown;
  console.log(`| \`${program}\` | ${page} | ${js} | ${wasm} | ${shown} | ${all} |`);
  if (all >= 1000000) {
    console.error(`${program} sends ${all} bytes, 1 MB or more`);
    failed = true;
  }
}

const server = await serve(siteDir);
const browser = await launch(puppeteer, findChromium());
console.log(`\nmilliseconds from the start of loading to the first text, ${runs} runs each, cold cache:\n`);
console.log('| program | fastest | median | slowest |');
console.log('|---|---:|---:|---:|');
for (const [program, text] of Object.entries(firstText)) {
  const times = [];
  for (let i = 0; i < runs; i++) {
    const context = await browser.createBrowserContext(); // nothing cached from the last run
    const page = await context.newPage();
    await page.goto(server.url + 'index.html?program=' + program, { waitUntil: 'domcontentloaded' });
    const handle = await page.waitForFunction(
      (wanted) =>
        [...document.querySelectorAll('.xterm-rows > div')]
          .map((row) => row.textContent.replace(/\u00a0/g, ' '))
          .join('\n')
          .includes(wanted) && performance.now(),
      { polling: 'mutation', timeout: 20000 },
      text,
    );
    times.push(await handle.jsonValue());
    await context.close();
  }
  times.sort((a, b) => a - b);
  const ms = (t) => t.toFixed(0);
  console.log(
    `| \`${program}\` | ${ms(times[0])} | ${ms(times[Math.floor(times.length / 2)])} | ${ms(times[times.length - 1])} |`,
  );
}
await browser.close();
server.close();
process.exit(failed ? 1 : 0);
