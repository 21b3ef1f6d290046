// The site in headless Chromium, typed at with real key events and read from
// the terminal's text in the page. Usage:
//   node web/test/browser.test.mjs SITE_DIR [SCREENSHOT_DIR]
// Exits with 77 (skipped) when there is no chromium or no puppeteer-core.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { serve, findChromium, launch, screen, waitForScreen, waitForStatus } from './site.mjs';

const siteDir = process.argv[2];
const shotDir = process.argv[3];
const prompt = 'Press any key to continue . . .';

let puppeteer = null;
try {
  puppeteer = (await import('puppeteer-core')).default;
} catch {
  console.log('skipped: no puppeteer-core; install it with: (cd web && npm ci)');
  process.exit(77);
}
const chromium = findChromium();
if (!chromium) {
  console.log('skipped: no chromium; install it with: apt-get install chromium');
  process.exit(77);
}
if (!siteDir || !fs.existsSync(path.join(siteDir, 'index.html'))) {
  console.error('no site at ' + siteDir);
  process.exit(1);
}

let server;
let browser;
before(async () => {
  server = await serve(siteDir);
  browser = await launch(puppeteer, chromium);
});
after(async () => {
  await browser?.close();
  server?.close();
});

async function open(query) {
  const page = await browser.newPage();
  await page.setViewport({ width: 1400, height: 900 }); // wide enough for the source beside
  const problems = [];
  page.on('pageerror', (e) => problems.push(String(e)));
  page.on('requestfailed', (r) => problems.push('failed: ' + r.url()));
  await page.goto(server.url + 'index.html' + query);
  page.problems = problems;
  return page;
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
  assert.match(await page.$eval('#source', (e) => e.textContent), /student s\[2\]/);
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('record_by_value: the Big5 apostrophe as on code page 950, and Run again', async () => {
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
  await page.click('#again');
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
  await page.click('#again');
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
  await page.click('#again');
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
