import { Decoder, encodeSource } from '../shared/cp950.js';
import { instrument, byteString, stringBytes } from './instrument.js';
import { faults } from '../shared/faults.js';
import { declared, mayLackHeaders, missingHeaders } from './headers.js';
import { headerOf, standardHeaders } from './header-names.js';
import { exportNames, withLines } from './lines.js';
import { joinBytes } from '../shared/bytes.js';

/**
 * @typedef {import('../shared/messages.js').Made} Made
 * @typedef {import('../shared/messages.js').MadeStepped} MadeStepped
 * @typedef {import('../shared/messages.js').NotBuilt} NotBuilt
 * @typedef {import('../shared/messages.js').Refused} Refused
 * @typedef {import('../shared/messages.js').Table} Table
 * @typedef {{ text: string, pch: Uint8Array }} Prelude
 * @typedef {ReturnType<typeof import('./clang.js').makeClang>} Clang
 */

// Compiles a program's files with Clang and LLD in WebAssembly (@yowasp/clang),
// as the page does in its worker and the tests do under Node. `clang` is
// clang.js's { runClang, Exit }; `prelude` is { text, pch }: prelude.h and its
// precompiled form, made by makePrelude (Clang reads the header's text to
// check the pch).

// -fno-exceptions: the library in WebAssembly has no unwinding (libc++abi is
// built without __cxa_throw, __cxa_begin_catch or a personality, libc++ without
// exceptions), so `try` and `throw` are errors. A program may use at most 256 MB, so that one that allocates without
// end meets a failed allocation instead of filling the browser's memory, and
// has a stack of 1 MB, a Windows console program's.
// The sources are given in code page 950 (below), whose bytes in a string
// literal are what the program is meant to print: no warning for them, as a
// compiler on a Windows of that code page gives none.
// A null pointer used and an index past an array's end stop the program where
// a console program may run on or crash later: the checks call the runner's
// handlers (runner.js), which end the run naming the fault and its line. So
// does a division by zero, and INT_MIN / -1, which natively trap: the latter
// is the signed overflow check's, which also checks +, - and *, whose
// overflow natively runs on; that check's handlers return (runner.js). A
// function that returns a value and ends without a return stops at its end,
// as Clang's code traps there anyway (g++'s runs on with what is left over).
export const flags = [
  '-std=c++17',
  '-O0',
  '-fno-exceptions',
  '-Wall',
  '-Wextra',
  '-Wpedantic',
  '-Wno-invalid-source-encoding',
  '-fno-color-diagnostics',
  '-fsanitize=null,array-bounds,integer-divide-by-zero,signed-integer-overflow,return',
  '-fno-sanitize-recover=all',
  '-fsanitize-recover=signed-integer-overflow',
  '-gline-tables-only', // for the line of a trap (lines.js)
  '-gdwarf-4',
  '-isystem',
  'records-include',
];
const linkFlags = [
  '-Wl,--max-memory=268435456',
  '-Wl,-z,stack-size=1048576',
  '-Wl,--export=__stack_pointer', // to tell a stack overflow from another fault
  '-Wl,--export=__data_end', // where the static data ends: string literals for the stepper
  '-Wl,--allow-undefined-file=records-checks.txt',
  // The C library's start calls main weakly: a program without one links,
  // and aborts as it starts. Exported where defined (int main() is main,
  // main(argc, argv) __main_argc_argv), so that one without is refused as
  // g++'s link refuses it.
  '-Wl,--export-if-defined=main',
  '-Wl,--export-if-defined=__main_argc_argv',
];
// wasm-ld's words for a symbol not defined, as for any other.
export const noMain = 'wasm-ld: error: crt1-command.o: undefined symbol: main\n';
const hasMain = (wasm) => exportNames(wasm).some((name) => name === 'main' || name === '__main_argc_argv');

