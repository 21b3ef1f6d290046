// The step controls on the page: Step, Back and Continue (F10 and Shift-F10
// from anywhere but the terminal), the memory view of each state, the status
// and the marked line while stepping, and a stepped run's hooks for run.js:
// its stops, its reads (the focus to the terminal, or a link's input) and its
// pause.
import { Stepper } from './stepping.js';
import { stepLimit } from '../shared/limits.js';
import { MemoryView } from './memory-view.js';
import { t } from '../i18n/i18n.js';

// The buttons say when they can do nothing (aria-disabled) but keep the focus,
// which a disabled button would lose each time the program runs on.
const able = (button, yes) => button.setAttribute('aria-disabled', String(!yes));
const isAble = (button) => button.getAttribute('aria-disabled') !== 'true';
// The status while a stepped run runs on to its end (Continue).
const runningOn = (run) => t('runningOn', run.shown);

export class StepControls {
  // elements: { step, back, cont, view, note, count, line, said, diagram, terminal };
  // page: { term, status(text), showLine(file, line), moment({ step, input } or null),
  //         current() (the run: { stepping, stepper }), chosen() (the program's
//         name), start(stepping), editedSince(run) (the source changed since
//         that run started) }.
  constructor(elements, page) {
    this.e = elements;
    this.page = page;
    this.view = new MemoryView(elements.view);
    this.last = null; // the stepper of a run that is over, for Back
    this.lastRun = null; // its run
    this.generation = 0; // one more at each clear: a run's hooks note it
    // The bar stays at the top while the view is read: what the focus moves
    // to is scrolled clear of it.
    const bar = elements.step.parentElement;
    new ResizeObserver(() => {
      document.documentElement.style.setProperty('--step-bar', `${bar.getBoundingClientRect().height + 8}px`);
    }).observe(bar);
    elements.step.addEventListener('click', () => isAble(elements.step) && this.step());
    elements.back.addEventListener('click', () => this.back());
    // Continue runs on as a Run does, the terminal taking the keys.
    elements.cont.addEventListener('click', () => {
      if (!isAble(elements.cont)) return;
      page.current().stepper.continue();
      page.term.focus();
    });
    // The terminal's keys are the program's.
    document.addEventListener('keydown', (event) => {
      if (event.key !== 'F10' || event.ctrlKey || event.altKey || event.metaKey) return;
      if (elements.terminal.contains(event.target)) return;
      event.preventDefault();
      if (event.shiftKey) this.back();
      else this.step();
    });
  }

  live() {
    return this.page.current()?.stepper ?? null;
  }

  // Empty, the README's diagram shown, until a program is stepped.
  clear() {
    this.view.clear();
    this.last = null;
    this.lastRun = null;
    this.generation++;
    this.e.note.textContent = '';
    this.e.count.textContent = '';
    this.e.line.textContent = '';
    this.e.said.textContent = '';
    this.e.diagram.hidden = false;
    this.page.showLine(null);
    this.page.moment(null);
    this.controls(null);
  }

  controls(stepper) {
    const live = stepper && this.live() === stepper;
    able(this.e.back, Boolean(stepper?.canBack()));
    able(this.e.cont, live && !stepper.running);
    able(this.e.step, Boolean(this.page.chosen()) && !(live && stepper.limited && !stepper.canStep()));
  }

  // Step: the stepped run goes on (or forward through the states kept), or a
  // new one starts, from the source as shown.
  step() {
    if (!this.page.chosen()) return;
    const live = this.live();
    // A stepped run still compiling: a held F10 must not start it again and again.
    if (!live && this.page.current()?.stepping) return;
    // A source edited since its run started is stepped anew, as the editor shows it.
    const stale = (run) => run && this.page.editedSince(run);
    if (live && !stale(this.page.current())) {
      if (live.canStep()) live.step();
    } else if (!live && this.last && this.last.at < this.last.states.length - 1 && !stale(this.lastRun)) {
      this.last.step();
    } else {
      this.page.start({});
    }
  }

  back() {
    (this.live() ?? this.last)?.back();
  }

