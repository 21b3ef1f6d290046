// @ts-check
// The exercises on the page: ?exercise=ID opens one with its starting code in
// the editor; its region holds the task, Check and the verdict; the list
// links every exercise, with whether it is passed (kept in localStorage). A
// check runs the editor's files through the page's compiler and stepper
// (exercise-run.js) and judges the run (exercise/check.js): "Passed", or
// "Not yet" with the first failing check's hint, the next hint at each Check
// that fails there again; "Couldn't check" where no verdict can be had.
import { programs, baseName } from './programs.js';
import { runForCheck } from './exercise-run.js';
import { applyEdits, parseExercise, forSite } from '../exercise/format.js';
import { draw, judge, visible } from '../exercise/check.js';
import { stepLimit } from '../shared/limits.js';
import { t, language } from '../i18n/i18n.js';

// Progress, in this browser: for each exercise its code as last checked,
// whether it passed (and the exercise as it was then, by a hash of its
// checks, so that an exercise changed since says so) and the hints shown.
const kept = 'records-exercises';
const progress = () => {
  try {
    return JSON.parse(localStorage.getItem(kept) || '{}');
  } catch {
    return {};
  }
};
function keep(id, change) {
  const all = progress();
  all[id] = { ...all[id], ...change };
  try {
    localStorage.setItem(kept, JSON.stringify(all));
  } catch {
    // full or refused: the page goes on without keeping it
  }
}
// FNV-1a over what decides a pass: the start, the input and the checks.
export function versionOf(exercise) {
  let h = 0x811c9dc5;
  for (const c of JSON.stringify([exercise.start, exercise.input, exercise.checks])) h = Math.imul(h ^ c.charCodeAt(0), 0x01000193) >>> 0;
  return h.toString(16);
}
const standing = (e) => {
  const own = progress()[e.id];
  if (!own?.passed) return 'notPassedMark';
  return own.version === versionOf(e) ? 'passedMark' : 'changedSincePassed';
};

// The teacher's exercise files opened here: { file name: text }.
const ownKey = 'records-own-exercises';
const ownFiles = () => {
  try {
    return JSON.parse(localStorage.getItem(ownKey) || '{}');
  } catch {
    return {};
  }
};

// A task's text, its `code` as code.
function prose(element, text) {
  element.textContent = '';
  text.split('`').forEach((part, i) => {
    if (i % 2) {
      const code = document.createElement('code');
      code.textContent = part;
      element.append(code);
    } else element.append(part);
  });
}

// The starting code of an exercise, by the names the compiler uses.
function startFiles(exercise, sources) {
  const originals = Object.fromEntries(programs[exercise.program].files.map((p) => [p, sources[p]]));
  const changed = { ...originals, ...applyEdits(originals, exercise.start) };
  return Object.fromEntries(Object.entries(changed).map(([p, text]) => [baseName(p), text]));
}

/**
 * The verdict of one Check, in words: the status's text, the lines side by
 * side for an output's miss, the compiler's words, and the step to open.
 * @typedef {{ text: string, expected?: string, actual?: string, messages?: string, step?: { to: number, input: string } }} Said
 */

/**
 * hint: which hint of a failing check to say (the caller counts Checks that
 * fail at the same check).
 * @param {import('./exercise-run.js').Checked} checked
 * @returns {{ said: Said, failed: string | null, passed: boolean }}
 */
