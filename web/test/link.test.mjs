// The edit in the address's fragment (link.js): what a link carries, and what
// it may not bring. Usage: node web/test/link.test.mjs
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { fragmentOf, filesFromFragment, momentOf, unreadableIn } from '../src/page/link.js';

const originals = { 'record_by_value.cpp': 'int main() {}\n', 'mydata.h': 'struct mydata {};\n' };
const first = 'record_by_value.cpp';

test('an edit goes into the fragment and comes back out, only the files edited', () => {
  const edited = { ...originals, 'mydata.h': 'struct mydata { int age; };\n// 100% & more\n' };
  const hash = '#' + fragmentOf(edited, originals, first, { step: 12, input: 'ab\n90\n' });
  assert.doesNotMatch(hash, /source=/, 'the unedited first file stays out');
  assert.deepEqual(filesFromFragment(hash, originals, first), edited);
  assert.deepEqual(momentOf(hash), { step: 12, input: 'ab\n90\n' });
  assert.equal(filesFromFragment('#step=3', originals, first), null, 'no edit at all');
});

test('a link brings no file the program does not have, and odd fragments change nothing', () => {
  for (const hash of [
    '#evil.h=' + encodeURIComponent('#error no'),
    '#__proto__=x&constructor=y&toString=z',
    '#=x&source',
    '#../record_by_value.cpp=x',
  ]) {
    assert.equal(filesFromFragment(hash, originals, first), null, hash);
  }
  const mixed = filesFromFragment('#source=int%20main(){}&evil.h=x', originals, first);
  assert.deepEqual(Object.keys(mixed), Object.keys(originals));
  for (const hash of ['#step=0', '#step=-1', '#step=1.5', '#step=x', '#input=ab']) assert.equal(momentOf(hash), null, hash);
});

test('a link that cannot be read whole keeps what it can, and names the parts it could not read', () => {
  const unchanged = originals['mydata.h'];
  for (const [hash, source, unreadable] of [
    ['#source=int%20main()%FF{}', 'int main()\uFFFD{}', ['record_by_value.cpp']],
    ['#source=50%ZZ%20off', '50%ZZ off', ['record_by_value.cpp']],
    ['#source=%E4%B8%AD%E6%96', '中\uFFFD', ['record_by_value.cpp']], // cut mid-character
    ['#source=%E0%A4%A', '\uFFFD%A', ['record_by_value.cpp']], // cut mid-escape
    ['#source=x%', 'x%', ['record_by_value.cpp']],
    ['#source=%F0%9F%98%80%25', '😀%', []],
  ]) {
    assert.deepEqual(filesFromFragment(hash, originals, first), { 'record_by_value.cpp': source, 'mydata.h': unchanged }, hash);
    assert.deepEqual(unreadableIn(hash, originals, first), unreadable, hash);
  }
  const hash = '#mydata.h=struct%FF&step=2&input=ab%0A9%ZZ&evil.h=%FF';
  assert.deepEqual(unreadableIn(hash, originals, first), ['mydata.h', 'input'], 'a part not of ours is not named');
  assert.equal(filesFromFragment(hash, originals, first)['mydata.h'], 'struct\uFFFD');
  assert.deepEqual(momentOf(hash), { step: 2, input: 'ab\n9%ZZ' });
});