// Headers of our own, before the library's: the C library of WASI lacks the
// console's system(), which the page answers ("pause" waits for a key). It is
// declared where <stdlib.h> declares it, so a program has it exactly when it
// includes that, as with a console's compiler.
const ownHeaders = {
  'records-include': {
    'stdlib.h': [
      '#include_next <stdlib.h>',
      '#ifndef RECORDS_SYSTEM',
      '#define RECORDS_SYSTEM',
      '#ifdef __cplusplus',
      'extern "C"',
      '#endif',
      '__attribute__((import_module("records"), import_name("system"))) int system(const char *command);',
      '#endif',
      '',
    ].join('\n'),
    // g++'s header of every standard header, which contest programs include:
    // ours lists the C++ headers of header-names.js, each once.
    bits: {
      'stdc++.h': [
        '#ifndef RECORDS_BITS_STDCXX_H',
        '#define RECORDS_BITS_STDCXX_H',
        ...standardHeaders.filter((h) => !h.endsWith('.h')).map((h) => `#include <${h}>`),
        '#endif',
        '',
      ].join('\n'),
    },
  },
  'records-checks.txt': Object.keys(faults).join('\n') + '\n',
};
export const preludeName = 'prelude.h';

// The page's operator new and delete, linked into every program: the
// library's, but for a failed new, which says "libc++abi: bad_alloc was thrown
// in -fno-exceptions mode" before it aborts; this one traps without a word,
// and the runner says what happened. And the C library's free takes a block
// freed already as any other, so the program runs on where g++'s aborts
// ("double free detected"): delete keeps the blocks new made, in a table of
// open addressing, and traps at one not among them. The library's new[],
// delete[] and sized delete call these. Self-contained, as it is compiled on
// its own, once (pageNew).
const newSource = [
  'typedef __SIZE_TYPE__ size_t;',
  'extern "C" void *malloc(size_t);',
  'extern "C" void *calloc(size_t, size_t);',
  'extern "C" void free(void *);',
  'extern "C" int posix_memalign(void **, size_t, size_t);',
  'namespace std {',
  'enum class align_val_t : size_t {};',
  'struct nothrow_t;',
  'typedef void (*new_handler)();',
  'new_handler get_new_handler() noexcept;',
  '}',
  'namespace {',
  'void **blocks; // null: never used; gone: deleted',
  'size_t room, taken; // slots, and those not null',
  'void *const gone = &room;',
  'size_t slot(void *p) { return ((size_t)p >> 3) * 2654435761u & (room - 1); }',
  'void keep(void *p) {',
  '    if (2 * (taken + 1) > room) {',
  '        void **was = blocks;',
  '        size_t had = room;',
  '        room = room ? room * 2 : 1024;',
  '        blocks = (void **)calloc(room, sizeof(void *));',
  '        if (!blocks) __builtin_trap();',
  '        taken = 0;',
  '        for (size_t i = 0; i < had; i++) if (was[i] && was[i] != gone) keep(was[i]);',
  '        free(was);',
  '    }',
  '    size_t i = slot(p);',
  '    while (blocks[i] && blocks[i] != gone) i = (i + 1) & (room - 1);',
  '    if (!blocks[i]) taken++;',
  '    blocks[i] = p;',
  '}',
  'void release(void *p) {',
  '    if (!p) return;',
  '    if (room) {',
  '        for (size_t i = slot(p); blocks[i]; i = (i + 1) & (room - 1)) {',
  '            if (blocks[i] != p) continue;',
  '            blocks[i] = gone;',
  '            free(p);',
  '            return;',
  '        }',
  '    }',
  '    __builtin_trap();',
  '}',
  'void *made(size_t size, size_t align) {',
  '    for (;;) {',
  '        void *p = nullptr;',
  '        if (align ? posix_memalign(&p, align, size ? size : 1) == 0 : (p = malloc(size ? size : 1)) != nullptr) {',
  '            keep(p);',
  '            return p;',
  '        }',
  '        std::new_handler handler = std::get_new_handler();',
  '        if (!handler) return nullptr;',
  '        handler();',
  '    }',
  '}',
  '}',
  'void *operator new(size_t size) {',
  '    if (void *p = made(size, 0)) return p;',
  '    __builtin_trap();',
  '}',
  'void *operator new(size_t size, std::align_val_t align) {',
  '    if (void *p = made(size, static_cast<size_t>(align))) return p;',
  '    __builtin_trap();',
  '}',
  'void *operator new(size_t size, const std::nothrow_t &) noexcept { return made(size, 0); }',
  'void *operator new[](size_t size, const std::nothrow_t &) noexcept { return made(size, 0); }',
  'void operator delete(void *p) noexcept { release(p); }',
  'void operator delete(void *p, std::align_val_t) noexcept { release(p); }',
  '',
].join('\n');
const newName = 'records-new.o';
const newObjects = new WeakMap(); // clang -> its object of newSource
function pageNew(clang) {
  if (!newObjects.has(clang)) {
    const made = clang
      .runClang(['clang++', ...flags, '-c', 'records-new.cpp', '-o', newName], { ...ownHeaders, 'records-new.cpp': newSource })
      .then((out) => out[newName]);
    made.catch(() => newObjects.delete(clang));
    newObjects.set(clang, made);
  }
  return newObjects.get(clang);
}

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

