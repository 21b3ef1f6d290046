// The page's compiler under Node.js, for the build and the tests:
//   node clang-node.mjs prelude OUT.pch          precompiles src/compiler/prelude.h
// Clang's module and its resources are read from the folder of OUT.pch or
// PCH, the site's clang/.
//   node clang-node.mjs compile PCH OUT FILE...  compiles as the page does;
//     Clang's words go to standard error, and the status is 1 on an error.
//   node clang-node.mjs stepped PCH OUT FILE...  compiles for stepping as the
//     page does: OUT.wasm and the stepper's table, OUT.json.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { makeClang } from '../src/compiler/clang.js';
import { compile, compileStepped, makePrelude } from '../src/compiler/compiler.js';
import en from '../src/i18n/en.js';

const [what, ...rest] = process.argv.slice(2);
const here = path.dirname(fileURLToPath(import.meta.url));
// Clang as the site holds it, beside the precompiled prelude (the site's clang/).
const site = path.dirname(path.resolve(rest[0] || '.'));
const clang = makeClang(
  await WebAssembly.compile(fs.readFileSync(path.join(site, 'llvm.core.wasm'))),
  new Uint8Array(fs.readFileSync(path.join(site, 'llvm-resources.tar'))),
);
if (what === 'prelude') {
  const pch = await makePrelude(clang, fs.readFileSync(path.join(here, '../src/compiler/prelude.h'), 'utf8'));
  fs.writeFileSync(rest[0], pch);
} else if (what === 'compile') {
  const [pch, out, ...files] = rest;
  const tree = Object.fromEntries(files.map((f) => [path.basename(f), fs.readFileSync(f, 'utf8')]));
  const { wasm, messages } = await compile(clang, tree, {
    text: fs.readFileSync(path.join(here, '../src/compiler/prelude.h'), 'utf8'),
    pch: new Uint8Array(fs.readFileSync(pch)),
  });
  process.stderr.write(messages);
  if (!wasm) process.exit(1);
  fs.writeFileSync(out, wasm);
} else if (what === 'stepped') {
  const [pch, out, ...files] = rest;
  const tree = Object.fromEntries(files.map((f) => [path.basename(f), fs.readFileSync(f, 'utf8')]));
  const made = await compileStepped(clang, tree, {
    text: fs.readFileSync(path.join(here, '../src/compiler/prelude.h'), 'utf8'),
    pch: new Uint8Array(fs.readFileSync(pch)),
  });
  process.stderr.write(made.messages || '');
  if (!made.wasm) {
    console.error(made.refused ? "can't step it: " + en.refusal(made.refused) : 'it did not compile');
    process.exit(1);
  }
  fs.writeFileSync(out + '.wasm', made.wasm);
  fs.writeFileSync(out + '.json', JSON.stringify({ table: made.table, messages: made.messages }));
} else {
  console.error('usage: node clang-node.mjs prelude OUT | compile PCH OUT FILE... | stepped PCH OUT FILE...');
  process.exit(2);
}
