// @ts-check
// An exercise file (exercises/README.md says its format) read into plain
// values: its id and program, its title and task in both languages, the
// change that makes its starting code, the input a check types, its checks,
// each with its hints, and the solutions and wrong attempts the tests run.
// A fault in the file is an ExerciseError with the file's line.

/**
 * A place a memory check looks at: a function's first step or its closing
 * brace (the first call's), just after a call to it returns, just after the
 * Nth read of the input, or main's end.
 * @typedef {{ at: 'start' | 'end' | 'return', func: string } | { at: 'read', n: number } | { at: 'main' }} Point
 *
 * A path to a part of a variable: its function (main, func, ...), the local's
 * name, then members and elements; `returns` names what a call returns.
 * @typedef {{ func: string, name: string, steps: ({ member: string } | { index: number })[], text: string }} Path
 *
 * What a check says. Output: a line the program prints, a pattern over its
 * output, an address it prints that is a variable's. Memory, at a point:
 * a value; two names one object or two; a pointer (or a reference) at a
 * variable or member; a type; a size. Over the run: a part changed while a
 * function ran; no crash; main's status.
 * @typedef {{ kind: 'line', text: string }
 *   | { kind: 'noLine', text: string }
 *   | { kind: 'pattern', source: string }
 *   | { kind: 'address', path: Path }
 *   | { kind: 'value', point: Point, path: Path, value: number | string, or?: Assertion }
 *   | { kind: 'same' | 'apart', point: Point, path: Path, other: Path }
 *   | { kind: 'pointsAt', point: Point, path: Path, other: Path }
 *   | { kind: 'type', point: Point, path: Path, type: string }
 *   | { kind: 'size', point: Point, path: Path, size: number }
 *   | { kind: 'changedIn', path: Path, func: string }
 *   | { kind: 'noCrash' }
 *   | { kind: 'status', status: number }} Assertion
 *
 * @typedef {{ id: string, line: number, assertion: Assertion, source: string, hints: { en: string[], 'zh-TW': string[] } }} Check
 * @typedef {{ path: string, hunks: { from: string[], to: string[] }[] }} Edit
 *   a change to one file: each hunk's lines (context and removed) become its new ones
 * @typedef {{ name: string, edits: Edit[], fails?: string, line: number }} Attempt
 * @typedef {{ text: string, line: number }} InputLine
 *   a typed line; {name} and {n: 1..9} in it are values drawn for each check
 * @typedef {{
 *   id: string, program: string, file: string,
 *   title: { en: string, 'zh-TW': string }, task: { en: string, 'zh-TW': string },
 *   start: Edit[], input: InputLine[], checks: Check[],
 *   solutions: Attempt[], wrong: Attempt[],
 * }} Exercise
 */

export class ExerciseError extends Error {
  /** @param {string} file @param {number} line @param {string} what */
  constructor(file, line, what) {
    super(`${file}:${line}: ${what}`);
    this.file = file;
    this.line = line;
    this.what = what;
  }
}

const idPattern = /^[a-z][a-z0-9-]*$/;

/** @returns {Path | null} */
export function parsePath(text) {
  const m = /^([A-Za-z_]\w*)\.([A-Za-z_]\w*)((?:\.[A-Za-z_]\w*|\[\d+\])*)$/.exec(text);
  if (!m) return null;
  const steps = [...m[3].matchAll(/\.([A-Za-z_]\w*)|\[(\d+)\]/g)].map((s) => (s[1] ? { member: s[1] } : { index: Number(s[2]) }));
  return { func: m[1], name: m[2], steps, text };
}

const quoted = (text) => {
  const m = /^"((?:[^"\\]|\\.)*)"$/.exec(text);
  return m ? m[1].replace(/\\(.)/g, '$1') : null;
};

/** @returns {Point | null} */
function parsePoint(text) {
  let m = /^(start|end) of ([A-Za-z_]\w*)$/.exec(text);
  if (m) return m[2] === 'main' && m[1] === 'end' ? { at: 'main' } : { at: /** @type {'start' | 'end'} */ (m[1]), func: m[2] };
  m = /^return from ([A-Za-z_]\w*)$/.exec(text);
  if (m) return { at: 'return', func: m[1] };
  m = /^read (\d+)$/.exec(text);
  if (m && Number(m[1]) > 0) return { at: 'read', n: Number(m[1]) };
  return null;
}

