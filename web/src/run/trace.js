// The stepper's side of a stepped run: the hooks that instrument.js puts in a
// program, as imports of "records_step". It keeps the calls in progress and
// each call's locals, and at each stop takes a snapshot: the frames, each
// local's address and bytes. It runs none of the program's code and writes
// none of its memory, but for handing over what the C library holds for
// standard output, as a flush would (stdio.js).
//
// host:
//   write(fd, bytes)    where that output goes
//   stop(snapshot)      a stop; returns the next command, or a Promise of it:
//                       { mode: 'step' } stop at the next step too,
//                       { mode: 'to', to: N } go on without stopping up to the
//                       Nth step (record(snapshot) hears of each on the way),
//                       { mode: 'continue' } run to the end.
//   record(snapshot)    a step passed in 'to' mode, or run through in
//                       'continue' mode up to the step limit (for Back
//                       from the end)
//   forget()            what record() heard is no longer wanted: Continue
//                       went past the step limit
// A run that passes stepLimit steps stops stepping: stop() then hears of a
// snapshot with `limit` set, and only Continue goes on.
//
// Its parts, each with the state it keeps: the program's memory as the hooks
// read it (Memory), the calls in progress (Calls), the heap blocks (Heap),
// the bytes not yet written (Writes, with the helpers above it), the snapshot
// taker (Snapshots) and what a step does next (Stops).

import { stdoutFlusher } from './stdio.js';
import { parseType, sizeOf, stringParts, stringSize, vectorParts, vectorSize } from '../stepper/types.js';
import { stepLimit, maxKept, maxKeptBytes, snapshotBytes } from '../shared/limits.js';

const maxBytes = 4096; // of one local, in a snapshot
const maxFrames = 100; // calls in a snapshot: the outermost and the innermost
const maxSpans = 4096; // the places a statement writes, before it counts as writing all
const maxBlocks = 200; // heap blocks in a snapshot; the rest are counted
const maxFreed = 10000; // freed blocks remembered, for a pointer that still holds one

const integer = (b) => {
  if (!b.length) return NaN;
  const v = new DataView(b.buffer, b.byteOffset, b.length);
  return b.length >= 4 ? v.getInt32(0, true) : b.length === 2 ? v.getInt16(0, true) : v.getInt8(0);
};

// The program's memory as the hooks read it, and what the program tells of
// it: its records' layouts and its globals' places.
class Memory {
  constructor(table) {
    this.table = table;
    this.memory = null;
    this.dataEnd = 0; // where the static data ends
    this.layouts = table.records.map(() => ({ size: 0, align: 0, fields: [] }));
    this.globals = []; // by the table's number: { addr, size }
  }

  attach(instance) {
    this.memory = instance.exports.memory;
    this.dataEnd = instance.exports.__data_end?.value >>> 0 || 0;
  }

  // A copy of the bytes at addr, up to maxBytes of them.
  bytes(addr, size) {
    const all = new Uint8Array(this.memory.buffer);
    if (addr >= all.length) return new Uint8Array(0);
    return all.slice(addr, Math.min(addr + Math.min(size, maxBytes), all.length));
  }

  type(text) {
    return parseType(text, this.table);
  }

  sizeOf(type) {
    return sizeOf(type, this.layouts);
  }

  localType(local) {
    return this.type(this.table.locals[local].type);
  }

  fieldType([record, index]) {
    return this.type(this.table.records[record].fields[index].type);
  }
}

// The calls in progress, innermost last: { func, fp, step, vars (local ->
// { addr, size, initial, written }), returns, leaving }.
class Calls {
  constructor() {
    this.frames = [];
  }

  // Calls that have returned: one that passed its closing brace, and any
  // deeper on the stack than the frame that now runs.
  settle(func, fp, entering) {
    const { frames } = this;
    while (frames.length && frames[frames.length - 1].leaving) frames.pop();
    while (frames.length && frames[frames.length - 1].fp < fp) frames.pop();
    if (entering) return;
    const at = frames.findLastIndex((f) => f.func === func && f.fp === fp);
    if (at >= 0) frames.length = at + 1;
  }

