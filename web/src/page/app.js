// The page: it ties the rooms together. A program is chosen, shown in the
// editor and run in the terminal, each run a session of its own (session.js);
// an edited program is compiled in the page first. The edit lives in the
// address's fragment, so a reload keeps it and a link shares it.
import { openTerminal, clearScreen, readAloud as screenReader } from './screen.js';
import { fragmentOf, filesFromFragment, momentOf, unreadableIn } from './link.js';
import { programs, baseName } from './programs.js';
import { applyExperiment } from './experiments.js';
import { warm, stepAhead } from './compile.js';
import { canWait, preload, warmRun } from './run.js';
import { fromDisk } from './from-disk.js';
import { Session } from './session.js';
import { StepControls } from './step-controls.js';
import { exercisePanel } from './exercises.js';
import { t, language, localise, languageLinks } from '../i18n/i18n.js';

const { sources, experiments, languages } = globalThis.recordsData;
// The experiments' titles and the diagrams in the page's language: its README's.
const readme = languages?.[language] ?? { titles: experiments.map((e) => e.title), diagrams: globalThis.recordsData.diagrams };
const { diagrams } = readme;
localise(document);
languageLinks(document);
const names = Object.keys(programs);
// The program the address names (unedited) is fetched before anything else.
{
  const asked = new URLSearchParams(window.location.search).get('program');
  if (names.includes(asked) && window.location.hash.length <= 1) preload(asked);
}
const $ = (id) => document.getElementById(id);
const notice = $('notice');
const statusLine = $('status');
const bytesLine = $('bytes');
const runButton = /** @type {HTMLButtonElement} */ ($('run'));
const stopButton = /** @type {HTMLButtonElement} */ ($('stop'));
const resetButton = /** @type {HTMLButtonElement} */ ($('reset'));
const runSourceButton = /** @type {HTMLButtonElement} */ ($('run-source'));

const term = openTerminal($('terminal'), 'terminal-keys');
globalThis.term = term; // for the tests, which paste through it

let chosen = null;
let shown = {}; // the chosen program's files as the editor shows them: name -> text
let marks = []; // Clang's diagnostics of the last compile
let session = null; // the last session started
// The session that runs, until it ends or the next one starts.
const current = () => (session?.live ? session : null);
let moment = null; // the stepped state shown, for the address: { step, input }
let stepLine = null; // [file, line] marked in the editor

function showLine(file, line) {
  stepLine = file ? [file, line] : null;
  if (editor) editor.showLine(file, line);
}

// Step, Back, Continue and the memory view.
const steps = new StepControls(
  { step: $('step'), back: $('back'), cont: $('continue'), view: $('memory-view'), note: $('step-note'), count: $('step-count'), line: $('step-line'), said: $('step-said'), diagram: $('diagram'), terminal: $('terminal') },
  {
    term,
    current,
    chosen: () => chosen && { program: chosen, files: shown },
    stepAnew: () => start(false, {}),
    showLine,
    // The address follows the steps once stepping pauses: a browser keeps a
    // copy of every address a page writes, so one per step would pile up.
    moment: (at) => {
      if (!at && !moment) return;
      moment = at;
      if (chosen) edited(false, at ? stepPause : 0);
    },
  },
);

// The editor (CodeMirror) is a script of its own, read once the program has
// started, so that an unedited program starts as fast without it. Until then
// the page holds the files itself.
let editor = null;
// The screen reader mode keeps what the program prints in the page's
// accessibility tree, and reads it out as it comes (screen.js). It is turned
// on once the first text is drawn, or at once for a page that starts no
// program.
const readAloud = () => screenReader(term);

function loadEditor() {
  if (document.getElementById('editor-script')) return;
  const script = document.createElement('script');
  script.id = 'editor-script';
  script.src = 'editor.js';
  script.onload = () => {
    editor = new globalThis.recordsEditor.Editor(
      $('editor'),
      $('files'),
      (file, text) => {
        shown[file] = text;
        moment = null; // a step of another source
        linkKept = false;
        remember();
        edited();
        aheadOfNeed();
      },
      () => start(true),
    );
    if (chosen) {
      editor.open(Object.entries(shown));
      editor.mark(marks);
      if (stepLine) editor.showLine(...stepLine);
    }
  };
  document.head.appendChild(script);
}

