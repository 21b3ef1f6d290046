// The edit in the address's fragment (link.js): what a link carries, and what
// it may not bring. Usage: node web/test/link.test.mjs
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { fragmentOf, filesFromFragment, momentOf } from '../src/page/link.js';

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
    '#source=%E0%A4%A',
    '#=x&source',
    '#../record_by_value.cpp=x',
  ]) {
    assert.equal(filesFromFragment(hash, originals, first), null, hash);
  }
  const mixed = filesFromFragment('#source=int%20main(){}&evil.h=x', originals, first);
  assert.deepEqual(Object.keys(mixed), Object.keys(originals));
  for (const hash of ['#step=0', '#step=-1', '#step=1.5', '#step=x', '#input=ab']) assert.equal(momentOf(hash), null, hash);
});