  enter(func, fp) {
    this.settle(func, fp, true);
    this.frames.push({ func, fp, step: -1, vars: new Map() });
  }

  // The call that a step of func runs in.
  at(func, fp) {
    this.settle(func, fp, false);
    if (!this.frames.length) this.frames.push({ func, fp, vars: new Map() });
    return this.innermost();
  }

  innermost() {
    return this.frames[this.frames.length - 1];
  }

  // A local of a call in progress that holds addr and follows its unwritten bytes.
  localAt(addr) {
    for (const f of this.frames) for (const v of f.vars.values()) if (v.written && addr >= v.addr && addr < v.addr + v.size) return v;
    return null;
  }
}

// Unwritten bytes: what is made without a value (a local, a heap block) is
// followed as { initial, written } until each of its bytes is written.
const follow = (tracked, initial) => {
  tracked.initial = initial;
  tracked.written = new Uint8Array(initial.length);
};

const mark = (v, from, size) => {
  if (!v.written) return;
  v.written.fill(1, Math.min(from, v.written.length), Math.min(from + size, v.written.length));
};

// What is followed: its bytes that are still unwritten, as 1s, or null. A
// byte that changed has been written.
function unwrittenNow(tracked, got) {
  if (!tracked.written) return null;
  const unwritten = new Uint8Array(got.length);
  let any = 0;
  for (let i = 0; i < got.length; i++) {
    if (got[i] !== tracked.initial[i]) tracked.written[i] = 1;
    if (!tracked.written[i]) unwritten[i] = any = 1;
  }
  if (any) return unwritten;
  // All written: nothing more to follow for it.
  tracked.written = tracked.initial = null;
  return null;
}

// What a record's constructor writes without a statement of the program's:
// the members with an initialiser of their own, or all of a record whose
// constructor is the learner's.
// building: the object a constructor builds, whose own constructor has not
// yet written it.
function initialised(mem, type, offset, out, building = false) {
  if (out.length > maxSpans) return;
  if (type.kind === 'string') out.push([offset, stringSize]);
  else if (type.kind === 'array') {
    const size = mem.sizeOf(type.of);
    if (type.of.kind === 'record' || type.of.kind === 'array' || type.of.kind === 'string') {
      for (let k = 0; k < type.length && out.length <= maxSpans; k++) initialised(mem, type.of, offset + k * size, out);
    }
  } else if (type.kind === 'record') {
    const record = mem.table.records[type.id];
    if (record.constructed && !building) out.push([offset, mem.sizeOf(type)]);
    else {
      record.fields.forEach((f, i) => {
        const place = mem.layouts[type.id].fields[i];
        if (!place) return;
        if (f.init) out.push([offset + place.offset, place.size]);
        else initialised(mem, mem.type(f.type), offset + place.offset, out);
      });
    }
  }
}

// The bytes of a local that a path names ({ f }, { i }, { v }, { any }: see
// instrument.js), as [offset, size] pairs, or null for all of it. A { v }
// is read now, as the statement that names it starts.
function spans(mem, local, path, vars, deref = false) {
  const own = mem.localType(local);
  // Through a pointer: from where it points, over elements without end.
  let at = [{ type: deref ? { kind: 'array', of: own.to, length: 2 ** 31 } : own, offset: 0 }];
  for (const part of path) {
    const next = [];
    for (const { type, offset } of at) {
      if (part.f) {
        const place = mem.layouts[part.f[0]]?.fields[part.f[1]];
        if (!place) return null;
        next.push({ type: mem.fieldType(part.f), offset: offset + place.offset });
      } else if (type.kind === 'array') {
        const size = mem.sizeOf(type.of);
        let picked = null;
        if (part.i !== undefined) picked = [part.i];
        else if (part.v !== undefined) {
          const index = vars.get(part.v);
          if (!index) return null;
          picked = [integer(mem.bytes(index.addr, Math.min(index.size, 4)))];
        }
        if (!picked) {
          if (type.length * at.length > maxSpans || deref) return null;
          picked = Array.from({ length: type.length }, (_, k) => k);
        }
        for (const k of picked) if (k >= 0 && k < type.length) next.push({ type: type.of, offset: offset + k * size });
      } else return null;
    }
    at = next;
  }
  return at.map(({ type, offset }) => [offset, mem.sizeOf(type)]);
}

