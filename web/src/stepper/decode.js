// @ts-check
// The snapshot decoder: a stop's frames and bytes (trace.js) and the
// instrumentation's table (instrument.js) in, a tree of values out: each call,
// its locals, their members and elements, their bytes, what a pointer or a
// reference points at. The tree holds no words: page/words.js says it, in the
// page's language, and whoever needs to know what a step changed reads the
// values.
import { scalars, parseType, sizeOf, stringParts, stringSize, vectorParts } from './types.js';
import { Decoder } from '../shared/cp950.js';

/**
 * Where a call or a step is: a line, and its file where that is not the
 * program's main file.
 * @typedef {{ line: number, file: string | null }} Where
 *
 * One byte as the view draws it.
 * @typedef {{ addr: number, byte: number, unwritten: boolean, changed: boolean, padding?: boolean }} Cell
 *
 * A char array's text up to its first NUL, decoded as code page 950. end, how
 * it ends: at a NUL; where its bytes are not written yet; with no NUL in the
 * whole array; at a NUL past the bytes read (`far` bytes in); or with none in
 * the bytes read and the rest unread.
 * @typedef {{ kind: 'text', chars: string, end: 'nul' | 'unwritten' | 'noNul' | 'far' | 'unread', far?: number }} Text
 *
 * What made a heap block: new T, new T[count], malloc(size), calloc(count,
 * each), realloc(from, size), from as the source says it; a std::vector's
 * buffer, of count elements of type; number, its place in the order blocks
 * were made.
 * @typedef {{ made: 'new' | 'new[]' | 'malloc' | 'calloc' | 'realloc' | 'vector', type?: string, count?: number, each?: number, size?: number, from?: string, number?: number }} Block
 *
 * A variable, as the place a pointer points into.
 * @typedef {{ area: 'global', name: string } | { area: 'local', func: string, name: string } | { area: 'heap', block: Block }} Variable
 *
 * A step from a variable to a part of it: .member, [element], its padding,
 * or so many bytes into a part with no parts of its own.
 * @typedef {{ kind: 'member', name: string } | { kind: 'element', index: number } | { kind: 'padding' } | { kind: 'offset', bytes: number }} Step
 *
 * What an address is: null; a variable or a part of it; freed memory; a
 * string literal; one past an array's end; or inside no variable.
 * @typedef {{ kind: 'null' } | { kind: 'in', variable: Variable, path: Step[] } | { kind: 'freed' } | { kind: 'literal', text: Text } | { kind: 'pastEnd', variable: Variable } | { kind: 'nowhere' }} Target
 *
 * A value of its own: unread (too few bytes read), unwritten; a number
 * (an integer, a float, a bool or an enum that none of its names have), a
 * bool, a char (its value, signed as its type), an enumerator; a pointer (or
 * what a reference refers to); a char array's text; a std::string's (its
 * text where read, its length, whether the text read is all of it, where on
 * the heap a long one's text is); a std::vector's (its size and capacity
 * in elements, where its buffer is).
 * @typedef {{ kind: 'vector', size: number, capacity: number, addr: number, to: Target } | { kind: 'unread' } | { kind: 'unwritten' } | { kind: 'number', n: number | bigint } | { kind: 'bool', value: boolean } | { kind: 'char', code: number } | { kind: 'enumerator', name: string } | { kind: 'pointer', addr: number, to: Target } | Text | { kind: 'string', text: Text | null, length: number, whole: boolean, heap: number | null }} Value
 *
 * Where a returned record is built: in one of the caller's variables, or in
 * the caller's frame (for a local it initialises, not there yet).
 * @typedef {{ in: Variable } | { frameOf: string }} Home
 *
 * One item of the tree. kind: a local, a global, a heap block, a record's
 * member, an array's element, a record's padding, what a call returns.
 * @typedef {object} Item
 * @property {'local' | 'global' | 'block' | 'member' | 'element' | 'padding' | 'returns'} kind
 * @property {string} [name] a local's, a global's or a member's
 * @property {number} [index] an element's
 * @property {string} [type] a local's, a global's or a return's type, as the source shows it
 * @property {Block} [block] a heap block's
 * @property {number | null} addr
 * @property {number} size in bytes: a variable's whole size, also where only its start was read
 * @property {Value} [value] where the item has a value of its own (a scalar, a pointer, a text)
 * @property {boolean} [ref] a reference, or a returned address: its value is what it refers to, it has no bytes drawn
 * @property {Item[]} children a record's members and padding, an array's elements
 * @property {Cell[]} cells
 * @property {number} moreCells bytes read but not drawn
 * @property {boolean} changed any of its bytes changed by the last step
 * @property {boolean} [fresh] new at this step
 * @property {boolean} [freed] a block freed by the last step
 * @property {boolean} [text] its cells are a text's, drawn with their characters
 * @property {number} [target] the address it points at, for the view's arrow
 * @property {number} [moreElements] an array's elements past those shown
 * @property {number} [unused] a std::vector's buffer's elements not in use
 * @property {number} [moreBytes] a variable's bytes past those read
 * @property {Home | null} [home] a returned record's
 * @property {string} [key] the same variable's item from state to state
 *
 * @typedef {{ func: string, step: number, line: number, file: string, where: Where, vars: Item[] }} Frame
 *
 * @typedef {object} State
 * @property {number} count
 * @property {number} line
 * @property {string} file
 * @property {Where | null} at where the deepest call is
 * @property {Item[]} globals
 * @property {Item[]} heap
 * @property {number} heapMore
 * @property {Frame[]} frames
 * @property {number} [hidden] calls between main and the deepest ones, not in the snapshot
 * @property {boolean} limit
 */

