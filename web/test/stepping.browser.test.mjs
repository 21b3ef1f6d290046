// Stepping on the page, in headless Chromium with real key events: Step, Back,
// Continue and Stop, input at a stepped read, the memory view as a screen
// reader reads it, a link to a step, a phone's screen. Usage:
//   node web/test/stepping.browser.test.mjs SITE_DIR [SCREENSHOT_DIR]
// Exits with 77 (skipped) when there is no chromium or no puppeteer-core.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { browserTests, prompt, screen, waitForScreen, waitForStatus } from './site.mjs';
import { atAgePlusTen, anyAddress, everyAddress } from './views.mjs';

const siteDir = process.argv[2];
const shotDir = process.argv[3];
const compiled = 60000; // the first compile also loads the compiler

const site = await browserTests(siteDir, { before, after });

async function open(query, viewport = { width: 1400, height: 900 }) {
  const page = await site.browser.newPage();
  await page.setViewport(viewport);
  // When the page writes its address, for the test that it waits for stepping to pause.
  await page.evaluateOnNewDocument(() => {
    window.addressWrites = [];
    const replace = history.replaceState.bind(history);
    history.replaceState = (...args) => {
      window.addressWrites.push(performance.now());
      return replace(...args);
    };
  });
  await page.goto(site.server.url + 'index.html' + query);
  return page;
}

const status = (page) => page.$eval('#status', (e) => e.textContent);
const count = (page) => page.$eval('#step-count', (e) => e.textContent);
const focused = (page) => page.evaluate(() => document.activeElement.id || document.activeElement.className);

// The memory view's tree as a screen reader walks it: each item's name, two
// spaces a level.
const tree = (page) =>
  page.$$eval('#memory-view [role=treeitem]', (items) =>
    items.map((item) => {
      let depth = 0;
      for (let p = item.parentElement.closest('[role=treeitem]'); p; p = p.parentElement.closest('[role=treeitem]')) depth++;
      return '  '.repeat(depth) + item.getAttribute('aria-label');
    }),
  );

async function waitForStepping(page, line, timeout = compiled) {
  await waitForStatus(page, `${await page.evaluate(() => new URLSearchParams(location.search).get('program'))} is stepping, line ${line}`, timeout);
}

// F10 (or Shift-F10) from wherever the focus is, and the next state shown.
async function press(page, shift = false) {
  const before = await count(page);
  if (shift) await page.keyboard.down('Shift');
  await page.keyboard.press('F10');
  if (shift) await page.keyboard.up('Shift');
  await page.waitForFunction((b) => document.getElementById('step-count').textContent !== b, { timeout: 10000 }, before);
}

function shot(page, name, element = null) {
  if (!shotDir) return null;
  fs.mkdirSync(shotDir, { recursive: true });
  const file = path.join(shotDir, name + '.png');
  return element ? element.screenshot({ path: file }) : page.screenshot({ path: file, fullPage: true });
}

