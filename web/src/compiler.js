import { encodeSource, sourceColumn } from './cp950.js';

// Compiles a program's files with Clang and LLD in WebAssembly (@yowasp/clang),
// as the page does in its worker and the tests do under Node. `clang` is that
// package's module; `prelude` is { text, pch }: prelude.h and its precompiled
// form, made by makePrelude (Clang reads the header's text to check the pch).

// -fno-exceptions: the library in WebAssembly has no unwinding, so `throw` is an
// error. A program may use at most 256 MB, so that one that allocates without
// end meets a failed allocation instead of filling the browser's memory.
// The sources are given in code page 950 (below), whose bytes in a string
// literal are what the program is meant to print: no warning for them, as a
// compiler on a Windows of that code page gives none.
export const flags = [
  '-std=c++17',
  '-O0',
  '-fno-exceptions',
  '-Wall',
  '-Wextra',
  '-Wno-invalid-source-encoding',
  '-fno-color-diagnostics',
];
const linkFlags = ['-Wl,--max-memory=268435456'];
export const preludeName = 'prelude.h';

const decoder = () => {
  const d = new TextDecoder();
  let text = '';
  return {
    write: (bytes) => {
      if (bytes) text += d.decode(bytes, { stream: true });
    },
    text: () => text,
  };
};

// The precompiled prelude, from prelude.h's text.
export async function makePrelude(clang, preludeText) {
  const messages = decoder();
  const out = await clang.runClang(
    ['clang++', ...flags, '-x', 'c++-header', preludeName, '-o', preludeName + '.pch'],
    { [preludeName]: preludeText },
    { stderr: messages.write, stdout: messages.write },
  );
  const pch = out[preludeName + '.pch'];
  if (!pch) throw new Error('no precompiled prelude: ' + messages.text());
  return pch;
}

// files: { name: text }, saved as a console's editor on code page 950 saves
// them. Every .cpp among them is compiled and the lot linked.
// Resolves to { wasm, messages }: wasm is null when it did not build, and
// messages are Clang's and LLD's words as they wrote them.
export async function compile(clang, files, prelude) {
  const messages = decoder();
  const sources = Object.keys(files).filter((name) => /\.(cpp|cc|cxx)$/.test(name));
  const saved = Object.fromEntries(Object.entries(files).map(([name, text]) => [name, encodeSource(text)]));
  const tree = { ...saved, [preludeName]: prelude.text, [preludeName + '.pch']: prelude.pch };
  let out = null;
  try {
    out = await clang.runClang(
      ['clang++', ...flags, '-include-pch', preludeName + '.pch', ...sources, ...linkFlags, '-o', 'program.wasm'],
      tree,
      { stderr: messages.write, stdout: messages.write },
    );
  } catch (e) {
    if (!(e instanceof clang.Exit)) throw e;
  }
  return { wasm: out?.['program.wasm'] ?? null, messages: messages.text() };
}

// Clang's "file:line:column: kind: text" lines, for marks in the editor. An
// included file is named as it was found, "./mydata.h": the editor's name is
// the file's own. Given the files' texts, a column counts characters, as the
// editor does, not the compiler's bytes.
export function diagnostics(messages, files = {}) {
  const found = [];
  for (const line of messages.split('\n')) {
    const m = /^([^:\s]+):(\d+):(\d+): (error|fatal error|warning|note): (.*)$/.exec(line);
    if (m) {
      const file = m[1].replace(/^(\.?\/)+/, '');
      const line = Number(m[2]);
      const text = files[file]?.split('\n')[line - 1];
      const column = text === undefined ? Number(m[3]) : sourceColumn(text, Number(m[3]));
      found.push({ file, line, column, severity: m[4], message: m[5] });
    }
  }
  return found;
}
