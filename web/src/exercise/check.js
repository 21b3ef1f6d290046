// @ts-check
// The checker: an exercise's checks over one stepped run of the learner's
// program, as the page's compiler built it and its stepper took it (every
// stop's snapshot, decoded by stepper/decode.js into values). It reads what
// the program printed, as code page 950, and the values in memory at points
// that survive an edit (a function's start and closing brace, just after a
// call returns, after the Nth read, main's end); never the source's text,
// never the page's words. The first check that fails is the verdict's.
import { decode } from '../stepper/decode.js';
import { Decoder } from '../shared/cp950.js';

/**
 * One stop of the run: its snapshot, how many reads of the input were over
 * and how many bytes of output were written by then.
 * @typedef {{ snapshot: import('../shared/messages.js').Snapshot, reads: number, out: number }} Stop
 *
 * A stepped run: its output's bytes, how it ended, its stops, the stepper's
 * table; limit when it passed the step limit (and was stopped there).
 * @typedef {{
 *   out: Uint8Array,
 *   ending: import('../shared/messages.js').Ending,
 *   stops: Stop[],
 *   table: import('../shared/messages.js').Table,
 *   limit: boolean,
 * }} Run
 *
 * Why a check failed, as values the page says in words: a line not printed
 * (with the nearest line that was), a pattern not matched, a value other than
 * expected, a part not there at the point, a point the run never reached, one
 * object where two were wanted or the other way, a pointer elsewhere, a part
 * unchanged in a function, a crash, another status.
 * @typedef {{ kind: 'line', expected: string, actual: string | null }
 *   | { kind: 'extraLine', line: string }
 *   | { kind: 'pattern', source: string }
 *   | { kind: 'noAddress', path: string, addr: number | null }
 *   | { kind: 'value', path: string, expected: string, actual: string }
 *   | { kind: 'missing', path: string }
 *   | { kind: 'notReached', point: import('./format.js').Point }
 *   | { kind: 'same' | 'apart', path: string, other: string }
 *   | { kind: 'pointsAt', path: string, other: string }
 *   | { kind: 'type', path: string, expected: string, actual: string }
 *   | { kind: 'size', path: string, expected: number, actual: number }
 *   | { kind: 'unchanged', path: string, func: string }
 *   | { kind: 'crash', fault: import('../shared/faults.js').Fault | null }
 *   | { kind: 'status', expected: number, actual: number | null }} Miss
 *
 * @typedef {{ passed: true }
 *   | { passed: false, check: import('./format.js').Check, index: number, miss: Miss, stop: number | null }
 *   | { passed: null, limit: true }} Result
 *   a verdict: every check passed; the first that failed, with why and the
 *   stop it looked at; or no verdict, the run having passed the step limit
 */

// ---- The values typed and drawn ----

const names = ['Amy Lin', 'Ben Wu', 'Chen Yu', 'Dora Tsai', 'Eli Chang', 'Fay Kuo', 'Gus Lee', 'Hana Su', 'Ivy Huang', 'Jay Hsu'];

// A small seeded generator, so that a run can be repeated.
const generator = (seed) => () => {
  seed = (seed * 1103515245 + 12345) >>> 0;
  return (seed >>> 8) / (1 << 24);
};

/**
 * The lines a check types and the values drawn into them: in a line,
 * {NAME: name} draws a name, {NAME: A..B} a whole number from A to B, and
 * {NAME} is the value drawn before. Names drawn in one run differ.
 * @param {import('./format.js').InputLine[]} input @param {number} seed
 * @returns {{ typed: string[], values: Record<string, string> }}
 */
export function draw(input, seed) {
  const random = generator(seed);
  /** @type {Record<string, string>} */
  const values = {};
  const typed = input.map(({ text }) =>
    text.replace(/\{(\w+)(?:: *(name|-?\d+\.\.-?\d+))?\}/g, (all, key, kind) => {
      if (!kind) return values[key] ?? all;
      if (kind === 'name') {
        const left = names.filter((n) => !Object.values(values).includes(n));
        values[key] = left[Math.floor(random() * left.length)];
      } else {
        const [low, high] = kind.split('..').map(Number);
        values[key] = String(low + Math.floor(random() * (high - low + 1)));
      }
      return values[key];
    }) + '\n',
  );
  return { typed, values };
}

/** @param {string} text @param {Record<string, string>} values */
const fill = (text, values) => text.replace(/\{(\w+)\}/g, (all, key) => values[key] ?? all);

// ---- The output ----

// The program's lines as code page 950 text, each without its line end and
// trailing spaces.
export const outputLines = (bytes) =>
  new Decoder()
    .decode(bytes)
    .split('\n')
    .map((l) => l.replace(/[ \t\r]+$/, ''));

// The printed line nearest to one expected: the one that shares the longest
// start with it.
function nearest(lines, expected) {
  let best = null;
  let length = -1;
  for (const l of lines) {
    let n = 0;
    while (n < l.length && l[n] === expected[n]) n++;
    if (l && n > length) [best, length] = [l, n];
  }
  return best;
}

