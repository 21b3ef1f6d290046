// The page in Traditional Chinese and in English, in headless Chromium (CTest's
// web_i18n_browser): chosen from the browser's languages or ?lang=, switched
// on the page; its words Chinese, what the programs write not.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { browserTests, prompt, promptZh, screen, waitForScreen, waitForStatus } from './site.mjs';
import { tables } from '../src/i18n/i18n.js';

const siteDir = process.argv[2];
const root = path.join(path.dirname(fileURLToPath(import.meta.url)), '../..');
const site = await browserTests(siteDir, { before, after });
const zh = tables['zh-TW'];
const en = tables.en;

// A page whose browser asks for these languages, first to last. It keeps
// every text that the status line and the compiler's bytes show, in
// window.seen.status and window.seen.bytes.
async function open(query, languages) {
  const page = await site.browser.newPage();
  await page.evaluateOnNewDocument((list) => {
    Object.defineProperty(navigator, 'languages', { get: () => list });
    Object.defineProperty(navigator, 'language', { get: () => list[0] });
    window.seen = { status: [], bytes: [] };
    document.addEventListener('DOMContentLoaded', () => {
      for (const [id, seen] of Object.entries(window.seen)) {
        const e = document.getElementById(id);
        // What the page's script said before this (its first status).
        if (e.textContent) seen.push(e.textContent);
        new MutationObserver(() => seen.push(e.textContent)).observe(e, { childList: true, characterData: true, subtree: true });
      }
    });
  }, languages);
  await page.setViewport({ width: 1400, height: 900 });
  await page.goto(site.server.url + 'index.html' + query);
  return page;
}

// The page's fixed words: the buttons, headings and the terminal's help.
const fixedWords = (page) =>
  page.evaluate(() => ({
    lang: document.documentElement.lang,
    title: document.title,
    run: document.getElementById('run').textContent,
    stop: document.getElementById('stop').textContent,
    step: document.getElementById('step').textContent,
    back: document.getElementById('back').textContent,
    continue: document.getElementById('continue').textContent,
    reset: document.getElementById('reset').textContent,
    memory: document.getElementById('memory-heading').textContent,
    runSource: document.getElementById('run-source').getAttribute('aria-label'),
    terminal: document.getElementById('console').getAttribute('aria-label'),
    terminalKeys: document.getElementById('terminal-keys').textContent,
    thingsToTry: document.querySelector('#reading h2').textContent,
  }));
const wanted = (table, lang) => ({
  lang,
  title: table.title,
  run: table.run,
  stop: table.stop,
  step: table.step,
  back: table.back,
  continue: table.continue,
  reset: table.reset,
  memory: table.memory,
  runSource: table.runSource,
  terminal: table.terminal,
  terminalKeys: table.terminalKeys,
  thingsToTry: table.thingsToTry,
});

test('a browser in Taiwan gets the page in Chinese; the program\'s own text stays as the program writes it, the pause is a Chinese console\'s', async () => {
  const page = await open('?program=student_scores', ['zh-TW', 'zh', 'en-US']);
  await waitForScreen(page, "Student's name:");
  assert.deepEqual(await fixedWords(page), wanted(zh, 'zh-TW'));
  assert.equal(zh.run, '執行');
  assert.equal(await page.$eval('#status', (e) => e.textContent), 'student_scores 執行中');
  assert.equal(await page.$eval('#notice', (e) => e.textContent), zh.chosen('student_scores'));
  // The experiments under the Chinese README's titles.
  const titles = await page.$$eval('#experiments button', (b) => b.map((e) => e.textContent));
  assert.equal(titles[0], '如果 func 用傳參考的方式接收結構變數呢？');
  await page.keyboard.type('ab\n90\ncd\n75\n');
  await waitForScreen(page, promptZh);
  assert.equal(promptZh, '請按任意鍵繼續 . . .');
  await waitForScreen(page, 'Math score=75');
  assert.ok(!(await screen(page)).join('\n').includes(prompt), 'no English prompt');
  await page.keyboard.press('x');
  await waitForStatus(page, 'student_scores 已結束，結束狀態 0');
  await page.close();
});

test('zh-HK and zh-Hant are Chinese too; ?lang=en gives English whatever the browser asks', async () => {
  for (const [query, languages, table, lang] of [
    ['', ['zh-HK'], zh, 'zh-TW'],
    ['', ['zh-Hant', 'en'], zh, 'zh-TW'],
    ['', ['zh-CN', 'en-GB'], en, 'en'],
    ['?lang=en', ['zh-TW'], en, 'en'],
    ['?lang=zh-TW', ['en-US'], zh, 'zh-TW'],
  ]) {
    const page = await open(query, languages);
    assert.deepEqual(await fixedWords(page), wanted(table, lang), `${query} ${languages}`);
    await page.close();
  }
});

