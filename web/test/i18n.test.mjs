// The page's two tables of words and the choice between them, under Node.js
// (CTest's web_i18n): the same keys in both, every key the page's HTML names,
// the language from the address and the browser's, and a crash's words.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { tables, languageOf } from '../src/i18n/i18n.js';
import { faults } from '../src/shared/faults.js';

const web = path.join(path.dirname(fileURLToPath(import.meta.url)), '..');

test('both tables have the same keys, each the same kind of words', () => {
  const { en, 'zh-TW': zh } = tables;
  assert.deepEqual(Object.keys(zh).sort(), Object.keys(en).sort());
  for (const key of Object.keys(en)) assert.equal(typeof zh[key], typeof en[key], key);
});

test('every key that index.html names is in the tables, and no text is left in its place', () => {
  const html = fs.readFileSync(path.join(web, 'index.html'), 'utf8');
  const named = [...html.matchAll(/data-(?:text|label)="([^"]+)"/g)].map((m) => m[1]);
  assert.ok(named.length > 10, named.join(' '));
  for (const key of named) assert.ok(key in tables.en, key);
  // An element whose text comes from the table holds none of its own.
  for (const m of html.matchAll(/<(\w+)[^>]*data-text="[^"]+"[^>]*>([^<]*)</g)) assert.equal(m[2], '', m[0]);
});

test('the language: ?lang= first, else the first of the browser\'s that the page has', () => {
  const cases = [
    ['', ['zh-TW'], 'zh-TW'],
    ['', ['zh-HK', 'en'], 'zh-TW'],
    ['', ['zh-Hant'], 'zh-TW'],
    ['', ['zh-Hant-TW'], 'zh-TW'],
    ['', ['zh-MO'], 'zh-TW'],
    ['', ['ZH-tw'], 'zh-TW'],
    ['', ['zh-CN', 'zh-TW'], 'zh-TW'], // Simplified is not the page's Chinese: the next one decides
    ['', ['zh-CN'], 'en'],
    ['', ['zh'], 'en'],
    ['', ['zh-Hans-HK'], 'en'],
    ['', ['en-US', 'zh-TW'], 'en'],
    ['', ['fr', 'de'], 'en'],
    ['', [], 'en'],
    ['?lang=en', ['zh-TW'], 'en'],
    ['?program=member_args&lang=zh-TW', ['en-US'], 'zh-TW'],
    ['?lang=fr', ['zh-TW'], 'zh-TW'], // a language the page lacks: as without it
    // The names every object has are no language.
    ['?lang=__proto__', ['zh-TW'], 'zh-TW'],
    ['?lang=constructor', [], 'en'],
    ['?lang=toString', ['en-GB'], 'en'],
    ['?lang=hasOwnProperty', ['zh-HK'], 'zh-TW'],
  ];
  for (const [search, languages, wanted] of cases) {
    assert.equal(languageOf(search, languages), wanted, `${search} ${languages.join(',')}`);
  }
});

test('a crash in both languages, from the run\'s value: the fault, its line as 第 N 行, a header named', () => {
  const { en, 'zh-TW': zh } = tables;
  const cases = [
    [{ kind: 'nullPointer', line: 5, file: 'program.cpp' }, 'a null pointer used, line 5', '使用了空指標，第 5 行'],
    [{ kind: 'index', line: 18, file: 'student_scores.cpp' }, 'index past the end of an array, line 18', '陣列索引超出範圍，第 18 行'],
    [{ kind: 'index', line: 3, file: 'list.h' }, 'index past the end of an array, line 3 of list.h', '陣列索引超出範圍，list.h 的第 3 行'],
    [{ kind: 'divisionByZero', line: 7, file: 'main.cc' }, 'division by zero, line 7', '除以零，第 7 行'],
    [{ kind: 'divisionOverflow', line: 9, file: 'x.cpp' }, 'division overflow, the lowest value divided by -1, line 9', '除法溢位：最小值除以 -1，第 9 行'],
    [{ kind: 'stackOverflow' }, 'stack overflow, a recursion too deep for the stack of 1 MB', '堆疊溢位：遞迴太深，超過 1 MB 的堆疊'],
    [{ kind: 'outOfMemory' }, 'new found no memory left (a program may use 256 MB)', 'new 配置記憶體失敗（每個程式最多 256 MB）'],
    [{ kind: 'aborted' }, 'aborted', '程式中止（abort）'],
    [{ kind: 'memory' }, "a pointer used beyond the program's memory", '指標用到了程式的記憶體之外'],
    [{ kind: 'memory', line: 4, file: 'list.h' }, "a pointer used beyond the program's memory, line 4 of list.h", '指標用到了程式的記憶體之外，list.h 的第 4 行'],
    [{ kind: 'missingReturn', line: 2, file: 'main.cpp' }, 'a function that returns a value ran to its end with no return, line 2', '有回傳值的函式執行到結尾，卻沒有 return，第 2 行'],
    [{ kind: 'doubleDelete', line: 5, file: 'main.cpp' }, 'delete of memory already deleted, or not given by new, line 5', 'delete 了已經 delete 過、或不是 new 配置的記憶體，第 5 行'],
    [{ kind: 'thrown', type: 'out_of_range', line: 5, file: 'main.cpp' }, 'std::out_of_range thrown, and not caught, line 5', '程式庫丟出了例外（exception），沒有被捕捉，第 5 行'],
    [{ kind: 'nullFunction' }, 'null function or function signature mismatch', '呼叫的函式指標是空的，或和函式的型別不符'],
    // A trap the page does not know keeps the engine's words, in Chinese too.
    [{ kind: 'trap', message: 'table index is out of bounds' }, 'table index is out of bounds', '執行時出錯（table index is out of bounds）'],
  ];
  for (const [fault, english, chinese] of cases) {
    assert.equal(en.fault(fault), english);
    assert.equal(zh.fault(fault), chinese);
  }
  // Whatever fault a check of the compiler's names is said in words of its own.
  for (const kind of new Set(Object.values(faults).filter(Boolean))) {
    assert.doesNotMatch(zh.fault({ kind }), /執行時出錯|undefined/, kind);
    assert.doesNotMatch(en.fault({ kind }), /undefined/, kind);
  }
});

test('the stepper\'s refusals in both languages, from the compiler\'s value, with the line and a header named', () => {
  const { en, 'zh-TW': zh } = tables;
  const cases = [
    [{ reason: 'lambda', line: 5 }, 'a lambda, line 5', 'lambda 運算式，第 5 行'],
    [{ reason: 'bitField', name: 'x', line: 1, file: 'bits.h' }, 'a bit-field (x), line 1 of bits.h', '位元欄位（bit-field：x），bits.h 的第 1 行'],
    [{ reason: 'inherits', line: 2 }, 'a record that inherits from another (unnamed), line 2', '繼承另一個結構的結構（沒有名字），第 2 行'],
    [{ reason: 'headers' }, 'it includes more headers than the stepper can take', '它引入的標頭檔太多，逐步執行處理不了'],
    // Our hooks' own error is not said as the learner's: Clang's line waits in a disclosure.
    [{ reason: 'instrumented', said: "x.cpp:19:2: error: oops" }, 'something the stepper cannot follow', '有逐步執行追蹤不了的寫法'],
    [{ reason: 'instrumented', name: 'counter::made++;', line: 13, said: "x.cpp:13:2: error: oops" }, 'something the stepper cannot follow in "counter::made++;", line 13', '「counter::made++;」裡有逐步執行追蹤不了的寫法，第 13 行'],
  ];
  for (const [refusal, english, chinese] of cases) {
    assert.equal(en.refusal(refusal), english);
    assert.equal(zh.refusal(refusal), chinese);
  }
  // Every reason the compiler gives has words in both.
  const given = fs.readFileSync(path.join(web, 'src/compiler/instrument.js'), 'utf8') + fs.readFileSync(path.join(web, 'src/compiler/compiler.js'), 'utf8');
  const reasons = new Set([...given.matchAll(/refuse\('(\w+)'|reason: '(\w+)'/g)].map((m) => m[1] || m[2]));
  assert.ok(reasons.size > 15, [...reasons].join(' '));
  for (const reason of reasons) {
    for (const table of [en, zh]) assert.doesNotMatch(table.refusal({ reason, name: 'n', said: 's', line: 1 }), /undefined/, reason);
  }
});

test('every phrase CodeMirror asks for has its Chinese, and xterm.js\'s strings their English as it has them', () => {
  const modules = path.join(web, 'node_modules/@codemirror');
  const asked = new Set();
  for (const pkg of fs.readdirSync(modules)) {
    const file = path.join(modules, pkg, 'dist/index.js');
    if (!fs.existsSync(file)) continue;
    // phrase("Find"), phrase(view, "Find"), phrase(fold ? "Folded lines" : "Unfolded lines")
    for (const m of fs.readFileSync(file, 'utf8').matchAll(/\bphrase\([^"()]*"([^"]+)"(?:\s*:\s*"([^"]+)")?/g)) {
      for (const phrase of m.slice(1)) if (phrase) asked.add(phrase);
    }
  }
  for (const phrase of ['Find', 'Replace', 'folded code', 'Fold line', 'Diagnostics']) assert.ok(asked.has(phrase), phrase);
  const zh = tables['zh-TW'].editorPhrases;
  for (const phrase of asked) assert.match(zh[phrase] ?? '', /\p{Script=Han}/u, phrase);
  assert.deepEqual(Object.keys(zh).filter((p) => !asked.has(p)), [], 'no phrase CodeMirror does not ask for');
  assert.deepEqual(tables.en.editorPhrases, {});
  const xterm = fs.readFileSync(path.join(web, 'node_modules/@xterm/xterm/lib/xterm.js'), 'utf8');
  for (const key of ['terminalInput', 'tooMuchOutput']) assert.ok(xterm.includes(`"${tables.en[key]}"`), key);
});

test('the Chinese as a teacher in Taiwan words it: her phrases where they belong, no space after a full-width parenthesis', () => {
  const zh = tables['zh-TW'];
  for (const [words, phrase] of [
    [zh.sameAddresses, '這些位址和直接按「執行」時相同：逐步執行不會改變變數的位址。'],
    [zh.sameAddressesUnedited, '這些位址和直接按「執行」時相同：逐步執行不會改變變數的位址。'],
    [zh.terminalKeys, '按 Ctrl-D，或按 Ctrl-Z 再按 Enter，表示輸入結束'],
    [zh.terminalKeys, '程式最後暫停時，按任意鍵結束'],
    [zh.terminalKeys, '↑、↓ 可以叫出之前輸入過的內容'],
    [zh.builtInFrameOf('func'), '建立在 func 的堆疊框（stack frame）裡'],
    [zh.needsHttp(false), '需要透過網頁伺服器（http://）開啟；直接開啟電腦裡的檔案時無法載入編譯器。'],
    [zh.needsHttp(true), '需要透過網頁伺服器（http://）開啟；直接開啟電腦裡的檔案時無法載入編譯器。'],
    [zh.sourceKeys, '修改過的程式會直接在瀏覽器裡用 Clang 編譯'],
    [zh.fault({ kind: 'index', line: 18 }), '陣列索引超出範圍'],
    [zh.fault({ kind: 'outOfMemory' }), 'new 配置記憶體失敗（每個程式最多 256 MB）'],
  ]) assert.ok(words.includes(phrase), `${phrase} in ${words}`);
  assert.equal(zh.stepping(zh.edited('student_scores'), zh.line(12)), 'student_scores（已修改）逐步執行中，第 12 行');
  assert.equal(zh.stepping('student_scores', ''), 'student_scores 逐步執行中');
  assert.equal(zh.running(zh.edited('member_args')), 'member_args（已修改）執行中');
  assert.equal(zh.runningOn('member_args'), 'member_args 正在執行到結束');
});
