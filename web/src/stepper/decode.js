// The snapshot decoder: a stop's frames and bytes (trace.js) and the
// instrumentation's table (instrument.js) in, the tree that the memory view
// shows and a screen reader reads out: each call, its locals, their members
// and elements, what a pointer or a reference points into.
import { scalars, parseType, sizeOf, stringParts, stringSize, knowEnums } from './types.js';
import { Decoder } from '../shared/cp950.js';
import { t } from '../i18n/i18n.js';

const hex = (n) => '0x' + n.toString(16);

const maxElements = 64;
export const maxCells = 256; // of one value, drawn; the tree still holds its value

// A char that prints is shown as itself; any other as its value, signed as its
// type is (a signed char of -3 is -3, not 253).
const charText = (n) => {
  const code = n & 0xff;
  if (code >= 0x20 && code < 0x7f) return code === 0x27 ? "'\\''" : code === 0x5c ? "'\\\\'" : `'${String.fromCharCode(code)}'`;
  return { 0: "'\\0'", 10: "'\\n'", 9: "'\\t'", 13: "'\\r'" }[code] ?? String(n);
};

// The text of a char array up to its first NUL, as the console shows it.
// whole: all of the array was read, so a missing NUL is known to be missing.
// A long text is cut, its length said, so that a label stays one line.
const maxShown = 60;
function quoted(bytes, unwritten, whole = true, textEnd = undefined) {
  let end = bytes.indexOf(0);
  const found = end >= 0;
  if (!found) end = bytes.length;
  let cut = end;
  if (unwritten) {
    if (unwritten[0]) return '??';
    const first = unwritten.subarray(0, end).indexOf(1);
    if (first > 0) cut = first;
  }
  const text = new Decoder().decode(bytes.subarray(0, cut));
  const chars = [...text];
  const escape = (t) =>
    t.replace(/[\\"]/g, (c) => '\\' + c).replace(/[\x00-\x1f\x7f]/g, (c) => {
      const e = { '\n': '\\n', '\t': '\\t', '\r': '\\r' }[c];
      return e ?? '\\x' + c.charCodeAt(0).toString(16).padStart(2, '0');
    });
  const long = chars.length > maxShown;
  const shown = long ? escape(chars.slice(0, maxShown).join('')) + '…' : escape(text);
  const count = (n) => `${n.toLocaleString('en-US')} character${n === 1 ? '' : 's'}`;
  let note;
  if (cut < end) note = '??';
  else if (found) note = long ? ` (${count(chars.length)})` : '';
  else if (whole || textEnd === -1) note = ' (no NUL)';
  else if (textEnd >= 0) note = ` (${textEnd.toLocaleString('en-US')} bytes)`;
  else note = ` (the first ${count(chars.length)}; no NUL among them)`;
  return '"' + shown + '"' + note;
}

// A std::string's text, of which `text` holds the start: quoted as a char
// array's, with its whole length where only its start was read.
function stringValue(text, size) {
  const own = new Uint8Array(Math.min(size, text.length) + 1);
  own.set(text.subarray(0, own.length - 1));
  const shown = quoted(own);
  if (size <= text.length) return shown;
  return shown.replace(/( \([\d,]+ characters?\))?$/, ` (${size.toLocaleString('en-US')} characters)`);
}

function scalarValue(type, bytes, unwritten) {
  if (bytes.length < type.size) return '?';
  if (unwritten && unwritten.subarray(0, type.size).every((u) => u)) return '??';
  const v = new DataView(bytes.buffer, bytes.byteOffset, type.size);
  if (type.kind === 'float') return String(type.size === 4 ? v.getFloat32(0, true) : v.getFloat64(0, true));
  if (type.kind === 'pointer') return v.getUint32(0, true);
  let n;
  if (type.size === 8) n = type.signed ? v.getBigInt64(0, true) : v.getBigUint64(0, true);
  else if (type.size === 4) n = type.signed ? v.getInt32(0, true) : v.getUint32(0, true);
  else if (type.size === 2) n = type.signed ? v.getInt16(0, true) : v.getUint16(0, true);
  else n = type.signed ? v.getInt8(0) : v.getUint8(0);
  if (type.kind === 'bool') return n === 0 ? 'false' : n === 1 ? 'true' : String(n);
  // An enum by its enumerator's name; a value that none has (flags or'ed
  // together, say) as its number.
  if (type.kind === 'enum') return type.values.find(([, v]) => v === String(n))?.[0] ?? String(n);
  if (type.kind === 'char') return charText(Number(n));
  return String(n);
}