const maxElements = 64;
export const maxCells = 256; // of one value, drawn; the tree still holds its value
const maxLiteral = 256;

/** @returns {Where} */
export const whereOf = (line, file, table) => ({ line, file: file && file !== table.main ? file : null });

// The text of a char array up to its first NUL, as the console shows it.
// whole: all of the array was read, so a missing NUL is known to be missing.
// textEnd: where the tracer found its NUL past the bytes read (-1: none).
/** @returns {Text | { kind: 'unwritten' }} */
function textOf(bytes, unwritten, whole = true, textEnd = undefined) {
  let end = bytes.indexOf(0);
  const found = end >= 0;
  if (!found) end = bytes.length;
  let cut = end;
  if (unwritten) {
    if (unwritten[0]) return { kind: 'unwritten' };
    const first = unwritten.subarray(0, end).indexOf(1);
    if (first > 0) cut = first;
  }
  const chars = new Decoder().decode(bytes.subarray(0, cut));
  if (cut < end) return { kind: 'text', chars, end: 'unwritten' };
  if (found) return { kind: 'text', chars, end: 'nul' };
  if (whole || textEnd === -1) return { kind: 'text', chars, end: 'noNul' };
  if (textEnd >= 0) return { kind: 'text', chars, end: 'far', far: textEnd };
  return { kind: 'text', chars, end: 'unread' };
}

// A std::string, of which `text` holds the start of its text (all of it, for
// a short one).
/** @returns {Value} */
function stringOf(text, length, heap) {
  const own = new Uint8Array(Math.min(length, text ? text.length : 0) + 1);
  if (text) own.set(text.subarray(0, own.length - 1));
  return { kind: 'string', text: text ? /** @type {Text} */ (textOf(own)) : null, length, whole: Boolean(text) && length <= text.length, heap };
}

// A float as the program prints it: the number of fewest digits that reads
// back as the same float (0.1, not 0.10000000149011612). A double's own text
// already is that.
function shortestFloat(f) {
  if (!Number.isFinite(f)) return f;
  for (let digits = 1; digits < 9; digits++) {
    const n = Number(f.toPrecision(digits));
    if (Math.fround(n) === f) return n;
  }
  return f;
}

