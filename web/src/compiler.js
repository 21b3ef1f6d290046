import { encodeSource, sourceColumn } from './cp950.js';
import { instrument, byteString, stringBytes } from './instrument.js';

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
// A file already in bytes (an instrumented one) is taken as it is.
// more: { flags, linkFlags } added to the compiler's and the linker's.
const isSource = (name) => /\.(cpp|cc|cxx)$/.test(name);
const saved = (files) =>
  Object.fromEntries(
    Object.entries(files).map(([name, text]) => [name, text instanceof Uint8Array ? text : encodeSource(text)]),
  );

export async function compile(clang, files, prelude, more = {}) {
  const messages = decoder();
  const sources = Object.keys(files).filter(isSource);
  const tree = { ...saved(files), [preludeName]: prelude.text, [preludeName + '.pch']: prelude.pch };
  let out = null;
  try {
    out = await clang.runClang(
      [
        'clang++', ...flags, ...(more.flags || []), '-include-pch', preludeName + '.pch', ...sources,
        ...linkFlags, ...(more.linkFlags || []), '-o', 'program.wasm',
      ],
      tree,
      { stderr: messages.write, stdout: messages.write },
    );
  } catch (e) {
    if (!(e instanceof clang.Exit)) throw e;
  }
  return { wasm: out?.['program.wasm'] ?? null, messages: messages.text() };
}

// Compiled for stepping: Clang's JSON AST of each .cpp, the sources
// instrumented from it (instrument.js), and those compiled with the hooks.
// Resolves to { wasm, table, messages } as compile does (messages are Clang's
// words on the source as written), or { refused, messages } for a program the
// stepper cannot take.
export async function compileStepped(clang, files, prelude) {
  const bytes = saved(files);
  const tree = { ...bytes, [preludeName]: prelude.text, [preludeName + '.pch']: prelude.pch };
  const asts = {};
  const said = decoder();
  for (const name of Object.keys(files).filter(isSource)) {
    const json = [];
    let failed = false;
    try {
      await clang.runClang(
        ['clang++', ...flags, '-include-pch', preludeName + '.pch', '-Xclang', '-ast-dump=json', '-fsyntax-only', name],
        tree,
        { stdout: (b) => b && json.push(b.slice()), stderr: said.write },
      );
    } catch (e) {
      if (!(e instanceof clang.Exit)) throw e;
      failed = true;
    }
    if (failed) return { wasm: null, messages: said.text() };
    asts[name] = JSON.parse(new TextDecoder().decode(join(json)));
  }
  const messages = said.text();
  const texts = Object.fromEntries(Object.entries(bytes).map(([name, b]) => [name, byteString(b)]));
  const made = instrument(texts, asts);
  if (made.refused) return { refused: made.refused, messages };
  const instrumented = Object.fromEntries(Object.entries(made.files).map(([name, s]) => [name, stringBytes(s)]));
  const built = await compile(clang, instrumented, prelude, { flags: ['-w'] });
  if (!built.wasm) return { refused: 'its instrumented form did not compile: ' + built.messages.split('\n')[0], messages };
  return { wasm: built.wasm, table: made.table, messages };
}

function join(parts) {
  const all = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const p of parts) {
    all.set(p, at);
    at += p.length;
  }
  return all;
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