// The heap blocks: those live (and those freed at the last step, still
// shown), and the freed ones that a pointer may still hold.
class Heap {
  constructor(mem) {
    this.mem = mem;
    this.blocks = new Map(); // live heap blocks by address: { site, addr, size, count, each, number, freed, initial, written }
    this.freed = new Map(); // address -> size, of blocks let go and not made again
    this.freedSorted = null; // [start, size] by start, made again after a change
    this.counts = new Map(); // site -> the count its new[] or malloc was given
    this.eachSize = new Map(); // site -> the size of each element its calloc was given
    this.reallocated = new Map(); // site -> the block its realloc was given
    this.madeSoFar = 0; // blocks made: each is numbered in that order
  }

  count(site, n) {
    this.counts.set(site, Number(BigInt.asUintN(32, BigInt(n))));
  }

  each(site, size) {
    this.eachSize.set(site, Number(BigInt.asUintN(32, BigInt(size))));
  }

  // A site has made a block at addr (0: it failed), at the now'th step.
  made(site, addr, now) {
    const { mem } = this;
    const kind = mem.table.sites[site];
    const old = kind.kind === 'realloc' ? this.reallocated.get(site) : undefined;
    this.reallocated.delete(site);
    if (!addr) {
      // A realloc that fails leaves its block as it was.
      if (old && old.freed === now) old.freed = undefined;
      return;
    }
    const n = this.counts.get(site) ?? 1;
    let size = n;
    if (kind.kind === 'calloc') size = n * (this.eachSize.get(site) ?? 1);
    else if (kind.kind !== 'malloc' && kind.kind !== 'realloc') {
      size = mem.sizeOf(mem.type(kind.type)) * (kind.kind === 'new[]' ? n : 1);
    }
    for (const [at, length] of this.freed) {
      if (at < addr + size && addr < at + length) {
        this.freed.delete(at);
        this.freedSorted = null;
      }
    }
    const b = { site, addr, size, count: n, each: this.eachSize.get(site), number: ++this.madeSoFar };
    if (kind.unwritten) {
      follow(b, mem.bytes(addr, size));
      // realloc's copy: written where the old block was.
      for (let i = 0; old && i < Math.min(old.size, size); i++) {
        b.written[i] = old.written ? old.written[i] || Number(old.initial[i] !== b.initial[i]) : 1;
      }
    }
    this.blocks.set(addr, b);
  }

  freeing(site, addr, now) {
    const b = this.blocks.get(addr);
    if (b && b.freed === undefined) b.freed = now;
    if (this.mem.table.sites[site].kind === 'realloc') this.reallocated.set(site, b);
  }

  blockAt(addr) {
    for (const b of this.blocks.values()) if (addr >= b.addr && addr < b.addr + b.size) return b;
    return null;
  }

  // The blocks as a snapshot at the now'th step shows them, up to maxBlocks;
  // a block freed before the last step is let go, and remembered as freed.
  shown(now) {
    const live = [];
    for (const b of this.blocks.values()) {
      if (b.freed !== undefined && now > b.freed + 1) {
        this.blocks.delete(b.addr);
        if (this.freed.size >= maxFreed) this.freed.delete(this.freed.keys().next().value);
        this.freed.set(b.addr, b.size);
        this.freedSorted = null;
        continue;
      }
      if (live.length >= maxBlocks) continue;
      const got = this.mem.bytes(b.addr, b.size);
      live.push({ site: b.site, addr: b.addr, size: b.size, count: b.count, each: b.each, number: b.number, bytes: got, unwritten: unwrittenNow(b, got), freed: b.freed !== undefined });
    }
    return live;
  }

