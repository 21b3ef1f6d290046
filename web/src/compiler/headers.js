// A header left out is an error, as with g++: libc++'s headers bring more
// than libstdc++'s (its <iostream> declares strcpy and defines INT_MAX, say),
// so a program that compiles on the page may fail at home or in an exam. Each
// standard name of header-names.js that a program uses, found in Clang's JSON
// AST (a macro in its code), must be
// visible from the headers its source includes as g++ has them
// (gxx-headers.js, generated from g++).
import { headerOf, macroNames, typeNames } from './header-names.js';
import { visibleUnderGxx } from './gxx-headers.js';

// header -> { std: Set, global: Set } of the names visible from it.
const visible = new Map(
  Object.entries(visibleUnderGxx).map(([header, forms]) => [
    header,
    Object.fromEntries(
      Object.entries(forms).map(([form, text]) => [
        form,
        new Set(
          text
            .split(' ')
            .filter(Boolean)
            .flatMap((item) => (item.startsWith('<') ? namesOf(item.slice(1, -1)) : [item])),
        ),
      ]),
    ),
  ]),
);
function namesOf(header) {
  return Object.keys(headerOf).filter((name) => headerOf[name] === header);
}

// Whether `name`, written with `qualifier` ('std', '::' or ''), is declared
// by one of the headers; a header that is not a standard one answers yes, as
// what it brings is not known here.
export function declared(name, qualifier, headers) {
  for (const header of headers) {
    const forms = visible.get(header);
    if (!forms) return true;
    if (qualifier !== '::' && forms.std.has(name)) return true;
    if (qualifier !== 'std' && forms.global.has(name)) return true;
  }
  return false;
}

// The program's text with comments, literals and preprocessor lines blanked,
// so that only code is searched for names.
function codeOnly(text) {
  return text
    .replace(/"(?:\\.|[^"\\\n])*"|'(?:\\.|[^'\\\n])*'|\/\/[^\n]*|\/\*[\s\S]*?\*\//g, (m) => m.replace(/[^\n]/g, ' '))
    .replace(/^[ \t]*#[^\n]*(?:\\\n[^\n]*)*/gm, (m) => m.replace(/[^\n]/g, ' '));
}

// Whether the program's code names one of the table's names that the
// headers of some source do not declare: only then is the AST needed.
// `included` is compiler.js's includedHeaders.
export function mayLackHeaders(texts, included) {
  const named = new Map(); // name -> the qualifiers it is written with
  for (const text of Object.values(texts)) {
    for (const [, std, global, name] of codeOnly(text).matchAll(/(?:\b(std)\s*::\s*|(::)\s*)?\b([A-Za-z_]\w*)/g)) {
      if (headerOf[name]) named.set(name, (named.get(name) || new Set()).add(std || global || ''));
    }
  }
  return Object.values(included).some((headers) =>
    [...named].some(([name, qualifiers]) => [...qualifiers].some((q) => !declared(name, q, headers))),
  );
}

const definedByProgram = (texts, name) =>
  Object.values(texts).some((text) => new RegExp(`^[ \\t]*#[ \\t]*define[ \\t]+${name}\\b`, 'm').test(text));

const plainName = (file) => (file || '').replace(/^(\.\/)+/, '');

