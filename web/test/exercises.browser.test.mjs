// The exercises on the page, in headless Chromium (CTest's
// web_exercises_browser): ?exercise=ID opens one with its starting code; its
// region, Check and the verdict, found by role and name as a screen reader
// finds them; the hints in turn; the list of exercises and what is passed,
// after a reload; the page in Chinese. Usage: node web/test/exercises.browser.test.mjs SITE_DIR
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { browserTests } from './site.mjs';
import { tables } from '../src/i18n/i18n.js';

const siteDir = process.argv[2];
const root = path.join(path.dirname(fileURLToPath(import.meta.url)), '../..');
const site = await browserTests(siteDir, { before, after });
const en = tables.en;
const zh = tables['zh-TW'];

// Each test in a browser context of its own: its own localStorage.
async function open(query, context = null) {
  context ??= await site.browser.createBrowserContext();
  const page = await context.newPage();
  await page.setViewport({ width: 1400, height: 900 });
  await page.goto(site.server.url + 'index.html' + query);
  return page;
}

// The verdict once a Check has ended: the status in the region named name.
async function check(page, region, button) {
  const verdict = await page.waitForSelector(`::-p-aria([name="${region}"][role="region"]) ::-p-aria([role="status"])`);
  const before = await verdict.evaluate((e) => e.textContent);
  const checking = [en.checking, zh.checking];
  await (await page.waitForSelector(`::-p-aria([name="${region}"][role="region"]) ::-p-aria([name="${button}"][role="button"])`)).click();
  await page.waitForFunction(
    (e, was, busy) => e.textContent !== was && !busy.includes(e.textContent),
    { timeout: 120000 },
    verdict,
    before,
    checking,
  );
  return verdict.evaluate((e) => e.textContent);
}

// The editor's text of a file, once the editor holds it.
const editorHas = (page, text) => page.waitForFunction((t) => document.querySelector('#editor .cm-content')?.textContent.includes(t), { timeout: 60000 }, text);

// An edit made in the editor as a learner may make it: all of the shown
// file selected and the changed text pasted over it.
async function replaceLine(page, from, to) {
  const sel = '#editor .file:not([hidden]) .cm-content';
  const text = await page.$eval(sel, (e) => [...e.querySelectorAll('.cm-line')].map((l) => l.textContent).join('\n'));
  assert.ok(text.includes(from), `the editor has ${JSON.stringify(from)}`);
  await page.focus(sel);
  await page.keyboard.down('Control');
  await page.keyboard.press('a');
  await page.keyboard.up('Control');
  await page.$eval(sel, (e, changed) => {
    const data = new DataTransfer();
    data.setData('text/plain', changed);
    e.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
  }, text.replace(from, to));
  await page.waitForFunction((s, t) => [...document.querySelector(s).querySelectorAll('.cm-line')].map((l) => l.textContent).join('\n').includes(t), {}, sel, to);
}