// The precompiled prelude, from prelude.h's text. Its templates are
// instantiated once here, not again in every program that reads it back:
// an empty program then compiles in a third of the time.
export async function makePrelude(clang, preludeText) {
  const messages = decoder();
  const out = await clang.runClang(
    ['clang++', ...flags, '-fpch-instantiate-templates', '-x', 'c++-header', preludeName, '-o', preludeName + '.pch'],
    { ...ownHeaders, [preludeName]: preludeText },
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
// more: { flags, linkFlags } added to the compiler's and the linker's;
// headers: false for files whose headers are checked already (headers.js).
const isSource = (name) => /\.(cpp|cc|cxx)$/.test(name);
const saved = (files) =>
  Object.fromEntries(
    Object.entries(files).map(([name, text]) => [name, text instanceof Uint8Array ? text : encodeSource(text)]),
  );

// The headers each source includes by name (<iostream>), itself or through
// the program's own headers ("mydata.h"), comments aside.
export function includedHeaders(files) {
  const text = (name) => {
    const t = files[name];
    return t instanceof Uint8Array ? byteString(t) : t;
  };
  const includes = (name) => {
    const code = text(name).replace(/"(?:\\.|[^"\\\n])*"|'(?:\\.|[^'\\\n])*'|\/\/[^\n]*|\/\*[\s\S]*?\*\//g, (m) =>
      m.startsWith('/') ? m.replace(/[^\n]/g, ' ') : m,
    );
    return [...code.matchAll(/^[ \t]*#[ \t]*include[ \t]*([<"])([^>"\n]+)[>"]/gm)].map((m) => [m[1], m[2].trim()]);
  };
  const reached = {};
  for (const source of Object.keys(files).filter(isSource)) {
    const named = new Set();
    const seen = new Set();
    const walk = (name) => {
      if (seen.has(name)) return;
      seen.add(name);
      for (const [kind, header] of includes(name)) {
        if (kind === '"' && files[header] !== undefined) walk(header);
        else named.add(header);
      }
    };
    walk(source);
    reached[source] = named;
  }
  return reached;
}

// The precompiled prelude is used when every source includes <iostream> (or
// bits/stdc++.h, which includes it), which brings the prelude's other headers
// itself; any other program is compiled without it, so that a header it
// leaves out is missed as a console's compiler misses it.
export const usesPrelude = (files) =>
  Object.values(includedHeaders(files)).every((h) => h.has('iostream') || h.has('bits/stdc++.h'));

const preludeTree = (prelude, use) =>
  use ? { ...ownHeaders, [preludeName]: prelude.text, [preludeName + '.pch']: prelude.pch } : { ...ownHeaders };
const preludeFlags = (use) => (use ? ['-include-pch', preludeName + '.pch'] : []);

// more.prelude: whether to use the precompiled prelude, when the files (an
// instrumented form, say) are not the ones to tell.
/**
 * @param {Clang} clang
 * @param {Record<string, string | Uint8Array>} files
 * @param {Prelude} prelude
 * @param {{ flags?: string[], linkFlags?: string[], prelude?: boolean, headers?: boolean, hidden?: boolean, narrowing?: boolean }} more
 *   hidden: a compile again with names hidden from the library; narrowing: with
 *   narrowing warned of, as g++ does
 * @returns {Promise<Made>}
 */
export async function compile(clang, files, prelude, more = {}) {
  const messages = decoder();
  const sources = Object.keys(files).filter(isSource);
  const use = more.prelude ?? usesPrelude(files);
  const tree = { ...saved(files), ...preludeTree(prelude, use), [newName]: await pageNew(clang) };
  let out = null;
  try {
    out = await clang.runClang(
      [
        'clang++', ...flags, ...(more.flags || []), ...preludeFlags(use), ...sources, newName,
        ...linkFlags, ...(more.linkFlags || []), '-o', 'program.wasm',
      ],
      tree,
      { stderr: messages.write, stdout: messages.write },
    );
  } catch (e) {
    if (!(e instanceof clang.Exit)) throw e;
  }
  if (!out?.['program.wasm'] && use && outOfFiles(messages.text())) {
    return compile(clang, files, prelude, { ...more, prelude: false });
  }
  const hide = out?.['program.wasm'] || more.hidden ? [] : hiddenNames(messages.text(), files);
  if (hide.length) {
    const again = await compile(clang, { ...files, [hidingName]: hiding(hide, files) }, prelude, {
      ...more,
      prelude: false,
      hidden: true,
      flags: [...(more.flags || []), '-include', hidingName],
    });
    if (again.wasm) return again;
  }
  if (!out?.['program.wasm'] && !more.narrowing && onlyWarnedNarrowing(messages.text(), sourceTexts(files))) {
    return compile(clang, files, prelude, { ...more, narrowing: true, flags: [...(more.flags || []), ...narrowingWarned] });
  }
  if (out?.['program.wasm'] && !hasMain(out['program.wasm'])) return { wasm: null, messages: messages.text() + noMain };
  if (out?.['program.wasm'] && more.headers !== false) {
    const lacking = await headersLacking(clang, files, prelude);
    if (lacking) return { wasm: null, messages: messages.text() + lacking };
  }
  const wasm = out?.['program.wasm'] ? withLines(out['program.wasm'], (file) => files[file] !== undefined) : null;
  return { wasm, messages: saidOfExceptions(messages.text()) };
}

// A name of the program's own that libc++'s headers declare in std where
// g++'s do not (a global count, with using namespace std and <iostream>,
// whose ostream brings <bitset> and with it std::count) is ambiguous to
// Clang. Such a program is compiled again with the library's headers that
// it includes read first, the name renamed while they are, so that the name
// it uses is its own; where that does not build either (it uses a member of
// that name, a map's count), Clang's first words stand.
const hidingName = 'records-hiding.h';
const ambiguous = /^.+?:\d+:\d+: error: reference to '(\w+)' is ambiguous$/gm;
function hiddenNames(messages, files) {
  const included = Object.values(includedHeaders(files));
  const names = new Set([...messages.matchAll(ambiguous)].map((m) => m[1]));
  return [...names].filter((name) => headerOf[name] && included.every((headers) => !declared(name, 'std', headers)));
}
function hiding(names, files) {
  const headers = new Set(Object.values(includedHeaders(files)).flatMap((h) => [...h]));
  return [
    ...names.map((name) => `#define ${name} __records_hidden_${name}`),
    ...standardHeaders.filter((h) => headers.has(h)).map((h) => `#include <${h}>`),
    ...names.map((name) => `#undef ${name}`),
    '',
  ].join('\n');
}

// The library in WebAssembly has no exceptions (flags, above): after Clang's
// error at a try or a throw, a note says so where it is, in plain words.
const noExceptions = /^(.+?:\d+:\d+): error: cannot use '(?:try|throw)' with exceptions disabled$/gm;
export const saidOfExceptions = (messages) =>
  messages.replace(
    noExceptions,
    (line, at) => `${line}\n${at}: note: the page cannot build exceptions (its C++ library has none): try, catch and throw work with g++, not here`,
  );

// Narrowing in braces: Clang refuses every one; g++ refuses one from a
// constant (`int n{2.5}`, `char c{300}`) and only warns of any other
// (`int n{d}` with a double d), building the program. A program whose every
// error is a narrowing of the second kind is compiled again with narrowing
// as a warning. Clang says a double to an int is narrowed by its type, from
// a constant or not: a number written there is taken for a constant.
const narrowingWarned = ['-Wno-error=c++11-narrowing'];
const narrowed = /^(.+?):(\d+):(\d+): error: (non-constant-expression|type '.*' cannot be narrowed to '.*' in initializer list).*\[-Wc\+\+11-narrowing\]$/;
const numberThere = /^[-+(\s]*(?:0[xX][\da-fA-F'.]+(?:[pP][-+]?\d+)?|(?:\d[\d']*\.?[\d']*|\.\d[\d']*)(?:[eE][-+]?\d+)?)[fFlLuU]*[\s)]*[,}]/;
export function onlyWarnedNarrowing(messages, texts) {
  const errors = messages.split('\n').filter((line) => /\berror: /.test(line));
  return (
    errors.length > 0 &&
    errors.every((line) => {
      const m = narrowed.exec(line);
      if (!m) return false;
      if (m[4] === 'non-constant-expression') return true;
      const text = texts[m[1].replace(/^(\.\/)+/, '')];
      if (text === undefined) return false;
      const at = text.split('\n')[Number(m[2]) - 1]?.slice(Number(m[3]) - 1);
      return at !== undefined && !numberThere.test(at);
    })
  );
}

