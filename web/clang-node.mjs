// The page's compiler under Node.js, for the build and the tests:
//   node clang-node.mjs prelude OUT.pch          precompiles src/prelude.h
//   node clang-node.mjs compile PCH OUT FILE...  compiles as the page does;
//     Clang's words go to standard error, and the status is 1 on an error.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import * as clang from '@yowasp/clang';
import { compile, makePrelude } from './src/compiler.js';

const [what, ...rest] = process.argv.slice(2);
const here = path.dirname(fileURLToPath(import.meta.url));
await clang.runLLVM(null, {}, { fetchProgress: () => {} }); // quietly
if (what === 'prelude') {
  const pch = await makePrelude(clang, fs.readFileSync(path.join(here, 'src/prelude.h'), 'utf8'));
  fs.writeFileSync(rest[0], pch);
} else if (what === 'compile') {
  const [pch, out, ...files] = rest;
  const tree = Object.fromEntries(files.map((f) => [path.basename(f), fs.readFileSync(f, 'utf8')]));
  const { wasm, messages } = await compile(clang, tree, {
    text: fs.readFileSync(path.join(here, 'src/prelude.h'), 'utf8'),
    pch: new Uint8Array(fs.readFileSync(pch)),
  });
  process.stderr.write(messages);
  if (!wasm) process.exit(1);
  fs.writeFileSync(out, wasm);
} else {
  console.error('usage: node clang-node.mjs prelude OUT | compile PCH OUT FILE...');
  process.exit(2);
}
