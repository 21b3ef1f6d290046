// @ts-check
// The words of the memory view and of a step, made from decode()'s values
// and the word tables (i18n/en.js, i18n/zh-TW.js): each item's label and
// description, what a pointer points at, a text's notes, and what a step
// changed for a screen reader. What the program names (its variables, types,
// values, texts) stays as the program has it; nothing here is read back.
import { t } from '../i18n/i18n.js';

/** @typedef {import('../stepper/decode.js').State} State */
/** @typedef {import('../stepper/decode.js').Item} Item */
/** @typedef {import('../stepper/decode.js').Frame} Frame */
/** @typedef {import('../stepper/decode.js').Value} Value */
/** @typedef {import('../stepper/decode.js').Text} Text */
/** @typedef {import('../stepper/decode.js').Target} Target */
/** @typedef {import('../stepper/decode.js').Variable} Variable */
/** @typedef {import('../stepper/decode.js').Block} Block */
/** @typedef {import('../stepper/decode.js').Where} Where */

const hex = (n) => '0x' + n.toString(16);
const unwrittenMark = '??';

/** "line 12", or "line 3 of mydata.h" outside the program's main file. @param {Where} where */
export const lineWords = (where) => t('line', where.line, where.file);

// A char that prints is shown as itself; any other as its value, signed as
// its type is (a signed char of -3 is -3, not 253).
const charWords = (n) => {
  const code = n & 0xff;
  if (code >= 0x20 && code < 0x7f) return code === 0x27 ? "'\\''" : code === 0x5c ? "'\\\\'" : `'${String.fromCharCode(code)}'`;
  return { 0: "'\\0'", 10: "'\\n'", 9: "'\\t'", 13: "'\\r'" }[code] ?? String(n);
};

// A text in quotes as the console shows it, escaped; a long one cut, its
// length said, so that a label stays one line. length: a std::string's whole
// length, where only its start was read.
const maxShown = 60;
/** @param {Text} text @param {number | null} length @param {string} mark */
function quoted(text, length, mark) {
  const chars = [...text.chars];
  const escape = (s) =>
    s.replace(/[\\"]/g, (c) => '\\' + c).replace(/[\x00-\x1f\x7f]/g, (c) => {
      const e = { '\n': '\\n', '\t': '\\t', '\r': '\\r' }[c];
      return e ?? '\\x' + c.charCodeAt(0).toString(16).padStart(2, '0');
    });
  const long = chars.length > maxShown;
  const shown = '"' + (long ? escape(chars.slice(0, maxShown).join('')) + '…' : escape(text.chars)) + '"';
  if (length !== null) return shown + t('textLength', length);
  switch (text.end) {
    case 'unwritten':
      return shown + mark;
    case 'nul':
      return shown + (long ? t('textLength', chars.length) : '');
    case 'noNul':
      return shown + t('noNul');
    case 'far':
      return shown + t('textBytes', text.far);
    default:
      return shown + t('firstCharacters', chars.length);
  }
}

/** "globals", "heap" or a call's name, and the variable's own name. @param {Variable} v */
function variableWords(v, inside = false) {
  if (v.area === 'global') return `${t('globals')}: ${v.name}`;
  if (v.area === 'local') return `${v.func}: ${v.name}`;
  // A heap array's element: (new int[2])[0], not new int[2][0].
  return `${t('heap')}: ${inside ? `(${blockWords(v.block)})` : blockWords(v.block)}`;
}

// A block by what made it: "new box", "new box[2]", "malloc(40)",
// "calloc(3, 4)", "realloc(p, 12)": the program's own words; and which of
// the blocks made it is, in the order they were made ("new node #2").
/** @param {Block} b */
export function blockWords(b) {
  const number = b.number === undefined ? '' : ` #${b.number}`;
  if (b.made === 'malloc') return `malloc(${b.size})${number}`;
  if (b.made === 'calloc') return `calloc(${b.count}, ${b.each})${number}`;
  if (b.made === 'realloc') return `realloc(${b.from}, ${b.size})${number}`;
  if (b.made === 'vector') return `${b.type}[${b.count}]${number}`;
  return (b.made === 'new[]' ? `new ${b.type}[${b.count}]` : `new ${b.type}`) + number;
}

/** Where a pointer points: "main: data.name[0]", "null", "freed memory"... @param {Target} to @param {string} mark */
function targetWords(to, mark) {
  switch (to.kind) {
    case 'null':
      return t('null');
    case 'in': {
      const steps = to.path.map((s) =>
        s.kind === 'member' ? '.' + s.name : s.kind === 'element' ? `[${s.index}]` : s.kind === 'padding' ? t('inPadding') : t('plusBytes', s.bytes),
      );
      return variableWords(to.variable, to.path[0]?.kind === 'element') + steps.join('');
    }
    case 'freed':
      return t('freedMemory');
    case 'literal':
      return quoted(to.text, null, mark);
    case 'pastEnd':
      return t('justPast', variableWords(to.variable));
    default:
      return t('nowhere');
  }
}

/** A value as the label shows it. mark: what an unwritten value says. @param {Value} v */
export function valueWords(v, mark = unwrittenMark) {
  switch (v.kind) {
    case 'unread':
      return '?';
    case 'unwritten':
      return mark;
    case 'number':
      return String(v.n);
    case 'bool':
      return String(v.value);
    case 'char':
      return charWords(v.code);
    case 'enumerator':
      return v.name;
    case 'pointer':
      return `${hex(v.addr)} → ${targetWords(v.to, mark)}`;
    case 'text':
      return quoted(v, null, mark);
    case 'vector':
      return t('vectorSize', v.size, v.capacity) + (v.addr ? ` → ${targetWords(v.to, mark)}` : '');
    case 'string': {
      const text = v.text && quoted(v.text, v.whole ? null : v.length, mark);
      return (text ?? '') + (v.heap === null ? '' : t('onTheHeapAt', hex(v.heap), Boolean(text)));
    }
  }
}