// What g++ says of a standard name whose header the program leaves out
// (headers.js), or ''. The AST is taken only when the sources name one.
// asts: the sources' ASTs, when the caller has them.
async function headersLacking(clang, files, prelude, asts = null) {
  const texts = sourceTexts(files);
  const included = includedHeaders(files);
  if (!mayLackHeaders(texts, included)) return '';
  if (!asts) {
    asts = {};
    const tree = { ...saved(files), ...preludeTree(prelude, true) };
    for (const name of Object.keys(files).filter(isSource)) {
      const json = [];
      try {
        await clang.runClang(['clang++', ...flags, ...preludeFlags(true), '-Xclang', '-ast-dump=json', '-fsyntax-only', name], tree, {
          stdout: (b) => b && json.push(b.slice()),
          stderr: () => {},
        });
      } catch (e) {
        // With the prelude a program may mean another thing than without it
        // (its own count and std::count): such a program is not checked.
        if (e instanceof clang.Exit) return '';
        throw e;
      }
      asts[name] = JSON.parse(new TextDecoder().decode(joinBytes(json)));
    }
  }
  return missingHeaders(texts, asts, included);
}

// Under @yowasp/clang's own runtime, whose table of open files is small,
// Clang with the precompiled prelude failed to open a header ("Out of
// memory") once a program included a dozen or so beyond it. clang.js has no
// such limit; should it come back, such a program is compiled again without
// the prelude.
const outOfFiles = (messages) => /^.*fatal error: cannot open file '[^']*': Out of memory$/m.test(messages);