// One memory assertion, without its point: "PATH is VALUE", "PATH is PATH"
// (one object), "PATH is not PATH", "PATH points at PATH", "PATH has type
// "T"", "PATH has size N"; "A or B" where either will do.
function parseMemory(text, point, fail) {
  const or = text.split(/ or (?=[A-Za-z_]\w*\.)/);
  if (or.length > 1) {
    const [first, ...rest] = or.map((t) => parseMemory(t, point, fail));
    if (![first, ...rest].every((a) => a.kind === 'value')) fail('only "is VALUE" checks can be joined by "or"');
    let a = first;
    for (const r of rest) a = a.or = r;
    return first;
  }
  const m = /^(\S+) (is not|is|points at|has type|has size) (.+)$/.exec(text);
  if (!m) fail(`a memory check is "PATH is VALUE", "PATH is PATH", "PATH is not PATH", "PATH points at PATH", "PATH has type "T"" or "PATH has size N": not "${text}"`);
  const path = parsePath(m[1]);
  if (!path) fail(`"${m[1]}" is no path: FUNCTION.VARIABLE, then .member or [index]`);
  const [, , verb, rest] = m;
  const other = parsePath(rest);
  if (verb === 'points at' || verb === 'is not') {
    if (!other) fail(`"${rest}" is no path`);
    return verb === 'is not' ? { kind: 'apart', point, path, other } : { kind: 'pointsAt', point, path, other };
  }
  if (verb === 'has type') {
    const type = quoted(rest);
    if (type === null) fail('a type is written in double quotes');
    return { kind: 'type', point, path, type };
  }
  if (verb === 'has size') {
    if (!/^\d+$/.test(rest)) fail('a size is a number of bytes');
    return { kind: 'size', point, path, size: Number(rest) };
  }
  if (other) return { kind: 'same', point, path, other };
  if (/^-?\d+$/.test(rest)) return { kind: 'value', point, path, value: Number(rest) };
  const text2 = quoted(rest);
  if (text2 !== null) return { kind: 'value', point, path, value: text2 };
  const char = /^'(.)'$/u.exec(rest);
  if (char) return { kind: 'value', point, path, value: char[1].codePointAt(0) };
  if (/^\{\w+\}$/.test(rest)) return { kind: 'value', point, path, value: rest };
  fail(`"${rest}" is no value: a number, 'c', "text", {name} or a path`);
}
/** @returns {Assertion} */
export function parseAssertion(text, fail) {
  let m = /^output has line (.+)$/.exec(text);
  if (m) {
    const t = quoted(m[1]);
    if (t === null) fail('a line is written in double quotes');
    return { kind: 'line', text: t };
  }
  m = /^output lacks line (.+)$/.exec(text);
  if (m) {
    const t = quoted(m[1]);
    if (t === null) fail('a line is written in double quotes');
    return { kind: 'noLine', text: t };
  }
  m = /^output matches \/(.+)\/$/.exec(text);
  if (m) {
    try {
      new RegExp(m[1], 'mu');
    } catch (e) {
      fail(`the pattern /${m[1]}/ is no regular expression: ${e.message}`);
    }
    return { kind: 'pattern', source: m[1] };
  }
  m = /^output has address of (\S+)$/.exec(text);
  if (m) {
    const path = parsePath(m[1]);
    if (!path) fail(`"${m[1]}" is no path`);
    return { kind: 'address', path };
  }
  m = /^(\S+) changed in ([A-Za-z_]\w*)$/.exec(text);
  if (m) {
    const path = parsePath(m[1]);
    if (!path) fail(`"${m[1]}" is no path`);
    return { kind: 'changedIn', path, func: m[2] };
  }
  if (text === 'no crash') return { kind: 'noCrash' };
  m = /^main returns (-?\d+)$/.exec(text);
  if (m) return { kind: 'status', status: Number(m[1]) };
  m = /^at ([^:]+): (.+)$/.exec(text);
  if (m) {
    const point = parsePoint(m[1]);
    if (!point) fail(`"${m[1]}" is no point: "start of F", "end of F", "return from F", "read N", "end of main"`);
    return parseMemory(m[2], point, fail);
  }
  fail(`unknown check "${text}"`);
}

