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
//   record(snapshot)    a step passed in 'to' mode
// A run that passes stepLimit steps stops stepping: stop() then hears of a
// snapshot with `limit` set, and only Continue goes on.

import { stdoutFlusher } from './stdio.js';
import { parseType, sizeOf, stringParts, stringSize } from '../stepper/types.js';
import { stepLimit } from '../shared/limits.js';

const maxBytes = 4096; // of one local, in a snapshot
const maxFrames = 100; // calls in a snapshot: the outermost and the innermost
const maxSpans = 4096; // the places a statement writes, before it counts as writing all
const maxBlocks = 200; // heap blocks in a snapshot; the rest are counted
const maxFreed = 10000; // freed blocks remembered, for a pointer that still holds one

export function tracer(table, host, mode = { mode: 'step' }) {
  let memory = null;
  let dataEnd = 0; // where the static data ends
  let flush = () => {};
  const frames = [];
  const layouts = table.records.map(() => ({ size: 0, align: 0, fields: [] }));
  const globals = []; // by the table's number: { addr, size }
  let statics = null; // the static data, string literals among them: sent once
  const blocks = new Map(); // live heap blocks by address: { site, addr, size, count, freed }
  const freed = new Map(); // address -> size, of blocks let go and not made again
  const counts = new Map(); // site -> the count its new[] or malloc was given
  const eachSize = new Map(); // site -> the size of each element its calloc was given
  const reallocated = new Map(); // site -> the block its realloc was given
  let count = 0;
  let last = null; // the last stop: { step, frame }
  let command = mode;
  let lastSnapshot = null;
  let lastTaken = 0;
  let continued = 0;

  const bytes = (addr, size) => {
    const all = new Uint8Array(memory.buffer);
    if (addr >= all.length) return new Uint8Array(0);
    return all.slice(addr, Math.min(addr + Math.min(size, maxBytes), all.length));
  };

  const typeOfLocal = (local) => parseType(table.locals[local].type, table);
  const fieldType = ([record, index]) => parseType(table.records[record].fields[index].type, table);
  const integer = (b) => {
    if (!b.length) return NaN;
    const v = new DataView(b.buffer, b.byteOffset, b.length);
    return b.length >= 4 ? v.getInt32(0, true) : b.length === 2 ? v.getInt16(0, true) : v.getInt8(0);
  };

  // The bytes of a local that a path names ({ f }, { i }, { v }, { any }: see
  // instrument.js), as [offset, size] pairs, or null for all of it. A { v }
  // is read now, as the statement that names it starts.
  function spans(local, path, vars, deref = false) {
    const own = typeOfLocal(local);
    // Through a pointer: from where it points, over elements without end.
    let at = [{ type: deref ? { kind: 'array', of: own.to, length: 2 ** 31 } : own, offset: 0 }];
    for (const part of path) {
      const next = [];
      for (const { type, offset } of at) {
        if (part.f) {
          const place = layouts[part.f[0]]?.fields[part.f[1]];
          if (!place) return null;
          next.push({ type: fieldType(part.f), offset: offset + place.offset });
        } else if (type.kind === 'array') {
          const size = sizeOf(type.of, layouts);
          let picked = null;
          if (part.i !== undefined) picked = [part.i];
          else if (part.v !== undefined) {
            const index = vars.get(part.v);
            if (!index) return null;
            picked = [integer(bytes(index.addr, Math.min(index.size, 4)))];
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
    return at.map(({ type, offset }) => [offset, sizeOf(type, layouts)]);
  }

  // What a record's constructor writes without a statement of the program's:
  // the members with an initialiser of their own, or all of a record whose
  // constructor is the learner's.
  // building: the object a constructor builds, whose own constructor has not
  // yet written it.
  function initialised(type, offset, out, building = false) {
    if (out.length > maxSpans) return;
    if (type.kind === 'string') out.push([offset, stringSize]);
    else if (type.kind === 'array') {
      const size = sizeOf(type.of, layouts);
      if (type.of.kind === 'record' || type.of.kind === 'array' || type.of.kind === 'string') {
        for (let k = 0; k < type.length && out.length <= maxSpans; k++) initialised(type.of, offset + k * size, out);
      }
    } else if (type.kind === 'record') {
      const record = table.records[type.id];
      if (record.constructed && !building) out.push([offset, sizeOf(type, layouts)]);
      else {
        record.fields.forEach((f, i) => {
          const place = layouts[type.id].fields[i];
          if (!place) return;
          if (f.init) out.push([offset + place.offset, place.size]);
          else initialised(parseType(f.type, table), offset + place.offset, out);
        });
      }
    }
  }

  // Where in a value of that type its std::strings are (offsets), as far as
  // a snapshot reads it; by type, once its layout is known.
  const stringPlaces = new Map();
  function stringsIn(type, offset = 0, out = []) {
    if (offset >= maxBytes || out.length > maxSpans) return out;
    if (type.kind === 'string') out.push(offset);
    else if (type.kind === 'array' && (type.of.kind === 'record' || type.of.kind === 'string' || type.of.kind === 'array')) {
      const size = sizeOf(type.of, layouts);
      for (let k = 0; k < type.length && size && offset + k * size < maxBytes; k++) stringsIn(type.of, offset + k * size, out);
    } else if (type.kind === 'record') {
      table.records[type.id].fields.forEach((f, i) => {
        const place = layouts[type.id].fields[i];
        if (place) stringsIn(parseType(f.type, table), offset + place.offset, out);
      });
    }
    return out;
  }
  // The start of each long string's text in what a snapshot holds, by the
  // string's place: [place, bytes].
  function longTexts(typeText, addr, got, out) {
    let places = stringPlaces.get(typeText);
    if (!places) stringPlaces.set(typeText, (places = stringsIn(parseType(typeText, table))));
    for (const at of places) {
      const parts = stringParts(got.subarray(at, at + stringSize));
      if (parts?.long) out.push([addr + at, bytes(parts.data, Math.min(parts.size, 256))]);
    }
  }

  const mark = (v, from, size) => {
    if (!v.written) return;
    v.written.fill(1, Math.min(from, v.written.length), Math.min(from + size, v.written.length));
  };

  // What is followed from being made without a value (a local, a heap block:
  // { initial, written }): its bytes that are still unwritten, as 1s, or null.
  // A byte that changed has been written.
  function unwrittenNow(tracked, got) {
    if (!tracked.written) return null;
    const unwritten = new Uint8Array(got.length);
    let any = false;
    for (let i = 0; i < got.length; i++) {
      if (got[i] !== tracked.initial[i]) tracked.written[i] = 1;
      if (!tracked.written[i]) unwritten[i] = any = 1;
    }
    if (any) return unwritten;
    // All written: nothing more to follow for it.
    tracked.written = tracked.initial = null;
    return null;
  }

  // The freed blocks that some word of a snapshot's bytes points into: only
  // those go with it, not every block ever freed.
  let freedSorted = null; // [start, size] by start, made again after a change
  function freedNamed(taken) {
    if (!freed.size) return [];
    freedSorted ??= [...freed].sort((a, b) => a[0] - b[0]);
    const named = new Map();
    const within = (to) => {
      let lo = 0;
      let hi = freedSorted.length - 1;
      while (lo < hi) {
        const mid = (lo + hi + 1) >> 1;
        if (freedSorted[mid][0] <= to) lo = mid;
        else hi = mid - 1;
      }
      const [at, size] = freedSorted[lo];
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

  // Calls that have returned: one that passed its closing brace, and any
  // deeper on the stack than the frame that now runs.
  function settle(func, fp, entering) {
    while (frames.length && frames[frames.length - 1].leaving) frames.pop();
    while (frames.length && frames[frames.length - 1].fp < fp) frames.pop();
    if (entering) return;
    const at = frames.findLastIndex((f) => f.func === func && f.fp === fp);
    if (at >= 0) frames.length = at + 1;
  }

  function snapshot(step) {
    // main, and the innermost calls: those between are left out.
    const kept = frames.length > maxFrames ? [frames[0], ...frames.slice(1 - maxFrames)] : frames;
    const shown = kept.map((f) => {
      const scope = table.steps[f.step]?.scope || [];
      const vars = [];
      for (const local of scope) {
        const v = f.vars.get(local);
        if (!v) continue;
        const isRef = /&$/.test(table.locals[local].type);
        const got = isRef ? new Uint8Array(0) : bytes(v.addr, v.size);
        const unwritten = unwrittenNow(v, got);
        const shownVar = { local, addr: v.addr, size: v.size, bytes: got, unwritten };
        // A text longer than is read: where its NUL is, for its length.
        if (got.length < v.size && /^(?:const )?(?:(?:un)?signed )?char\[\d+\]$/.test(table.locals[local].type)) {
          const all = new Uint8Array(memory.buffer, v.addr, Math.min(v.size, memory.buffer.byteLength - v.addr));
          shownVar.textEnd = all.indexOf(0);
        }
        vars.push(shownVar);
      }
      const shownFrame = { func: f.func, step: f.step, fp: f.fp, vars };
      if (f.returns) {
        const r = f.returns;
        shownFrame.returns = r.addr === undefined ? { bytes: r.bytes } : { addr: r.addr, size: r.size, bytes: bytes(r.addr, r.size) };
      }
      return shownFrame;
    });
    const taken = { count, step, frames: shown, hidden: Math.max(0, frames.length - maxFrames), layouts };
    taken.globals = globals.map((g, id) => g && { global: id, addr: g.addr, size: g.size, bytes: bytes(g.addr, g.size) }).filter(Boolean);
    const live = [];
    for (const b of blocks.values()) {
      if (b.freed !== undefined && count > b.freed + 1) {
        blocks.delete(b.addr);
        if (freed.size >= maxFreed) freed.delete(freed.keys().next().value);
        freed.set(b.addr, b.size);
        freedSorted = null;
        continue;
      }
      if (live.length >= maxBlocks) continue;
      const got = bytes(b.addr, b.size);
      live.push({ site: b.site, addr: b.addr, size: b.size, count: b.count, each: b.each, bytes: got, unwritten: unwrittenNow(b, got), freed: b.freed !== undefined });
    }
    taken.heap = live;
    const strings = [];
    for (const f of shown) for (const v of f.vars) longTexts(table.locals[v.local].type, v.addr, v.bytes, strings);
    for (const g of taken.globals) longTexts(table.globals[g.global].type, g.addr, g.bytes, strings);
    for (const b of live) if (table.sites[b.site].type && /^new/.test(table.sites[b.site].kind)) longTexts(table.sites[b.site].type + (table.sites[b.site].kind === 'new[]' ? `[${b.count}]` : ''), b.addr, b.bytes, strings);
    for (const f of shown) if (f.returns?.addr !== undefined) longTexts(table.functions[f.func].returns, f.returns.addr, f.returns.bytes, strings);
    if (strings.length) taken.strings = strings;
    taken.heapMore = Math.max(0, blocks.size - live.length);
    taken.freed = freedNamed(taken);
    if (!statics && memory) {
      // String literals do not change: their bytes go with the first stop only.
      const end = Math.min(dataEnd, 1024 + (1 << 20));
      statics = { start: 1024, bytes: end > 1024 ? new Uint8Array(memory.buffer).slice(1024, end) : new Uint8Array(0) };
      taken.statics = statics;
    }
    return taken;
  }

  function obey(next) {
    if (next) command = next;
    if (command.mode === 'continue') continued = count;
  }

  // What a stop's statement names, as the places it may write, once it has run.
  const blockAt = (addr) => {
    for (const b of blocks.values()) if (addr >= b.addr && addr < b.addr + b.size) return b;
    return null;
  };
  // What holds an address and follows its unwritten bytes: a heap block, or
  // a local of a call in progress; with the address's offset in it.
  const holderAt = (addr) => {
    const b = blockAt(addr);
    if (b) return b;
    for (const f of frames) for (const v of f.vars.values()) if (v.written && addr >= v.addr && addr < v.addr + v.size) return v;
    return null;
  };
  function apply(done) {
    for (const { local, at, deref, own } of done.writes) {
      const v = done.frame.vars.get(local);
      // Through a pointer (or `this`): the places it names in what it points
      // into, or all of that where they are not known; a pointer given a new
      // value, or handed to realloc or free, writes nothing where it points.
      const type = table.locals[local].type;
      if (v && !own && (deref || /\*$/.test(type))) {
        const to = /&$/.test(type) ? v.addr : integer(bytes(v.addr, 4)) >>> 0;
        if (deref && at) {
          for (const [from, size] of at) {
            const h = holderAt(to + from);
            if (h) mark(h, to + from - h.addr, size);
          }
        } else {
          const h = holderAt(to);
          if (h?.written) h.written.fill(1);
        }
      }
      if (deref) continue;
      if (!v?.written) continue;
      if (at === null) v.written.fill(1);
      else for (const [from, size] of at) mark(v, from, size);
    }
  }

  function hit(step, fp, returns) {
    fp >>>= 0;
    const func = table.steps[step].func;
    settle(func, fp, false);
    if (!frames.length) frames.push({ func, fp, vars: new Map() });
    const frame = frames[frames.length - 1];
    if (returns) frame.returns = returns;
    // What the last statement named may have been written by it.
    if (last) apply(last);
    frame.step = step;
    const writes = [];
    for (const t of table.steps[step].touches) {
      if (typeof t === 'number') writes.push({ local: t, at: null });
      else if (t.own) writes.push({ local: t.local, at: null, own: true });
      else writes.push({ local: t.local, deref: Boolean(t.deref), at: spans(t.local, t.path, frame.vars, t.deref) });
    }
    last = { step, frame, writes };
    count++;
    if (command.mode === 'continue') {
      // Running on: a snapshot now and then, and at main's end, for the view
      // of the last state.
      const now = Date.now();
      const mainEnd = table.steps[step].kind === 'end' && frames.length === 1;
      if (count - continued < 1000 || now - lastTaken >= 20 || mainEnd) {
        lastSnapshot = snapshot(step);
        lastTaken = now;
      }
      return undefined;
    }
    if (command.mode === 'to' && count < command.to && count <= stepLimit) {
      flush(); // as at a stop, so that the state passed has its output
      host.record?.(snapshot(step));
      return undefined;
    }
    flush();
    const snap = snapshot(step);
    if (count > stepLimit) snap.limit = true;
    lastSnapshot = snap;
    const next = host.stop(snap);
    if (next && typeof next.then === 'function') return next.then(obey);
    obey(next);
    return undefined;
  }

  const after = (result, value) => (result && typeof result.then === 'function' ? result.then(() => value) : value);
  // The closing brace, with what the function returns: a value's bytes as the
  // return type has them, or the place of a record or of what a reference names.
  const leave = (step, fp, returns, value) => {
    const result = hit(step, fp, returns);
    frames[frames.length - 1].leaving = true;
    return after(result, value);
  };
  const valueBytes = (step, write) => {
    const type = parseType(table.functions[table.steps[step].func].returns || 'void', table);
    const all = new DataView(new ArrayBuffer(8));
    write(all);
    return new Uint8Array(all.buffer, 0, Math.min(8, type.kind === 'pointer' ? 4 : type.size || 4)).slice();
  };
  const leaveWith = (setter) => (step, fp, value) =>
    leave(step, fp, { bytes: valueBytes(step, (d) => setter(d, value)) }, value);

  const imports = {
    enter(func, fp) {
      fp >>>= 0;
      settle(func, fp, true);
      frames.push({ func, fp, step: -1, vars: new Map() });
    },
    var(local, addr, size, fp) {
      // A call in the local's initialiser has returned by now: the local is
      // its caller's.
      settle(table.locals[local].func, fp >>> 0, false);
      const frame = frames[frames.length - 1];
      if (!frame) return;
      addr >>>= 0;
      const v = { addr, size: size >>> 0, written: null };
      // Declared without a value: its bytes are what was there, and stay
      // "unwritten" while they are unchanged and no statement names them.
      if (table.locals[local].uninit) {
        v.initial = bytes(addr, v.size);
        v.written = new Uint8Array(v.initial.length);
        const done = [];
        initialised(typeOfLocal(local), 0, done, Boolean(table.locals[local].building));
        if (done.length > maxSpans) v.written.fill(1);
        else for (const [from, n] of done) mark(v, from, n);
      }
      frame.vars.set(local, v);
    },
    step: (step, fp) => hit(step, fp),
    leave: (step, fp) => leave(step, fp, null, undefined),
    leave_i: leaveWith((d, v) => d.setInt32(0, v, true)),
    leave_l: leaveWith((d, v) => d.setBigInt64(0, BigInt(v), true)),
    leave_f: leaveWith((d, v) => d.setFloat32(0, v, true)),
    leave_d: leaveWith((d, v) => d.setFloat64(0, v, true)),
    leave_p: leaveWith((d, v) => d.setUint32(0, v >>> 0, true)),
    // A record returned: where it is built, read at the stop.
    leave_r: (step, fp, addr, size) => leave(step, fp, { addr: addr >>> 0, size: size >>> 0 }, undefined),
    count(site, n) {
      counts.set(site, Number(BigInt.asUintN(32, BigInt(n))));
      return n;
    },
    each(site, size) {
      eachSize.set(site, Number(BigInt.asUintN(32, BigInt(size))));
      return size;
    },
    made(site, given) {
      const addr = given >>> 0;
      const kind = table.sites[site];
      const old = kind.kind === 'realloc' ? reallocated.get(site) : undefined;
      reallocated.delete(site);
      if (!addr) {
        // A realloc that fails leaves its block as it was.
        if (old && old.freed === count) old.freed = undefined;
        return given;
      }
      const n = counts.get(site) ?? 1;
      let size = n;
      if (kind.kind === 'calloc') size = n * (eachSize.get(site) ?? 1);
      else if (kind.kind !== 'malloc' && kind.kind !== 'realloc') {
        const type = parseType(kind.type, table);
        size = sizeOf(type, layouts) * (kind.kind === 'new[]' ? n : 1);
      }
      for (const [at, length] of freed) {
        if (at < addr + size && addr < at + length) {
          freed.delete(at);
          freedSorted = null;
        }
      }
      const b = { site, addr, size, count: n, each: eachSize.get(site) };
      if (kind.unwritten) {
        b.initial = bytes(addr, size);
        b.written = new Uint8Array(b.initial.length);
        // realloc's copy: written where the old block was.
        for (let i = 0; old && i < Math.min(old.size, size); i++) {
          b.written[i] = old.written ? old.written[i] || Number(old.initial[i] !== b.initial[i]) : 1;
        }
      }
      blocks.set(addr, b);
      return given;
    },
    freeing(site, given) {
      const b = blocks.get(given >>> 0);
      if (b && b.freed === undefined) b.freed = count;
      if (table.sites[site].kind === 'realloc') reallocated.set(site, b);
      return given;
    },
    global(id, addr, size) {
      globals[id] = { addr: addr >>> 0, size: size >>> 0 };
    },
    layout(record, size, align) {
      if (layouts[record]) Object.assign(layouts[record], { size: size >>> 0, align: align >>> 0 });
    },
    field(record, index, offset, size) {
      if (layouts[record]) layouts[record].fields[index] = { offset: offset >>> 0, size: size >>> 0 };
    },
  };

  return {
    imports,
    // The hooks that may wait for the learner.
    waiting: ['step', 'leave', 'leave_i', 'leave_l', 'leave_f', 'leave_d', 'leave_p', 'leave_r'],
    attach(instance) {
      memory = instance.exports.memory;
      dataEnd = instance.exports.__data_end?.value >>> 0 || 0;
      flush = stdoutFlusher(memory, host.write);
    },
    // The last state taken: what the view shows once the run is over.
    last: () => lastSnapshot,
  };
}