/** @returns {Value} */
function scalarOf(type, bytes, unwritten) {
  if (bytes.length < type.size) return { kind: 'unread' };
  if (unwritten && unwritten.subarray(0, type.size).every((u) => u)) return { kind: 'unwritten' };
  const v = new DataView(bytes.buffer, bytes.byteOffset, type.size);
  if (type.kind === 'float') return { kind: 'number', n: type.size === 4 ? shortestFloat(v.getFloat32(0, true)) : v.getFloat64(0, true) };
  let n;
  if (type.size === 8) n = type.signed ? v.getBigInt64(0, true) : v.getBigUint64(0, true);
  else if (type.size === 4) n = type.signed ? v.getInt32(0, true) : v.getUint32(0, true);
  else if (type.size === 2) n = type.signed ? v.getInt16(0, true) : v.getUint16(0, true);
  else n = type.signed ? v.getInt8(0) : v.getUint8(0);
  if (type.kind === 'bool' && (n === 0 || n === 1)) return { kind: 'bool', value: n === 1 };
  // An enum by its enumerator's name; a value that none has (flags or'ed
  // together, say) as its number.
  if (type.kind === 'enum') {
    const name = type.values.find(([, v]) => v === String(n))?.[0];
    if (name !== undefined) return { kind: 'enumerator', name };
  }
  if (type.kind === 'char') return { kind: 'char', code: Number(n) };
  return { kind: 'number', n };
}

// What made a block, and what the view takes it for: as the type its
// pointer was cast to where it holds a whole number of them, else as bytes.
/** @returns {Block} */
function blockOf(b, table) {
  if (b.vector !== undefined) return { made: 'vector', type: b.vector, count: b.count };
  const site = table.sites[b.site];
  const number = b.number === undefined ? {} : { number: b.number };
  if (site.kind === 'malloc') return { made: 'malloc', size: b.size, ...number };
  if (site.kind === 'calloc') return { made: 'calloc', count: b.count, each: b.each, ...number };
  if (site.kind === 'realloc') return { made: 'realloc', from: site.from, size: b.size, ...number };
  return site.kind === 'new[]' ? { made: 'new[]', type: site.type, count: b.count, ...number } : { made: 'new', type: site.type, ...number };
}
const bytesOnly = (b) => ({ kind: 'array', of: { ...scalars['unsigned char'], name: 'unsigned char', kind: 'int' }, length: b.size, bytesOnly: true });
function blockType(b, table, layouts) {
  if (b.vector !== undefined) return { kind: 'array', of: parseType(b.vector, table), length: b.count };
  const site = table.sites[b.site];
  if (['malloc', 'calloc', 'realloc'].includes(site.kind)) {
    const of = site.type ? parseType(site.type, table) : null;
    const each = of && of.kind !== 'opaque' ? sizeOf(of, layouts) : 0;
    if (each && b.size && b.size % each === 0) return { kind: 'array', of, length: b.size / each };
    return bytesOnly(b);
  }
  const of = parseType(site.type, table);
  return site.kind === 'new[]' ? { kind: 'array', of, length: b.count } : of;
}

// Every variable of the snapshot, with its address, size and type: what a
// pointer can point into.
function placesOf(snapshot, table, frames, layouts) {
  const places = [];
  for (const g of snapshot.globals || []) {
    const global = table.globals[g.global];
    places.push({ variable: { area: 'global', name: global.name }, addr: g.addr, size: g.size, type: parseType(global.type, table) });
  }
  snapshot.frames.forEach((f, i) => {
    for (const v of f.vars) {
      const local = table.locals[v.local];
      const type = parseType(local.type, table);
      if (type.kind === 'ref') continue;
      places.push({ variable: { area: 'local', func: frames[i].func, name: local.name }, addr: v.addr, size: v.size, type });
    }
  });
  for (const b of snapshot.heap || []) {
    if (!b.freed) places.push({ variable: { area: 'heap', block: blockOf(b, table) }, addr: b.addr, size: b.size, type: blockType(b, table, layouts) });
  }
  return places;
}

const sameType = (a, b) =>
  a.kind === b.kind &&
  (a.kind === 'record' ? a.id === b.id : a.kind === 'array' ? a.length === b.length && sameType(a.of, b.of) : a.kind !== 'opaque' || a.name === b.name) &&
  (a.size ?? 0) === (b.size ?? 0);