  // The freed blocks that some word of a snapshot's bytes points into: only
  // those go with it, not every block ever freed.
  freedNamed(taken) {
    if (!this.freed.size) return [];
    const sorted = (this.freedSorted ??= [...this.freed].sort((a, b) => a[0] - b[0]));
    const named = new Map();
    const within = (to) => {
      let lo = 0;
      let hi = sorted.length - 1;
      while (lo < hi) {
        const mid = (lo + hi + 1) >> 1;
        if (sorted[mid][0] <= to) lo = mid;
        else hi = mid - 1;
      }
      const [at, size] = sorted[lo];
      if (to >= at && to < at + size) named.set(at, size);
    };
    const look = (addr, got) => {
      for (let i = (4 - (addr % 4)) % 4; i + 4 <= got.length; i += 4) {
        within((got[i] | (got[i + 1] << 8) | (got[i + 2] << 16) | (got[i + 3] << 24)) >>> 0);
      }
    };
    for (const f of taken.frames) for (const v of f.vars) look(v.addr, v.bytes);
    for (const g of taken.globals) look(g.addr, g.bytes);
    for (const b of taken.heap) look(b.addr, b.bytes);
    return [...named];
  }
}

// What the last stop's statement names, as the places it may write: once it
// has run, those places count as written.
class Writes {
  constructor(mem, calls, heap) {
    this.mem = mem;
    this.calls = calls;
    this.heap = heap;
    this.last = null; // the last stop: { step, frame, writes }
    this.wrote = []; // what the last stop's statement assigned: [address, size]
  }

  // A local made. Declared without a value, its bytes are what was there,
  // and stay "unwritten" while they are unchanged and no statement names them.
  made(local, v) {
    const { table } = this.mem;
    if (!table.locals[local].uninit) return;
    follow(v, this.mem.bytes(v.addr, v.size));
    const done = [];
    initialised(this.mem, this.mem.localType(local), 0, done, Boolean(table.locals[local].building));
    if (done.length > maxSpans) v.written.fill(1);
    else for (const [from, n] of done) mark(v, from, n);
  }

  // What holds an address and follows its unwritten bytes: a heap block, or
  // a local of a call in progress.
  holderAt(addr) {
    return this.heap.blockAt(addr) ?? this.calls.localAt(addr);
  }

  // A stop's statement is about to run in frame: what it names, read now.
  stopped(step, frame) {
    const writes = [];
    for (const t of this.mem.table.steps[step].touches) {
      if (typeof t === 'number') writes.push({ local: t, at: null });
      else if (t.wrote) writes.push({ local: t.local, deref: Boolean(t.deref), at: spans(this.mem, t.local, t.path, frame.vars, t.deref), wrote: true });
      else if (t.own) writes.push({ local: t.local, at: null, own: true });
      else writes.push({ local: t.local, deref: Boolean(t.deref), at: spans(this.mem, t.local, t.path, frame.vars, t.deref) });
    }
    this.last = { step, frame, writes };
  }

  // The last stop's statement has run: what it named may have been written by it.
  ran() {
    const done = this.last;
    this.wrote = [];
    if (!done) return;
    const { mem } = this;
    for (const { local, at, deref, own, wrote } of done.writes) {
      const v = done.frame.vars.get(local);
      if (wrote) {
        if (v && at) this.assigned(v, mem.table.locals[local].type, at, deref);
        continue;
      }
      // Through a pointer (or `this`): the places it names in what it points
      // into, or all of that where they are not known; a pointer given a new
      // value, or handed to realloc or free, writes nothing where it points.
      const type = mem.table.locals[local].type;
      if (v && !own && (deref || /\*$/.test(type))) {
        const to = /&$/.test(type) ? v.addr : integer(mem.bytes(v.addr, 4)) >>> 0;
        if (deref && at) {
          for (const [from, size] of at) {
            const h = this.holderAt(to + from);
            if (h) mark(h, to + from - h.addr, size);
          }
        } else {
          const h = this.holderAt(to);
          if (h?.written) h.written.fill(1);
        }
      }
      if (deref) continue;
      if (!v?.written) continue;
      if (at === null) v.written.fill(1);
      else for (const [from, size] of at) mark(v, from, size);
    }
  }

  // A place assigned by the statement: written, and said, even with the
  // bytes it had. Through a pointer (or `this`), where it points now.
  assigned(v, type, at, deref) {
    const isRef = /&$/.test(type);
    if (!deref && isRef) return;
    const base = !deref ? v.addr : isRef ? v.addr : integer(this.mem.bytes(v.addr, 4)) >>> 0;
    for (const [from, size] of at) {
      if (this.wrote.length >= maxSpans) return;
      const addr = base + from;
      this.wrote.push([addr, size]);
      const h = deref ? this.holderAt(addr) : v;
      if (h) mark(h, addr - h.addr, size);
    }
  }
}

