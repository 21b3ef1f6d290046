// Clang on the in-memory WASI (web/src/compiler/clang.js): a file a tool writes in
// thousands of small pieces comes out whole, the driver's kept plan serves
// another compile of the same arguments with other files, and a tool's or the
// driver's error is an Exit with its words.
// Usage: node web/test/clang.test.mjs SITE_DIR
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { pageCompiler } from './clang.mjs';
import { flags } from '../src/compiler/compiler.js';

const site = process.argv[2] || 'build/web/site';
const { clang } = await pageCompiler(site);
const own = { 'records-include': { 'stdlib.h': '#include_next <stdlib.h>\n' } };
const collect = () => {
  const parts = [];
  return { write: (b) => b && parts.push(b.slice()), bytes: () => Buffer.concat(parts), text: () => Buffer.concat(parts).toString() };
};

test('a file written in small pieces is whole, as the same output to a pipe', async () => {
  // The preprocessor writes unbuffered: about 14,000 writes for 35 KB.
  const files = { ...own, 'p.cpp': '#include <cstdio>\n#include <cstring>\nint main() { std::puts("hi"); }\n' };
  const piped = collect();
  await clang.runClang(['clang++', ...flags, '-E', 'p.cpp'], files, { stdout: piped.write });
  const made = await clang.runClang(['clang++', ...flags, '-E', 'p.cpp', '-o', 'p.ii'], files);
  assert.ok(piped.bytes().length > 20000, String(piped.bytes().length));
  assert.ok(Buffer.from(made['p.ii']).equals(piped.bytes()), 'the file and the pipe differ');
});

test("the driver's plan for the same arguments compiles other files, and its errors are said", async () => {
  const args = ['clang++', ...flags, 'p.cpp', '-o', 'p.wasm'];
  const a = await clang.runClang(args, { ...own, 'p.cpp': '#include <cstdio>\nint main() { std::puts("a"); }\n' });
  const b = await clang.runClang(args, { ...own, 'p.cpp': '#include <cstdio>\nint main() { std::puts("bb"); }\n' });
  const text = (m) => Buffer.from(m['p.wasm']).toString('latin1');
  assert.ok(text(a).includes('a\0') && !text(a).includes('bb\0'));
  assert.ok(text(b).includes('bb\0'), 'the second compile read its own source');
  // cc1's error: an Exit with its status, the words on standard error.
  const said = collect();
  await assert.rejects(
    clang.runClang(args, { ...own, 'p.cpp': 'int main() { return x; }\n' }, { stderr: said.write }),
    (e) => e instanceof clang.Exit && e.code === 1,
  );
  assert.match(said.text(), /^p\.cpp:1:21: error: use of undeclared identifier 'x'/m);
  // The driver's own error, said again each time: no plan is kept for it.
  for (let i = 0; i < 2; i++) {
    const heard = collect();
    await assert.rejects(clang.runClang(['clang++', 'q.cpp', '-o', 'q.wasm'], {}, { stderr: heard.write }), clang.Exit);
    assert.match(heard.text(), /no such file or directory: 'q\.cpp'/);
  }
  // Once the file is there, the same arguments compile.
  const q = await clang.runClang(['clang++', 'q.cpp', '-o', 'q.wasm'], { 'q.cpp': 'int main() {}\n' });
  assert.ok(q['q.wasm'].length > 0);
});