// Compiled for stepping: Clang's JSON AST of each .cpp, the sources
// instrumented from it (instrument.js), and those compiled with the hooks.
// Resolves to { wasm, table, messages } as compile does (messages are Clang's
// words on the source as written), or { refused, messages } for a program the
// stepper cannot take: refused is why, as a value (instrument.js's refuse).
// The AST is always taken with the precompiled prelude, whose declarations it
// leaves out (without it, every header's would be in it: hundreds of MB); a
// program that has no prelude of its own is first checked without it, for the
// errors a console's compiler gives.
// A library header that the prelude does not bring puts all its declarations
// in the syntax tree: <map> 22 MB, <fstream> 27 MB, seconds to write and more
// to read. The tree is cut off past this size, and the program refused;
// <sstream> (4.7 MB) and <iomanip> (2.3 MB) still step.
const maxTree = 8 << 20;
class TooLarge extends Error {}
/**
 * @param {Clang} clang
 * @param {Record<string, string>} files
 * @param {Prelude} prelude
 * @returns {Promise<MadeStepped>}
 */
export async function compileStepped(clang, files, prelude) {
  const made = await instrumentFor(clang, files, prelude);
  return 'instrumented' in made ? compileInstrumented(clang, made, prelude, sourceTexts(files)) : made;
}

// compileStepped's first half: the sources instrumented, { instrumented
// (bytes, to compile), texts (the same, a character a byte), table, messages,
// use (whether with the prelude) }; or, as compileStepped gives them, { wasm:
// null, messages } or { refused, messages }.
/**
 * @typedef {{
 *   instrumented: Record<string, Uint8Array>,
 *   texts: Record<string, string>,
 *   table: Table,
 *   messages: string,
 *   use: boolean,
 * }} Instrumentable
 */
/**
 * @param {Clang} clang
 * @param {Record<string, string>} files
 * @param {Prelude} prelude
 * @returns {Promise<Instrumentable | NotBuilt | Refused>}
 */