// ---- The memory ----

/** @typedef {import('../stepper/decode.js').State} State */
/** @typedef {import('../stepper/decode.js').Item} Item */

const top = (state) => state.frames[state.frames.length - 1];
const stepKind = (run, frame) => run.table.steps[frame.step]?.kind;

// The stop a point names, or -1 where the run never came there.
function stopAt(point, states, run) {
  const i = (() => {
    if (point.at === 'read') return run.stops.findIndex((s) => s.reads >= point.n);
    if (point.at === 'start') return states.findIndex((s) => top(s)?.func === point.func);
    if (point.at === 'end') return states.findIndex((s) => top(s)?.func === point.func && stepKind(run, top(s)) === 'end');
    if (point.at === 'return') {
      return states.findIndex(
        (s, k) => k > 0 && top(states[k - 1])?.func === point.func && s.frames.length < states[k - 1].frames.length,
      );
    }
    const end = states.findIndex((s) => s.frames.length === 1 && stepKind(run, top(s)) === 'end');
    return end >= 0 ? end : states.length - 1;
  })();
  return i;
}

// Every item of a state, with its parts.
function* items(state) {
  const walk = function* (item) {
    yield item;
    for (const c of item.children) yield* walk(c);
  };
  for (const f of state.frames) for (const v of f.vars) yield* walk(v);
  for (const g of state.globals) yield* walk(g);
  for (const b of state.heap) yield* walk(b);
}

// What a reference or a pointer leads to: the outermost item at its address.
const itemAt = (state, addr) => {
  for (const item of items(state)) if (item.addr === addr && !item.ref) return item;
  return null;
};

const leadsTo = (item) => (item.value?.kind === 'pointer' ? item.value.addr : null);

/**
 * A path's item at a state: its function's variable, then each member (through
 * a reference or a pointer, as -> would) and each element. A char array's
 * element is its byte, as { byte }.
 * @returns {Item | { byte: number } | null}
 */
function resolve(state, path) {
  const frame = state.frames.filter((f) => f.func === path.func).at(-1);
  if (!frame) return null;
  /** @type {Item | undefined} */
  let item = frame.vars.find((v) => (path.name === 'returns' ? v.kind === 'returns' : v.kind === 'local' && v.name === path.name));
  for (const step of path.steps) {
    if (!item) return null;
    if (item.ref || (item.value?.kind === 'pointer' && !item.children.length)) item = itemAt(state, leadsTo(item)) ?? undefined;
    if (!item) return null;
    if ('member' in step) item = item.children.find((c) => c.kind === 'member' && c.name === step.member);
    else if (item.text && item.value?.kind === 'text') {
      const cell = item.cells[step.index];
      return cell && !cell.unwritten ? { byte: cell.byte } : null;
    } else item = item.children.find((c) => c.kind === 'element' && c.index === step.index);
  }
  return item ?? null;
}

// A value as a check compares it: a number, or a text.
function valueOf(item) {
  if ('byte' in item) return item.byte;
  const v = item.value;
  if (!v) return null;
  if (v.kind === 'number') return Number(v.n);
  if (v.kind === 'char') return v.code;
  if (v.kind === 'bool') return v.value ? 1 : 0;
  if (v.kind === 'text') return v.chars;
  if (v.kind === 'string') return v.text ? v.text.chars : null;
  if (v.kind === 'enumerator') return v.name;
  if (v.kind === 'pointer') return v.addr;
  return null;
}
const shown = (v) => (v === null ? '?' : typeof v === 'string' ? JSON.stringify(v) : String(v));

// The object a name stands for: what a reference or a pointer leads to, else itself.
const objectOf = (item) => ('byte' in item ? null : (item.ref || item.value?.kind === 'pointer' ? leadsTo(item) : item.addr));

// ---- The checks ----

/**
 * Judges a run by an exercise's checks, in their order.
 * @param {import('./format.js').Exercise | Omit<import('./format.js').Exercise, 'solutions' | 'wrong'>} exercise
 * @param {Run} run @param {Record<string, string>} values what draw() drew for the input typed
 * @returns {Result}
 */
export function judge(exercise, run, values = {}) {
  if (run.limit) return { passed: null, limit: true };
  /** @type {State[]} */
  const states = [];
  let previous = null;
  const statics = run.stops[0]?.snapshot.statics ?? null;
  for (const { snapshot } of run.stops) {
    states.push(decode(snapshot, run.table, previous, statics));
    previous = snapshot;
  }
  const lines = outputLines(run.out);
  for (const [index, check] of exercise.checks.entries()) {
    const found = one(check.assertion, { run, states, lines, values });
    if (found) return { passed: false, check, index, miss: found.miss, stop: found.stop ?? null };
  }
  return { passed: true };
}