// The snapshot taker: the calls, the globals, the heap and the long strings'
// texts as they are at a step.
class Snapshots {
  constructor(mem, calls, heap, writes) {
    this.mem = mem;
    this.calls = calls;
    this.heap = heap;
    this.writes = writes;
    this.statics = null; // the static data, string literals among them: sent once
    this.stringPlaces = new Map(); // a type's text -> stringsIn's offsets
    this.vectorPlaces = new Map(); // a type's text -> vectorsIn's [offset, element type]
    this.buffers = new Map(); // the std::vectors' buffers of the last snapshot, by address
  }

  // Where in a value of that type its std::vectors are, with their
  // elements' type: [offset, type's text].
  vectorsIn(type, offset = 0, out = []) {
    const { mem } = this;
    if (offset >= maxBytes || out.length > maxSpans) return out;
    if (type.kind === 'vector') out.push([offset, type.ofText]);
    else if (type.kind === 'array' && (type.of.kind === 'record' || type.of.kind === 'vector' || type.of.kind === 'array')) {
      const size = mem.sizeOf(type.of);
      for (let k = 0; k < type.length && size && offset + k * size < maxBytes; k++) this.vectorsIn(type.of, offset + k * size, out);
    } else if (type.kind === 'record') {
      mem.table.records[type.id].fields.forEach((f, i) => {
        const place = mem.layouts[type.id].fields[i];
        if (place) this.vectorsIn(mem.type(f.type), offset + place.offset, out);
      });
    }
    return out;
  }

  // The buffers of the std::vectors that a snapshot's variables and blocks
  // hold, as heap blocks of their own: libc++ makes them where no hook of
  // ours sees it. { vector: the elements' type, addr, size, count (the
  // capacity), used (the elements in use) }. A buffer of the last snapshot
  // that none holds now (the vector grew, or went) is shown freed, once.
  vectorBuffers(taken) {
    const { mem } = this;
    const { table } = mem;
    const found = new Map();
    const look = (typeText, got) => {
      let places = this.vectorPlaces.get(typeText);
      if (!places) this.vectorPlaces.set(typeText, (places = this.vectorsIn(mem.type(typeText))));
      for (const [at, of] of places) {
        const parts = vectorParts(got.subarray(at, at + vectorSize));
        // Not yet built, or bytes that only look like one (a malloc'd record): no buffer.
        if (!parts || !parts.begin || parts.cap <= parts.begin || parts.end < parts.begin || parts.end > parts.cap || parts.cap > mem.memory.buffer.byteLength) continue;
        if (found.has(parts.begin)) continue;
        const each = mem.sizeOf(mem.type(of)) || 1;
        found.set(parts.begin, { vector: of, addr: parts.begin, size: parts.cap - parts.begin, count: Math.floor((parts.cap - parts.begin) / each), used: Math.floor((parts.end - parts.begin) / each) });
      }
    };
    for (const f of taken.frames) for (const v of f.vars) look(table.locals[v.local].type, v.bytes);
    for (const g of taken.globals) look(table.globals[g.global].type, g.bytes);
    for (const b of taken.heap) if (table.sites[b.site]?.type && /^new/.test(table.sites[b.site].kind)) look(table.sites[b.site].type + (table.sites[b.site].kind === 'new[]' ? `[${b.count}]` : ''), b.bytes);
    const blocks = [];
    // A buffer's own elements may hold vectors (a std::vector<std::vector<int>>):
    // their buffers come after it, as found.
    for (const b of found.values()) {
      const bytes = mem.bytes(b.addr, b.size);
      blocks.push({ ...b, bytes, unwritten: null });
      if (this.heap.freed.delete(b.addr)) this.heap.freedSorted = null;
      if (found.size < maxBlocks) look(`${b.vector}[${b.count}]`, bytes);
    }
    for (const [addr, b] of this.buffers) {
      if (found.has(addr) || b.freed) continue;
      blocks.push({ ...b, used: 0, bytes: new Uint8Array(0), unwritten: null, freed: true });
      this.heap.freed.set(addr, b.size);
      this.heap.freedSorted = null;
    }
    this.buffers = found;
    return blocks;
  }

