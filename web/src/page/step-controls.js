// @ts-check
// The step controls on the page: Step, Back and Continue (F10 and Shift-F10
// from anywhere but the terminal), the memory view of each state, the status
// and the marked line while stepping, and the focus while a stepped run waits
// at the terminal. They show a stepped session (session.js): they read it and
// call its stepper, and ask the page for a new one.
import { stepLimit } from '../shared/limits.js';
import { MemoryView } from './memory-view.js';
import { drawTreeSoon } from './screen.js';
import { t } from '../i18n/i18n.js';

// The buttons say when they can do nothing (aria-disabled) but keep the focus,
// which a disabled button would lose each time the program runs on.
const able = (button, yes) => button.setAttribute('aria-disabled', String(!yes));
const isAble = (button) => button.getAttribute('aria-disabled') !== 'true';
// The status while a stepped run runs on to its end (Continue).
const runningOn = (session) => t('runningOn', session.shown);

export class StepControls {
  // elements: { step, back, cont, view, note, count, line, said, diagram, terminal };
  // page: { term, current() (the live session, or null), chosen() (the
  //         program and its files as the editor shows them: { program, files },
  //         or null), stepAnew() (a new stepped session of them),
  //         showLine(file, line), moment({ step, input } or null) }.
  constructor(elements, page) {
    this.e = elements;
    this.page = page;
    this.view = new MemoryView(elements.view);
    this.stepped = null; // the session stepped since the last clear
    this.last = null; // that session once it is over, for Back
    this.focusBack = null; // where Step was pressed, while the program waits at the terminal
    // The key that answers the read or the pause ends it as it goes down: the
    // focus moves back only once it is up, or its character would be typed
    // where the focus went (the editor); and after the terminal's own keyup,
    // which takes the focus back to the terminal.
    this.down = new Set(); // the keys held
    this.returning = null; // where the focus goes once they are up
    document.addEventListener('keydown', (e) => this.down.add(e.code || e.key), true);
    document.addEventListener('keyup', (e) => {
      this.down.delete(e.code || e.key);
      if (!this.down.size) this.focusReturns();
    });
    window.addEventListener('blur', () => this.down.clear());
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
    this.stepped = null;
    this.last = null;
    this.focusBack = null;
    this.returning = null;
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
    const chosen = this.page.chosen();
    if (!chosen) return;
    const live = this.live();
    // A stepped run still compiling: a held F10 must not start it again and again.
    if (!live && this.page.current()?.stepping) return;
    // A source edited since its run started is stepped anew, as the editor shows it.
    const stale = (session) => session && !session.runs(chosen.program, chosen.files);
    const last = this.last?.stepper;
    if (live && !stale(this.page.current())) {
      if (live.canStep()) live.step();
    } else if (!live && last && last.at < last.states.length - 1 && !stale(this.last)) {
      last.step();
    } else {
      this.page.stepAnew();
    }
  }

  back() {
    (this.live() ?? this.last?.stepper)?.back();
  }

  // A stepped session starts: what its addresses are, and that it starts.
  starting(session) {
    this.stepped = session;
    this.e.note.textContent = session.edited ? t('sameAddresses') : t('sameAddressesUnedited');
    session.say(t('startingToStep', session.shown));
  }

  // A stepped state, or null while the program runs on from one.
  show(session, state) {
    const { stepper } = session;
    if (state) {
      this.view.show(state);
      // The terminal as it was at the state shown; the newest shows all.
      session.con.rewind(state.screen ?? null);
      drawTreeSoon(this.page.term);
      this.e.diagram.hidden = true;
      const earlier = stepper.at < stepper.states.length - 1;
      this.e.count.textContent = t('stepCount', state.count, earlier);
      if (session.live && !stepper.running) session.say(t('stepping', session.shown, state.where));
      this.page.showLine(state.file, state.line);
      // Once per step, for a screen reader: where, and what the step changed.
      this.e.said.textContent = t('stepSaid', state.count, earlier, state.where, state.said);
      this.e.line.textContent = state.where;
      this.page.moment({ step: state.count, input: session.con.typed.slice(0, state.typed) });
      if (state.limit) {
        this.e.note.textContent = t('tooManySteps', stepLimit);
      }
    } else if (stepper.running) {
      this.e.count.textContent = t('runningToTheEnd');
      // Continue from a read or the pause: the program still waits for it.
      session.say(session.waitingFor ? t('atTerminal', runningOn(session), t(session.waitingFor)) : runningOn(session));
    }
    this.controls(stepper);
  }

  // The program waits for the keyboard: the status says what to do where,
  // and the keys go to the terminal.
  waiting(session) {
    const what = t(session.waitingFor);
    if (session.stepper.running) {
      session.say(t('atTerminal', runningOn(session), what));
    } else {
      const where = session.stepper.newest();
      session.say(t('atTerminal', t('stepping', session.shown, where), what));
      const at = /** @type {HTMLElement} */ (document.activeElement);
      this.focusBack = at !== document.body && !this.e.terminal.contains(at) ? at : null;
    }
    this.page.term.focus();
  }

  // The read or the pause is over: the focus goes back where Step was pressed.
  answered(session) {
    this.returning = this.focusBack;
    this.focusBack = null;
    if (!this.down.size) this.focusReturns();
    if (session.stepper.running) session.say(runningOn(session));
  }

  focusReturns() {
    const to = this.returning;
    this.returning = null;
    to?.focus();
  }

  // A session that ends after another has started (or Run cleared the view)
  // is not one that Back and Step go through.
  ended(session, last) {
    if (session !== this.stepped) return;
    this.last = session;
    if (session.live) session.stepper.ended(last);
  }
}