// "line 12", or "line 3 of mydata.h" outside the program's main file.
export const lineName = (line, file, table) => t('line', line, file && file !== table.main ? file : null);

// The static data of a run's program (its string literals), from its first
// stop, for the stops after it.
const staticsOf = new WeakMap();
const maxLiteral = 256;
export const keepStatics = (table, statics) => staticsOf.set(table, statics);

// Decodes one snapshot. previous: the snapshot shown before, so that what the
// last step changed can stand out.
export function decode(snapshot, table, previous = null) {
  const { layouts } = snapshot;
  const records = table.records;
  knowEnums(table);
  if (snapshot.statics) keepStatics(table, snapshot.statics);
  const statics = staticsOf.get(table);
  const texts = new Map(snapshot.strings || []); // a long string's place -> the start of its text
  const seen = new Map(); // "frame:local:addr" -> bytes, in the previous snapshot
  if (previous) {
    previous.frames.forEach((f, i) => {
      for (const v of f.vars) seen.set(`${i}:${f.func}:${v.local}:${v.addr}`, v.bytes);
    });
    for (const g of previous.globals || []) seen.set(`g:${g.global}`, g.bytes);
    for (const b of previous.heap || []) if (!b.freed) seen.set(`b:${b.addr}:${b.site}`, b.bytes);
  }
  const frames = snapshot.frames.map((f) => {
    const func = table.functions[f.func];
    const line = table.steps[f.step]?.line ?? func.line;
    const file = table.steps[f.step]?.file ?? func.file;
    return { func: func.name, step: f.step, line, file, label: t('frame', func.name, lineName(line, file, table)), vars: [] };
  });

  // Where an address is: "main: data.name[0]", or null.
  const places = [];
  for (const g of snapshot.globals || []) {
    const global = table.globals[g.global];
    places.push({ frame: 'globals', name: global.name, addr: g.addr, size: g.size, type: parseType(global.type, records) });
  }
  snapshot.frames.forEach((f, i) => {
    for (const v of f.vars) {
      const type = parseType(table.locals[v.local].type, records);
      if (type.kind === 'ref') continue;
      places.push({ frame: frames[i].func, name: table.locals[v.local].name, addr: v.addr, size: v.size, type });
    }
  });
  // The heap's blocks, by what made them: "new box", "new box[2]", "malloc(40)",
  // "calloc(3, 4)", "realloc(p, 12)".
  const bytesOnly = (b) => ({ kind: 'array', of: { ...scalars['unsigned char'], name: 'unsigned char', kind: 'int' }, length: b.size, bytesOnly: true });
  const blockType = (b) => {
    const site = table.sites[b.site];
    if (['malloc', 'calloc', 'realloc'].includes(site.kind)) {
      // As the type its pointer was cast to, where the block holds a whole
      // number of them; else as bytes.
      const of = site.type ? parseType(site.type, records) : null;
      const each = of && of.kind !== 'opaque' ? sizeOf(of, layouts) : 0;
      if (each && b.size && b.size % each === 0) return { kind: 'array', of, length: b.size / each };
      return bytesOnly(b);
    }
    const of = parseType(site.type, records);
    return site.kind === 'new[]' ? { kind: 'array', of, length: b.count } : of;
  };
  const blockName = (b) => {
    const site = table.sites[b.site];
    if (site.kind === 'malloc') return `malloc(${b.size})`;
    if (site.kind === 'calloc') return `calloc(${b.count}, ${b.each})`;
    if (site.kind === 'realloc') return `realloc(${site.from}, ${b.size})`;
    return site.kind === 'new[]' ? `new ${site.type}[${b.count}]` : `new ${site.type}`;
  };
  for (const b of snapshot.heap || []) {
    if (!b.freed) places.push({ frame: 'heap', name: blockName(b), addr: b.addr, size: b.size, type: blockType(b) });
  }
  const freedBlocks = [...(snapshot.freed || []), ...(snapshot.heap || []).filter((b) => b.freed).map((b) => [b.addr, b.size])];
  function path(type, offset, wanted) {
    if (type.bytesOnly) return offset === 0 ? '' : ` + ${offset} bytes`;
    if (offset === 0 && wanted && same(type, wanted)) return '';
    if (type.kind === 'record') {
      const r = records[type.id];
      const l = layouts[type.id];
      for (const [i, f] of r.fields.entries()) {
        const at = l.fields[i];
        if (at && offset >= at.offset && offset < at.offset + at.size) {
          return '.' + f.name + path(parseType(f.type, records), offset - at.offset, wanted);
        }
      }
      if (offset === 0 && (!wanted || wanted.kind === 'opaque')) return '';
      return ' (padding)';
    }
    if (type.kind === 'array') {
      const size = sizeOf(type.of, layouts);
      if (size > 0) return `[${Math.floor(offset / size)}]` + path(type.of, offset % size, wanted);
    }
    return offset === 0 ? '' : ` + ${offset} bytes`;
  }
  const same = (a, b) =>
    a.kind === b.kind &&
    (a.kind === 'record' ? a.id === b.id : a.kind === 'array' ? a.length === b.length && same(a.of, b.of) : a.kind !== 'opaque' || a.name === b.name) &&
    (a.size ?? 0) === (b.size ?? 0);
  function whereIs(addr, pointee) {
    if (addr === 0) return 'null';
    for (const p of places) {
      if (addr >= p.addr && addr < p.addr + p.size) {
        const wanted = pointee && pointee.kind !== 'opaque' ? pointee : null;
        const inside = path(p.type, addr - p.addr, wanted);
        // A heap array's element: (new int[2])[0], not new int[2][0].
        const name = p.frame === 'heap' && inside.startsWith('[') ? `(${p.name})` : p.name;
        return `${p.frame === 'globals' || p.frame === 'heap' ? t(p.frame) : p.frame}: ${name}${inside}`;
      }
    }
    if (freedBlocks.some(([at, size]) => addr >= at && addr < at + size)) return t('freedMemory');
    // A string literal, in the program's static data.
    if (statics && addr >= statics.start && addr < statics.start + statics.bytes.length) {
      const from = addr - statics.start;
      const text = statics.bytes.subarray(from, from + maxLiteral);
      if (text.indexOf(0) >= 0) return quoted(text, null, true);
    }
    // One past an array's end, as a loop's pointer ends up.
    const past = places.find((p) => p.type.kind === 'array' && addr === p.addr + p.size);
    if (past) return `inside no variable, just past the end of ${past.frame}: ${past.name}`;
    return 'inside no variable';
  }

  // Which bytes differ from the same variable's in the snapshot before.
  const changedFrom = (before, bytes) => before && bytes.map((b, k) => (before[k] !== b ? 1 : 0));
  // A variable's (or a block's) item name: what it is, where, how big, and
  // its value where it has one of its own.
  const named = (node, name, addr, size) =>
    t('placed', name, hex(addr), size) +
    (node.value !== undefined && !node.children.length ? ' = ' + node.value : '');
  const cutShort = (node, bytes, size) => {
    if (bytes.length < size) node.more = `${size - bytes.length} more bytes`;
  };

  // One value: its item's name, its bytes and, for a record or an array, its members.
  function item(label, type, bytes, unwritten, addr, changedBytes, whole = true, textEnd = undefined) {
    const node = { label, addr, size: bytes.length, children: [], cells: [] };
    // The first maxCells bytes of a value as cells, the view draws no more;
    // whether any of them all changed, and how many are left out.
    const cells = (from, count, extra = {}, into = node) => {
      const out = [];
      const end = Math.min(from + count, bytes.length);
      for (let i = from; i < end && out.length < maxCells; i++) {
        out.push({ addr: addr + i, byte: bytes[i], unwritten: Boolean(unwritten?.[i]), changed: Boolean(changedBytes?.[i]), ...extra });
      }
      into.changed = Boolean(changedBytes?.subarray(from, end).includes(1));
      into.moreCells = Math.max(0, end - from - out.length);
      return out;
    };
    const sub = (b, o) => (b ? b.subarray(o) : null);
    if (type.kind === 'record' && layouts[type.id]) {
      const r = records[type.id];
      const l = layouts[type.id];
      const parts = r.fields.map((f, i) => ({ f, at: l.fields[i] })).filter((p) => p.at).sort((a, b) => a.at.offset - b.at.offset);
      let at = 0;
      const pad = (to) => {
        if (to > at) {
          const n = to - at;
          const p = { label: t('padding', n), padding: true, addr: addr + at, size: n, children: [], cells: [] };
          p.cells = cells(at, n, { padding: true }, p);
          node.children.push(p);
        }
      };
      for (const { f, at: place } of parts) {
        pad(place.offset);
        const ft = parseType(f.type, records);
        const b = bytes.subarray(place.offset, place.offset + place.size);
        node.children.push(member(f.name, ft, b, sub(unwritten, place.offset), addr + place.offset, sub(changedBytes, place.offset)));
        at = Math.max(at, place.offset + place.size);
      }
      pad(Math.min(l.size, bytes.length));
      node.cells = node.children.flatMap((c) => c.cells);
      node.changed = node.children.some((c) => c.changed);
      return node;
    }
    if (type.kind === 'array' && !(type.of.kind === 'char')) {
      const size = sizeOf(type.of, layouts);
      const shown = Math.min(type.length, maxElements, size ? Math.floor(bytes.length / size) : 0);
      for (let i = 0; i < shown; i++) {
        const o = i * size;
        node.children.push(member(`[${i}]`, type.of, bytes.subarray(o, o + size), sub(unwritten, o), addr + o, sub(changedBytes, o)));
      }
      if (shown < type.length) node.more = `${type.length - shown} more elements`;
      node.cells = node.children.flatMap((c) => c.cells);
      node.changed = node.children.some((c) => c.changed);
      return node;
    }
    node.cells = cells(0, bytes.length);
    if (type.kind === 'string') {
      const parts = stringParts(bytes);
      if (!parts) return node;
      if (unwritten?.subarray(0, stringSize).every((u) => u)) {
        node.value = '??';
        return node;
      }
      if (!parts.long) node.value = stringValue(bytes, parts.size);
      else {
        const text = texts.get(addr);
        node.value = (text ? stringValue(text, parts.size) + ' ' : '') + `(on the heap at ${hex(parts.data)})`;
      }
      node.text = true;
    } else if (type.kind === 'array') {
      node.value = quoted(bytes, unwritten, whole && bytes.length >= sizeOf(type, layouts), textEnd);
      node.text = true;
    } else if (type.kind === 'pointer') {
      const value = scalarValue({ kind: 'pointer', size: 4 }, bytes, unwritten);
      if (value === '??' || value === '?') node.value = value;
      else {
        node.value = `${hex(value)} → ${whereIs(value, type.to)}`;
        node.target = value;
      }
    } else if (type.kind !== 'opaque' && type.kind !== 'record' && type.size) {
      node.value = scalarValue(type, bytes, unwritten);
    }
    return node;
  }
  const member = (name, type, bytes, unwritten, addr, changedBytes) => {
    const node = item('', type, bytes, unwritten, addr, changedBytes);
    node.label = name + (node.value !== undefined ? ' = ' + node.value : '');
    return node;
  };

  snapshot.frames.forEach((f, i) => {
    for (const v of f.vars) {
      const local = table.locals[v.local];
      const type = parseType(local.type, records);
      const before = seen.get(`${i}:${f.func}:${v.local}:${v.addr}`);
      if (type.kind === 'ref') {
        frames[i].vars.push({
          label: `${local.name}: ${local.shown} = ${hex(v.addr)} → ${whereIs(v.addr, type.to)}`,
          addr: null,
          target: v.addr,
          size: 0,
          children: [],
          cells: [],
          fresh: previous !== null && before === undefined,
          key: 'l' + v.local,
        });
        continue;
      }
      const node = item('', type, v.bytes, v.unwritten, v.addr, changedFrom(before, v.bytes), v.bytes.length >= v.size, v.textEnd);
      node.label = named(node, `${local.name}: ${local.shown}`, v.addr, v.size);
      node.fresh = previous !== null && before === undefined;
      node.key = 'l' + v.local; // the same local's item from state to state
      cutShort(node, v.bytes, v.size);
      frames[i].vars.push(node);
    }
  });
  const shownGlobals = (snapshot.globals || []).map((g) => {
    const global = table.globals[g.global];
    const type = parseType(global.type, records);
    const node = item('', type, g.bytes, null, g.addr, changedFrom(seen.get(`g:${g.global}`), g.bytes), g.bytes.length >= g.size);
    node.label = named(node, `${global.name}: ${global.shown}`, g.addr, g.size);
    node.key = 'g' + g.global;
    cutShort(node, g.bytes, g.size);
    return node;
  });

  const heap = (snapshot.heap || []).map((b) => {
    const type = blockType(b);
    const before = seen.get(`b:${b.addr}:${b.site}`);
    const changed = changedFrom(before, b.bytes);
    const node = type.bytesOnly ? { label: '', addr: b.addr, size: b.bytes.length, children: [], cells: [] } : item('', type, b.bytes, b.unwritten, b.addr, changed, b.bytes.length >= b.size);
    if (type.bytesOnly) {
      node.cells = [...b.bytes.subarray(0, maxCells)].map((byte, i) => ({ addr: b.addr + i, byte, unwritten: Boolean(b.unwritten?.[i]), changed: Boolean(changed?.[i]) }));
      node.moreCells = b.bytes.length - node.cells.length;
      node.changed = Boolean(changed?.includes(1));
    }
    node.fresh = previous !== null && before === undefined && !b.freed;
    node.name = `(${blockName(b)} at ${hex(b.addr)})`; // for words on what a step changed
    node.label = named(node, blockName(b), b.addr, b.size) + (b.freed ? t('freedByTheLastStep') : '');
    node.freed = b.freed;
    node.key = 'b' + b.addr;
    cutShort(node, b.bytes, b.size);
    return node;
  });

  // What a call returns, at its closing brace.
  snapshot.frames.forEach((f, i) => {
    if (!f.returns) return;
    const func = table.functions[f.func];
    const type = parseType(func.returns || 'void', records);
    const shown = func.shownReturns || func.returns;
    let node;
    if (type.kind === 'ref' || f.returns.addr !== undefined && type.kind !== 'record') {
      const v = new DataView(f.returns.bytes.buffer, f.returns.bytes.byteOffset);
      const target = f.returns.bytes.length >= 4 ? v.getUint32(0, true) : 0;
      node = { label: `${t('returns')}: ${shown} = ${hex(target)} → ${whereIs(target, type.to)}`, addr: null, target, size: 0, children: [], cells: [] };
    } else if (type.kind === 'record') {
      node = item('', type, f.returns.bytes, null, f.returns.addr, null);
      // Built where the caller keeps it, when it is one of the caller's variables.
      // (a local it initialises is not there yet: the caller's frame is said).
      const home = places.find((p) => p.addr === f.returns.addr && p.frame !== frames[i].func);
      const caller = snapshot.frames[i - 1];
      const inCaller = caller?.fp !== undefined && f.returns.addr >= caller.fp && (i < 2 || f.returns.addr < snapshot.frames[i - 2].fp);
      const built = home ? t('builtIn', `${home.frame}: ${home.name}`) : inCaller ? t('builtInFrameOf', frames[i - 1].func) : '';
      node.label = `${t('returns')}: ${shown}, ${t('size', f.returns.size)}` + built;
    } else {
      node = item('', type, f.returns.bytes, null, null, null);
      node.label = `${t('returns')}: ${shown}` + (node.value !== undefined ? ' = ' + node.value : '');
      node.cells = [];
    }
    node.returns = true;
    node.key = 'returns';
    frames[i].vars.push(node);
  });
  const top = frames[frames.length - 1];
  return { count: snapshot.count, line: top?.line, file: top?.file, globals: shownGlobals, heap, heapMore: snapshot.heapMore || 0, frames, hidden: snapshot.hidden, limit: Boolean(snapshot.limit) };
}