  // Where in a value of that type its std::strings are (offsets), as far as
  // a snapshot reads it; by type, once its layout is known.
  stringsIn(type, offset = 0, out = []) {
    const { mem } = this;
    if (offset >= maxBytes || out.length > maxSpans) return out;
    if (type.kind === 'string') out.push(offset);
    else if (type.kind === 'array' && (type.of.kind === 'record' || type.of.kind === 'string' || type.of.kind === 'array')) {
      const size = mem.sizeOf(type.of);
      for (let k = 0; k < type.length && size && offset + k * size < maxBytes; k++) this.stringsIn(type.of, offset + k * size, out);
    } else if (type.kind === 'record') {
      mem.table.records[type.id].fields.forEach((f, i) => {
        const place = mem.layouts[type.id].fields[i];
        if (place) this.stringsIn(mem.type(f.type), offset + place.offset, out);
      });
    }
    return out;
  }

  // The start of each long string's text in what a snapshot holds, by the
  // string's place: [place, bytes].
  longTexts(typeText, addr, got, out) {
    let places = this.stringPlaces.get(typeText);
    if (!places) this.stringPlaces.set(typeText, (places = this.stringsIn(this.mem.type(typeText))));
    for (const at of places) {
      const parts = stringParts(got.subarray(at, at + stringSize));
      if (parts?.long) out.push([addr + at, this.mem.bytes(parts.data, Math.min(parts.size, 256))]);
    }
  }

  // A call as a snapshot shows it: the locals in scope at its step.
  frame(f) {
    const { mem } = this;
    const { table } = mem;
    const scope = table.steps[f.step]?.scope || [];
    const vars = [];
    for (const local of scope) {
      const v = f.vars.get(local);
      if (!v) continue;
      const isRef = /&$/.test(table.locals[local].type);
      const got = isRef ? new Uint8Array(0) : mem.bytes(v.addr, v.size);
      const unwritten = unwrittenNow(v, got);
      const shownVar = { local, addr: v.addr, size: v.size, bytes: got, unwritten };
      // A text longer than is read: where its NUL is, for its length.
      if (got.length < v.size && /^(?:const )?(?:(?:un)?signed )?char\[\d+\]$/.test(table.locals[local].type)) {
        const all = new Uint8Array(mem.memory.buffer, v.addr, Math.min(v.size, mem.memory.buffer.byteLength - v.addr));
        shownVar.textEnd = all.indexOf(0);
      }
      vars.push(shownVar);
    }
    const shownFrame = { func: f.func, step: f.step, fp: f.fp, vars };
    if (f.returns) {
      const r = f.returns;
      shownFrame.returns = r.addr === undefined ? { bytes: r.bytes } : { addr: r.addr, size: r.size, bytes: mem.bytes(r.addr, r.size) };
    }
    return shownFrame;
  }