test('record_by_value: Step to age += 10, two records at two addresses; Back, Step through the kept states, Continue, Stop', async () => {
  const page = await open('?program=record_by_value');
  await waitForScreen(page, prompt);
  await page.click('#step');
  await waitForStepping(page, 17);
  assert.equal(await count(page), 'step 1');
  assert.deepEqual(await tree(page), ['main, line 17']);
  assert.match(await page.$eval('#step-note', (e) => e.textContent), /^The addresses are those that a Run of this program gets too/);
  for (let i = 0; i < 6; i++) await press(page);
  await waitForStepping(page, 12);
  const view = await tree(page);
  const at = (label) => /at (0x[0-9a-f]+)/.exec(label)[1];
  assert.deepEqual(view.map(anyAddress), atAgePlusTen);
  assert.notEqual(at(view[1]), at(view[6]));
  // The line about to run, marked in the source.
  assert.match(await page.$eval('#editor .cm-step-line', (e) => e.textContent), /cout << "In func\(\),"/);
  // What changed stands out: the copy's age, the four bytes the step wrote.
  assert.deepEqual(await page.$$eval('#memory-view .cell.changed', (cells) => cells.map((c) => c.textContent)), ['0f', '00', '00', '00']);
  await shot(page, 'stepping', await page.$('#memory'));
  // In the terminal F10 is the program's key: the next step from outside it
  // is step 8, not 9.
  await page.focus('#terminal textarea');
  await page.keyboard.press('F10');
  await page.focus('#step');
  await press(page);
  assert.equal(await count(page), 'step 8');
  // A screen reader hears each step once: where it is and what changed.
  assert.equal(await page.$eval('#step-said', (e) => e.getAttribute('aria-live')), 'polite');
  assert.match(await page.$eval('#step-said', (e) => e.textContent), /^step 8, line \d+: \S/);
  const after = (await screen(page)).join('\n');
  assert.match(after, /In func\(\),Tina Ho/);
  // and its rows in the accessibility tree as soon as they are drawn.
  assert.match(await page.$eval('.xterm-accessibility-tree', (e) => e.textContent), /In func\(\),Tina Ho/);
  // Back rewinds the terminal too: before line 12's cout, its text is not there.
  const heard = () => page.$eval('#terminal .live-region', (e) => (e.textContent.match(/before process/g) || []).length);
  // What xterm.js holds to announce goes out at its next render: first that.
  await page.waitForFunction(() => (window.term._core?._accessibilityManager?.value?._charsToAnnounce ?? '') === '', { timeout: 5000 });
  const heardBefore = await heard();
  await press(page, true);
  const printed = (await screen(page)).join('\n');
  assert.doesNotMatch(printed, /In func/);
  assert.match(await page.$eval('#step-said', (e) => e.textContent), /^step 7 \(an earlier state\), line 12: /);
  // The screen drawn again is not read out again.
  await page.waitForFunction(() => !window.term.redrawing, { timeout: 5000 });
  await page.waitForFunction(() => (window.term._core?._accessibilityManager?.value?._charsToAnnounce ?? '') === '', { timeout: 5000 });
  assert.ok((await heard()) <= heardBefore, 'the terminal\'s text is not announced again');
  assert.doesNotMatch((await screen(page)).join('\n'), /In func/, 'and it stays as it was');

  // Back shows the state before age += 10, and runs nothing.
  await press(page, true);
  await waitForStepping(page, 11);
  assert.match((await tree(page)).join('\n'), /func, line 11\n.*\n.*\n.*\n {4}age = 5/);
  assert.match(await count(page), /^step 6 \(an earlier state/);
  await press(page);
  await waitForStepping(page, 12);
  assert.equal((await screen(page)).join('\n'), printed, 'forward through the kept states, nothing ran');
  await press(page);
  assert.equal((await screen(page)).join('\n'), after, 'Step forward brings the rest back');

  // Continue: to the end, the view showing the last state.
  await page.click('#continue');
  await waitForScreen(page, 'In main(),Tina Ho’s age is 5' + prompt);
  await page.keyboard.press('k');
  await waitForStatus(page, 'record_by_value ended with status 0');
  assert.equal(await count(page), 'step 13');
  assert.equal((await tree(page))[0], 'main, line 28');
  // Back from the end: the states that Continue ran through.
  await page.focus('#back');
  await press(page, true);
  assert.match(await count(page), /^step 12 \(an earlier state/);
  assert.equal((await tree(page))[0], 'main, line 27');
  await press(page, true);
  assert.match(await count(page), /^step 11 \(an earlier state/);
  assert.doesNotMatch((await screen(page)).join('\n'), /Press any key/, 'the screen as it was before the pause');
  await press(page);
  await press(page);
  assert.equal(await count(page), 'step 13');

  // Step again steps anew; Stop ends it as any run.
  await page.click('#step');
  await waitForStepping(page, 17);
  assert.equal(await count(page), 'step 1');
  await page.click('#stop');
  await waitForStatus(page, 'record_by_value ended with status 130');
  // Run clears the view, and the README's diagram is back.
  await page.click('#run');
  await waitForScreen(page, prompt);
  assert.deepEqual(await tree(page), []);
  assert.equal(await page.$eval('#diagram', (e) => e.hidden), false);
  // A Run from an earlier state of a stepped run: Step then steps anew, not
  // through the old run's states.
  await page.keyboard.press('k');
  await waitForStatus(page, 'record_by_value ended with status 0');
  await page.click('#step');
  await waitForStepping(page, 17);
  for (let i = 0; i < 3; i++) await press(page);
  await press(page, true);
  await page.click('#run');
  await waitForScreen(page, prompt);
  await page.keyboard.press('k');
  await waitForStatus(page, 'record_by_value ended with status 0');
  await page.focus('#step');
  await page.keyboard.press('F10');
  await waitForStepping(page, 17);
  assert.equal(await count(page), 'step 1');
  // An edit while stepping: the next Step steps the source as it now is.
  for (let i = 0; i < 3; i++) await press(page);
  await page.click('#editor .file:not([hidden]) .cm-content');
  await page.keyboard.down('Control');
  await page.keyboard.press('End');
  await page.keyboard.up('Control');
  await page.keyboard.type('\n// mine');
  await page.focus('#step');
  await page.keyboard.press('F10');
  await waitForStatus(page, 'record_by_value (edited) is stepping, line 17', compiled);
  assert.equal(await count(page), 'step 1');
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('student_scores: a stepped getline waits for the line in the terminal, and the view shows what it stored', async () => {
  const page = await open('?program=student_scores');
  await waitForScreen(page, "Student's name:");
  await page.click('#step');
  await waitForStepping(page, 14);
  for (let i = 0; i < 4; i++) await press(page);
  await waitForStepping(page, 18);
  assert.deepEqual(await screen(page).then((rows) => rows[0]), "Student's name:", 'the prompt shows before the read');
  assert.equal(await focused(page), 'step');
  await page.keyboard.press('F10');
  await waitForStatus(page, 'student_scores is stepping, line 18: type a line at the terminal');
  assert.equal(await focused(page), 'xterm-helper-textarea');
  // F10 at the terminal is the program's key, not a step.
  await page.keyboard.press('F10');
  await page.keyboard.type('ab');
  await page.keyboard.press('Backspace');
  await page.keyboard.type('b');
  await page.keyboard.press('Enter');
  await waitForStepping(page, 19);
  assert.equal(await focused(page), 'step', 'the focus back where Step was pressed');
  assert.match((await tree(page)).join('\n'), /\[0\]\n {6}name = "ab"\n {6}padding, 1 byte\n {6}math = 0/);
  // The address follows once stepping pauses, not at every step.
  await page.waitForFunction(() => /step=6&input=ab%0A$/.test(location.hash), { timeout: 10000 });
  await press(page);
  await page.waitForFunction(() => /step=7&input=ab%0A$/.test(location.hash), { timeout: 10000 });
  const writes = await page.evaluate(() => window.addressWrites);
  for (let i = 1; i < writes.length; i++) assert.ok(writes[i] - writes[i - 1] >= 900, `two writes of the address ${writes[i] - writes[i - 1]} ms apart`);
  await page.close();
});

test('member_args: a stepped pause waits for a key in the terminal, and the focus comes back; Continue says so too', async () => {
  const page = await open('?program=member_args');
  await waitForScreen(page, prompt);
  // Continue runs on to the pause, which says so too.
  await page.click('#step');
  await waitForStepping(page, 15);
  await page.click('#continue');
  await waitForStatus(page, 'member_args is running on to its end: press a key at the terminal');
  assert.equal(await focused(page), 'xterm-helper-textarea');
  await page.keyboard.press('k');
  await waitForStatus(page, 'member_args ended with status 0');

  await page.click('#step');
  await waitForStepping(page, 15);
  for (let i = 0; i < 9; i++) await press(page);
  await waitForStepping(page, 23);
  assert.equal(await focused(page), 'step');
  await page.keyboard.press('F10');
  await waitForStatus(page, 'member_args is stepping, line 23: press a key at the terminal');
  assert.equal(await focused(page), 'xterm-helper-textarea');
  await waitForScreen(page, prompt); // written as the status changes, drawn in the next frame
  assert.equal((await screen(page)).filter(Boolean).pop(), prompt);
  await page.keyboard.press('k');
  await waitForStepping(page, 24);
  assert.equal(await focused(page), 'step', 'the focus back where Step was pressed');
  await page.click('#continue');
  await waitForStatus(page, 'member_args ended with status 0');

  // Stepped with F10 from the editor: the key that ends the pause is the
  // program's, whichever key it is, and the focus goes back to the editor.
  const source = () => page.$eval('#editor .file:not([hidden]) .cm-content', (e) => e.textContent);
  const original = await source();
  for (const key of ['x', 'Space', 'Enter', 'F10']) {
    await page.click('#editor .file:not([hidden]) .cm-content');
    await page.keyboard.press('F10');
    await waitForStepping(page, 15);
    for (let i = 0; i < 9; i++) await press(page);
    await page.keyboard.press('F10');
    await waitForStatus(page, 'member_args is stepping, line 23: press a key at the terminal');
    assert.equal(await focused(page), 'xterm-helper-textarea');
    await page.keyboard.press(key);
    await waitForStepping(page, 24);
    // A key's own events all come before the focus moves: wait for them to be over.
    await page.waitForFunction(() => document.activeElement.classList.contains('cm-content'), { timeout: 5000 });
    assert.equal(await source(), original, `${key} is not typed into the source`);
    assert.equal(await status(page), 'member_args is stepping, line 24', `${key}: not an edit`);
    await page.keyboard.press('F10');
    await waitForStepping(page, 25);
    await page.click('#continue');
    await waitForStatus(page, 'member_args ended with status 0');
  }
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('a link to a step opens there, with what was typed, and Back has the steps before it', async () => {
  const page = await open('?program=student_scores#step=12&input=ab%0A90%0A');
  await waitForStepping(page, 17);
  assert.equal(await count(page), 'step 12');
  const rows = await screen(page);
  assert.deepEqual(rows.slice(0, 3), ["Student's name:ab", 'Math score:90', ''], 'line 17 is about to write the next prompt');
  assert.match((await tree(page)).join('\n'), /name = "ab"\n.*\n {6}math = 90[\s\S]*i: int at 0x[0-9a-f]+, 4 bytes = 1$/);
  await page.click('#back');
  await waitForStepping(page, 16);
  assert.match(await count(page), /^step 11 /);
  // The terminal follows Back through the steps the link ran: at the first,
  // nothing is written yet; at the one before the second prompt, one line.
  for (let i = 0; i < 10; i++) await press(page, true);
  assert.match(await count(page), /^step 1 /);
  assert.deepEqual((await screen(page)).filter(Boolean), []);
  const seen = [];
  for (let i = 0; i < 10; i++) {
    await press(page);
    const shownNow = (await screen(page)).filter(Boolean).join('|');
    if (shownNow !== seen.at(-1)) seen.push(shownNow);
  }
  assert.deepEqual(seen, ['', "Student's name:", "Student's name:ab", "Student's name:ab|Math score:", "Student's name:ab|Math score:90"]);

  // Far down the source, the marked line is brought into view in the
  // editor's box, and the page itself stays where it was.
  await page.goto(site.server.url + 'index.html?program=student_scores#step=31&input=ab%0A90%0Acd%0A75%0A');
  await waitForStepping(page, 34);
  await page.waitForSelector('#editor .cm-step-line');
  const where = await page.evaluate(() => ({
    line: document.querySelector('#editor .cm-step-line').getBoundingClientRect().toJSON(),
    box: document.querySelector('#editor .file:not([hidden]) .cm-scroller').getBoundingClientRect().toJSON(),
    scrolled: window.scrollY,
  }));
  assert.ok(where.line.top >= where.box.top && where.line.bottom <= where.box.bottom, JSON.stringify(where));
  assert.equal(where.scrolled, 0);
  await page.close();
});

test('what the last step changed is marked, a scalar, a pointer and a member; padding greyed; Back only past the first step; a link to the pause waits for its key, Continue too', async () => {
  const source = [
    '#include <iostream>',
    'struct box { char c; int n; };',
    'int main()',
    '{',
    '    int k = 1;',
    '    int *p = nullptr;',
    "    box b = {'a', 2};",
    '    k = 2;',
    '    p = &k;',
    '    b.n = 3;',
    '    std::cout << k << *p << b.n << std::endl;',
    '}',
  ].join('\n');
  const page = await open('?program=student_scores#source=' + encodeURIComponent(source) + '&step=5&input=');
  await waitForStatus(page, 'student_scores (edited) is stepping, line 9', compiled);
  const changed = () =>
    page.$$eval('#memory-view [role=treeitem][aria-description="changed by the last step"]', (items) => items.map((i) => i.getAttribute('aria-label')));
  assert.deepEqual((await changed()).map(anyAddress), ['k: int at ADDR, 4 bytes = 2']);
  await press(page);
  assert.deepEqual((await changed()).map((l) => l.replace(/0x[0-9a-f]+/g, 'ADDR')), ['p: int * at ADDR, 4 bytes = ADDR → main: k']);
  await press(page);
  assert.deepEqual((await changed()).map(anyAddress), ['b: box at ADDR, 8 bytes', 'n = 3']);
  // b's three bytes after c are padding, greyed; its other five are not.
  assert.deepEqual(
    await page.$$eval('#memory-view [role=treeitem][aria-label^="b: box"] .cell', (cells) => cells.map((c) => c.classList.contains('pad'))),
    [false, true, true, true, false, false, false, false],
  );
  const back = () => page.$eval('#back', (e) => e.getAttribute('aria-disabled'));
  assert.equal(await back(), 'false');
  for (let i = 0; i < 6; i++) await press(page, true);
  assert.equal(await count(page), 'step 1 (an earlier state: Step goes forward through those kept)');
  assert.equal(await back(), 'true', 'nothing before the first step');
  await press(page);
  assert.equal(await back(), 'false');

  // A link to the step before the pause: the next Step waits for a key, and
  // Continue from there still says so.
  await page.goto(site.server.url + 'index.html?program=member_args#step=10&input=');
  await waitForStepping(page, 23);
  await page.focus('#step');
  await page.keyboard.press('F10');
  await waitForStatus(page, 'member_args is stepping, line 23: press a key at the terminal');
  await page.click('#continue');
  await waitForStatus(page, 'member_args is running on to its end: press a key at the terminal');
  await page.keyboard.press('k');
  await waitForStatus(page, 'member_args ended with status 0');
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('a step redraws only what it changed: an item as it was is the same element; a block let go in the middle goes, and those after it stay', async () => {
  const source = [
    '#include <iostream>',
    'int main()',
    '{',
    '    int *a = new int(1);',
    '    int *b = new int(2);',
    '    int *c = new int(3);',
    '    int n = 0;',
    '    delete b;',
    '    n = 1;',
    '    n = 2;',
    '    std::cout << *a + *c + n << std::endl;',
    '}',
  ].join('\n');
  const page = await open('?program=student_scores#source=' + encodeURIComponent(source) + '&step=5&input=');
  await waitForStatus(page, 'student_scores (edited) is stepping, line 8', compiled);
  const heap = () => page.$$eval('#memory-view .frame.heap > [role=group] > [role=treeitem]', (items) => items.map((i) => i.getAttribute('aria-label')));
  assert.equal((await heap()).length, 3);
  // Marks on the elements of a and of the first block: a step that changes
  // neither keeps both.
  await page.evaluate(() => {
    document.querySelector('#memory-view [role=treeitem][aria-label^="a: int *"]').kept = true;
    document.querySelector('#memory-view .frame.heap [role=treeitem]').kept = true;
  });
  await press(page); // delete b: freed at this stop
  assert.equal((await heap()).length, 3);
  for (let i = 0; i < 2; i++) {
    await press(page); // n = 1 (b's block gone), n = 2
    const blocks = await heap();
    assert.deepEqual(blocks.map((l) => l.replace(/0x[0-9a-f]+/, 'ADDR')), ['new int #1 at ADDR, 4 bytes = 1', 'new int #3 at ADDR, 4 bytes = 3']);
  }
  assert.deepEqual(
    await page.evaluate(() => [
      document.querySelector('#memory-view [role=treeitem][aria-label^="a: int *"]').kept,
      document.querySelector('#memory-view .frame.heap [role=treeitem]').kept,
    ]),
    [true, true],
  );
  assert.match((await tree(page)).join('\n'), /n: int at 0x[0-9a-f]+, 4 bytes = 2/);
  await page.close();
});

test('the memory view is a tree in a region named Memory: a screen reader walks it, the arrow keys move along it', async () => {
  const page = await open('?program=member_args');
  await waitForScreen(page, prompt);
  await page.focus('#step');
  await page.keyboard.press('Enter');
  await waitForStepping(page, 15);
  // The terminal's rows in the tree are the new run's at once, empty as its
  // screen, not the run's before.
  assert.deepEqual(
    await page.$$eval('.xterm-accessibility-tree > div', (rows) => rows.map((r) => r.textContent.trim()).filter(Boolean)),
    [],
  );
  for (let i = 0; i < 6; i++) await press(page);
  await waitForStepping(page, 10);
  const snapshot = await page.accessibility.snapshot({ root: await page.$('#memory'), interestingOnly: false });
  assert.equal(snapshot.role, 'region');
  assert.equal(snapshot.name, 'Memory');
  const found = [];
  const walk = (node, depth) => {
    if (node.role === 'treeitem') found.push('  '.repeat(depth) + node.name);
    for (const c of node.children || []) walk(c, depth + (node.role === 'treeitem' ? 1 : 0));
  };
  const treeNode = (function find(n) {
    return n.role === 'tree' ? n : (n.children || []).map(find).find(Boolean);
  })(snapshot);
  assert.ok(treeNode, 'a tree');
  walk(treeNode, 0);
  const data = /data: mydata at (0x[0-9a-f]+)/.exec(found[1])[1];
  assert.deepEqual(found.map((l) => l.replace(/ at 0x[0-9a-f]+/, ' at ADDR')), [
    'main, line 20',
    '  data: mydata at ADDR, 20 bytes',
    '    name = "Tina Ho"',
    '    padding, 1 byte',
    '    age = 5',
    'func, line 10',
    `  name: char * at ADDR, 4 bytes = ${data} → main: data.name[0]`,
    '  age: int at ADDR, 4 bytes = 15',
  ]);
  // Children in groups, as a tree's are.
  assert.equal(await page.$$eval('#memory-view [role=group] > [role=treeitem]', (items) => items.length), 6);
  // An arrow from the pointer to the byte it points at.
  assert.equal(await page.$$eval('#memory-view svg path[marker-end]', (p) => p.length), 1);
  // One Tab stop; Down, Left (closes), Down.
  await page.focus('#memory-view [role=treeitem][tabindex="0"]');
  await page.keyboard.press('ArrowDown');
  const label = () => page.evaluate(() => document.activeElement.getAttribute('aria-label'));
  assert.match(await label(), /^data: mydata/);
  await page.keyboard.press('ArrowLeft');
  assert.equal(await page.evaluate(() => document.activeElement.getAttribute('aria-expanded')), 'false');
  await page.keyboard.press('ArrowDown');
  assert.equal(await label(), 'func, line 10', 'a closed item\'s members are passed over');
  // Closed, the record's bytes are out of sight, and so is the arrow into them.
  assert.equal(await page.$$eval('#memory-view svg path[marker-end]', (p) => p.length), 0);
  // Stepping keeps the focus on the same item; once its call returns, on the caller.
  await page.keyboard.press('ArrowDown');
  assert.match(await label(), /^name: char \*/);
  await press(page);
  assert.match(await label(), /^name: char \*/, 'the same local, one step on');
  while ((await tree(page)).some((l) => l.startsWith('func, '))) await press(page);
  assert.match(await label(), /^main, line \d+$/);
  await page.keyboard.press('ArrowDown');
  assert.match(await label(), /^data: mydata/);
  await press(page);
  assert.match(await label(), /^data: mydata/);
  // To the end, then F10 in the tree steps anew, and the focus stays in the tree.
  await page.click('#continue');
  await waitForScreen(page, prompt);
  await page.keyboard.press('k');
  await waitForStatus(page, 'member_args ended with status 0');
  await page.focus('#memory-view [role=treeitem][tabindex="0"]');
  await page.keyboard.press('F10');
  await waitForStepping(page, 15);
  await page.waitForFunction(() => document.activeElement.getAttribute('role') === 'treeitem', { timeout: 10000 });
  assert.equal(await label(), 'main, line 15');
  assert.equal(await page.$eval('#step-line', (e) => e.textContent), 'line 15', 'the line about to run, in the bar');
  await page.close();
});

test('a phone\'s screen: the step controls stay in reach while the view is read', async () => {
  const page = await open('?program=record_by_value', { width: 375, height: 667 });
  await waitForScreen(page, 'age is 15');
  await page.click('#step');
  await waitForStepping(page, 17);
  for (let i = 0; i < 6; i++) await press(page);
  await waitForStepping(page, 12);
  await page.$eval('#memory-view .frame:last-child', (e) => e.scrollIntoView({ block: 'end' }));
  const fits = await page.evaluate(() => ({
    step: document.getElementById('step').getBoundingClientRect().toJSON(),
    scroll: document.documentElement.scrollWidth,
    width: document.documentElement.clientWidth,
  }));
  assert.ok(fits.step.top >= 0 && fits.step.bottom <= 667, JSON.stringify(fits.step));
  assert.ok(fits.scroll <= fits.width, `the page is ${fits.scroll} px wide`);
  await shot(page, 'stepping-phone');
  // An item the focus moves to is not hidden under the bar.
  await page.evaluate(() => window.scrollBy(0, 200));
  await page.focus('#memory-view [role=treeitem][tabindex="0"]');
  await page.keyboard.press('End');
  await page.keyboard.press('Home');
  const clear = await page.evaluate(() => ({
    bar: document.querySelector('.step-bar').getBoundingClientRect().bottom,
    item: document.activeElement.getBoundingClientRect().top,
  }));
  assert.ok(clear.item >= clear.bar, JSON.stringify(clear));
  await page.tap('#back');
  await waitForStepping(page, 11);
  await page.close();
});

// Step compiles a guess at an edit's instrumented form from the last one
// stepped, while its helper takes the syntax tree: only a guess that is the
// instrumented form is used.
test('edits stepped one after another each step as written: a number changed, then a statement added to its line', async () => {
  const source = fs.readFileSync(path.join(path.dirname(fileURLToPath(import.meta.url)), '../../record_by_value/record_by_value.cpp'), 'utf8');
  const link = (from, to) => '#source=' + encodeURIComponent(source.replace('data.age += 10;', from.replace('N', to))) + '&step=7&input=';
  const changed = (page) => page.$$eval('#memory-view .cell.changed', (cells) => cells.map((c) => c.textContent));
  const page = await open('?program=record_by_value' + link('data.age += N;', 20));
  await waitForStatus(page, 'record_by_value (edited) is stepping, line 12', compiled);
  assert.deepEqual(await changed(page), ['19', '00', '00', '00'], 'age 5 + 20');
  for (const [edit, n, line, cell] of [
    ['data.age += N;', 30, 12, '23'],
    // A guess, and wrong: the step before the statement added is not in it.
    ['data.age += N; data.age += 1;', 40, 11, '2d'],
    ['data.age += N; data.age += 1;', 50, 11, '37'],
  ]) {
    await page.evaluate((hash) => {
      document.getElementById('step-count').textContent = '';
      window.location.hash = hash;
    }, link(edit, n));
    await page.waitForFunction(() => document.getElementById('step-count').textContent === 'step 7', { timeout: compiled });
    await waitForStatus(page, `record_by_value (edited) is stepping, line ${line}`);
    assert.deepEqual(await changed(page), [cell, '00', '00', '00'], `age 5 + ${n}`);
  }
  await press(page);
  await waitForStatus(page, 'record_by_value (edited) is stepping, line 12');
  assert.deepEqual(await changed(page), ['38', '00', '00', '00'], 'age 5 + 50 + 1');
  await page.close();
});

test('a source the stepper refuses says why in one line, and Run still runs it; an endless loop stops with Stop; running on, a read says so', async () => {
  const lambda = 'int main()\n{\n    auto f = [] { return 0; };\n    return f();\n}\n';
  const page = await open('?program=student_scores#source=' + encodeURIComponent(lambda));
  await waitForStatus(page, 'student_scores ended with status 0', compiled);
  await page.click('#step');
  await waitForStatus(page, "can't step this program: a lambda, line 3. Run still runs it.", compiled);
  await page.click('#run');
  await waitForStatus(page, 'student_scores ended with status 0', compiled);

  const endless = 'int main()\n{\n    for (long n = 0;; n++)\n        ;\n}\n';
  await page.evaluate((hash) => (window.location.hash = hash), '#source=' + encodeURIComponent(endless));
  await page.waitForFunction(() => /ended with status 130|is running/.test(document.getElementById('status').textContent), { timeout: compiled });
  await page.click('#stop');
  // F10 held down while the edit compiles for stepping compiles it once.
  await page.evaluate(() => {
    window.compiles = 0;
    new MutationObserver(() => {
      if (/^Compiling .* for stepping/.test(document.getElementById('status').textContent)) window.compiles++;
    }).observe(document.getElementById('status'), { childList: true, characterData: true, subtree: true });
  });
  await page.focus('#step');
  for (let i = 0; i < 5; i++) await page.keyboard.press('F10');
  // An edit says so while it steps, as while it runs.
  await waitForStatus(page, 'student_scores (edited) is stepping, line 3', compiled);
  assert.equal(await page.evaluate(() => window.compiles), 1);
  await page.click('#continue');
  await waitForStatus(page, 'student_scores (edited) is running on to its end');
  const asked = Date.now();
  await page.click('#stop');
  await waitForStatus(page, 'student_scores ended with status 130', 2000);
  assert.ok(Date.now() - asked < 2000);

  // Running on, a read says so, and once answered the status is the run's again.
  const readThenLoop = '#include <iostream>\nint main()\n{\n    char s[8];\n    std::cin.getline(s, 8);\n    for (long n = 0;; n++)\n        ;\n}\n';
  await page.evaluate((hash) => (window.location.hash = hash), '#source=' + encodeURIComponent(readThenLoop));
  await page.waitForFunction(() => /is running/.test(document.getElementById('status').textContent), { timeout: compiled });
  await page.click('#step');
  await waitForStatus(page, 'student_scores (edited) is stepping, line 4', compiled);
  await page.click('#continue');
  await waitForStatus(page, 'student_scores (edited) is running on to its end: type a line at the terminal');
  assert.equal(await page.$eval('#continue', (e) => e.getAttribute('aria-disabled')), 'true', 'running on, Continue has nothing more to do');
  await page.keyboard.type('ab');
  await page.keyboard.press('Enter');
  await waitForStatus(page, 'student_scores (edited) is running on to its end');
  await page.click('#stop');
  await waitForStatus(page, 'student_scores ended with status 130');
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('a static member is shown with the globals by its name, and a step writing it says so; hooks that do not compile say so in one line, with Clang\'s under a disclosure', async () => {
  const source = [
    '#include <iostream>',
    'struct counter {',
    '    int value;',
    '    static int made;',
    '};',
    'int counter::made = 0;',
    'int main()',
    '{',
    '    counter::made++;',
    '    std::cout << &counter::made << "\\n";',
    '}',
  ].join('\n');
  const page = await open('?program=student_scores#source=' + encodeURIComponent(source) + '&step=2&input=');
  await page.waitForFunction(() => /is stepping|failed|can't step|did not compile/.test(document.getElementById('status').textContent), { timeout: compiled });
  assert.equal(await status(page), 'student_scores (edited) is stepping, line 10');
  const made = await page.$eval('#memory-view [role=treeitem][aria-label^="counter::made: "]', (e) => e.getAttribute('aria-label'));
  assert.match(made, /^counter::made: int at 0x[0-9a-f]+, 4 bytes = 1$/);
  assert.match(await page.$eval('#step-said', (e) => e.textContent), /counter::made = 1/);
  await page.click('#continue');
  await waitForStatus(page, 'student_scores ended with status 0', compiled);
  assert.ok((await screen(page)).includes(/0x[0-9a-f]+/.exec(made)[0]), 'at the address the program prints');
  assert.equal(await page.$eval('#refused', (e) => e.hidden), true);

  const hidden = 'struct point { int x; };\nint point = 2;\nint main()\n{\n    struct point p;\n    p.x = point;\n    return p.x - 2;\n}\n';
  await page.evaluate((hash) => (window.location.hash = hash), '#source=' + encodeURIComponent(hidden));
  await waitForStatus(page, 'student_scores ended with status 0', compiled);
  await page.click('#step');
  await waitForStatus(page, "can't step this program: something the stepper cannot follow. Run still runs it.", compiled);
  assert.deepEqual(await page.$eval('#refused', (e) => [e.hidden, e.open, e.querySelector('summary').textContent]), [false, false, 'What the compiler said, for a bug report']);
  assert.match(await page.$eval('#refused-said', (e) => e.textContent), /^\w+\.cpp:\d+:\d+: error: /);
  await page.click('#run');
  await waitForStatus(page, 'student_scores ended with status 0', compiled);
  assert.equal(await page.$eval('#refused', (e) => e.hidden), true, 'the next session has none');
  await page.close();
});

test('a std::vector of records: its size and capacity with an arrow to its buffer on the heap, a pointer into the buffer, and a reallocation freeing the old one', async () => {
  const source = [
    '#include <iostream>',
    '#include <vector>',
    'struct student { int id; int score; };',
    'int main()',
    '{',
    '    std::vector<student> v(2);',
    '    v[1].score = 9;',
    '    student *p = &v[1];',
    '    v.push_back(student{3, 4});',
    '    std::cout << p->score << v.size() << "\\n";',
    '}',
  ].join('\n');
  const page = await open('?program=student_scores#source=' + encodeURIComponent(source) + '&step=2&input=');
  await page.waitForFunction(() => /is stepping|failed|can't step|did not compile/.test(document.getElementById('status').textContent), { timeout: compiled });
  assert.equal(await status(page), 'student_scores (edited) is stepping, line 7');
  // A step that writes one element of the buffer redraws that one: the other is the same element.
  const element = (i) => `#memory-view [role=treeitem][aria-label^="student[2] at "] [role=treeitem][aria-label="[${i}]"]`;
  await page.$eval(element(0), (e) => (e.kept = true));
  await press(page);
  assert.deepEqual(await page.$eval(element(0), (e) => e.kept ?? false), true);
  assert.equal(await page.$eval(element(1), (e) => e.getAttribute('aria-description')), 'changed by the last step');
  await press(page);
  assert.equal(await status(page), 'student_scores (edited) is stepping, line 9');
  const item = (start) => page.$eval(`#memory-view [role=treeitem][aria-label^="${start}"]`, (e) => [e.getAttribute('aria-label'), e.dataset.target ?? null]);
  const [v, arrow] = await item('v: ');
  assert.equal(everyAddress(v), 'v: std::vector<student> at ADDR, 12 bytes = size 2, capacity 2 → heap: student[2]');
  const [buffer] = await item('student[2] at ');
  assert.equal(Number(arrow), Number(/at (0x[0-9a-f]+)/.exec(buffer)[1]), 'the arrow goes to the buffer');
  assert.equal(everyAddress((await item('p: '))[0]), 'p: student * at ADDR, 4 bytes = ADDR → heap: (student[2])[1]');
  assert.deepEqual(
    await page.$$eval('#memory-view [role=treeitem][aria-label^="student[2] at "] [role=treeitem]', (items) => items.map((e) => e.getAttribute('aria-label'))),
    ['[0]', 'id = 0', 'score = 0', '[1]', 'id = 0', 'score = 9'],
  );
  await press(page);
  assert.equal(everyAddress((await item('v: '))[0]), 'v: std::vector<student> at ADDR, 12 bytes = size 3, capacity 4 → heap: student[4]');
  assert.match((await item('student[2] at '))[0], /^student\[2\] at 0x[0-9a-f]+, 16 bytes, freed by the last step$/);
  assert.equal(everyAddress((await item('p: '))[0]), 'p: student * at ADDR, 4 bytes = ADDR → freed memory');
  await page.close();
});

// One small program shows what each kind of value looks like as the learner
// steps it, and where its steps are.
test('values as a learner meets them: a char, a text, a pointer into a global, a constructor\'s object, a double returned; an else, a do-while\'s test, a deep recursion; a closed item stays closed; Back after the end', async () => {
  const source = [
    '#include <iostream>',
    'struct tally {',
    '    int n;',
    '    int m;',
    '    tally() {',
    '        n = 1;',
    '    }',
    '};',
    'char text[8] = "a \\"b";',
    'double half(double x)',
    '{',
    '    return x / 2;',
    '}',
    'int walk(int n)',
    '{',
    '    if (n == 0)',
    '        return 0;',
    '    return walk(n - 1) + 1;',
    '}',
    'int main()',
    '{',
    '    const bool ok = true;',
    '    char cr = 13;',
    '    char *p = text;',
    '    tally t;',
    '    t.m = 77;',
    '    double h = half(0.2);',
    '    if (!ok)',
    '        cr = 1;',
    '    else',
    '        cr = 2;',
    '    int k = 0;',
    '    do {',
    '        k++;',
    '    } while (k < 2);',
    '    std::cerr << "to cerr\\n";',
    '    std::cout << p << h << t.n << k << walk(105) << std::endl;',
    '}',
  ].join('\n');
  const at = (step) => '#source=' + encodeURIComponent(source) + `&step=${step}&input=`;
  const goTo = async (page, step) => {
    await page.evaluate((hash) => {
      document.getElementById('step-count').textContent = '';
      window.location.hash = hash;
    }, at(step));
    await page.waitForFunction((n) => document.getElementById('step-count').textContent === `step ${n}`, { timeout: compiled }, step);
  };
  const item = (page, start) => page.$eval(`#memory-view [role=treeitem][aria-label^="${start}"]`, (e) => e.getAttribute('aria-label'));
  const lineNow = (page) => page.$eval('#step-line', (e) => e.textContent);
  // A const bool is stepped as any local (the stepper's compile once crashed on it).
  const page = await open('?program=student_scores' + at(4));
  await page.waitForFunction(() => /is stepping|failed|can't step|did not compile/.test(document.getElementById('status').textContent), { timeout: compiled });
  assert.equal(await status(page), 'student_scores (edited) is stepping, line 25');
  assert.equal(anyAddress(await item(page, 'cr: ')), "cr: char at ADDR, 1 byte = '\\r'");
  assert.equal(anyAddress(await item(page, 'text: ')), 'text: char[8] at ADDR, 8 bytes = "a \\"b"');
  assert.equal(everyAddress(await item(page, 'p: ')), 'p: char * at ADDR, 4 bytes = ADDR → globals: text[0]');
  // Under a char array its characters, a space as itself.
  assert.deepEqual(
    await page.$$eval('#memory-view [role=treeitem][aria-label^="text: "] .cell .char', (c) => c.map((e) => e.textContent)),
    ['a', ' ', '"', 'b', '\\0', '\\0', '\\0', '\\0'],
  );
  // Into the learner's own default constructor: its object's bytes unwritten.
  await press(page);
  assert.equal(await lineNow(page), 'line 6');
  assert.deepEqual(await page.$$eval('#memory-view [role=treeitem][aria-label^="*this: tally"] .cell .hex', (c) => c.map((e) => e.textContent)), Array(8).fill('??'));
  // An item closed stays closed when the step changes it.
  await press(page);
  await press(page);
  assert.equal(await lineNow(page), 'line 26');
  await page.focus('#memory-view [role=treeitem][aria-label^="t: tally"]');
  await page.keyboard.press('ArrowLeft');
  await press(page);
  assert.deepEqual(
    await page.$eval('#memory-view [role=treeitem][aria-label^="t: tally"]', (e) => [e.getAttribute('aria-description'), e.getAttribute('aria-expanded')]),
    ['changed by the last step', 'false'],
  );
  // A double returned, as the double it is.
  await press(page);
  await press(page);
  assert.equal(await lineNow(page), 'line 13');
  assert.equal(await item(page, 'returns: '), 'returns: double = 0.1');
  // The if's else, the do-while's body and its test, each at its own line.
  const lines = [];
  for (let i = 0; i < 5; i++) {
    await press(page);
    lines.push(await lineNow(page));
  }
  assert.deepEqual(lines, ['line 28', 'line 31', 'line 32', 'line 34', 'line 35']);

  // 102 calls deep: main, the note of the calls not shown, the innermost;
  // the step said as the call it is.
  await goTo(page, 220);
  assert.match(await page.$eval('#step-said', (e) => e.textContent), /^step 220, line 16: walk called/);
  assert.deepEqual(
    await page.$eval('#memory-view [role=tree]', (tree) => [...tree.children].slice(0, 3).map((c) => c.getAttribute('aria-label') ?? c.textContent)),
    ['globals', 'main, line 37', '… 2 more calls in between, not shown'],
  );
  // The last step, then the end: what went to cerr is on the screen, and
  // Back goes to the step before the last.
  await goTo(page, 338);
  assert.equal(await lineNow(page), 'line 38');
  await page.focus('#step');
  await page.keyboard.press('F10');
  await waitForStatus(page, 'student_scores ended with status 0');
  assert.ok((await screen(page)).includes('to cerr'), (await screen(page)).join('\n'));
  assert.equal(await count(page), 'step 338');
  await press(page, true);
  assert.match(await count(page), /^step 337 \(an earlier state/);
  await page.close();
});
