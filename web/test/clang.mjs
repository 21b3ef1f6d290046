// The page's compiler under Node.js, for the tests: Clang for WebAssembly
// loaded once, quietly, and the prelude as the site carries it.
import fs from 'node:fs';
import path from 'node:path';
import * as clang from '@yowasp/clang';

export async function pageCompiler(site) {
  const prelude = {
    text: fs.readFileSync(path.join(site, 'clang/prelude.h'), 'utf8'),
    pch: new Uint8Array(fs.readFileSync(path.join(site, 'clang/prelude.h.pch'))),
  };
  await clang.runLLVM(null, {}, { fetchProgress: () => {} });
  return { clang, prelude };
}