test('the switch on the page opens the same program in the other language, and says which is current', async () => {
  const page = await open('?program=member_args', ['en-US']);
  await waitForScreen(page, prompt);
  assert.equal(await page.$eval('#languages a[aria-current]', (a) => a.textContent), 'English');
  await Promise.all([page.waitForNavigation(), page.click('#languages a[data-lang="zh-TW"]')]);
  const url = new URL(page.url());
  assert.equal(url.searchParams.get('lang'), 'zh-TW');
  assert.equal(url.searchParams.get('program'), 'member_args');
  await waitForScreen(page, "In main(),Tina Ho's age is 5");
  assert.equal(await page.$eval('#languages a[aria-current]', (a) => a.textContent), '中文');
  assert.equal(await page.$eval('#step', (e) => e.textContent), '逐步執行');
  // An edit goes along to the other language, and runs there.
  const edited = fs.readFileSync(path.join(root, 'member_args/member_args.cpp'), 'utf8').replace('"Tina Ho"', '"Nina Ho"');
  await page.evaluate((hash) => (window.location.hash = hash), '#source=' + encodeURIComponent(edited));
  await waitForScreen(page, "In main(),Nina Ho's age is 5", 90000);
  await Promise.all([page.waitForNavigation(), page.click('#languages a[data-lang="en"]')]);
  assert.equal(new URL(page.url()).searchParams.get('lang'), 'en');
  await waitForScreen(page, "In main(),Nina Ho's age is 5", 90000);
  assert.equal(await page.$eval('#status', (e) => e.textContent), 'member_args (edited) is running');
  await page.close();
});

test('stepping in Chinese: the status, the memory view\'s labels and the README\'s diagram in Chinese', async () => {
  const page = await open('?program=record_by_value', ['zh-TW']);
  await waitForScreen(page, promptZh);
  assert.match(await page.$eval('#diagram', (e) => e.textContent), /^main 的結構變數 +func 的參數/);
  await page.keyboard.press('x');
  await waitForStatus(page, 'record_by_value 已結束，結束狀態 0');
  // Two steps: the first stop is before main's record is made.
  for (const n of [1, 2]) {
    await page.click('#step');
    await page.waitForFunction((k) => document.getElementById('step-count').textContent === `第 ${k} 步`, { timeout: 20000 }, n);
  }
  assert.match(await page.$eval('#status', (e) => e.textContent), /^record_by_value 逐步執行中，第 \d+ 行$/);
  const view = await page.$eval('#memory-view', (e) => e.textContent);
  assert.match(view, /main，第 \d+ 行/);
  assert.match(view, /data: mydata，位址 0x[0-9a-f]+，20 個位元組/);
  // The README's diagram gives way to the view, and the program's text is its own.
  assert.equal(await page.$eval('#diagram', (e) => e.hidden), true);
  // The globals and the heap by their Chinese names, in the view and where a
  // pointer points into them.
  const source = 'int total = 0;\nint main()\n{\n    int *p = &total;\n    int *q = new int(5);\n    *p = *q;\n    delete q;\n}\n';
  await page.evaluate((hash) => (window.location.hash = hash), '#source=' + encodeURIComponent(source) + '&step=3&input=');
  await page.waitForFunction(() => document.getElementById('step-count').textContent === '第 3 步', { timeout: 90000 });
  const label = (start) => page.$eval(`#memory-view [role=treeitem][aria-label^="${start}"]`, (e) => e.getAttribute('aria-label').replace(/0x[0-9a-f]+/g, 'ADDR'));
  assert.equal(await label('p: '), 'p: int *，位址 ADDR，4 個位元組 = ADDR → 全域變數: total');
  assert.equal(await label('q: '), 'q: int *，位址 ADDR，4 個位元組 = ADDR → 堆積（heap）: new int #1');
  assert.equal(await page.$eval('#memory-view .frame.heap', (e) => e.getAttribute('aria-label')), '堆積（heap）');
  assert.equal(await page.$eval('#memory-view [role=tree]', (e) => e.getAttribute('aria-label')), '程式的記憶體：全域變數、依呼叫順序排列的進行中函式呼叫、堆積（heap）');
  await page.close();
});