// The path from a variable of this type to the part at offset: as deep as the
// pointer's own type (wanted) asks, or all the way down.
/** @returns {Step[]} */
function pathTo(type, offset, wanted, ctx) {
  /** @type {Step[]} */
  const none = offset === 0 ? [] : [{ kind: 'offset', bytes: offset }];
  if (type.bytesOnly) return none;
  if (offset === 0 && wanted && sameType(type, wanted)) return [];
  if (type.kind === 'record') {
    const layout = ctx.layouts[type.id];
    for (const [i, f] of ctx.table.records[type.id].fields.entries()) {
      const at = layout.fields[i];
      if (at && offset >= at.offset && offset < at.offset + at.size) {
        return [{ kind: 'member', name: f.name }, ...pathTo(parseType(f.type, ctx.table), offset - at.offset, wanted, ctx)];
      }
    }
    if (offset === 0 && (!wanted || wanted.kind === 'opaque')) return [];
    return [{ kind: 'padding' }];
  }
  if (type.kind === 'array') {
    const size = sizeOf(type.of, ctx.layouts);
    if (size > 0) return [{ kind: 'element', index: Math.floor(offset / size) }, ...pathTo(type.of, offset % size, wanted, ctx)];
  }
  return none;
}

/** @returns {Target} */
function targetOf(addr, pointee, ctx) {
  if (addr === 0) return { kind: 'null' };
  const wanted = pointee && pointee.kind !== 'opaque' ? pointee : null;
  for (const p of ctx.places) {
    if (addr >= p.addr && addr < p.addr + p.size) return { kind: 'in', variable: p.variable, path: pathTo(p.type, addr - p.addr, wanted, ctx) };
  }
  if (ctx.freed.some(([at, size]) => addr >= at && addr < at + size)) return { kind: 'freed' };
  // A string literal, in the program's static data.
  const statics = ctx.statics;
  if (statics && addr >= statics.start && addr < statics.start + statics.bytes.length) {
    const from = addr - statics.start;
    const text = statics.bytes.subarray(from, from + maxLiteral);
    if (text.indexOf(0) >= 0) return { kind: 'literal', text: /** @type {Text} */ (textOf(text, null, true)) };
  }
  // One past an array's end, as a loop's pointer ends up.
  const past = ctx.places.find((p) => p.type.kind === 'array' && addr === p.addr + p.size);
  if (past) return { kind: 'pastEnd', variable: past.variable };
  return { kind: 'nowhere' };
}

/** @returns {Value} */
const pointerTo = (addr, pointee, ctx) => ({ kind: 'pointer', addr, to: targetOf(addr, pointee, ctx) });

// The first maxCells bytes of a value, from..from+count, as cells (the view
// draws no more); whether any of them changed; how many are left out.
function cellsOf(bytes, unwritten, changedBytes, addr, from, count, padding = false) {
  const cells = [];
  const end = Math.min(from + count, bytes.length);
  for (let i = from; i < end && cells.length < maxCells; i++) {
    const cell = { addr: addr + i, byte: bytes[i], unwritten: Boolean(unwritten?.[i]), changed: Boolean(changedBytes?.[i]) };
    cells.push(padding ? { ...cell, padding: true } : cell);
  }
  return { cells, changed: Boolean(changedBytes?.subarray(from, end).includes(1)), moreCells: Math.max(0, end - from - cells.length) };
}

const sub = (b, o) => (b ? b.subarray(o) : null);
// An item made of parts: its cells are theirs.
const whole = (node, children) => ({ ...node, children, cells: children.flatMap((c) => c.cells), changed: children.some((c) => c.changed) });