export async function instrumentFor(clang, files, prelude, hidden = false) {
  const bytes = saved(files);
  const use = hidden || usesPrelude(files);
  const sources = Object.keys(files).filter(isSource);
  // Narrowing warned of as g++ does, once a run has found it (compile).
  let warned = false;
  const texts = sourceTexts(files);
  // Resolves to what Clang said, and whether it succeeded; restart is called
  // before a run is made again with narrowing warned of, to drop what it wrote.
  /** @type {(args: string[], tree: object, stdout?: (bytes: Uint8Array | null) => void, restart?: () => void) => Promise<{ ok: boolean, said: string }>} */
  const run = async (args, tree, stdout = () => {}, restart = () => {}) => {
    const said = decoder();
    try {
      await clang.runClang(['clang++', ...flags, ...(warned ? narrowingWarned : []), ...args], tree, { stderr: said.write, stdout });
      return { ok: true, said: said.text() };
    } catch (e) {
      if (!(e instanceof clang.Exit)) throw e;
      if (warned || !onlyWarnedNarrowing(said.text(), texts)) return { ok: false, said: said.text() };
      warned = true;
      restart();
      return run(args, tree, stdout);
    }
  };
  let messages = '';
  if (!use) {
    const checked = await run(['-fsyntax-only', ...sources], { ...bytes, ...preludeTree(prelude, false) });
    if (!checked.ok) return { wasm: null, messages: saidOfExceptions(checked.said) };
    messages = checked.said;
  }
  const tree = { ...bytes, ...preludeTree(prelude, true) };
  const asts = {};
  for (const name of sources) {
    const json = [];
    let size = 0;
    let dumped;
    try {
      dumped = await run([...preludeFlags(true), '-Xclang', '-ast-dump=json', '-fsyntax-only', name], tree, (b) => {
        if (!b) return;
        json.push(b);
        size += b.length;
        if (size > maxTree) throw new TooLarge();
      }, () => {
        json.length = 0;
        size = 0;
      });
    } catch (e) {
      if (!(e instanceof TooLarge)) throw e;
      return { refused: { reason: 'headers' }, messages };
    }
    if (!dumped.ok && outOfFiles(dumped.said)) {
      return { refused: { reason: 'headers' }, messages };
    }
    // A name of the program's own that libc++ declares in std where g++ does
    // not (compile, above): the tree read again through a prelude of the
    // library's headers that the program includes, precompiled with the name
    // renamed, in place of the usual one, which holds it.
    const hide = dumped.ok || hidden ? [] : hiddenNames(dumped.said, files);
    if (hide.length) {
      const text = hiding(hide, files);
      const pch = await makePrelude(clang, text).catch(() => null);
      const again = pch && (await instrumentFor(clang, files, { text, pch }, true));
      if (again && !('wasm' in again && again.wasm === null)) return again;
    }
    if (!dumped.ok) return { wasm: null, messages: saidOfExceptions((use ? messages : '') + dumped.said) };
    if (use) messages += dumped.said;
    asts[name] = JSON.parse(new TextDecoder().decode(joinBytes(json)));
  }
  const lacking = await headersLacking(clang, files, prelude, asts);
  if (lacking) return { wasm: null, messages: messages + lacking };
  // As the link of a Run refuses it, before an instrumented build that would.
  const defined = (d) =>
    d.kind === 'LinkageSpecDecl' ? d.inner?.some(defined) : d.kind === 'FunctionDecl' && d.name === 'main' && d.inner?.some((c) => c.kind === 'CompoundStmt');
  if (!Object.values(asts).some((ast) => ast.inner?.some(defined))) return { wasm: null, messages: messages + noMain };
  const made = instrument(sourceTexts(files), asts);
  if ('refused' in made) return { refused: made.refused, messages };
  return { instrumented: instrumentedBytes(made.files), texts: made.files, table: made.table, messages, use };
}

// Whether two sets of files, { name: anything }, have the same names.
export const sameNames = (a, b) =>
  Object.keys(a).length === Object.keys(b).length && Object.keys(a).every((name) => name in b);

// The files as the instrumenter reads them: a character a byte, as saved.
export const sourceTexts = (files) =>
  Object.fromEntries(Object.entries(saved(files)).map(([name, b]) => [name, byteString(b)]));
export const instrumentedBytes = (texts) =>
  Object.fromEntries(Object.entries(texts).map(([name, s]) => [name, stringBytes(s)]));

