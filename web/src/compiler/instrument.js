// The stepper's instrumentation: a program's sources and Clang's JSON AST of
// each .cpp in, the sources with a hook before each statement out, and a table
// of the steps, the functions, the locals and the records.
//
// The hooks are imports of the module "records_step", so that a stop runs none
// of the program's own code and touches none of its memory: a stepped run
// prints what a plain run prints, and its locals sit at the same addresses.
//   enter(function, frame)            a function starts; its parameters follow
//   var(local, &local, sizeof local, frame)
//                                     a local (or parameter) now exists, in
//                                     the call of that frame (a call in its
//                                     initialiser has returned by then)
//   step(step, frame)                 stop before a statement, a loop's test
//   leave*(step, frame[, value])      stop at a function's closing brace; the
//                                     value is what it returns, handed back
//   leave_r(step, frame, &value, size) the same for a record returned, whose
//                                     bytes the stop reads there
//   layout(record, size, align), field(record, index, offset, size)
//                                     each record's layout, from the compiler,
//                                     before main
//   global(global, &global, sizeof global)
//                                     each global variable's place, before main
//   made(site, block), count(site, n), each(site, size), freeing(site, block)
//                                     a heap block that new, new[], malloc,
//                                     calloc or realloc at that site made
//                                     (new[]'s count, calloc's count and size
//                                     come first), one that delete, free or
//                                     realloc lets go
// The frame is __builtin_frame_address(0), which tells one call from another.
//
// The sources are given as code page 950's bytes, one character a byte (the
// offsets in Clang's AST count those bytes). Resolves to
// { files, table } or { refused }: why it cannot step the program, as a value
// that the page says in words, { reason, name, line, file } (refuse below).
import { scalars } from '../stepper/types.js';

const prefix = [
  'extern "C" {',
  '#define __RECORDS_HOOK(n) __attribute__((import_module("records_step"), import_name(n)))',
  '__RECORDS_HOOK("enter") void __records_enter(int, void *);',
  '__RECORDS_HOOK("step") void __records_step(int, void *);',
  '__RECORDS_HOOK("var") void __records_var(int, const volatile void *, unsigned long, void *);',
  '__RECORDS_HOOK("leave") void __records_leave(int, void *);',
  '__RECORDS_HOOK("leave_i") int __records_leave_i(int, void *, int);',
  '__RECORDS_HOOK("leave_l") long long __records_leave_l(int, void *, long long);',
  '__RECORDS_HOOK("leave_f") float __records_leave_f(int, void *, float);',
  '__RECORDS_HOOK("leave_d") double __records_leave_d(int, void *, double);',
  '__RECORDS_HOOK("leave_p") const volatile void *__records_leave_p(int, void *, const volatile void *);',
  '__RECORDS_HOOK("leave_r") void __records_leave_r(int, void *, const volatile void *, unsigned long);',
  '__RECORDS_HOOK("global") void __records_global(int, const volatile void *, unsigned long);',
  '__RECORDS_HOOK("layout") void __records_layout(int, unsigned long, unsigned long);',
  '__RECORDS_HOOK("field") void __records_field(int, int, unsigned long, unsigned long);',
  '__RECORDS_HOOK("made") const volatile void *__records_made(int, const volatile void *);',
  '__RECORDS_HOOK("count") long long __records_count(int, long long);',
  '__RECORDS_HOOK("each") long long __records_each(int, long long);',
  '__RECORDS_HOOK("freeing") const volatile void *__records_freeing(int, const volatile void *);',
  '}',
  '#define __RECORDS_FRAME __builtin_frame_address(0)',
  // A record returned by an expression: the stop sees the value on its way.
  'template <class T> __attribute__((no_sanitize("undefined"))) static inline T &&__records_pass(int s, void *f, T &&v) {',
  '  __records_leave_r(s, f, __builtin_addressof(v), sizeof v);',
  '  return static_cast<T &&>(v);',
  '}',
  // return {…} in a function of a scalar type: the braces initialise a T.
  'template <class T> __attribute__((no_sanitize("undefined"))) static inline T __records_braced(T v) { return v; }',
  '#line 1',
  '',
].join('\n');