// A record's members, in the order of their offsets, and its padding.
function recordItem(type, bytes, unwritten, addr, changedBytes, ctx) {
  const layout = ctx.layouts[type.id];
  const parts = ctx.table.records[type.id].fields
    .map((f, i) => ({ f, at: layout.fields[i] }))
    .filter((p) => p.at)
    .sort((a, b) => a.at.offset - b.at.offset);
  const children = [];
  let at = 0;
  const pad = (to) => {
    if (to <= at) return;
    children.push({ kind: 'padding', addr: addr + at, size: to - at, children: [], ...cellsOf(bytes, unwritten, changedBytes, addr, at, to - at, true) });
  };
  for (const { f, at: place } of parts) {
    pad(place.offset);
    const b = bytes.subarray(place.offset, place.offset + place.size);
    const member = valueItem(parseType(f.type, ctx.table), b, sub(unwritten, place.offset), addr + place.offset, sub(changedBytes, place.offset), ctx);
    children.push({ ...member, kind: 'member', name: f.name });
    at = Math.max(at, place.offset + place.size);
  }
  pad(Math.min(layout.size, bytes.length));
  return whole({ addr, size: bytes.length, moreCells: 0 }, children);
}

// An array's first maxElements elements (a char array is a text instead).
function arrayItem(type, bytes, unwritten, addr, changedBytes, ctx) {
  const size = sizeOf(type.of, ctx.layouts);
  const shown = Math.min(type.length, maxElements, size ? Math.floor(bytes.length / size) : 0);
  const children = [];
  for (let i = 0; i < shown; i++) {
    const o = i * size;
    const element = valueItem(type.of, bytes.subarray(o, o + size), sub(unwritten, o), addr + o, sub(changedBytes, o), ctx);
    children.push({ ...element, kind: 'element', index: i });
  }
  const node = whole({ addr, size: bytes.length, moreCells: 0 }, children);
  return shown < type.length ? { ...node, moreElements: type.length - shown } : node;
}

// A value with no parts: its bytes, and its value where it has one.
function leafItem(type, bytes, unwritten, addr, changedBytes, ctx, wholeRead, textEnd) {
  const node = { addr, size: bytes.length, children: [], ...cellsOf(bytes, unwritten, changedBytes, addr, 0, bytes.length) };
  if (type.kind === 'string') {
    const parts = stringParts(bytes);
    if (!parts) return node;
    if (unwritten?.subarray(0, stringSize).every((u) => u)) return { ...node, value: /** @type {Value} */ ({ kind: 'unwritten' }) };
    const value = parts.long ? stringOf(ctx.texts.get(addr) ?? null, parts.size, parts.data) : stringOf(bytes, parts.size, null);
    return { ...node, value, text: true };
  }
  if (type.kind === 'array') return { ...node, value: textOf(bytes, unwritten, wholeRead && bytes.length >= sizeOf(type, ctx.layouts), textEnd), text: true };
  if (type.kind === 'vector') {
    const parts = vectorParts(bytes);
    if (!parts) return node;
    const each = sizeOf(type.of, ctx.layouts) || 1;
    const capacity = Math.floor((parts.cap - parts.begin) / each);
    const buffer = { kind: 'array', of: type.of, length: capacity };
    /** @type {Value} */
    const value = { kind: 'vector', size: Math.floor((parts.end - parts.begin) / each), capacity, addr: parts.begin, to: targetOf(parts.begin, buffer, ctx) };
    return parts.begin ? { ...node, value, target: parts.begin } : { ...node, value };
  }
  if (type.kind === 'pointer') {
    const value = scalarOf({ kind: 'int', size: 4, signed: false }, bytes, unwritten);
    if (value.kind !== 'number') return { ...node, value };
    const to = Number(value.n);
    return { ...node, value: pointerTo(to, type.to, ctx), target: to };
  }
  if (type.kind !== 'opaque' && type.kind !== 'record' && type.size) return { ...node, value: scalarOf(type, bytes, unwritten) };
  return node;
}

// One value's item: its bytes and value, or, for a record or an array, its parts.
/** @returns {Omit<Item, 'kind'>} */
function valueItem(type, bytes, unwritten, addr, changedBytes, ctx, wholeRead = true, textEnd = undefined) {
  if (type.kind === 'record' && ctx.layouts[type.id]) return recordItem(type, bytes, unwritten, addr, changedBytes, ctx);
  if (type.kind === 'array' && type.of.kind !== 'char') return arrayItem(type, bytes, unwritten, addr, changedBytes, ctx);
  // unsigned char[]: bytes, each as its number (char[] is a text).
  if (type.kind === 'array' && type.of.name === 'unsigned char') return arrayItem({ ...type, of: { ...type.of, kind: 'int' } }, bytes, unwritten, addr, changedBytes, ctx);
  return leafItem(type, bytes, unwritten, addr, changedBytes, ctx, wholeRead, textEnd);
}