// Clang loads, and a run's worker starts, once the learner shows they will
// edit: the focus in the source, the pointer over Run or Step of an edit (an
// unedited program needs no compiler). False where an edit cannot run.
function willEdit() {
  if (fromDisk || !canWait) return false;
  warm();
  warmRun();
  return true;
}
$('editor').addEventListener('focusin', willEdit);
for (const button of [runButton, $('step')]) button.addEventListener('pointerenter', () => isEdited() && willEdit());

// Once the learner edits, Clang loads and a run's worker starts, ahead of the
// first Run; and a pause in typing compiles the source for Step, which then
// need not wait for it.
const stepAheadPause = 1000;
let stepAheadTimer = null;
function aheadOfNeed() {
  if (!willEdit()) return;
  clearTimeout(stepAheadTimer);
  stepAheadTimer = setTimeout(() => isEdited() && stepAhead({ ...shown }), stepAheadPause);
}

// After the terminal has drawn the program's first text; or soon, if it has none.
function loadEditorOnceDrawn() {
  let drawn = null;
  const load = () => {
    drawn.dispose();
    clearTimeout(late);
    setTimeout(() => {
      readAloud();
      loadEditor();
    }, 0);
  };
  drawn = term.onRender(load);
  const late = setTimeout(load, 300);
}

function mark(found) {
  marks = found;
  if (editor) editor.mark(found);
}

// The program's files by the names the compiler and the address use.
const filesOf = (name) => programs[name].files.map((path) => [baseName(path), sources[path]]);
const original = (name) => Object.fromEntries(filesOf(name));
const isEdited = () => Object.entries(original(chosen)).some(([file, text]) => shown[file] !== text);

const firstFile = (name) => filesOf(name)[0][0];

// A browser takes an address of up to about 2 MB; an edit longer than that is
// kept for this tab only.
const maxAddress = 2000000;
let saving = null;
let downloads = [];
// kind: 'tooLong' (kept for this tab), 'notKept' (kept nowhere: offered as a
// download), 'linkDamaged' (a link read only in part), or null.
function sayKept(kind, ...words) {
  const line = $('kept');
  for (const href of downloads) URL.revokeObjectURL(href);
  downloads = [];
  line.textContent = kind ? t(kind, ...words) : '';
  if (kind !== 'notKept') return;
  for (const [file, text] of Object.entries(shown)) {
    if (text === original(chosen)[file]) continue;
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([text], { type: 'text/plain' }));
    link.download = file;
    link.textContent = t('download', file);
    downloads.push(link.href);
    line.append(' ', link);
  }
}

// Every change is kept for this tab at once, with the address it was kept
// under: a reload before the address is written (it waits for a pause in
// typing) finds it there, and an address that has changed since (a link
// pasted, another program) wins over it. False when storage refuses it (its
// quota, or storage turned off).
const keptKey = 'records-edit';
function keep() {
  try {
    if (isEdited() || moment) {
      sessionStorage.setItem(keptKey, JSON.stringify({ program: chosen, files: shown, moment, address: window.location.href }));
    } else sessionStorage.removeItem(keptKey);
    return true;
  } catch {
    // An older edit kept must not win over this one on a reload.
    try {
      sessionStorage.removeItem(keptKey);
    } catch {
      // no storage at all
    }
    return false;
  }
}
function keptFor(name) {
  try {
    const kept = JSON.parse(sessionStorage.getItem(keptKey) || 'null');
    return kept?.program === name && kept.address === window.location.href ? kept : null;
  } catch {
    return null;
  }
}
// A link read only in part stays in the address as it came, until the
// learner edits: what it held is not lost for another try.
let linkKept = false;

// The README's diagram is of the original program: beside an edit, which
// may do otherwise (age += 20), it says so.
function showDiagram() {
  const diagram = diagrams[chosen] || '';
  $('diagram').textContent = diagram && isEdited() ? t('beforeYourEdit') + '\n\n' + diagram : diagram;
}