// compileStepped's second half, of what instrumentFor made: its instrumented
// bytes compiled, with its table and Clang's words on the sources.
/**
 * @param {Clang} clang
 * @param {Instrumentable} made
 * @param {Prelude} prelude
 * @returns {Promise<import('../shared/messages.js').BuiltStepped | Refused>}
 */
export async function compileInstrumented(clang, made, prelude, sources = {}) {
  const built = await buildInstrumented(clang, made, prelude, sources);
  return 'wasm' in built ? { wasm: built.wasm, table: made.table, messages: made.messages } : { refused: built.refused, messages: made.messages };
}
// The instrumented bytes alone compiled, as a guess at them is before its
// table is known. sources (sourceTexts) are the program's as written.
/**
 * @param {Clang} clang
 * @param {Pick<Instrumentable, 'instrumented' | 'use'>} made
 * @param {Prelude} prelude
 * @param {Record<string, string>} [sources]
 * @returns {Promise<{ wasm: Uint8Array } | { refused: import('../shared/messages.js').Refusal }>}
 */
export async function buildInstrumented(clang, made, prelude, sources = {}) {
  // The hooks read a class's private members (offsetof, &counter::made),
  // from outside it. The learner's own code has passed Clang's access checks
  // already, in the compile that gave the syntax tree.
  const built = await compile(clang, made.instrumented, prelude, { flags: ['-w', '-fno-access-control'], prelude: made.use, headers: false });
  return built.wasm ? { wasm: built.wasm } : { refused: instrumentedRefusal(built.messages.split('\n')[0], sources) };
}

// A failed compile of the instrumented form is a fault of ours, not the
// learner's: the refusal names the line of theirs that Clang points at, as
// they wrote it (the hooks keep each line where it is), and keeps Clang's
// line for a bug report. A line past the file's end is in the hooks alone.
/** @returns {import('../shared/messages.js').Refusal} */
export function instrumentedRefusal(said, sources) {
  const at = /^(.+?):(\d+):\d+: /.exec(said);
  const file = at && Object.keys(sources).find((f) => f === at[1] || f === at[1].replace(/^(\.\/)+/, ''));
  const lines = file ? sources[file].split('\n') : [];
  const line = at ? Number(at[2]) : 0;
  const text = line >= 1 && line <= lines.length ? new Decoder().decode(stringBytes(lines[line - 1])).trim() : '';
  if (!text) return { reason: 'instrumented', said };
  const first = Object.keys(sources).find((f) => /\.(cpp|cc|cxx)$/.test(f));
  const name = text.length > 40 ? text.slice(0, 39) + '…' : text;
  return { reason: 'instrumented', name, line, ...(file === first ? {} : { file }), said };
}

// A guess at the instrumented form of sources (sourceTexts), from an earlier
// program's: before is { sources, texts }, its sources and instrumentFor's
// texts. A file changed in one place, as an edit of a number or a name
// changes it, is changed alike in its earlier instrumented form where the
// change with a few characters either side is found there once; anything
// else, a file added or gone, is no guess (null). Only a guess: its compile
// is used only where instrumentFor makes the same texts.
export function guessInstrumented(before, sources) {
  if (!sameNames(sources, before.sources)) return null;
  const guess = {};
  for (const name of Object.keys(sources)) {
    const was = before.sources[name];
    const now = sources[name];
    const formed = before.texts[name];
    if (formed === undefined) return null;
    if (was === now) {
      guess[name] = formed;
      continue;
    }
    let start = 0;
    while (start < was.length && start < now.length && was[start] === now[start]) start++;
    let end = 0;
    while (end < was.length - start && end < now.length - start && was[was.length - 1 - end] === now[now.length - 1 - end]) end++;
    const made = changedAlike(formed, was, now, start, end);
    if (made === null) return null;
    guess[name] = made;
  }
  return guess;
}

function changedAlike(formed, was, now, start, end) {
  for (let around = 4; around <= 64; around *= 2) {
    const left = was.slice(Math.max(0, start - around), start);
    const right = was.slice(was.length - end, was.length - end + around);
    const needle = left + was.slice(start, was.length - end) + right;
    const at = formed.indexOf(needle);
    if (at < 0) return null;
    if (formed.indexOf(needle, at + 1) < 0) {
      return formed.slice(0, at) + left + now.slice(start, now.length - end) + right + formed.slice(at + needle.length);
    }
  }
  return null;
}