export function verdictOf(exercise, checked, values, typed, hintAt) {
  if ('error' in checked) {
    const why = checked.error === 'noPromiseIntegration' ? t('noPromiseIntegration', true) : t('compilerFailed', checked.error);
    return { said: { text: t('couldNotCheck', why) }, failed: null, passed: false };
  }
  if ('refused' in checked) return { said: { text: t('couldNotCheck', t('refusal', checked.refused)) }, failed: null, passed: false };
  if (!('run' in checked)) {
    return { said: { text: `${t('exerciseNotYet')}: ${t('checkDoesNotCompile')}`, messages: checked.messages }, failed: null, passed: false };
  }
  const { run } = checked;
  const result = judge(exercise, run, values);
  if ('limit' in result) return { said: { text: t('couldNotCheck', t('ranPastSteps', stepLimit)) }, failed: null, passed: false };
  if (!('check' in result)) return { said: { text: t('exercisePassed') }, failed: null, passed: true };
  const hints = result.check.hints[language] ?? result.check.hints.en;
  const n = Math.min(hintAt(result.check.id), hints.length - 1);
  /** @type {Said} */
  const said = { text: `${t('exerciseNotYet')}. ${t('hintOf', n + 1, hints.length)}${hints[n]}` };
  if (result.miss.kind === 'line') {
    said.expected = visible(result.miss.expected);
    said.actual = result.miss.actual === null ? t('nothingPrinted') : visible(result.miss.actual);
  }
  if (result.stop !== null && run.stops[result.stop]) said.step = { to: run.stops[result.stop].snapshot.count, input: typed.join('') };
  return { said, failed: result.check.id, passed: false };
}