// texts: { name: text } of the program's files (byte strings, as Clang's
// offsets count bytes); asts: { source: its JSON AST }; included: { source:
// Set of the headers it includes by name }. Returns g++'s errors in Clang's
// form, "file:line:column: error: ...", one a line, or ''.
export function missingHeaders(texts, asts, included) {
  const found = new Map(); // file:offset -> error, once for all sources
  for (const [source, ast] of Object.entries(asts)) {
    const headers = included[source] || new Set();
    const { own, ownNames, uses, types, files } = namesUsed(ast, (file) => texts[file] !== undefined);
    // A type named in the code: not a declaration of the program's own, not
    // a member (after . or ->) nor another namespace's, and among the types
    // of the program's declarations and expressions.
    const typesText = [...types].join('\n');
    for (const name of typeNames) {
      if (ownNames.has(name) || !new RegExp(`\\b${name}\\b`).test(typesText)) continue;
      for (const f of files) {
        const code = codeOnly(texts[f]);
        for (const m of code.matchAll(new RegExp(`\\b${name}\\b`, 'g'))) {
          const from = Math.max(0, m.index - 64);
          const before = code.slice(from, m.index);
          if (/(\.|->)\s*$/.test(before) || /\b(?!std\b)\w+\s*::\s*$/.test(before)) continue;
          const qualified = /(?:\bstd\s*)?::\s*$/.exec(before);
          uses.push({ file: f, offset: qualified ? from + qualified.index : m.index, name });
        }
      }
    }
    // A macro, which no syntax tree holds: each time the code names it, but
    // for a macro the program defines itself.
    for (const name of macroNames) {
      if (definedByProgram(texts, name)) continue;
      for (const f of files) {
        for (const m of codeOnly(texts[f]).matchAll(new RegExp(`\\b${name}\\b`, 'g'))) uses.push({ file: f, offset: m.index, name });
      }
    }
    for (const use of uses) {
      if (own.has(use.id)) continue;
      const text = texts[use.file];
      let { qualifier } = use;
      let name = use.offset;
      if (qualifier === undefined) {
        const written = /(?:(std)\s*::\s*|(::)\s*)?(\w+)/y;
        written.lastIndex = use.offset;
        const m = written.exec(text);
        if (!m || m[3] !== use.name) continue; // a macro's name, say
        qualifier = m[1] || m[2] || '';
        name += m[0].length - use.name.length;
      }
      if (declared(use.name, qualifier, headers)) continue;
      const lineStart = text.lastIndexOf('\n', name - 1) + 1;
      const line = text.slice(0, lineStart).split('\n').length;
      const said = use.using
        ? `'${use.name}' has not been declared in '${qualifier === 'std' ? 'std' : '::'}'`
        : qualifier === 'std'
          ? `'${use.name}' is not a member of 'std'`
          : qualifier === '::'
            ? `'::${use.name}' has not been declared`
            : `'${use.name}' was not declared in this scope`;
      found.set(`${use.file}:${name}`, {
        file: use.file,
        offset: name,
        text: `${use.file}:${line}:${name - lineStart + 1}: error: ${said}; g++ needs #include <${headerOf[use.name]}>`,
      });
    }
  }
  const errors = [...found.values()].sort((a, b) => (a.file === b.file ? a.offset - b.offset : a.file < b.file ? -1 : 1));
  return errors.map((e) => e.text + '\n').join('');
}

// From one source's AST: the ids and names of the program's own declarations
// (those in its own files), the table's names that its code refers to
// ({ file, offset, name, id } and, for a using-declaration, its
// qualifier), every type its own nodes have, and its own files.
function namesUsed(ast, mine) {
  const own = new Set();
  const ownNames = new Set();
  const uses = [];
  const types = new Set();
  const files = new Set();
  // Clang writes a location's file only where it changes, in the order it
  // writes them: a macro's spelling before its expansion.
  let file = null;
  const at = (loc) => {
    if (!loc) return null;
    const spelled = loc.spellingLoc ?? loc;
    if (spelled.file) file = plainName(spelled.file);
    const where = { file, offset: spelled.offset };
    if (loc.expansionLoc?.file) file = plainName(loc.expansionLoc.file);
    return where.offset === undefined ? null : where;
  };
  const walk = (node) => {
    if (Array.isArray(node)) return node.forEach(walk);
    if (!node || typeof node !== 'object') return;
    const loc = at(node.loc);
    const begin = at(node.range?.begin);
    at(node.range?.end);
    const place = loc || begin;
    const ours = place && mine(place.file);
    if (ours) files.add(place.file);
    // A using-declaration's shadow stands for the library's declaration.
    if (ours && /Decl$/.test(node.kind) && !/^Using/.test(node.kind) && node.id) {
      own.add(node.id);
      if (node.name) ownNames.add(node.name);
    }
    if (ours && node.type) for (const t of [node.type.qualType, node.type.desugaredQualType]) if (t) types.add(t);
    if (node.kind === 'DeclRefExpr' && begin && mine(begin.file) && headerOf[node.referencedDecl?.name]) {
      uses.push({ ...begin, name: node.referencedDecl.name, id: node.referencedDecl.id });
    }
    if (node.kind === 'UsingDecl' && ours && loc) {
      const m = /^(std)?::(\w+)$/.exec(node.name || '');
      if (m && headerOf[m[2]]) uses.push({ ...loc, name: m[2], qualifier: m[1] || '::', using: true });
    }
    for (const key in node) if (key !== 'loc' && key !== 'range') walk(node[key]);
  };
  walk(ast);
  return { own, ownNames, uses, types, files };
}