test('an edit on the Chinese page: the compiler\'s loading, a crash with its line, Step\'s refusal, CodeMirror\'s search panel and the terminal\'s label, all in Chinese', async () => {
  const source = [
    '#include <iostream>',
    'using namespace std;',
    'int main()',
    '{',
    '    int a[2] = {};',
    '    for (int i = 0; i <= 2; i++)',
    '        a[i] = i;',
    '    cout << a[0] << endl;',
    '}',
    '',
  ].join('\n');
  const page = await open('?program=student_scores#source=' + encodeURIComponent(source), ['zh-TW']);
  await waitForStatus(page, 'student_scores 當掉了：陣列索引超出範圍，第 7 行，結束狀態 139', 90000);
  const seen = await page.evaluate(() => window.seen);
  assert.ok(seen.status.includes('正在載入編譯器：'), seen.status.join('\n'));
  assert.ok(seen.bytes.some((s) => /^\d+\.\d \/ \d+\.\d MB（\d+%）$/.test(s)), seen.bytes.join('\n'));

  // Step's refusal, with its line.
  const lambda = 'int main()\n{\n    auto f = [] { return 0; };\n    return f();\n}\n';
  await page.evaluate((hash) => (window.location.hash = hash), '#source=' + encodeURIComponent(lambda));
  await waitForStatus(page, 'student_scores 已結束，結束狀態 0', 90000);
  await page.click('#step');
  await waitForStatus(page, '這個程式無法逐步執行：lambda 運算式，第 3 行。「執行」還是可以執行它。', 90000);

  // CodeMirror's search panel, and the terminal's input.
  await page.click('.cm-content');
  await page.keyboard.down('Control');
  await page.keyboard.press('f');
  await page.keyboard.up('Control');
  await page.waitForSelector('.cm-search');
  const panel = await page.$eval('.cm-search', (e) => ({
    find: e.querySelector('input[name=search]').getAttribute('placeholder'),
    buttons: [...e.querySelectorAll('button')].map((b) => b.getAttribute('aria-label') || b.textContent),
    labels: [...e.querySelectorAll('label')].map((l) => l.textContent),
  }));
  assert.deepEqual(panel, {
    find: '尋找',
    buttons: ['下一個', '上一個', '全部', '取代', '全部取代', '關閉'],
    labels: ['大小寫須相符', '規則運算式', '全字相符'],
  });
  assert.equal(await page.$eval('#terminal textarea', (e) => e.getAttribute('aria-label')), '終端機的輸入');
  await page.close();
});

test('stepping in Chinese says nothing of its own in English: a heap block, a null pointer, a long array, a char array with no NUL, a pointer past an array, a long string', async () => {
  const source = [
    '#include <cstdio>',
    '#include <string>',
    'struct node {',
    '    int value;',
    '    node *next;',
    '};',
    'int main()',
    '{',
    '    int many[70] = {};',
    "    char raw[3] = {'a', 'b', 'c'};",
    '    node *head = new node{7, nullptr};',
    '    node *none = nullptr;',
    '    int *end = many + 70;',
    "    std::string text(80, 'x');",
    '    many[3] = 1;',
    '    head->value = 8;',
    '    std::printf("%d %d %c\\n", many[3], head->value, raw[0]);',
    '    delete head;',
    '    return none == nullptr && end > many ? 0 : 1;',
    '}',
    '',
  ].join('\n');
  const page = await open('?program=student_scores#source=' + encodeURIComponent(source) + '&step=1&input=', ['zh-TW']);
  await page.waitForFunction(() => document.getElementById('step-count').textContent === '第 1 步', { timeout: 90000 });
  // Every word the memory view and the step say, state by state, to the end.
  const said = [];
  for (let n = 1; ; n++) {
    said.push(
      ...(await page.evaluate(() => {
        const view = document.getElementById('memory-view');
        return [
          ...[...view.querySelectorAll('[aria-label], [aria-description]')].flatMap((e) => [e.getAttribute('aria-label'), e.getAttribute('aria-description')]),
          ...[...view.querySelectorAll('.note, .more, .frame-head')].map((e) => e.textContent),
          document.getElementById('step-said').textContent,
        ].filter(Boolean);
      })),
    );
    if ((await page.$eval('#step-line', (e) => e.textContent)) === '第 20 行') break;
    await page.click('#step');
    await page.waitForFunction((k) => document.getElementById('step-count').textContent === `第 ${k} 步`, { timeout: 20000 }, n + 1);
  }
  const all = said.join('\n');
  // What is left once the program's own is taken out (its texts, chars,
  // addresses, names and types, and C++'s own words) is Chinese; a term's
  // English after it in parentheses, as Taiwan's textbooks give it, is too.
  const programs = new Set(['main', 'many', 'raw', 'head', 'none', 'end', 'text', 'node', 'value', 'next', 'int', 'char', 'std', 'string', 'new']);
  const english = all
    .replace(/"(?:[^"\\]|\\.)*"/g, '')
    .replace(/'(?:[^'\\]|\\.)+'/g, '')
    .replace(/\b0x[0-9a-f]+\b/g, '')
    .replace(/(?<=\p{Script=Han})（[a-z ]+）/gu, '')
    .match(/[A-Za-z_]\w*/g)
    ?.filter((w) => !programs.has(w));
  assert.deepEqual([...new Set(english ?? [])], []);
  // And the view did show each of them.
  for (const shown of ['還有 6 個元素', '= 0x0 → 空指標', '"abc"（結尾沒有空字元', '（80 個字元）（在堆積的 0x', '→ 不在任何變數裡，剛好在 main: many 的結尾之後', '建立了 （位於 0x']) {
    assert.ok(all.includes(shown), shown);
  }
  await page.close();
});