// hooks: chosen() the program shown and its files; open(program, files) shows
// them in the editor; stepTo(step, input) starts a stepped run at that step.
export function exercisePanel({ chosen, open, stepTo }) {
  const data = globalThis.recordsData;
  const $ = (id) => document.getElementById(id);
  const exercises = [...(data.exercises ?? [])];
  const fileSaid = $('exercise-file-said');
  // A teacher's exercise files, opened here with the file picker: each
  // replaces a site's exercise of its id, or comes after them. One that no
  // longer reads is said in one line, and the others are shown.
  const mine = ownFiles();
  for (const [name, text] of Object.entries(mine)) {
    try {
      const own = forSite(parseExercise(text, name, Object.keys(programs)));
      const at = exercises.findIndex((e) => e.id === own.id);
      if (at >= 0) exercises[at] = own;
      else exercises.push(own);
    } catch (e) {
      fileSaid.textContent = t('badExerciseFile', e.file ?? name, e.line ?? 0, e.what ?? String(e.message));
    }
  }
  // Progress to a file and back, for a room's shared machines: what this
  // browser keeps of the exercises, and the teacher's files opened here.
  $('export-progress').addEventListener('click', () => {
    const blob = new Blob([JSON.stringify({ progress: progress(), files: ownFiles() }, null, 1)], { type: 'application/json' });
    const link = document.createElement('a');
    link.href = URL.createObjectURL(blob);
    link.download = 'exercises-progress.json';
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 0);
  });
  $('import-progress').addEventListener('change', async (event) => {
    const file = /** @type {HTMLInputElement} */ (event.target).files?.[0];
    if (!file) return;
    let read;
    try {
      read = JSON.parse(await file.text());
      if (typeof read?.progress !== 'object' || typeof read?.files !== 'object') throw new Error('no progress');
    } catch {
      fileSaid.textContent = t('badProgressFile', file.name);
      return;
    }
    localStorage.setItem(kept, JSON.stringify({ ...progress(), ...read.progress }));
    localStorage.setItem(ownKey, JSON.stringify({ ...ownFiles(), ...read.files }));
    window.location.reload();
  });
  $('exercise-file').addEventListener('change', async (event) => {
    const input = /** @type {HTMLInputElement} */ (event.target);
    const file = input.files?.[0];
    if (!file) return;
    const text = await file.text();
    let own;
    try {
      own = parseExercise(text, file.name, Object.keys(programs));
    } catch (e) {
      fileSaid.textContent = t('badExerciseFile', e.file ?? file.name, e.line ?? 0, e.what ?? String(e.message));
      return;
    }
    try {
      localStorage.setItem(ownKey, JSON.stringify({ ...ownFiles(), [file.name]: text }));
    } catch {
      // not kept: it opens for this page only
    }
    const url = new URL(window.location.href);
    url.search = '';
    url.hash = '';
    url.searchParams.set('exercise', own.id);
    if (language !== 'en') url.searchParams.set('lang', language);
    window.location.assign(url.href);
  });
  const region = $('exercise');
  const list = $('exercise-list');
  const checkButton = /** @type {HTMLButtonElement} */ ($('check'));
  const verdict = $('verdict');
  const sideBySide = $('verdict-lines');
  const messages = $('check-messages');
  const stepButton = /** @type {HTMLButtonElement} */ ($('step-to-check'));
  const asked = new URLSearchParams(window.location.search).get('exercise');
  const exercise = exercises.find((e) => e.id === asked) ?? null;

  for (const e of exercises) {
    const item = document.createElement('li');
    const link = document.createElement('a');
    const url = new URL(window.location.href);
    url.search = '';
    url.hash = '';
    url.searchParams.set('exercise', e.id);
    if (language !== 'en') url.searchParams.set('lang', language);
    link.href = url.href;
    link.textContent = e.title[language] ?? e.title.en;
    if (e === exercise) link.setAttribute('aria-current', 'page');
    const mark = document.createElement('span');
    mark.className = 'exercise-mark';
    const showMark = () => {
      mark.textContent = ' (' + t(standing(e)) + ')';
    };
    showMark();
    item.append(link, mark);
    item.dataset.exercise = e.id;
    list.append(item);
    window.addEventListener('storage', showMark);
    item.addEventListener('exercise-passed', showMark);
  }
  if (asked !== null && !exercise) {
    region.hidden = false;
    verdict.textContent = t('noSuchExercise', asked);
    checkButton.hidden = true;
    return;
  }
  if (!exercise) return;
  region.hidden = false;
  $('exercise-title').textContent = exercise.title[language] ?? exercise.title.en;
  prose($('exercise-task'), exercise.task[language] ?? exercise.task.en);
  // An edit in the address wins; else the code as last checked here; else the start.
  const own = progress()[exercise.id] ?? {};
  const addressed = chosen()?.program === exercise.program && window.location.hash.length > 1;
  if (!addressed) open(exercise.program, own.files ?? startFiles(exercise, data.sources));

  let failedAt = own.hint?.at ?? null;
  let hintsShown = own.hint?.shown ?? 0;
  let checking = false;
  let step = null;
  checkButton.addEventListener('click', async () => {
    if (checking) return;
    checking = true;
    verdict.textContent = t('checking');
    sideBySide.hidden = true;
    messages.hidden = true;
    stepButton.hidden = true;
    const shown = chosen();
    const files = shown && shown.program === exercise.program ? shown.files : startFiles(exercise, data.sources);
    const { typed, values } = draw(exercise.input, Math.floor(Math.random() * 2 ** 31));
    const checked = await runForCheck(files, typed);
    const { said, failed, passed: ok } = verdictOf(exercise, checked, values, typed, (id) => (id === failedAt ? ++hintsShown : (hintsShown = 0)));
    failedAt = failed;
    checking = false;
    keep(exercise.id, { files, hint: { at: failedAt, shown: hintsShown } });
    verdict.textContent = said.text;
    if (said.expected !== undefined) {
      $('verdict-expected').textContent = said.expected;
      $('verdict-actual').textContent = said.actual;
      sideBySide.hidden = false;
    }
    if (said.messages) {
      messages.textContent = said.messages;
      messages.hidden = false;
    }
    step = said.step ?? null;
    stepButton.hidden = !step;
    if (ok) {
      keep(exercise.id, { passed: true, version: versionOf(exercise) });
      list.querySelector(`[data-exercise="${exercise.id}"]`)?.dispatchEvent(new Event('exercise-passed'));
    }
  });
  stepButton.addEventListener('click', () => step && stepTo(step.to, step.input));
}
