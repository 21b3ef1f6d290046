// Code page 950 on the page, against glibc's iconv: every character the page
// takes, and every two-byte code it shows, both ways. Usage: node cp950.test.mjs
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { encode, Decoder, characters, codes } from '../src/shared/cp950.js';

const iconv = (from, to, input) => execFileSync('iconv', ['-f', from, '-t', to], { input, maxBuffer: 1 << 26 });

test('each character the page takes has the bytes iconv -t CP950 gives it', () => {
  const chars = characters();
  const bytes = [];
  for (const ch of chars) bytes.push(...encode(ch), 0x0a);
  const glibc = iconv('UTF-8', 'CP950', chars.join('\n') + '\n');
  assert.ok(chars.length > 13000, chars.length + ' characters');
  assert.deepEqual(Buffer.from(bytes), glibc);
});

test('each two-byte code the page shows is the character iconv -f CP950 gives', () => {
  const pairs = codes().filter((code) => code > 0xff);
  const bytes = pairs.flatMap((code) => [code >> 8, code & 0xff, 0x0a]);
  const glibc = iconv('CP950', 'UTF-8', Buffer.from(bytes)).toString('utf8').split('\n');
  assert.deepEqual(
    pairs.map((code) => new Decoder().decode([code >> 8, code & 0xff])),
    glibc.slice(0, pairs.length),
  );
});

test('what code page 950 lacks, the page refuses, as iconv does', () => {
  for (const ch of ['ア', 'あ', '①', 'Ж', 'é', '😀']) {
    const glibc = spawnSync('iconv', ['-f', 'UTF-8', '-t', 'CP950'], { input: ch });
    assert.equal(encode(ch), null, ch);
    assert.notEqual(glibc.status, 0, ch + ' is in glibc\'s CP950');
  }
  assert.deepEqual(encode('十'), [0xa4, 0x51]);
  assert.deepEqual(encode('€'), [0xa3, 0xe1]);
  assert.deepEqual(encode('’'), [0xa1, 0xa6]);
});

test('the decoder: a pair split between two writes, a lone lead byte, a pair that is not there', () => {
  const d = new Decoder();
  assert.equal(d.decode([0x41, 0xa1]) + d.decode([0xa6, 0x73]), 'A’s');
  assert.equal(new Decoder().decode([0xa1, 0x0a, 0x42]), '\ufffd\nB');
  assert.equal(new Decoder().decode([0xa1, 0xff]), '\ufffd');
});