// A fenced block of edits: "--- PATH" starts a file, "@@" a hunk; in a hunk
// " " lines stay, "-" lines go, "+" lines come.
function parseEdits(lines, first, fail) {
  /** @type {Edit[]} */
  const edits = [];
  let hunk = null;
  lines.forEach((l, i) => {
    const at = first + i;
    if (l.startsWith('--- ')) {
      edits.push({ path: l.slice(4).trim(), hunks: [] });
      hunk = null;
      return;
    }
    if (!edits.length) fail('an edit starts with "--- PATH", the file it changes', at);
    if (l.startsWith('@@')) {
      hunk = { from: [], to: [] };
      edits[edits.length - 1].hunks.push(hunk);
      return;
    }
    if (!hunk) fail('a hunk starts with "@@"', at);
    const mark = l[0] ?? ' ';
    const body = l.slice(1);
    if (mark === ' ' || l === '') {
      hunk.from.push(body);
      hunk.to.push(body);
    } else if (mark === '-') hunk.from.push(body);
    else if (mark === '+') hunk.to.push(body);
    else fail(`an edit's line starts with " ", "-" or "+": "${l}"`, at);
  });
  for (const e of edits) if (!e.hunks.some((h) => h.from.length)) fail(`the edit of ${e.path} has no line to find`, first);
  return edits;
}