// A reference, or an address returned: what it refers to, no bytes of its own.
const refItem = (kind, addr, to, ctx) => ({
  kind,
  ref: true,
  value: pointerTo(addr, to, ctx),
  addr: null,
  target: addr,
  size: 0,
  children: [],
  cells: [],
  moreCells: 0,
  changed: false,
});

// Which bytes differ from the same variable's in the snapshot before: each
// variable's bytes there, by where it lives.
const localKey = (i, f, v) => `${i}:${f.func}:${v.local}:${v.addr}`;
const globalKey = (g) => `g:${g.global}`;
const blockKey = (b) => `b:${b.addr}:${b.vector !== undefined ? 'v' + b.vector : b.site}`;
function bytesBefore(previous) {
  const seen = new Map();
  if (!previous) return seen;
  previous.frames.forEach((f, i) => {
    for (const v of f.vars) seen.set(localKey(i, f, v), v.bytes);
  });
  for (const g of previous.globals || []) seen.set(globalKey(g), g.bytes);
  for (const b of previous.heap || []) if (!b.freed) seen.set(blockKey(b), b.bytes);
  return seen;
}
// A byte the last step assigned counts as changed even with the value it had.
const changedFrom = (before, bytes, addr, ctx) => {
  if (!before) return before;
  const changed = bytes.map((b, k) => (before[k] !== b ? 1 : 0));
  for (const [at, size] of ctx.snapshot.wrote || []) {
    for (let k = Math.max(0, at - addr); k < Math.min(bytes.length, at + size - addr); k++) changed[k] = 1;
  }
  return changed;
};
// A variable read only in part: how many bytes were not.
const cutShort = (node, read, size) => (read < size ? { ...node, moreBytes: size - read } : node);

/** @returns {Item} */
function localItem(i, f, v, ctx) {
  const local = ctx.table.locals[v.local];
  const type = parseType(local.type, ctx.table);
  const before = ctx.before.get(localKey(i, f, v));
  const named = { kind: /** @type {const} */ ('local'), name: local.name, type: local.shown, fresh: ctx.previous !== null && before === undefined, key: 'l' + v.local };
  if (type.kind === 'ref') return { ...refItem('local', v.addr, type.to, ctx), ...named };
  const node = valueItem(type, v.bytes, v.unwritten, v.addr, changedFrom(before, v.bytes, v.addr, ctx), ctx, v.bytes.length >= v.size, v.textEnd);
  return cutShort({ ...node, ...named, size: v.size }, v.bytes.length, v.size);
}

/** @returns {Item} */
function globalItem(g, ctx) {
  const global = ctx.table.globals[g.global];
  const type = parseType(global.type, ctx.table);
  const node = valueItem(type, g.bytes, null, g.addr, changedFrom(ctx.before.get(globalKey(g)), g.bytes, g.addr, ctx), ctx, g.bytes.length >= g.size);
  return cutShort({ ...node, kind: /** @type {const} */ ('global'), name: global.name, type: global.shown, size: g.size, key: 'g' + g.global }, g.bytes.length, g.size);
}

/** @returns {Item} */
function blockItem(b, ctx) {
  const type = blockType(b, ctx.table, ctx.layouts);
  const before = ctx.before.get(blockKey(b));
  const changed = changedFrom(before, b.bytes, b.addr, ctx);
  let node = type.bytesOnly
    ? { addr: b.addr, children: [], ...cellsOf(b.bytes, b.unwritten, changed, b.addr, 0, b.bytes.length) }
    : valueItem(type, b.bytes, b.unwritten, b.addr, changed, ctx, b.bytes.length >= b.size);
  // A vector's buffer: the elements in use, and how many more it has room for.
  if (b.vector !== undefined && node.children.length) {
    const used = node.children.slice(0, b.used);
    node = { ...whole(node, used), unused: b.count - b.used, ...(b.used > used.length ? { moreElements: b.used - used.length } : {}) };
  }
  const block = { kind: /** @type {const} */ ('block'), block: blockOf(b, ctx.table), size: b.size, fresh: ctx.previous !== null && before === undefined && !b.freed, freed: b.freed, key: 'b' + b.addr };
  return cutShort({ ...node, ...block }, b.bytes.length, b.size);
}