  // A stepped state, or null while the program runs on from one.
  show(run, state) {
    const stepper = run.stepper;
    const live = this.page.current() === run;
    if (state) {
      this.view.show(state);
      // The terminal as it was at the state shown; the newest shows all.
      run.con.rewind(state.screen ?? null);
      this.e.diagram.hidden = true;
      const earlier = stepper.at < stepper.states.length - 1;
      this.e.count.textContent = t('stepCount', state.count, earlier);
      if (live && !stepper.running) this.page.status(t('stepping', run.shown, state.where));
      this.page.showLine(state.file, state.line);
      // Once per step, for a screen reader: where, and what the step changed.
      this.e.said.textContent = t('stepSaid', state.count, earlier, state.where, state.said);
      this.e.line.textContent = state.where;
      this.page.moment({ step: state.count, input: run.con.typed.slice(0, state.typed) });
      if (state.limit) {
        this.e.note.textContent = t('tooManySteps', stepLimit);
      }
    } else if (stepper.running) {
      this.e.count.textContent = t('runningToTheEnd');
      // Continue from a read or the pause: the program still waits for it.
      this.page.status(run.waitingFor ? t('atTerminal', runningOn(run), t(run.waitingFor)) : runningOn(run));
    }
    this.controls(stepper);
  }

  // A run that ends after another has started (or Run cleared the view) is
  // not one that Back and Step go through.
  ended(run, last) {
    if (run.stepGeneration !== this.generation) return;
    this.last = run.stepper;
    this.lastRun = run;
    if (this.page.current() === run) run.stepper.ended(last);
  }

  // What run.js calls in a stepped run. stepping: { to, input } of a link, or {}.
  /** @returns {import('./run.js').Stepping} */
  hooks(run, table, stepping, changed) {
    const { page } = this;
    const mine = () => page.current() === run;
    let replay = stepping.input ?? '';
    let focusBack = null;
    // The program waits for the keyboard: the status says what to do where,
    // and the keys go to the terminal.
    const waitAtTerminal = (what) => {
      run.waitingFor = what;
      if (run.stepper.running) {
        page.status(t('atTerminal', runningOn(run), t(what)));
      } else {
        const where = run.stepper.newest();
        page.status(t('atTerminal', t('stepping', run.shown, where), t(what)));
        const at = document.activeElement;
        focusBack = at !== document.body && !this.e.terminal.contains(at) ? at : null;
      }
      page.term.focus();
    };
    run.stepGeneration = this.generation;
    run.stepper = new Stepper(table, {
      show: (state) => this.show(run, state),
      send: (command) => run.handle.send(command),
      typed: () => run.con.typed.length,
      mark: () => run.con.mark(),
    });
    this.e.note.textContent = changed ? t('sameAddresses') : t('sameAddressesUnedited');
    page.status(t('startingToStep', run.shown));
    return {
      table,
      command: stepping.to ? { mode: 'to', to: stepping.to } : { mode: 'step' },
      stop: (snapshot) => mine() && run.stepper.arrived(snapshot),
      passed: (snapshot) => mine() && run.stepper.passed(snapshot),
      reading: () => {
        if (!mine()) return;
        if (replay && run.con.ready.length === 0) {
          const end = replay.search(/[\n\x04]/);
          const line = end < 0 ? replay : replay.slice(0, end + 1);
          replay = replay.slice(line.length);
          run.con.input(line.replace(/\n/g, '\r'));
          return;
        }
        waitAtTerminal('typeALine');
      },
      // The pause waits for a key at the terminal as a read waits for a line;
      // on the way to a link's step it is passed as by a key.
      pausing: () => {
        if (!mine()) return;
        const newest = run.stepper.states[run.stepper.states.length - 1]?.snapshot.count ?? 0;
        if (newest < (stepping.to || 0)) run.con.input(' ');
        else waitAtTerminal('pressAKey');
      },
      // The read or the pause is over: the focus goes back where Step was pressed.
      answered: () => {
        run.waitingFor = null;
        if (!mine()) return;
        if (focusBack) focusBack.focus();
        focusBack = null;
        if (run.stepper.running) page.status(runningOn(run));
      },
    };
  }
}