test('reach-main: the start is "Not yet" with its hints in turn; main adding 10 is "Not yet"; a reference passes, and stays passed, with its code, after a reload and in a new tab', async () => {
  const page = await open('?exercise=reach-main');
  await editorHas(page, 'void func(mydata data)');
  const task = await page.$eval('#exercise-task', (e) => e.textContent);
  assert.match(task, /func's change reaches/);
  let said = await check(page, en.exercise, en.check);
  assert.ok(said.startsWith(en.exerciseNotYet), said);
  assert.match(said, /Hint 1 of 2: Run it and read main's last line/);
  // Expected and printed side by side, spaces shown.
  assert.equal(await page.$eval('#verdict-expected', (e) => e.textContent), 'In·main(),Tina·Ho’s·age·is·15⏎');
  assert.equal(await page.$eval('#verdict-actual', (e) => e.textContent), 'In·main(),Tina·Ho’s·age·is·5⏎');
  said = await check(page, en.exercise, en.check);
  assert.match(said, /^Not yet\. Hint 2 of 2: func adds 10 to its own data/);
  // main adding 10 itself prints 15 and holds 15: memory tells it apart.
  await replaceLine(page, '    func(data);\n', '    func(data);\n    data.age += 10;\n');
  said = await check(page, en.exercise, en.check);
  assert.match(said, /^Not yet\. Hint 1 of 2: Step to func's closing brace/);
  // One click to the stepped run where the check looked: func's closing brace.
  await page.click('#step-to-check');
  await page.waitForFunction(() => /(^|\W)line 13$/.test(document.getElementById('step-line').textContent), { timeout: 60000 });
  assert.equal(await page.$eval('#step-count', (e) => e.textContent), en.stepCount(8, false), "the 8th step, at func's closing brace");
  await replaceLine(page, '    func(data);\n    data.age += 10;\n', '    func(data);\n');
  await replaceLine(page, 'void func(mydata data)', 'void func(mydata& data)');
  said = await check(page, en.exercise, en.check);
  assert.equal(said, en.exercisePassed);
  const item = await page.waitForSelector('::-p-aria([name="Exercises"]) ::-p-aria([role="listitem"])');
  assert.ok(item);
  const marks = () => page.$$eval('#exercise-list li', (items) => items.map((i) => i.textContent));
  assert.ok((await marks()).some((m) => m.startsWith("Make func's change reach main") && m.endsWith(`(${en.passedMark})`)), await marks());
  await page.reload();
  await page.waitForSelector('#exercise-list li');
  await editorHas(page, 'void func(mydata& data)'); // the learner's code, kept in the address
  assert.ok((await marks()).some((m) => m.endsWith(`(${en.passedMark})`)), 'passed after a reload');
  assert.ok((await marks()).some((m) => m.startsWith('A third student') && m.endsWith(`(${en.notPassedMark})`)));
  // A new tab, its address without the edit: the code as last checked.
  const again = await open('?exercise=reach-main', page.browserContext());
  await editorHas(again, 'void func(mydata& data)');
  // The exercise changed since it was passed (as if its checks had): said so.
  await again.evaluate(() => {
    const all = JSON.parse(localStorage.getItem('records-exercises'));
    all['reach-main'].version = 'an older one';
    localStorage.setItem('records-exercises', JSON.stringify(all));
  });
  await again.reload();
  await again.waitForSelector('#exercise-list li');
  const now = await again.$$eval('#exercise-list li', (items) => items.map((i) => i.textContent));
  assert.ok(now.some((m) => m.startsWith("Make func's change reach main") && m.endsWith(`(${en.changedSincePassed})`)), now);
  await again.close();
  await page.close();
});

test('the page in Chinese: the task, the verdict and its hint in Chinese; a program that does not compile is "還沒" with the compiler\'s words', async () => {
  const page = await open('?exercise=rename-by-address&lang=zh-TW');
  await editorHas(page, 'void func(char* name, int age)');
  assert.match(await page.$eval('#exercise-task', (e) => e.textContent), /透過這個位址/);
  let said = await check(page, zh.exercise, zh.check);
  assert.ok(said.startsWith(zh.exerciseNotYet), said);
  assert.match(said, /提示 1\/2：執行程式/);
  await replaceLine(page, '    age += 10;\n', '    age += ;\n');
  said = await check(page, zh.exercise, zh.check);
  assert.ok(said.startsWith(zh.exerciseNotYet), said);
  assert.match(await page.$eval('#check-messages', (e) => e.textContent), /error: expected expression/);
  await page.close();
});

test('an endless loop: "Couldn\'t check", and no verdict of "Not yet"', async () => {
  const page = await open('?exercise=reach-main');
  await editorHas(page, 'void func(mydata data)');
  await replaceLine(page, '    data.age += 10;\n', '    data.age += 10;\n    while (data.age > 0) data.age++;\n');
  const said = await check(page, en.exercise, en.check);
  assert.equal(said, "Couldn't check: it ran past 100,000 steps");
  await page.close();
});

test('a teacher\'s exercise file opened with the file picker: one with a fault is said in one line, a good one opens and is listed', async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'exercise-files-'));
  const good = fs.readFileSync(path.join(root, 'exercises/record_by_value/01-reach-main.md'), 'utf8');
  const bad = good.replace('at end of main:', 'at the end of main:');
  fs.writeFileSync(path.join(dir, 'bad.md'), bad);
  fs.writeFileSync(path.join(dir, 'mine.md'), good.replace('id: reach-main', 'id: my-own').replace("title: Make func's change reach main", "title: A teacher's own"));
  try {
    const page = await open('?exercise=reach-main');
    await editorHas(page, 'void func(mydata data)');
    const count = await page.$$eval('#exercise-list li', (items) => items.length);
    const picker = await page.waitForSelector('#exercise-file');
    assert.deepEqual(
      await page.accessibility.snapshot({ root: picker }).then((n) => [n.role, n.name]),
      ['button', en.openExerciseFile],
      'the picker is named by its label',
    );
    await picker.uploadFile(path.join(dir, 'bad.md'));
    await page.waitForFunction(() => document.getElementById('exercise-file-said').textContent !== '');
    const line = bad.split('\n').findIndex((l) => l.startsWith('at the end of main')) + 1;
    assert.match(await page.$eval('#exercise-file-said', (e) => e.textContent), new RegExp(`^The exercise file bad\\.md has a fault at line ${line}: "the end of main" is no point`));
    assert.equal(await page.$$eval('#exercise-list li', (items) => items.length), count, 'the other exercises are still listed');
    await Promise.all([page.waitForNavigation(), picker.uploadFile(path.join(dir, 'mine.md'))]);
    assert.equal(new URL(page.url()).searchParams.get('exercise'), 'my-own');
    await page.waitForFunction(() => document.getElementById('exercise-title').textContent === "A teacher's own");
    assert.equal(await page.$$eval('#exercise-list li', (items) => items.length), count + 1);
    await editorHas(page, 'void func(mydata data)');
    assert.ok((await check(page, en.exercise, en.check)).startsWith(en.exerciseNotYet));
    await page.close();
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test('progress saved to a file on one machine and loaded from it on another', async () => {
  const page = await open('?exercise=reach-main');
  await editorHas(page, 'void func(mydata data)');
  await replaceLine(page, 'void func(mydata data)', 'void func(mydata& data)');
  assert.equal(await check(page, en.exercise, en.check), en.exercisePassed);
  // The file the button saves, as the browser would download it.
  const saved = await page.evaluate(async (name) => {
    const clicked = new Promise((resolve) => {
      HTMLAnchorElement.prototype.click = function () {
        resolve(this);
      };
    });
    [...document.querySelectorAll('button')].find((b) => b.textContent === name).click();
    const link = await clicked;
    return { name: link.download, text: await (await fetch(link.href)).text() };
  }, en.exportProgress);
  assert.equal(saved.name, 'exercises-progress.json');
  await page.close();
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'exercise-progress-'));
  try {
    fs.writeFileSync(path.join(dir, saved.name), saved.text);
    fs.writeFileSync(path.join(dir, 'other.json'), '{"not": "progress"}');
    const other = await open('?exercise=third-student');
    await other.waitForSelector('#exercise-list li');
    const marks = () => other.$$eval('#exercise-list li', (items) => items.map((i) => i.textContent));
    assert.ok((await marks()).every((m) => m.endsWith(`(${en.notPassedMark})`)), 'a new machine has passed none');
    const picker = await other.$('#import-progress');
    await picker.uploadFile(path.join(dir, 'other.json'));
    await other.waitForFunction((w) => document.getElementById('exercise-file-said').textContent === w, {}, en.badProgressFile('other.json'));
    await Promise.all([other.waitForNavigation(), picker.uploadFile(path.join(dir, saved.name))]);
    await other.waitForSelector('#exercise-list li');
    assert.ok((await marks()).some((m) => m.startsWith("Make func's change reach main") && m.endsWith(`(${en.passedMark})`)), await marks());
    await other.close();
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