  // The snapshot at step, the count'th.
  take(step, count) {
    const { mem, heap } = this;
    const { table, layouts } = mem;
    const { frames } = this.calls;
    // main, and the innermost calls: those between are left out.
    const kept = frames.length > maxFrames ? [frames[0], ...frames.slice(1 - maxFrames)] : frames;
    const shown = kept.map((f) => this.frame(f));
    const taken = { count, step, frames: shown, hidden: Math.max(0, frames.length - maxFrames), layouts };
    taken.globals = mem.globals.map((g, id) => g && { global: id, addr: g.addr, size: g.size, bytes: mem.bytes(g.addr, g.size) }).filter(Boolean);
    const live = heap.shown(count);
    taken.heap = live;
    const buffers = this.vectorBuffers(taken);
    const strings = [];
    for (const f of shown) for (const v of f.vars) this.longTexts(table.locals[v.local].type, v.addr, v.bytes, strings);
    for (const g of taken.globals) this.longTexts(table.globals[g.global].type, g.addr, g.bytes, strings);
    for (const b of live) if (table.sites[b.site].type && /^new/.test(table.sites[b.site].kind)) this.longTexts(table.sites[b.site].type + (table.sites[b.site].kind === 'new[]' ? `[${b.count}]` : ''), b.addr, b.bytes, strings);
    for (const f of shown) if (f.returns?.addr !== undefined) this.longTexts(table.functions[f.func].returns, f.returns.addr, f.returns.bytes, strings);
    for (const b of buffers) if (!b.freed) this.longTexts(`${b.vector}[${b.count}]`, b.addr, b.bytes, strings);
    if (buffers.length) taken.heap = [...live, ...buffers];
    if (strings.length) taken.strings = strings;
    if (this.writes.wrote.length) taken.wrote = this.writes.wrote;
    taken.heapMore = Math.max(0, heap.blocks.size - live.length);
    taken.freed = heap.freedNamed(taken);
    if (!this.statics && mem.memory) {
      // String literals do not change: their bytes go with the first stop only.
      const end = Math.min(mem.dataEnd, 1024 + (1 << 20));
      this.statics = { start: 1024, bytes: end > 1024 ? new Uint8Array(mem.memory.buffer).slice(1024, end) : new Uint8Array(0) };
      taken.statics = this.statics;
    }
    return taken;
  }
}

// What each step does: stop and wait for the host's command, pass on the way
// to a linked step, or run on (Continue), a snapshot now and then for the
// view of the last state.
class Stops {
  constructor(table, host, mode, { calls, writes, snapshots }) {
    this.table = table;
    this.host = host;
    this.calls = calls;
    this.writes = writes;
    this.snapshots = snapshots;
    this.command = mode;
    this.count = 0; // the steps so far
    this.continued = 0; // the count when Continue was pressed
    this.lastSnapshot = null;
    this.lastTaken = 0; // when it was taken, running on
    this.recorded = 0; // the bytes recorded since Continue
    this.sized = { count: -Infinity, bytes: 0 }; // the last state taken on the way to a link's step
    this.flush = () => {};
  }

  obey(next) {
    if (next) this.command = next;
    if (this.command.mode === 'continue') {
      this.continued = this.count;
      this.recorded = 0;
    }
  }

  // On the way to a link's step, a state is taken only where the page could
  // keep it (a deep recursion's cost a millisecond each): as close to the
  // step as the states kept reach, at the size of the last one taken, twice
  // over; and one in 64 of the others, to know that size.
  wanted(count, to) {
    const left = Math.min(to, stepLimit + 1) - count;
    if (left > maxKept) return false;
    return left * this.sized.bytes <= 2 * maxKeptBytes || count - this.sized.count >= 64;
  }

  record(step, count) {
    this.flush(); // as at a stop, so that the state has its output
    const snap = this.snapshots.take(step, count);
    this.host.record?.(snap);
    return snap;
  }

  hit(step, fp, returns) {
    const { table, command } = this;
    const frame = this.calls.at(table.steps[step].func, fp >>> 0);
    if (returns) frame.returns = returns;
    this.writes.ran();
    frame.step = step;
    this.writes.stopped(step, frame);
    const count = ++this.count;
    if (command.mode === 'continue') {
      // Running on: each state up to the step limit, for Back from the end,
      // while they have cost up to 16 times what the page keeps of them.
      if (count <= stepLimit && this.recorded < 16 * maxKeptBytes) {
        this.lastSnapshot = this.record(step, count);
        this.recorded += snapshotBytes(this.lastSnapshot);
        return undefined;
      }
      if (count === stepLimit + 1) this.host.forget?.();
      // Past them, a state now and then, and at main's end, for the view of
      // the last state (and up to the limit, for Back).
      const now = Date.now();
      const mainEnd = table.steps[step].kind === 'end' && this.calls.frames.length === 1;
      if (count - this.continued < 1000 || now - this.lastTaken >= 20 || mainEnd) {
        this.lastSnapshot = count <= stepLimit ? this.record(step, count) : this.snapshots.take(step, count);
        this.lastTaken = now;
      }
      return undefined;
    }
    if (command.mode === 'to' && count < command.to && count <= stepLimit) {
      if (this.wanted(count, command.to)) this.sized = { count, bytes: snapshotBytes(this.record(step, count)) };
      return undefined;
    }
    this.flush();
    const snap = this.snapshots.take(step, count);
    if (count > stepLimit) snap.limit = true;
    this.lastSnapshot = snap;
    const next = this.host.stop(snap);
    if (next && typeof next.then === 'function') return next.then((n) => this.obey(n));
    this.obey(next);
    return undefined;
  }

