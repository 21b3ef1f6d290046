// The page's compiler under Node.js, for the tests: Clang for WebAssembly
// loaded once, quietly, from the site, with the headers and libraries the
// site carries (trimmed at build time), and the prelude as the site has it.
import fs from 'node:fs';
import path from 'node:path';
import { makeClang } from '../src/compiler/clang.js';

export async function pageCompiler(site) {
  const clang = makeClang(
    await WebAssembly.compile(fs.readFileSync(path.join(site, 'clang/llvm.core.wasm'))),
    new Uint8Array(fs.readFileSync(path.join(site, 'clang/llvm-resources.tar'))),
  );
  const prelude = {
    text: fs.readFileSync(path.join(site, 'clang/prelude.h'), 'utf8'),
    pch: new Uint8Array(fs.readFileSync(path.join(site, 'clang/prelude.h.pch'))),
  };
  return { clang, prelude };
}
