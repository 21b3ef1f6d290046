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
  ];
  for (const [search, languages, wanted] of cases) {
    assert.equal(languageOf(search, languages), wanted, `${search} ${languages.join(',')}`);
  }
});

test('a crash in Chinese: the runner\'s words phrase by phrase, the line as 第 N 行', () => {
  const words = tables['zh-TW'].crashWords;
  const cases = [
    ['a null pointer used, line 5', '使用了空指標，第 5 行'],
    ['index past the end of an array, line 18', '索引超過陣列的結尾，第 18 行'],
    ['index past the end of an array, line 3 of list.h', '索引超過陣列的結尾，list.h 的第 3 行'],
    ['division by zero, line 7', '除以零，第 7 行'],
    ['division overflow, the lowest value divided by -1, line 9', '除法溢位：最小值除以 -1，第 9 行'],
    ['stack overflow, a recursion too deep for the stack of 1 MB', '堆疊溢位：遞迴太深，超過 1 MB 的堆疊'],
    ['new found no memory left (a program may use 256 MB)', 'new 找不到可用的記憶體（一個程式最多可用 256 MB）'],
    ['a function that returns a value ran to its end with no return, line 2', '有回傳值的函式執行到結尾，卻沒有 return，第 2 行'],
    ['delete of memory already deleted, or not given by new', 'delete 了已經 delete 過、或不是 new 配置的記憶體'],
    ['std::out_of_range thrown, and not caught, line 5', '程式庫丟出了例外（exception），沒有被捕捉，第 5 行'],
    ["a pointer used beyond the program's memory, line 4 of list.h", '指標用到了程式的記憶體之外，list.h 的第 4 行'],
    ['aborted', '程式中止（abort）'],
    ['memory access out of bounds', 'memory access out of bounds'], // the engine's own words stay
  ];
  for (const [english, chinese] of cases) assert.equal(words(english), chinese);
  assert.equal(tables.en.crashWords('aborted'), 'aborted');
  // Whatever fault a check of the compiler's names is said in Chinese too.
  for (const what of new Set(Object.values(faults).filter(Boolean))) assert.notEqual(words(what), what, what);
});