  // The closing brace, with what the function returns: a value's bytes as the
  // return type has them, or the place of a record or of what a reference names.
  leave(step, fp, returns, value) {
    const result = this.hit(step, fp, returns);
    this.calls.innermost().leaving = true;
    return result && typeof result.then === 'function' ? result.then(() => value) : value;
  }
}

export function tracer(table, host, mode = { mode: 'step' }) {
  const mem = new Memory(table);
  const calls = new Calls();
  const heap = new Heap(mem);
  const writes = new Writes(mem, calls, heap);
  const snapshots = new Snapshots(mem, calls, heap, writes);
  const stops = new Stops(table, host, mode, { calls, writes, snapshots });

  const valueBytes = (step, write) => {
    const type = mem.type(table.functions[table.steps[step].func].returns || 'void');
    const all = new DataView(new ArrayBuffer(8));
    write(all);
    return new Uint8Array(all.buffer, 0, Math.min(8, type.kind === 'pointer' ? 4 : type.size || 4)).slice();
  };
  const leaveWith = (setter) => (step, fp, value) =>
    stops.leave(step, fp, { bytes: valueBytes(step, (d) => setter(d, value)) }, value);

  const imports = {
    enter(func, fp) {
      calls.enter(func, fp >>> 0);
    },
    var(local, addr, size, fp) {
      // A call in the local's initialiser has returned by now: the local is
      // its caller's.
      calls.settle(table.locals[local].func, fp >>> 0, false);
      const frame = calls.innermost();
      if (!frame) return;
      const v = { addr: addr >>> 0, size: size >>> 0, written: null };
      writes.made(local, v);
      frame.vars.set(local, v);
    },
    step: (step, fp) => stops.hit(step, fp),
    leave: (step, fp) => stops.leave(step, fp, null, undefined),
    leave_i: leaveWith((d, v) => d.setInt32(0, v, true)),
    leave_l: leaveWith((d, v) => d.setBigInt64(0, BigInt(v), true)),
    leave_f: leaveWith((d, v) => d.setFloat32(0, v, true)),
    leave_d: leaveWith((d, v) => d.setFloat64(0, v, true)),
    leave_p: leaveWith((d, v) => d.setUint32(0, v >>> 0, true)),
    // A record returned: where it is built, read at the stop.
    leave_r: (step, fp, addr, size) => stops.leave(step, fp, { addr: addr >>> 0, size: size >>> 0 }, undefined),
    count(site, n) {
      heap.count(site, n);
      return n;
    },
    each(site, size) {
      heap.each(site, size);
      return size;
    },
    made(site, given) {
      heap.made(site, given >>> 0, stops.count);
      return given;
    },
    freeing(site, given) {
      heap.freeing(site, given >>> 0, stops.count);
      return given;
    },
    global(id, addr, size) {
      mem.globals[id] = { addr: addr >>> 0, size: size >>> 0 };
    },
    layout(record, size, align) {
      if (mem.layouts[record]) Object.assign(mem.layouts[record], { size: size >>> 0, align: align >>> 0 });
    },
    field(record, index, offset, size) {
      if (mem.layouts[record]) mem.layouts[record].fields[index] = { offset: offset >>> 0, size: size >>> 0 };
    },
  };

  return {
    imports,
    // The hooks that may wait for the learner.
    waiting: ['step', 'leave', 'leave_i', 'leave_l', 'leave_f', 'leave_d', 'leave_p', 'leave_r'],
    attach(instance) {
      mem.attach(instance);
      stops.flush = stdoutFlusher(mem.memory, host.write);
    },
    // The last state taken: what the view shows once the run is over.
    last: () => stops.lastSnapshot,
  };
}