// How long the address waits for typing, and for stepping, to pause.
const typingPause = 250;
const stepPause = 1000;
let pendingSave = null;
function edited(now = false, wait = typingPause) {
  showDiagram();
  clearTimeout(saving);
  if (linkKept) return;
  const save = () => {
    pendingSave = null;
    const url = new URL(window.location.href);
    url.searchParams.set('program', chosen);
    url.hash = isEdited() || moment ? fragmentOf(shown, original(chosen), firstFile(chosen), moment) : '';
    const tooLong = url.href.length > maxAddress;
    // An older, shorter edit left in the address would win over it on a reload.
    if (tooLong) url.hash = '';
    window.history.replaceState(null, '', url.href.replace(/#$/, ''));
    const kept = keep();
    sayKept(tooLong ? (kept ? 'tooLong' : 'notKept') : null);
  };
  // Typing waits for a pause, so that a long source is not encoded per key;
  // the tab's storage has it meanwhile, or else the address at once.
  if (now || wait === 0 || !keep()) save();
  else {
    pendingSave = save;
    saving = setTimeout(save, wait);
  }
}
// Leaving the page: the tab's storage has the edit, under the address it
// leaves by. A reload has taken that address already, so the address is not
// written now: the edit would be kept under one the reload does not have.
window.addEventListener('pagehide', () => {
  clearTimeout(saving);
  if (pendingSave && !keep()) pendingSave();
  pendingSave = null;
});

// Each program's edit while the page is open, so that a look at another
// program loses nothing; Reset forgets it.
const edits = {};
function remember() {
  if (isEdited()) edits[chosen] = { ...shown };
  else delete edits[chosen];
}

// later: the editor and the address are brought up to date once the caller's
// task is done, as a link's run starts its compile first (the editor takes
// some 20 ms to open the files).
function choose(name, files = null, later = false) {
  chosen = name;
  linkKept = false;
  for (const button of /** @type {NodeListOf<HTMLButtonElement>} */ (document.querySelectorAll('#choices button'))) {
    button.setAttribute('aria-pressed', String(button.dataset.program === name));
  }
  notice.textContent = t('chosen', name);
  shown = { ...(files || edits[name] || original(name)) };
  remember();
  marks = [];
  const opened = { ...shown };
  const view = () => {
    if (editor) {
      editor.open(Object.entries(opened));
      editor.mark(marks);
    }
    edited(true);
  };
  if (later) queueMicrotask(view);
  steps.clear();
  $('change').textContent = '';
  $('change-heading').hidden = true;
  runButton.disabled = false;
  runSourceButton.disabled = false;
  resetButton.disabled = false;
  steps.controls(null);
  if (!later) view();
}

// The chosen program's files replaced in the editor as an edit like any other,
// so that Ctrl-Z there brings back what was before (Reset, an experiment).
function replaceFiles(files) {
  if (!editor) return choose(chosen, files);
  for (const [file, text] of Object.entries(files)) {
    if (editor.text(file) !== text) editor.set(file, text);
  }
  mark([]);
  $('change').textContent = '';
  $('change-heading').hidden = true;
  edited(true);
}

// What a session needs of the page: the status lines, the editor's marks,
// and what is shown once it has started or ended.
const refusedBox = /** @type {HTMLDetailsElement} */ ($('refused'));
const sessionPage = {
  status: statusLine,
  bytes: bytesLine,
  mark,
  // Clang's line under a refusal of our hooks' making, or none.
  refusedSaid: (said) => {
    $('refused-said').textContent = said ?? '';
    refusedBox.open = false;
    refusedBox.hidden = !said;
  },
  opened: () => {
    readAloud();
    loadEditor();
  },
  drawn: loadEditorOnceDrawn,
  over: (ended) => {
    stopButton.disabled = true;
    steps.controls(ended.stepper);
  },
};

// stepping: null for a run; for a stepped run {} or, to open at a step of a
// link, { to: N, input } with what was typed up to it.
function start(fromSource = false, stepping = null) {
  stop(false);
  steps.clear();
  // Started from the source's side (an experiment, Ctrl-Enter) with the
  // terminal out of view, as on a phone: the run is shown where it happens,
  // with its status above it. xterm.js also draws nothing while out of view.
  // In the next frame, after the editor has scrolled to its cursor.
  if (fromSource) {
    requestAnimationFrame(() => {
      const box = $('terminal').getBoundingClientRect();
      if (box.top < 0 || box.bottom > window.innerHeight) runButton.parentElement.scrollIntoView({ block: 'start' });
    });
  }
  clearScreen(term);
  // A stepped run keeps the focus where Step was pressed, until it reads.
  if (!stepping) term.focus();
  session = new Session(term, { program: chosen, files: { ...shown }, edited: isEdited(), stepping }, sessionPage, steps);
  stopButton.disabled = false;
  mark([]);
  sessionPage.refusedSaid(null);
  return session.start();
}

// show: the Stop button, which says so; otherwise for the next session.
function stop(show = true) {
  if (show) current()?.interrupt();
  else current()?.end();
}

term.onData((data) => current()?.input(data));

for (const button of /** @type {NodeListOf<HTMLButtonElement>} */ (document.querySelectorAll('#choices button'))) {
  button.addEventListener('click', () => {
    choose(button.dataset.program);
    start();
  });
}
runButton.addEventListener('click', () => start());
runSourceButton.addEventListener('click', () => start(true));
stopButton.addEventListener('click', () => stop());
resetButton.addEventListener('click', () => {
  stop(true);
  replaceFiles(original(chosen));
});

// The README's experiments: each applies its change, shows it, and runs.
const list = $('experiments');
for (const [i, e] of experiments.entries()) {
  if (!programs[e.program]) continue;
  const item = document.createElement('li');
  const button = document.createElement('button');
  button.type = 'button';
  button.textContent = readme.titles[i].replace(/`/g, '');
  button.addEventListener('click', () => {
    const originals = Object.fromEntries(programs[e.program].files.map((p) => [p, sources[p]]));
    let changed;
    try {
      changed = applyExperiment(originals, e.diff);
    } catch (error) {
      statusLine.textContent = String(error.message);
      return;
    }
    const files = original(e.program);
    for (const [path, text] of Object.entries(changed)) files[baseName(path)] = text;
    // Another program's kept edit comes back first, so that the experiment
    // replaces it as an edit, which Ctrl-Z undoes.
    if (e.program !== chosen) choose(e.program);
    replaceFiles(files);
    $('change-heading').hidden = false;
    $('change').textContent = e.diff;
    start(true);
  });
  item.appendChild(button);
  list.appendChild(item);
}

// The address: ?program= names the program; a fragment holds an edit of it,
// which runs at once, as does one pasted into the address of the open page.
function fromAddress() {
  const asked = new URLSearchParams(window.location.search).get('program');
  const hash = window.location.hash;
  const name = asked ?? (hash.length > 1 ? names[0] : null);
  if (name === null) return;
  if (!names.includes(name)) {
    notice.textContent = t('noSuchProgram', name, names);
    return;
  }
  // This tab's latest edit, if the address is still the one it was kept
  // under (a reload): newer than the address, or too long for it.
  const kept = keptFor(name);
  const files = kept ? kept.files : hash.length > 1 ? filesFromFragment(hash, original(name), firstFile(name)) : null;
  const at = kept ? (kept.moment ?? null) : momentOf(hash);
  const unreadable = kept ? [] : unreadableIn(hash, original(name), firstFile(name));
  // An address without an edit means the original, even if one was made here.
  choose(name, files || original(name), true);
  linkKept = unreadable.length > 0;
  if (linkKept) sayKept('linkDamaged', unreadable);
  if (at) start(false, { to: at.step, input: at.input });
  else start();
}
window.addEventListener('hashchange', fromAddress);
fromAddress();
if (!chosen) {
  readAloud();
  loadEditor();
}
// ?exercise=ID: the exercise, its starting code in the editor.
exercisePanel({
  chosen: () => chosen && { program: chosen, files: { ...shown } },
  open: (program, files) => {
    choose(program, files);
    loadEditor();
  },
  stepTo: (to, input) => start(false, { to, input }),
});