/** @param {string} text @param {string} file @param {string[]} programNames @returns {Exercise} */
export function parseExercise(text, file, programNames) {
  const lines = text.replace(/\r\n/g, '\n').split('\n');
  const fail = (what, line = 0) => {
    throw new ExerciseError(file, line, what);
  };
  // Sections: "## NAME" up to the next; a fenced block in one is its body.
  const head = [];
  const sections = [];
  for (let i = 0; i < lines.length; i++) {
    const l = lines[i];
    if (l.startsWith('## ')) sections.push({ name: l.slice(3).trim(), line: i + 1, body: [] });
    else if (l.startsWith('```') && sections.length) {
      const open = i;
      const block = [];
      for (i++; i < lines.length && lines[i] !== '```'; i++) block.push(lines[i]);
      if (i >= lines.length) fail('a fenced block is not closed', open + 1);
      sections[sections.length - 1].body.push({ fence: l.slice(3).trim(), lines: block, line: open + 2 });
    } else (sections.length ? sections[sections.length - 1].body : head).push({ text: l, line: i + 1 });
  }
  const knownSection = /^(Task|Task\.zh-TW|Start|Input|Check [a-z][a-z0-9-]*|Solution( [a-z][a-z0-9-]*)?|Wrong [a-z][a-z0-9-]* fails [a-z][a-z0-9-]*)$/;
  for (const s of sections) if (!knownSection.test(s.name)) fail(`unknown section "## ${s.name}"`, s.line);
  const field = (name) => {
    const found = head.find((h) => h.text.startsWith(name + ':'));
    if (!found) fail(`"${name}:" is missing at the top`, 1);
    return { value: found.text.slice(name.length + 1).trim(), line: found.line };
  };
  const id = field('id');
  if (!idPattern.test(id.value)) fail(`the id "${id.value}" is not lower case letters, digits and -`, id.line);
  const program = field('program');
  if (!programNames.includes(program.value)) fail(`no program is called "${program.value}"`, program.line);
  const title = { en: field('title').value, 'zh-TW': field('title.zh-TW').value };
  const prose = (s) => s.body.filter((b) => 'text' in b).map((b) => b.text).join('\n').trim();
  const fenced = (s) => s.body.find((b) => 'fence' in b);
  const one = (name) => {
    const s = sections.filter((x) => x.name === name);
    if (s.length !== 1) fail(s.length ? `"## ${name}" comes twice` : `"## ${name}" is missing`, s[1]?.line ?? 1);
    return s[0];
  };
  const task = { en: prose(one('Task')), 'zh-TW': prose(one('Task.zh-TW')) };
  if (!task.en || !task['zh-TW']) fail('a task is empty', one(task.en ? 'Task.zh-TW' : 'Task').line);
  const startSection = one('Start');
  const startBlock = fenced(startSection);
  const start = startBlock ? parseEdits(startBlock.lines, startBlock.line, fail) : [];
  const inputSection = sections.find((s) => s.name === 'Input');
  const inputBlock = inputSection && fenced(inputSection);
  const input = inputBlock ? inputBlock.lines.map((t, i) => ({ text: t, line: inputBlock.line + i })) : [];
  /** @type {Check[]} */
  const checks = [];
  /** @type {Attempt[]} */
  const solutions = [];
  /** @type {Attempt[]} */
  const wrong = [];
  for (const s of sections) {
    let m;
    if ((m = /^Check ([a-z][a-z0-9-]*)$/.exec(s.name))) {
      if (checks.some((c) => c.id === m[1])) fail(`the check "${m[1]}" comes twice`, s.line);
      const said = s.body.filter((b) => 'text' in b && b.text.trim());
      if (!said.length) fail('a check says what it checks on its first line', s.line);
      const hints = { en: [], 'zh-TW': [] };
      for (const h of said.slice(1)) {
        const hm = /^- (hint|hint\.zh-TW): (.+)$/.exec(h.text);
        if (!hm) fail(`a check's hint is "- hint: ..." or "- hint.zh-TW: ...": not "${h.text}"`, h.line);
        hints[hm[1] === 'hint' ? 'en' : 'zh-TW'].push(hm[2]);
      }
      if (!hints.en.length || hints.en.length !== hints['zh-TW'].length) fail('a check has its hints in both languages, as many of each', s.line);
      const assertion = parseAssertion(said[0].text, (what) => fail(what, said[0].line));
      checks.push({ id: m[1], line: said[0].line, assertion, source: said[0].text, hints });
    } else if ((m = /^Solution(?: ([a-z][a-z0-9-]*))?$/.exec(s.name)) || (m = /^Wrong ([a-z][a-z0-9-]*) fails ([a-z][a-z0-9-]*)$/.exec(s.name))) {
      const block = fenced(s);
      if (!block) fail(`"## ${s.name}" holds its edits in a fenced block`, s.line);
      const attempt = { name: m[1] ?? 'model', edits: parseEdits(block.lines, block.line, fail), line: s.line };
      if (s.name.startsWith('Wrong')) wrong.push({ ...attempt, fails: m[2] });
      else solutions.push(attempt);
    }
  }
  if (!checks.length) fail('an exercise has at least one check', 1);
  if (!solutions.length) fail('an exercise has a model solution ("## Solution")', 1);
  for (const w of wrong) if (!checks.some((c) => c.id === w.fails)) fail(`the wrong attempt "${w.name}" fails "${w.fails}", which is no check`, w.line);
  return { id: id.value, program: program.value, file, title, task, start, input, checks, solutions, wrong };
}

// What the site carries of an exercise: no solution, no wrong attempt.
/** @param {Exercise} e */
export const forSite = ({ solutions, wrong, ...rest }) => (void solutions, void wrong, rest);

// Files changed by edits: { path: text } from { path: text }. A hunk's lines
// must be found once in the file.
/** @param {Record<string, string>} sources @param {Edit[]} edits */
export function applyEdits(sources, edits) {
  /** @type {Record<string, string>} */
  const changed = {};
  for (const { path, hunks } of edits) {
    let text = changed[path] ?? sources[path];
    if (text === undefined) throw new Error(`the edit is to ${path}, which the program lacks`);
    for (const { from, to } of hunks) {
      const find = from.join('\n') + '\n';
      const at = text.indexOf(find);
      if (at < 0 || text.indexOf(find, at + 1) >= 0) throw new Error(`${path}: ${at < 0 ? 'no' : 'more than one'} place has the lines "${from[0]}"...`);
      text = text.slice(0, at) + (to.length ? to.join('\n') + '\n' : '') + text.slice(at + find.length);
    }
    changed[path] = text;
  }
  return changed;
}