const leaveOf = (type, enums) => {
  const t = type.replace(/^(const |volatile )+/, '').trim();
  if (/\(|</.test(t)) return null;
  if (t.endsWith('*')) return { hook: '__records_leave_p', as: 'const volatile void *' };
  const s = scalars[t];
  if (s?.kind === 'float') return s.size === 4 ? { hook: '__records_leave_f', as: 'float' } : { hook: '__records_leave_d', as: 'double' };
  if (s) return s.size === 8 ? { hook: '__records_leave_l', as: 'long long' } : { hook: '__records_leave_i', as: 'int' };
  if (enums.has(t)) return { hook: '__records_leave_i', as: 'int' };
  return null;
};

// An enum for the view: its size and sign, and each enumerator's value (one
// without its own is the one before it plus one). A scoped enum's names are
// written as the program writes them, colour::red.
function enumOf(d, name) {
  const underlying = scalars[d.fixedUnderlyingType?.qualType?.replace(/^const /, '')] ?? scalars.int;
  const constant = (n) => (n?.kind === 'ConstantExpr' ? n.value : (n?.inner || []).map(constant).find((v) => v !== undefined));
  let next = 0n;
  const values = [];
  for (const c of d.inner || []) {
    if (c.kind !== 'EnumConstantDecl') continue;
    const given = constant(c);
    const value = given !== undefined ? BigInt(given) : next;
    values.push([d.scopedEnumTag ? `${d.name}::${c.name}` : c.name, String(value)]);
    next = value + 1n;
  }
  return { name, size: underlying.size, signed: underlying.signed, values };
}

class Refused extends Error {
  constructor(refusal) {
    super(refusal.reason);
    this.refusal = refusal;
  }
}

// The statements that are not stepped, and why, by the tables' `refusal` key.
const refusedStatements = new Map([
  ['GCCAsmStmt', 'assembly'],
  ['MSAsmStmt', 'assembly'],
  ['CoreturnStmt', 'coroutine'],
  ['CoroutineBodyStmt', 'coroutine'],
  ['CXXTryStmt', 'tryBlock'],
]);

// Clang writes a location's file only where it changes, in the order it
// writes them: each location gets its file here.
function fillFiles(node, state = { file: null }) {
  if (Array.isArray(node)) {
    for (const item of node) fillFiles(item, state);
    return;
  }
  if (!node || typeof node !== 'object') return;
  if ('offset' in node) {
    if (node.file) state.file = node.file;
    else node.file = state.file;
  }
  for (const value of Object.values(node)) if (value && typeof value === 'object') fillFiles(value, state);
}

const plainName = (file) => (file || '').replace(/^(\.\/)+/, '');
// A location in the file as written: a macro's expansion counts as where it is used.
const where = (loc) => {
  if (!loc) return null;
  if (loc.expansionLoc) return { ...where(loc.expansionLoc), macro: true };
  if (loc.offset === undefined) return null;
  return { file: plainName(loc.file), offset: loc.offset, tokLen: loc.tokLen || 0, macro: false };
};
const begin = (node) => where(node.range?.begin);
const end = (node) => where(node.range?.end);
const typeOf = (node) => node.type?.desugaredQualType ?? node.type?.qualType ?? '';

// A variable's address for a hook: past any operator& of its own, but with &
// for a builtin type or a pointer (arrays of them too), which can have none:
// the page's Clang crashes on __builtin_addressof of a constant of such a
// type (const int x = 2).
const plainType = /^(?:(?:const|volatile|unsigned|signed|short|long) )*(?:int|char|bool|float|double|long|short|unsigned|signed|wchar_t|char8_t|char16_t|char32_t)$/;
const addressOf = (name, node) => {
  const type = typeOf(node).replace(/(?:\s*\[\d*\])+$/, '');
  return type.includes('*') || plainType.test(type) ? `&${name}` : `__builtin_addressof(${name})`;
};
const shownType = (node) => node.type?.qualType ?? '';

// Past the ';' that ends the statement from `at` on, skipping comments,
// literals and brackets; `at` itself when a '}' comes first.
function pastSemicolon(text, at) {
  let depth = 0;
  for (let i = at; i < text.length; i++) {
    const c = text[i];
    if (c === '/' && text[i + 1] === '/') {
      while (i < text.length && text[i] !== '\n') i++;
    } else if (c === '/' && text[i + 1] === '*') {
      const close = text.indexOf('*/', i + 2);
      i = close < 0 ? text.length : close + 1;
    } else if (c === '"' || c === "'") {
      for (i++; i < text.length && text[i] !== c; i++) if (text[i] === '\\') i++;
    } else if ('([{'.includes(c)) depth++;
    else if (')]}'.includes(c)) {
      if (depth === 0) return at;
      depth--;
    } else if (c === ';' && depth === 0) return i + 1;
  }
  return at;
}

export function instrument(files, asts) {
  try {
    return new Instrumenter(files).run(asts);
  } catch (e) {
    if (e instanceof Refused) return { refused: e.refusal };
    throw e;
  }
}

class Instrumenter {
  constructor(files) {
    this.texts = files; // name -> one character a byte
    this.edits = Object.fromEntries(Object.keys(files).map((f) => [f, []]));
    this.lineStarts = {};
    /** @type {import('../shared/messages.js').Table} */
    this.table = { functions: [], steps: [], locals: [], records: [], globals: [], sites: [], enums: [] };
    this.siteNodes = new Set();
    this.castTo = new Map(); // a malloc, calloc or realloc call's node id -> the type its result is cast to
    this.done = new Set(); // functions and records seen in an earlier .cpp
    this.recordIds = new Map(); // file:offset -> id
    this.enums = new Set();
    this.localIds = new Map(); // Clang's id of a declaration -> our local
    this.fieldIds = new Map(); // Clang's id of a member -> [record, index]
    this.recordNames = new Map(); // Clang's id of a record -> its name
    this.namespaceNames = new Map(); // Clang's id of a namespace -> its name
    this.seq = 0;
  }

  line(file, offset) {
    let starts = this.lineStarts[file];
    if (!starts) {
      starts = [0];
      const text = this.texts[file];
      for (let i = 0; i < text.length; i++) if (text[i] === '\n') starts.push(i + 1);
      this.lineStarts[file] = starts;
    }
    let lo = 0;
    let hi = starts.length - 1;
    while (lo < hi) {
      const mid = (lo + hi + 1) >> 1;
      if (starts[mid] <= offset) lo = mid;
      else hi = mid - 1;
    }
    return lo + 1;
  }

  // reason is the i18n tables' key (`refusal`), name what it names (a
  // member's, a record's), if anything; file is given where it is not the
  // program's first.
  refuse(reason, node, name) {
    const at = begin(node);
    const file = at && at.file in this.texts ? at.file : null;
    const where = file ? { line: this.line(file, at.offset), ...(file === this.first ? {} : { file }) } : {};
    throw new Refused({ reason, ...(name === undefined ? {} : { name }), ...where });
  }

  // phase 0 opens a block, 1 is a hook, 2 closes a block: at one offset they
  // go in that order, and in the order made within a phase.
  insert(file, offset, text, phase = 1) {
    this.edits[file].push({ offset, text, phase, seq: this.seq++ });
  }

  run(asts) {
    // The static data members defined outside their records, in any file.
    this.definedOutside = new Set();
    const outside = (decls) => {
      for (const d of decls || []) {
        if (d.kind === 'VarDecl' && d.parentDeclContextId && d.mangledName) this.definedOutside.add(d.mangledName);
        else if (d.kind === 'NamespaceDecl') outside(d.inner);
      }
    };
    for (const ast of Object.values(asts)) outside(ast.inner);
    this.first = Object.keys(this.texts).find((f) => /\.(cpp|cc|cxx)$/.test(f));
    for (const [file, ast] of Object.entries(asts)) {
      this.fileNow = file;
      fillFiles(ast);
      const records = [];
      this.globalsHere = [];
      this.walkDecls(ast.inner || [], [], records);
      this.layouts(file, records, this.globalsHere);
      this.insert(file, 0, prefix, 0);
    }
    const out = {};
    for (const [file, text] of Object.entries(this.texts)) {
      const edits = this.edits[file].sort((a, b) => a.offset - b.offset || a.phase - b.phase || a.seq - b.seq);
      let result = '';
      let at = 0;
      for (const e of edits) {
        result += text.slice(at, e.offset) + e.text;
        at = e.offset;
      }
      out[file] = result + text.slice(at);
    }
    this.table.main = this.first;
    return { files: out, table: this.table };
  }

  mine(node) {
    const at = begin(node) || where(node.loc);
    return at && at.file in this.texts && !node.isImplicit;
  }

  walkDecls(decls, scope, records) {
    for (const d of decls) {
      if (!this.mine(d)) continue;
      switch (d.kind) {
        case 'NamespaceDecl':
          if (d.name) this.namespaceNames.set(d.id, [...scope, d.name].join('::'));
          this.walkDecls(d.inner || [], d.name ? [...scope, d.name] : scope, records);
          break;
        case 'LinkageSpecDecl':
          this.walkDecls(d.inner || [], scope, records);
          break;
        case 'CXXRecordDecl':
          this.record(d, scope, records, d.name || this.typedefName(decls, d));
          break;
        case 'EnumDecl':
          if (d.name) {
            const name = [...scope, d.name].join('::');
            this.enums.add(name);
            this.table.enums.push(enumOf(d, name));
          }
          break;
        case 'FunctionTemplateDecl':
        case 'ClassTemplateDecl':
        case 'VarTemplateDecl':
        case 'TypeAliasTemplateDecl':
          this.refuse('template', d);
          break;
        case 'CXXMethodDecl':
        case 'CXXConstructorDecl':
        case 'CXXConversionDecl':
          // Defined outside its record: tally::bump.
          if (this.hasBody(d)) this.func(d, this.recordNames.get(d.parentDeclContextId) ?? this.refuse('unknownRecordMember', d, d.name));
          break;
        case 'CXXDestructorDecl':
          break; // runs as it is, without stops
        case 'FunctionDecl':
          if (this.hasBody(d)) this.func(d);
          break;
        case 'VarDecl':
          this.global(d, scope);
          break;
        default:
          break;
      }
    }
  }

  // typedef struct { … } pupil; (or using pupil = struct { … };): the
  // record without a name is pupil.
  typedefName(decls, d) {
    const owns = (n) => n?.ownedTagDecl?.id === d.id || (n?.inner || []).some(owns);
    return decls.find((t) => (t.kind === 'TypedefDecl' || t.kind === 'TypeAliasDecl') && owns(t))?.name ?? '';
  }

  // named: the record's name, or the typedef's that names it.
  record(d, scope, records, named = d.name) {
    if (!d.completeDefinition) return;
    if (d.bases?.length) this.refuse('inherits', d, named);
    const name = [...scope, named].join('::');
    const at = begin(d);
    const key = at.file + ':' + at.offset;
    let id = this.recordIds.get(key);
    const fields = [];
    const fieldDecls = [];
    const methods = [];
    const statics = [];
    for (const m of d.inner || []) {
      if (m.isImplicit) continue;
      if (m.kind === 'FieldDecl') {
        if (m.isBitfield) this.refuse('bitField', m, m.name);
        if (!m.name) this.refuse('unnamedMember', m);
        fields.push({ name: m.name, type: typeOf(m), shown: shownType(m), ...(m.hasInClassInitializer ? { init: true } : {}) });
        fieldDecls.push(m.id);
      } else if (m.kind === 'VarDecl') {
        statics.push(m);
      } else if (/^CXX(?:Method|Constructor|Conversion)Decl$/.test(m.kind)) {
        methods.push(m);
      } else if (m.kind === 'CXXDestructorDecl') {
        // runs as it is, without stops
      } else if (m.kind === 'FunctionTemplateDecl') {
        this.refuse('template', m);
      } else if (m.kind === 'FriendDecl') {
        this.refuse('friend', m);
      } else if (m.kind === 'CXXRecordDecl' && m.name) {
        this.record(m, [...scope, named], records);
      } else if (m.kind === 'CXXRecordDecl') {
        this.refuse('unnamedRecord', m);
      }
    }
    if (!named) return; // no name to lay it out by: its bytes are shown alone
    if (id === undefined) {
      id = this.table.records.length;
      this.recordIds.set(key, id);
      // Built by a constructor of the learner's: its bytes count as written.
      const own = Boolean(d.definitionData?.defaultCtor?.userProvided);
      this.table.records.push({ name, kind: d.tagUsed, fields, ...(own ? { constructed: true } : {}) });
    }
    fieldDecls.forEach((decl, i) => this.fieldIds.set(decl, [id, i]));
    this.recordNames.set(d.id, name);
    records.push({ id, name, fields });
    for (const m of statics) this.staticMember(m, name);
    for (const m of methods) if (this.hasBody(m)) this.func(m, name);
  }

  // A static data member: one global, named counter::made, where it is
  // defined. Declared in the record and defined outside it, the definition
  // says where; inline (or constexpr) in the record, the record does. A
  // static const one given its value in the record and defined nowhere has
  // no place in memory (the compiler puts its value where it is used): it is
  // made inline, so that it has one, as C++17 lets a program write it.
  staticMember(m, owner) {
    if (this.done.has('g:' + m.mangledName)) return; // a header's record, in a file before
    if (m.inline || m.constexpr) return this.global(m, [], `${owner}::${m.name}`, 'g:' + m.mangledName);
    if (m.init && !this.definedOutside.has(m.mangledName) && /^const /.test(shownType(m))) {
      const at = begin(m);
      if (at.macro) return;
      this.insert(at.file, at.offset, 'inline ');
      return this.global(m, [], `${owner}::${m.name}`, 'g:' + m.mangledName);
    }
  }

  hasBody(d) {
    return (d.inner || []).some((n) => n.kind === 'CompoundStmt');
  }

  // A variable of the program's own outside every function, once (a header's
  // static one is one in each file that includes it).
  // A static data member's definition outside its record (int counter::made
  // = 0;) is named by its record, a namespace's (int tally::hits = 0;) by
  // its namespace; a static data member inside its record (staticMember), whose
  // key is its mangled name: it is one variable in every file.
  global(d, scope, qualified = null, once = null) {
    if (d.storageClass === 'extern' && !d.init) return;
    if (/\[\]$/.test(typeOf(d))) return;
    const owner = d.parentDeclContextId && (this.recordNames.get(d.parentDeclContextId) ?? this.namespaceNames.get(d.parentDeclContextId));
    const name = qualified ?? (owner ? `${owner}::${d.name}` : [...scope, d.name].join('::'));
    const at = begin(d);
    const key = once ?? (owner ? 'g:' + d.mangledName : 'g:' + (d.storageClass === 'static' || /^const /.test(typeOf(d)) ? this.fileNow + ':' : '') + at.file + ':' + at.offset);
    if (this.done.has(key)) return;
    this.done.add(key);
    const id = this.table.globals.length;
    this.table.globals.push({ name, type: typeOf(d), shown: shownType(d), file: at.file, line: this.line(at.file, at.offset) });
    this.globalsHere.push({ id, name, node: d });
  }

  // Each record's size and its members' places, and each global's place,
  // before main runs: a constructor of no locals, calling only the hooks.
  layouts(file, records, globals = []) {
    if (!records.length && !globals.length) return;
    const calls = [];
    for (const g of globals) calls.push(`__records_global(${g.id}, ${addressOf('::' + g.name, g.node)}, sizeof(::${g.name}));`);
    for (const r of records) {
      calls.push(`__records_layout(${r.id}, sizeof(${r.name}), alignof(${r.name}));`);
      r.fields.forEach((f, i) => {
        calls.push(`__records_field(${r.id}, ${i}, __builtin_offsetof(${r.name}, ${f.name}), sizeof(${r.name}::${f.name}));`);
      });
    }
    const text = this.texts[file];
    this.insert(
      file,
      text.length,
      (text.endsWith('\n') ? '' : '\n') +
        `__attribute__((constructor)) static void __records_layouts() { ${calls.join(' ')} }\n`,
    );
  }

  // owner: the record whose member function (or constructor) it is.
  func(d, owner = null) {
    const body = d.inner.find((n) => n.kind === 'CompoundStmt');
    const at = begin(body);
    if (at.macro) this.refuse('macroFunction', d);
    const key = 'f:' + at.file + ':' + at.offset;
    if (this.done.has(key)) return;
    this.done.add(key);
    const file = at.file;
    const id = this.table.functions.length;
    const returns = /^(.*?)\s*\((?:[^()]|\([^()]*\))*\)[^()]*$/.exec(typeOf(d))?.[1] ?? '';
    const shownReturns = /^(.*?)\s*\((?:[^()]|\([^()]*\))*\)[^()]*$/.exec(shownType(d))?.[1] ?? returns;
    const fn = { name: owner ? `${owner}::${d.name}` : d.name, file, line: this.line(file, where(d.loc).offset), returns, shownReturns };
    this.table.functions.push(fn);
    this.current = {
      id,
      file,
      leave: returns === 'void' ? /** @type {'void'} */ ('void') : leaveOf(returns, this.enums),
      returns,
      scope: [],
    };
    let entry = `__records_enter(${id}, __RECORDS_FRAME);`;
    // A member function's object: `this`, shown as the pointer it is, held
    // as a reference to what it points at.
    // A constructor's is the object it builds, shown whole as *this: its
    // members are unwritten until an initialiser or a statement writes them.
    if (owner && d.storageClass !== 'static') {
      const constant = /\)\s*const\b[^()]*$/.test(typeOf(d)) ? 'const ' : '';
      const builds = d.kind === 'CXXConstructorDecl';
      const local = builds
        ? this.local({ name: '*this', type: { qualType: owner } }, true)
        : this.local({ name: 'this', type: { qualType: `${constant}${owner} &` } }, false);
      if (builds) this.table.locals[local].building = true;
      else this.table.locals[local].shown = `${constant}${owner} *`;
      entry += ` __records_var(${local}, this, sizeof(*this), __RECORDS_FRAME);`;
      this.current.scope.push(local);
      this.current.self = local;
      this.current.builds = builds;
    }
    for (const p of d.inner.filter((n) => n.kind === 'ParmVarDecl')) {
      if (!p.name) continue;
      const local = this.local(p, false);
      entry += ` ${this.varHook(local, p.name, p)}`;
      this.current.scope.push(local);
    }
    // A constructor's member initialisers are steps of their own, the call
    // entered at the first.
    const initialisers = d.kind === 'CXXConstructorDecl' ? this.initialisers(d, body) : [];
    if (initialisers.length) {
      initialisers.forEach(({ value, field }, i) => {
        const touches = this.names(value);
        if (field && this.current.self !== undefined) touches.push({ local: this.current.self, path: [{ f: field }] });
        const step = this.step(value, 'statement', touches, begin(value).offset);
        this.insert(file, begin(value).offset, `(${i === 0 ? entry.replace(/;(?= |$)/g, ',').replace(/,$/, ',') + ' ' : ''}__records_step(${step}, __RECORDS_FRAME), `, 0);
        this.insert(file, end(value).offset + end(value).tokLen, ')', 2);
      });
    } else this.insert(file, at.offset + 1, ' ' + entry);
    this.current.returnsSeen = [];
    for (const s of body.inner || []) this.statement(s);
    // The closing brace: a stop before the function returns, its locals still there.
    const close = end(body);
    const brace = this.step(body, 'end', [], close.offset);
    this.current.brace = brace;
    this.insert(file, close.offset, `__records_leave(${brace}, __RECORDS_FRAME); `);
    // Each return stops there too, once its value is known.
    for (const r of this.current.returnsSeen) this.rewriteReturn(r, brace);
    this.current = null;
  }

  // The member initialisers written in a constructor, each with the value to
  // put its stop in front of: n(start) and m{2} their values, label("x") its
  // argument. One whose value cannot take a stop (label()) has none.
  initialisers(d, body) {
    const found = [];
    const from = where(d.loc).offset;
    const to = begin(body).offset;
    for (const init of (d.inner || []).filter((n) => n.kind === 'CXXCtorInitializer')) {
      let value = (init.inner || [])[0];
      while (value && (value.kind === 'ExprWithCleanups' || value.kind === 'InitListExpr' || value.kind === 'CXXConstructExpr' || value.kind === 'ParenListExpr')) {
        value = (value.inner || []).find((n) => n && n.kind);
      }
      const b = value && begin(value);
      const e = value && end(value);
      if (!b || !e || b.macro || e.macro || b.offset <= from || b.offset >= to) continue;
      found.push({ value, field: init.anyInit && this.fieldIds.get(init.anyInit.id) });
    }
    return found;
  }

  local(decl, uninit) {
    const id = this.table.locals.length;
    this.table.locals.push({
      name: decl.name,
      type: typeOf(decl),
      shown: shownType(decl),
      func: this.current.id,
      uninit,
    });
    this.localIds.set(decl.id, id);
    return id;
  }

  // Declared without a value: no initialiser, or a record (or an array of
  // them) built by the constructor that the compiler makes, which leaves
  // every member without an initialiser of its own as it was.
  unwritten(v) {
    if (!v.init) return true;
    const init = (v.inner || []).find((n) => n && n.kind);
    if (v.init !== 'call' || init?.kind !== 'CXXConstructExpr' || (init.inner || []).length) return false;
    const name = typeOf(v).replace(/^(?:(?:const|volatile) )+/, '').replace(/(?:\[\d+\])+$/, '').replace(/^(?:struct|class) /, '');
    const record = this.table.records.find((r) => r.name === name);
    return Boolean(record && !record.constructed);
  }

  varHook(local, name, node) {
    return `__records_var(${local}, ${addressOf(name, node)}, sizeof(${name}), __RECORDS_FRAME);`;
  }

  // A stop: its line, the locals in scope there, and those the statement
  // names (so that the view no longer calls them unwritten once it has run).
  step(node, kind, touches, offset = begin(node).offset) {
    const id = this.table.steps.length;
    const file = this.current.file;
    this.table.steps.push({
      func: this.current.id,
      line: this.line(file, offset),
      file,
      kind,
      scope: this.current.scope.slice(),
      touches: [...new Map(touches.map((t) => [JSON.stringify(t), t])).values()],
    });
    return id;
  }

  hook(id) {
    return `__records_step(${id}, __RECORDS_FRAME); `;
  }

  // The locals a node names, not counting those inside statements of their
  // own: a local's number, or { local, path } where the statement names a
  // member or an element (b.x, arr[1].h, s[i].name), so that only those bytes
  // count as written by it. A path's steps: { f: [record, index] } a member,
  // { i: n } a fixed element, { v: local } the element that local's value
  // picks as the statement starts, { any: true } an element not known.
  names(node, out = []) {
    if (!node || typeof node !== 'object') return out;
    if (node.kind === 'LambdaExpr') this.refuse('lambda', node);
    if (node.kind === 'StmtExpr') this.refuse('statementExpression', node);
    // (box *)malloc(…): the block is shown as the boxes it holds.
    if (/^(?:CStyleCastExpr|CXXStaticCastExpr|CXXReinterpretCastExpr)$/.test(node.kind)) {
      let inner = node.inner?.[0];
      while (inner && (inner.kind === 'ParenExpr' || inner.kind === 'ImplicitCastExpr')) inner = inner.inner?.[0];
      const to = /^(.*[^\s*])\s*\*$/.exec(node.type?.qualType ?? '');
      if (inner?.kind === 'CallExpr' && to) this.castTo.set(inner.id, to[1]);
    }
    if (/^CXX(?:New|Delete)Expr$|^CallExpr$/.test(node.kind)) this.heap(node);
    // A pointer local given a value (p = …), or handed to realloc or free, is
    // written itself, not what it points at, as naming it elsewhere may be.
    const own = (n) => {
      let e = n;
      while (e && (e.kind === 'ParenExpr' || e.kind === 'ImplicitCastExpr' || e.kind === 'CStyleCastExpr')) e = e.inner?.[0];
      const local = e?.kind === 'DeclRefExpr' && e.referencedDecl ? this.localIds.get(e.referencedDecl.id) : undefined;
      if (local === undefined || local === false || !/\*$/.test(this.table.locals[local].type)) return false;
      out.push({ local, own: true });
      return true;
    };
    // What it assigns is written even where the value stays the same (a new
    // node's next = nullptr): where the place is known exactly.
    if ((node.kind === 'BinaryOperator' && node.opcode === '=') || node.kind === 'CompoundAssignOperator' || (node.kind === 'UnaryOperator' && /^(?:\+\+|--)$/.test(node.opcode))) {
      const place = this.place(node.inner?.[0], out);
      if (place && !place.path.some((p) => p.any)) out.push({ ...place, wrote: true });
    }
    if (node.kind === 'BinaryOperator' && node.opcode === '=' && own(node.inner?.[0])) {
      this.names(node.inner[1], out);
      return out;
    }
    if (node.kind === 'CallExpr' && /^(?:realloc|free)$/.test(node.inner?.[0] && this.calleeName(node))) {
      for (const a of node.inner.slice(1)) if (!own(a)) this.names(a, out);
      this.names(node.inner[0], out);
      return out;
    }
    // Nor is what a call can only read through: a pointer it takes as a
    // pointer to const (cout << p, strlen(p)), or one printf prints.
    if (/^(?:CallExpr|CXXOperatorCallExpr|CXXMemberCallExpr)$/.test(node.kind) && node.inner?.length > 1) {
      const printing = node.kind === 'CallExpr' && this.calleeName(node) === 'printf';
      const reads = (a) => (printing || /^const [^()]*\*$/.test(a?.type?.qualType ?? '')) && own(a);
      if (node.inner.slice(1).some((a) => reads(a))) {
        for (const [i, c] of node.inner.entries()) if (i === 0 || !reads(c)) this.names(c, out);
        return out;
      }
    }
    // A member function called on a local: what it writes there it writes
    // through `this`, which marks it; the call alone writes nothing.
    if (node.kind === 'CXXMemberCallExpr') {
      const callee = node.inner?.[0];
      const object = callee?.kind === 'MemberExpr' ? callee.inner?.[0] : null;
      const scratch = [];
      if (object && !callee.isArrow && this.place(object, scratch)) out.push(...scratch); // an element's index is read
      else if (callee) this.names(callee, out);
      for (const a of (node.inner || []).slice(1)) this.names(a, out);
      return out;
    }
    if (node.kind === 'MemberExpr' || node.kind === 'ArraySubscriptExpr') {
      const place = this.place(node, out);
      if (place) {
        out.push(place.path.length || place.deref ? place : place.local);
        return out;
      }
    }
    if (node.kind === 'DeclRefExpr' && node.referencedDecl && this.localIds.has(node.referencedDecl.id)) {
      out.push(this.localIds.get(node.referencedDecl.id));
    }
    for (const c of node.inner || []) this.names(c, out);
    return out;
  }

  // The name of the function a call calls directly, or null.
  calleeName(node) {
    let f = node.inner?.[0];
    while (f && f.kind === 'ImplicitCastExpr') f = f.inner?.[0];
    return f?.kind === 'DeclRefExpr' ? f.referencedDecl?.name : null;
  }

  // new, new[], delete, delete[], malloc, calloc, realloc and free pass their blocks through
  // the heap's hooks, which hand back what they are given, cast back to the
  // expression's own type (__typeof__ evaluates nothing): no storage of the
  // program's moves.
  heap(node) {
    if (this.siteNodes.has(node.id)) return;
    const at = begin(node);
    const e = end(node);
    if (!at || !e || at.macro || e.macro || at.file !== this.current.file) return;
    const file = at.file;
    const site = this.table.sites.length;
    const text = (n) => {
      const b = begin(n);
      const x = end(n);
      return this.texts[file].slice(b.offset, x.offset + x.tokLen);
    };
    const wrap = (n, before, after) => {
      const b = begin(n);
      const x = end(n);
      if (!b || !x || b.macro || x.macro) return false;
      this.insert(file, b.offset, before, 0);
      this.insert(file, x.offset + x.tokLen, after, 2);
      return true;
    };
    if (node.kind === 'CXXNewExpr') {
      const type = (node.type?.qualType || '').replace(/\s*\*$/, '').replace(/ \(\*\)(\[\d+\])/, '$1');
      const init = (node.inner || []).filter((n) => n && n.kind);
      if (node.isArray && !(init[0] && wrap(init[0], `__records_count(${site}, `, ')'))) return;
      const own = text(node);
      const built = node.isArray ? init[1] : init[0];
      const unwritten = node.initStyle === undefined && (!built || this.unwritten({ init: 'call', type: { qualType: type }, inner: [built] }));
      this.table.sites.push({ kind: node.isArray ? 'new[]' : 'new', type, line: this.line(file, at.offset), unwritten });
      wrap(node, `((__typeof__(${own}))__records_made(${site}, `, '))');
    } else if (node.kind === 'CXXDeleteExpr') {
      const operand = (node.inner || []).find((n) => n && n.kind);
      this.table.sites.push({ kind: node.isArray ? 'delete[]' : 'delete', line: this.line(file, at.offset) });
      if (!operand || !wrap(operand, `(__typeof__(${text(operand)}))__records_freeing(${site}, `, ')')) this.table.sites.pop();
    } else {
      const name = this.calleeName(node);
      const args = (node.inner || []).slice(1);
      if (name === 'malloc' && args.length === 1) {
        this.table.sites.push({ kind: 'malloc', type: this.castTo.get(node.id), line: this.line(file, at.offset), unwritten: true });
        if (!wrap(args[0], `__records_count(${site}, `, ')')) return this.table.sites.pop();
        wrap(node, `((void *)__records_made(${site}, `, '))');
      } else if (name === 'calloc' && args.length === 2) {
        this.table.sites.push({ kind: 'calloc', type: this.castTo.get(node.id), line: this.line(file, at.offset) });
        if (!wrap(args[0], `__records_count(${site}, `, ')')) return this.table.sites.pop();
        if (!wrap(args[1], `__records_each(${site}, `, ')')) return this.table.sites.pop();
        wrap(node, `((void *)__records_made(${site}, `, '))');
      } else if (name === 'realloc' && args.length === 2) {
        // The block it was given is let go and a new one made, with the old
        // bytes (and whether they were written) as far as both reach.
        const from = text(args[0]);
        this.table.sites.push({ kind: 'realloc', type: this.castTo.get(node.id), from: from.length > 20 ? from.slice(0, 19) + '…' : from, line: this.line(file, at.offset), unwritten: true });
        if (!wrap(args[0], `(void *)__records_freeing(${site}, `, ')')) return this.table.sites.pop();
        if (!wrap(args[1], `__records_count(${site}, `, ')')) return this.table.sites.pop();
        wrap(node, `((void *)__records_made(${site}, `, '))');
      } else if (name === 'free' && args.length === 1) {
        this.table.sites.push({ kind: 'free', line: this.line(file, at.offset) });
        if (!wrap(args[0], `(void *)__records_freeing(${site}, `, ')')) this.table.sites.pop();
      } else return;
    }
    this.siteNodes.add(node.id);
  }

  // The local and the path of a member or element named by a chain of . and
  // [] from a local (not through a pointer), or null; the indexes' own names
  // go into out.
  place(node, out) {
    const bare = (n) => (n && (n.kind === 'ParenExpr' || (n.kind === 'ImplicitCastExpr' && n.castKind === 'NoOp')) ? bare(n.inner[0]) : n);
    const n = bare(node);
    if (!n) return null;
    if (n.kind === 'DeclRefExpr') {
      const local = n.referencedDecl && this.localIds.get(n.referencedDecl.id);
      return local === undefined ? null : { local, path: [] };
    }
    // Through a pointer that a local holds: p->x, p[1].h, the path from
    // where it points.
    const pointer = (e) => {
      const r = e?.kind === 'ImplicitCastExpr' && e.castKind === 'LValueToRValue' ? bare(e.inner[0]) : null;
      const local = r?.kind === 'DeclRefExpr' && r.referencedDecl && this.localIds.get(r.referencedDecl.id);
      return local !== undefined && local !== false && /\*$/.test(this.table.locals[local].type) ? local : null;
    };
    if (n.kind === 'MemberExpr') {
      const field = this.fieldIds.get(n.referencedMemberDecl);
      if (n.isArrow) {
        const base = bare(n.inner[0]);
        if (base?.kind === 'CXXThisExpr' && this.current.builds) return field ? { local: this.current.self, path: [{ f: field }] } : null;
        const local = base?.kind === 'CXXThisExpr' ? (this.current.self ?? null) : pointer(base);
        return local === null || !field ? null : { local, deref: true, path: [{ i: 0 }, { f: field }] };
      }
      const base = this.place(n.inner[0], out);
      if (!base || !field) return base;
      return { ...base, path: [...base.path, { f: field }] };
    }
    if (n.kind === 'ArraySubscriptExpr') {
      const [array, index] = n.inner;
      const through = pointer(array);
      if (through === null && (array?.kind !== 'ImplicitCastExpr' || array.castKind !== 'ArrayToPointerDecay')) return null;
      const base = through !== null ? { local: through, deref: true, path: [] } : this.place(array.inner[0], out);
      if (!base) return null;
      const i = bare(index);
      /** @type {import('../shared/messages.js').PathStep} */
      let at = { any: true };
      if (i?.kind === 'IntegerLiteral') at = { i: Number(i.value) };
      else if (i?.kind === 'ImplicitCastExpr' && i.castKind === 'LValueToRValue') {
        const ref = bare(i.inner[0]);
        const local = ref?.kind === 'DeclRefExpr' && ref.referencedDecl && this.localIds.get(ref.referencedDecl.id);
        if (local !== undefined && local !== false) at = { v: local };
      }
      this.names(index, out);
      return { ...base, path: [...base.path, at] };
    }
    return null;
  }

  statements(compound) {
    const mark = this.current.scope.length;
    for (const s of compound.inner || []) this.statement(s);
    this.current.scope.length = mark;
  }

  // A statement as the body of an if, a loop or a label, which may not be a
  // block: it is made one, so that its stop and it stay together.
  sub(s, prefixText = '') {
    if (!s || !s.kind) return;
    const at = begin(s);
    if (s.kind === 'CompoundStmt' && !at.macro) {
      if (prefixText) this.insert(at.file, at.offset + 1, ' ' + prefixText);
      const mark = this.current.scope.length;
      this.statements(s);
      this.current.scope.length = mark;
      return;
    }
    const mark = this.current.scope.length;
    this.insert(at.file, at.offset, '{ ' + prefixText, 0);
    this.statement(s);
    this.insert(at.file, this.stmtEnd(s), ' }', 2);
    this.current.scope.length = mark;
  }

  stmtEnd(s) {
    const text = this.texts[this.current.file];
    const e = end(s);
    const last = (s.inner || []).filter((n) => n && n.kind);
    switch (s.kind) {
      case 'CompoundStmt':
        return e.macro ? pastSemicolon(text, e.offset + e.tokLen) : e.offset + 1;
      case 'IfStmt':
        return this.stmtEnd(last[last.length - 1]);
      case 'ForStmt':
      case 'WhileStmt':
      case 'CXXForRangeStmt':
      case 'SwitchStmt':
      case 'CaseStmt':
      case 'DefaultStmt':
      case 'LabelStmt':
        return this.stmtEnd(last[last.length - 1]);
      case 'DeclStmt':
      case 'NullStmt':
        return e.macro ? pastSemicolon(text, e.offset + e.tokLen) : e.offset + e.tokLen;
      default:
        return pastSemicolon(text, e.offset + e.tokLen);
    }
  }

  // A statement: a stop before it, and the statements inside it each their
  // own. Each kind that holds more than one stop has a method of its own.
  statement(s) {
    if (!s || !s.kind) return;
    const at = begin(s);
    if (at.file !== this.current.file) this.refuse('otherFile', s);
    // A macro's statement is one step: nothing is put inside it.
    if (at.macro) return this.oneStop(s, at);
    const inner = s.inner || [];
    switch (s.kind) {
      case 'CompoundStmt':
        return this.statements(s);
      case 'NullStmt':
        return;
      case 'DeclStmt':
        return this.declaration(s, at);
      case 'IfStmt':
        return this.ifStatement(s, at);
      case 'ForStmt':
        return this.forLoop(s, at);
      case 'WhileStmt':
        return this.whileLoop(s);
      case 'DoStmt':
        return this.doLoop(s);
      case 'CXXForRangeStmt':
        return this.rangeFor(s, at);
      case 'SwitchStmt':
        return this.switchStatement(s, at);
      case 'CaseStmt':
      case 'DefaultStmt':
      case 'LabelStmt':
        return this.statement(inner[inner.length - 1]);
      case 'ReturnStmt':
        return this.returnStatement(s, at);
      default:
        if (refusedStatements.has(s.kind)) this.refuse(refusedStatements.get(s.kind), s);
        // An expression statement, break, continue, goto.
        return this.oneStop(s, at);
    }
  }

  oneStop(s, at) {
    this.insert(at.file, at.offset, this.hook(this.step(s, 'statement', this.names(s))));
  }

  // A declaration's stop, and each variable's hook once it is made.
  declaration(s, at) {
    const inner = s.inner || [];
    const vars = inner.filter((n) => n.kind === 'VarDecl');
    for (const n of inner) {
      if (n.kind === 'CXXRecordDecl' || n.kind === 'EnumDecl') this.refuse('localType', n);
      if (n.kind === 'VarDecl' && /\[[^\]]*[^\d\]][^\]]*\]/.test(typeOf(n))) {
        this.refuse('runTimeLength', n, n.name);
      }
    }
    const id = this.step(s, 'declaration', this.names(s));
    this.insert(at.file, at.offset, this.hook(id));
    let after = '';
    for (const v of vars) {
      if (v.storageClass === 'extern') continue;
      const local = this.local(v, this.unwritten(v));
      this.current.scope.push(local);
      after += ' ' + this.varHook(local, v.name, v);
    }
    if (after) this.insert(at.file, this.stmtEnd(s), after);
  }

  ifStatement(s, at) {
    if (s.hasInit) this.refuse('ifInitializer', s);
    if (s.hasVar) this.refuse('conditionVariable', s);
    const [cond, then, otherwise] = s.inner || [];
    this.insert(at.file, at.offset, this.hook(this.step(s, 'if', this.names(cond))));
    this.sub(then);
    if (s.hasElse) this.sub(otherwise);
  }

  // A for loop: a stop before it where it has an initialiser, whose
  // variables are made there, and one at each test, before the body.
  forLoop(s, at) {
    const file = at.file;
    const [init, condVar, cond, inc, body] = s.inner || [];
    if (condVar && condVar.kind) this.refuse('conditionVariable', s);
    const mark = this.current.scope.length;
    let registers = '';
    if (init && init.kind) {
      this.insert(file, at.offset, this.hook(this.step(s, 'for', this.names(init))));
      for (const v of (init.kind === 'DeclStmt' ? init.inner : []) || []) {
        if (v.kind !== 'VarDecl') continue;
        const local = this.local(v, this.unwritten(v));
        this.current.scope.push(local);
        registers += this.varHook(local, v.name, v).replace(/;$/, ',') + ' ';
      }
    }
    const test = this.step(s, 'test', [...this.names(cond), ...this.names(inc)]);
    const hookExpr = `${registers}__records_step(${test}, __RECORDS_FRAME)`;
    if (cond && cond.kind) {
      const c = begin(cond);
      this.insert(file, c.offset, `(${hookExpr}, `, 0);
      this.insert(file, this.pastEnd(cond), ')', 2);
    } else {
      // No test: the stop goes where it would be, after the first ';'.
      const text = this.texts[file];
      const open = text.indexOf('(', at.offset);
      const slot = init && init.kind ? this.stmtEnd(init) : pastSemicolon(text, open + 1);
      this.insert(file, slot, ` (${hookExpr}, true)`);
    }
    this.sub(body);
    this.current.scope.length = mark;
  }

  whileLoop(s) {
    if (s.hasVar) this.refuse('conditionVariable', s);
    const [cond, body] = s.inner || [];
    this.loopTest(s, cond);
    this.sub(body);
  }

  doLoop(s) {
    const [body, cond] = s.inner || [];
    this.sub(body);
    this.loopTest(s, cond);
  }

  // for (x : range): a stop before it, and at each element, once the loop's
  // variable holds it, in the body.
  rangeFor(s, at) {
    const inner = s.inner || [];
    this.insert(at.file, at.offset, this.hook(this.step(s, 'for', this.names(inner[1]))));
    const loopVar = inner.find((n, i) => i >= 5 && n.kind === 'DeclStmt')?.inner?.find((n) => n.kind === 'VarDecl');
    const body = inner[inner.length - 1];
    const mark = this.current.scope.length;
    const local = this.local(loopVar, false);
    this.current.scope.push(local);
    const test = this.step(s, 'test', []);
    this.sub(body, this.varHook(local, loopVar.name, loopVar) + ' ' + this.hook(test));
    this.current.scope.length = mark;
  }

  switchStatement(s, at) {
    if (s.hasInit) this.refuse('switchInitializer', s);
    if (s.hasVar) this.refuse('conditionVariable', s);
    const inner = s.inner || [];
    const cond = inner[inner.length - 2];
    this.insert(at.file, at.offset, this.hook(this.step(s, 'switch', this.names(cond))));
    this.sub(inner[inner.length - 1]);
  }

  // A return's stop; the return itself is rewritten once the closing
  // brace's stop is known (rewriteReturn).
  returnStatement(s, at) {
    const id = this.step(s, 'return', this.names(s));
    this.insert(at.file, at.offset, this.hook(id));
    this.current.returnsSeen.push(s);
  }

  loopTest(s, cond) {
    const file = this.current.file;
    const c = begin(cond);
    const test = this.step(s, 'test', this.names(cond), c.offset);
    this.insert(file, c.offset, `(__records_step(${test}, __RECORDS_FRAME), `, 0);
    this.insert(file, this.pastEnd(cond), ')', 2);
  }

  // Where an expression ends in the file as written. Ending in a macro (i <
  // N), Clang gives the macro's name: past it, and past its arguments where
  // it takes some (i < MAX(a, b)).
  pastEnd(node) {
    const e = end(node);
    if (!e.macro) return e.offset + e.tokLen;
    const text = this.texts[this.current.file];
    let i = e.offset;
    while (i < text.length && /\w/.test(text[i])) i++;
    let j = i;
    while (j < text.length && /\s/.test(text[j])) j++;
    if (text[j] !== '(') return i;
    for (let depth = 0; j < text.length; j++) {
      if (text[j] === '(') depth++;
      else if (text[j] === ')' && --depth === 0) return j + 1;
    }
    this.refuse('macroLoopTest', node);
  }

  // return X; stops at the closing brace once X is known: X passes through
  // the hook, as the type that the function returns.
  rewriteReturn(r, brace) {
    const file = this.current.file;
    const value = (r.inner || []).find((n) => n && n.kind);
    const at = begin(r);
    const hook = `__records_leave(${brace}, __RECORDS_FRAME)`;
    if (!value) {
      this.insert(file, at.offset + 'return'.length, ' ' + hook);
      return;
    }
    const v = begin(value);
    const e = end(value);
    if (v.macro || e.macro) return;
    const { leave, returns } = this.current;
    const last = e.offset + e.tokLen;
    const bare = returns.replace(/^(?:(?:const|volatile) )+/, '').trim();
    if (/&$/.test(bare)) {
      // A reference: the stop is told where what it names is.
      if (value.kind === 'InitListExpr') return;
      this.insert(file, v.offset, '*(__typeof__(__builtin_addressof(', 0);
      this.insert(file, last, `)))__records_leave_p(${brace}, __RECORDS_FRAME, __builtin_addressof(`, 2);
      this.insert(file, last, this.texts[file].slice(v.offset, last) + '))', 2);
      return;
    }
    if (!leave) {
      if (/[()<]/.test(bare)) return;
      // A record. A local returned by name is built where the caller keeps
      // it: its place is known before the return, which stays as it is.
      const named = this.localName(value);
      if (named) {
        this.insert(file, at.offset, `__records_leave_r(${brace}, __RECORDS_FRAME, __builtin_addressof(${named}), sizeof(${named})); `);
      } else {
        this.insert(file, v.offset, `__records_pass<${returns}>(${brace}, __RECORDS_FRAME, `, 0);
        this.insert(file, last, ')', 2);
      }
      return;
    }
    const braced = value.kind === 'InitListExpr';
    if (braced && leave === 'void') return;
    if (leave === 'void') {
      this.insert(file, v.offset, '((void)(', 0);
      this.insert(file, last, `), ${hook})`, 2);
    } else {
      const as = braced ? `__records_braced<${returns}>` : `(${returns})`;
      this.insert(file, v.offset, `(${returns})${leave.hook}(${brace}, __RECORDS_FRAME, (${leave.as})${as}(`, 0);
      this.insert(file, last, '))', 2);
    }
  }

  // The name of a local or parameter that an expression is, or null.
  localName(node) {
    let n = node;
    while (n && (n.kind === 'ImplicitCastExpr' || n.kind === 'CXXConstructExpr' || n.kind === 'ExprWithCleanups') && n.inner?.length === 1) n = n.inner[0];
    return n?.kind === 'DeclRefExpr' && this.localIds.has(n.referencedDecl?.id) ? n.referencedDecl.name : null;
  }
}

// Code page 950's bytes as a string of one character a byte, and back.
export const byteString = (bytes) => {
  let s = '';
  for (let i = 0; i < bytes.length; i += 8192) s += String.fromCharCode(...bytes.subarray(i, i + 8192));
  return s;
};
export const stringBytes = (s) => Uint8Array.from(s, (c) => c.charCodeAt(0));