// What a call returns, at its closing brace: a record where it is built, an
// address (a reference, a pointer kept in memory) as what it points at, else
// its value.
/** @returns {Item} */
function returnsItem(i, f, frames, ctx) {
  const { snapshot, table } = ctx;
  const func = table.functions[f.func];
  const type = parseType(func.returns || 'void', table);
  const shown = func.shownReturns || func.returns;
  const r = f.returns;
  const named = { kind: /** @type {const} */ ('returns'), type: shown, key: 'returns' };
  if (type.kind === 'ref' || (r.addr !== undefined && type.kind !== 'record')) {
    const target = r.bytes.length >= 4 ? new DataView(r.bytes.buffer, r.bytes.byteOffset).getUint32(0, true) : 0;
    return { ...refItem('returns', target, type.to, ctx), ...named };
  }
  if (type.kind === 'record') {
    const node = valueItem(type, r.bytes, null, r.addr, null, ctx);
    // Built where the caller keeps it, when it is one of the caller's variables.
    // (a local it initialises is not there yet: the caller's frame is said).
    const home = ctx.places.find((p) => p.addr === r.addr && !(p.variable.area === 'local' && p.variable.func === frames[i].func));
    const caller = snapshot.frames[i - 1];
    const inCaller = caller?.fp !== undefined && r.addr >= caller.fp && (i < 2 || r.addr < snapshot.frames[i - 2].fp);
    return { ...node, ...named, size: r.size, home: home ? { in: home.variable } : inCaller ? { frameOf: frames[i - 1].func } : null };
  }
  return { ...valueItem(type, r.bytes, null, null, null, ctx), ...named, cells: [], moreCells: 0 };
}

/** @returns {Frame} */
function frameOf(f, table) {
  const func = table.functions[f.func];
  const line = table.steps[f.step]?.line ?? func.line;
  const file = table.steps[f.step]?.file ?? func.file;
  return { func: func.name, step: f.step, line, file, where: whereOf(line, file, table), vars: [] };
}

// Decodes one snapshot. previous: the snapshot shown before, so that what the
// last step changed can stand out. statics: the run's static data (its string
// literals), which only its first snapshot carries.
/** @returns {State} */
export function decode(snapshot, table, previous = null, statics = snapshot.statics ?? null) {
  const { layouts } = snapshot;
  const frames = snapshot.frames.map((f) => frameOf(f, table));
  const ctx = {
    snapshot,
    table,
    layouts,
    statics,
    previous,
    before: bytesBefore(previous),
    texts: new Map(snapshot.strings || []), // a long string's place -> the start of its text
    places: placesOf(snapshot, table, frames, layouts),
    freed: [...(snapshot.freed || []), ...(snapshot.heap || []).filter((b) => b.freed).map((b) => [b.addr, b.size])],
  };
  snapshot.frames.forEach((f, i) => {
    for (const v of f.vars) frames[i].vars.push(localItem(i, f, v, ctx));
  });
  const globals = (snapshot.globals || []).map((g) => globalItem(g, ctx));
  const heap = (snapshot.heap || []).map((b) => blockItem(b, ctx));
  snapshot.frames.forEach((f, i) => {
    if (f.returns) frames[i].vars.push(returnsItem(i, f, frames, ctx));
  });
  const top = frames[frames.length - 1];
  return {
    count: snapshot.count,
    line: top?.line,
    file: top?.file,
    at: top?.where ?? null,
    globals,
    heap,
    heapMore: snapshot.heapMore || 0,
    frames,
    hidden: snapshot.hidden,
    limit: Boolean(snapshot.limit),
  };
}