const withValue = (words, item, mark) => (item.value !== undefined ? words + ' = ' + valueWords(item.value, mark) : words);

/** An item's label: "data: mydata at 0x1000, 20 bytes", "age = 5", "padding, 3 bytes". @param {Item} item */
export function itemLabel(item, mark = unwrittenMark) {
  switch (item.kind) {
    case 'member':
      return withValue(item.name, item, mark);
    case 'element':
      return withValue(`[${item.index}]`, item, mark);
    case 'padding':
      return t('padding', item.size);
    case 'returns': {
      const what = `${t('returns')}: ${item.type}`;
      if (item.home === undefined) return withValue(what, item, mark);
      const home = item.home === null ? '' : 'in' in item.home ? t('builtIn', variableWords(item.home.in)) : t('builtInFrameOf', item.home.frameOf);
      return `${what}, ${t('size', item.size)}` + home;
    }
    default: {
      const name = item.kind === 'block' ? blockWords(item.block) : `${item.name}: ${item.type}`;
      if (item.ref) return withValue(name, item, mark);
      const placed = t('placed', name, hex(item.addr), item.size);
      const label = item.children.length ? placed : withValue(placed, item, mark);
      return item.freed ? label + t('freedByTheLastStep') : label;
    }
  }
}

// What follows an item's bytes: the bytes of it not read, else the elements
// of it not shown.
/** @param {Item} item */
const moreWords = (item) =>
  item.moreBytes ? t('moreBytes', item.moreBytes) : item.moreElements ? t('moreElements', item.moreElements) : item.unused ? t('unusedElements', item.unused) : undefined;

/** @param {Item} item */
const descriptionOf = (item) => (item.fresh ? t('newAtThisStep') : item.changed ? t('changedByTheLastStep') : null);

/**
 * An item with its words: the label shown, the label heard (an unwritten
 * value said as a word, not as two question marks), its description, what
 * follows its bytes.
 * @typedef {Item & { label: string, spoken: string, description: string | null, more: string | undefined, children: Worded[] }} Worded
 * @param {Item} item @returns {Worded}
 */
export const worded = (item) => ({
  ...item,
  label: itemLabel(item),
  spoken: itemLabel(item, t('unwritten')),
  description: descriptionOf(item),
  more: moreWords(item),
  children: item.children.map(worded),
});

/** A call's box's name: "main, line 17". @param {Frame} frame */
export const frameLabel = (frame) => t('frame', frame.func, lineWords(frame.where));

/**
 * A state with the words of each item and call: what the memory view draws.
 * @param {State} state
 */
export const labelled = (state) => ({
  ...state,
  globals: state.globals.map(worded),
  heap: state.heap.map(worded),
  frames: state.frames.map((f) => ({ ...f, label: frameLabel(f), vars: f.vars.map(worded) })),
});

// The words of the memory view's boxes and notes.
export const viewWords = {
  tree: () => t('memoryTree'),
  globals: () => t('globals'),
  heap: () => t('heap'),
  noLocals: () => t('noLocals'),
  moreCalls: (n) => t('moreCalls', n),
  moreBlocks: (n) => t('moreBlocks', n),
  moreBytes: (n) => t('moreBytes', n),
};

// A block's name in what a step says: "(new node at 0x1040)".
/** @param {Item} b */
const blockName = (b) => t('blockAt', blockWords(b.block), hex(b.addr));

/**
 * What a step changed, in words for a screen reader: "c.v = 1", "func
 * called", "nothing changed". callsBefore: how many calls the state before
 * had (null: none before).
 * @param {State} state @param {number | null} callsBefore
 */
export function stepWords(state, callsBefore) {
  const said = [];
  const calls = state.frames.length + (state.hidden || 0);
  if (callsBefore !== null && calls > callsBefore) said.push(t('called', state.frames.at(-1).func));
  if (callsBefore !== null && calls < callsBefore) said.push(t('backIn', state.frames.at(-1).func));
  // A constructor's object, shown as *this: its members are this->w, as C++
  // reads it (*this.w would be *(this.w)).
  /** @param {Item} node @param {string} path */
  const walk = (node, path) => {
    if (said.length > 8) return;
    if (!node.changed) return;
    const kids = node.children.filter((c) => c.kind !== 'padding' && c.changed);
    const member = path.endsWith('*this') ? (name) => path.slice(0, -5) + 'this->' + name : (name) => path + '.' + name;
    if (kids.length) for (const k of kids) walk(k, k.kind === 'element' ? path + `[${k.index}]` : member(k.name));
    else said.push(node.value === undefined ? t('changed', path) : `${path} = ${valueWords(node.value)}`);
  };
  for (const v of [...(state.globals || []), ...(state.frames.at(-1)?.vars || [])]) {
    if (v.kind === 'returns') said.push(itemLabel(v));
    else if (v.fresh) said.push(t('isNew', v.name));
    else walk(v, v.name);
  }
  // A write through a pointer or `this` changes a caller's variable: said
  // with its call's name.
  for (const f of state.frames.slice(0, -1)) {
    for (const v of f.vars) if (!v.fresh && v.kind !== 'returns') walk(v, `${f.func}: ${v.name}`);
  }
  for (const b of state.heap || []) {
    if (b.freed) said.push(t('freed', blockName(b)));
    else if (b.fresh) said.push(t('made', blockName(b)));
    else walk(b, blockName(b));
  }
  return said.length ? said.join(t('andThen')) : t('nothingChanged');
}
