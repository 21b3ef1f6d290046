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

export const stepLimit = 100000;
const maxBytes = 4096; // of one local, in a snapshot
const maxFrames = 100; // calls in a snapshot: the outermost and the innermost

export function tracer(table, host, mode = { mode: 'step' }) {
  let memory = null;
  let flush = () => {};
  const frames = [];
  const layouts = table.records.map(() => ({ size: 0, align: 0, fields: [] }));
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
        let unwritten = null;
        if (v.initial && !v.touched) {
          unwritten = new Uint8Array(got.length);
          let any = false;
          for (let i = 0; i < got.length; i++) {
            if (got[i] !== v.initial[i]) v.written[i] = 1;
            if (!v.written[i]) unwritten[i] = any = 1;
          }
          if (!any) unwritten = null;
        }
        vars.push({ local, addr: v.addr, size: v.size, bytes: got, unwritten });
      }
      return { func: f.func, step: f.step, vars };
    });
    return { count, step, frames: shown, hidden: Math.max(0, frames.length - maxFrames), layouts };
  }

  function obey(next) {
    if (next) command = next;
    if (command.mode === 'continue') continued = count;
  }

  function hit(step, fp) {
    fp >>>= 0;
    const func = table.steps[step].func;
    settle(func, fp, false);
    if (!frames.length) frames.push({ func, fp, vars: new Map() });
    const frame = frames[frames.length - 1];
    // What the last statement named may have been written by it.
    if (last) {
      for (const local of table.steps[last.step].touches) {
        const v = last.frame.vars.get(local);
        if (v) v.touched = true;
      }
    }
    frame.step = step;
    last = { step, frame };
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
  const leave = (step, fp, value) => {
    const result = hit(step, fp);
    frames[frames.length - 1].leaving = true;
    return after(result, value);
  };

  const imports = {
    enter(func, fp) {
      fp >>>= 0;
      settle(func, fp, true);
      frames.push({ func, fp, step: -1, vars: new Map() });
    },
    var(local, addr, size) {
      const frame = frames[frames.length - 1];
      if (!frame) return;
      addr >>>= 0;
      const v = { addr, size: size >>> 0, touched: false };
      // Declared without a value: its bytes are what was there, and stay
      // "unwritten" while they are unchanged and no statement names it.
      if (table.locals[local].uninit) {
        v.initial = bytes(addr, v.size);
        v.written = new Uint8Array(v.initial.length);
      }
      frame.vars.set(local, v);
    },
    step: (step, fp) => hit(step, fp),
    leave: (step, fp) => leave(step, fp, undefined),
    leave_i: leave,
    leave_l: leave,
    leave_f: leave,
    leave_d: leave,
    leave_p: leave,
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
    waiting: ['step', 'leave', 'leave_i', 'leave_l', 'leave_f', 'leave_d', 'leave_p'],
    attach(instance) {
      memory = instance.exports.memory;
      flush = stdoutFlusher(memory, host.write);
    },
    // The last state taken: what the view shows once the run is over.
    last: () => lastSnapshot,
  };
}
