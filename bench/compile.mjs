// The page's compiler, under Node.js, on the two paths an edited program takes:
// with the precompiled prelude (every source includes <iostream>) and without
// it. Usage: node bench/compile.mjs SITE_DIR [RUNS]
// Prints the median and the spread of each, in ms; fails if a program does not
// build.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { pageCompiler } from '../web/test/clang.mjs';
import { compile } from '../web/src/compiler.js';

const [site, runs = '7'] = process.argv.slice(2);
const root = path.join(path.dirname(fileURLToPath(import.meta.url)), '..');
const read = (p) => fs.readFileSync(path.join(root, p), 'utf8');
const { clang, prelude } = await pageCompiler(site);
const record = { 'record_by_value.cpp': read('record_by_value/record_by_value.cpp'), 'mydata.h': read('common/mydata.h') };
const cases = [
  ['record_by_value, with the prelude (its path)', record, {}],
  ['record_by_value, the prelude left out', record, { prelude: false }],
  ['a <cstdio> program (its path: no prelude)', { 'p.cpp': '#include <cstdio>\nint main() { std::puts("hi"); }\n' }, {}],
];
await compile(clang, cases[2][1], prelude); // the compiler's first start, apart
for (const [what, files, more] of cases) {
  const times = [];
  for (let i = 0; i < Number(runs); i++) {
    const t = performance.now();
    const { wasm, messages } = await compile(clang, files, prelude, more);
    times.push(performance.now() - t);
    if (!wasm) throw new Error(what + ': ' + messages);
  }
  times.sort((a, b) => a - b);
  const ms = (x) => Math.round(x);
  console.log(`${what}: median ${ms(times[times.length >> 1])} ms (${ms(times[0])}–${ms(times.at(-1))}), ${runs} runs`);
}