// One check: null where it holds, else why not and the stop it looked at.
/** @returns {{ miss: Miss, stop?: number } | null} */
function one(a, ctx) {
  const { run, states, lines, values } = ctx;
  switch (a.kind) {
    case 'line': {
      const expected = fill(a.text, values).replace(/[ \t]+$/, '');
      return lines.includes(expected) ? null : { miss: { kind: 'line', expected, actual: nearest(lines, expected) } };
    }
    case 'noLine': {
      const line = fill(a.text, values).replace(/[ \t]+$/, '');
      return lines.includes(line) ? { miss: { kind: 'extraLine', line } } : null;
    }
    case 'pattern':
      return new RegExp(fill(a.source, values), 'mu').test(lines.join('\n')) ? null : { miss: { kind: 'pattern', source: a.source } };
    case 'address': {
      // Where the variable is (for a reference, what it names), at the last stop that has it.
      let addr = null;
      for (const s of states) {
        const item = resolve(s, a.path);
        if (item && !('byte' in item) && objectOf(item) !== null) addr = objectOf(item);
      }
      const printed = [...lines.join('\n').matchAll(/0x[0-9a-fA-F]+/g)].map((m) => Number(m[0]));
      return addr !== null && printed.includes(addr) ? null : { miss: { kind: 'noAddress', path: a.path.text, addr } };
    }
    case 'noCrash':
      return 'fault' in run.ending || run.ending.status === null
        ? { miss: { kind: 'crash', fault: 'fault' in run.ending ? run.ending.fault : null }, stop: states.length - 1 }
        : null;
    case 'status':
      return run.ending.status === a.status ? null : { miss: { kind: 'status', expected: a.status, actual: run.ending.status } };
    case 'changedIn': {
      const from = stopAt({ at: 'start', func: a.func }, states, run);
      const to = stopAt({ at: 'end', func: a.func }, states, run);
      if (from < 0 || to < 0) return { miss: { kind: 'notReached', point: { at: from < 0 ? 'start' : 'end', func: a.func } } };
      const before = resolve(states[from], a.path);
      const after = resolve(states[to], a.path);
      if (!before || !after) return { miss: { kind: 'missing', path: a.path.text }, stop: before ? to : from };
      return valueOf(before) !== valueOf(after) ? null : { miss: { kind: 'unchanged', path: a.path.text, func: a.func }, stop: to };
    }
    default:
      return memory(a, ctx);
  }
}

// A check of memory at its point.
/** @returns {{ miss: Miss, stop?: number } | null} */
function memory(a, { run, states, values }) {
  const stop = stopAt(a.point, states, run);
  if (stop < 0) return { miss: { kind: 'notReached', point: a.point } };
  const state = states[stop];
  /** @param {Miss} miss */
  const at = (miss) => ({ miss, stop });
  if (a.kind === 'value') {
    // "A or B": the first alternative's miss is the one said.
    /** @type {Miss | null} */
    let first = null;
    for (let alt = a; alt; alt = alt.or) {
      const item = resolve(state, alt.path);
      const expected = typeof alt.value === 'string' ? fill(alt.value, values) : alt.value;
      const actual = item ? valueOf(item) : null;
      if (actual !== null && (actual === expected || (typeof actual === 'number' && String(actual) === expected))) return null;
      first ??= item ? { kind: 'value', path: alt.path.text, expected: shown(expected), actual: shown(actual) } : { kind: 'missing', path: alt.path.text };
    }
    return at(first);
  }
  const item = resolve(state, a.path);
  if (!item) return at({ kind: 'missing', path: a.path.text });
  if (a.kind === 'type') {
    const actual = 'byte' in item ? 'char' : (item.type ?? '');
    const norm = (t) => t.replace(/\s+/g, ' ').replace(/ ?([*&[\]]) ?/g, '$1').trim();
    return norm(actual) === norm(a.type) ? null : at({ kind: 'type', path: a.path.text, expected: a.type, actual });
  }
  if (a.kind === 'size') {
    const actual = 'byte' in item ? 1 : item.size;
    return actual === a.size ? null : at({ kind: 'size', path: a.path.text, expected: a.size, actual });
  }
  const other = resolve(state, a.other);
  if (!other || 'byte' in other) return at({ kind: 'missing', path: a.other.text });
  if (a.kind === 'pointsAt') {
    return !('byte' in item) && (item.ref || item.value?.kind === 'pointer') && leadsTo(item) === other.addr
      ? null
      : at({ kind: 'pointsAt', path: a.path.text, other: a.other.text });
  }
  const one = objectOf(item) !== null && objectOf(item) === objectOf(other);
  if (a.kind === 'same') return one ? null : at({ kind: 'same', path: a.path.text, other: a.other.text });
  return one ? at({ kind: 'apart', path: a.path.text, other: a.other.text }) : null;
}

// Paths a check names, for the build to prove on the model solution.
/** @param {import('./format.js').Assertion} a @returns {import('./format.js').Path[]} */
export function pathsOf(a) {
  const own = 'path' in a ? [a.path] : [];
  const other = 'other' in a ? [a.other] : [];
  const or = 'or' in a && a.or ? pathsOf(a.or) : [];
  return [...own, ...other, ...or];
}

// A text with its spaces, tabs and its end shown, for expected and actual side by side.
export const visible = (text) => text.replace(/ /g, '·').replace(/\t/g, '→') + '⏎';
