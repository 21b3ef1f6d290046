// @ts-check
// A run's session: the console it runs on, the run (its worker's handle, its
// status, what it waits for at the terminal) and, for a stepped run, its
// stepper. The page makes one for each Run or Step and ends it for the next;
// the step controls read it and show it.
import { Console } from './terminal.js';
import { compile, compilerLoaded, stopCompiling } from './compile.js';
import { diagnostics } from './diagnostics.js';
import { runPrebuilt, runCompiled, canWait, loadStepped } from './run.js';
import { Stepper } from './stepping.js';
import { fromDisk } from './from-disk.js';
import { t } from '../i18n/i18n.js';

const mb = (bytes) => (bytes / 1e6).toFixed(1);

// Only text and line ends from the compiler reach the terminal.
const plain = (text) => text.replace(/[\x00-\x08\x0b-\x1f\x7f]/g, '');

export class Session {
  // run: { program, files (as shown when it started), edited (they are not
  //        the original's), stepping (null for a run; for a stepped run {}
  //        or, to open at a step of a link, { to: N, input } with what was
  //        typed up to it) };
  // page: { status, bytes (the two lines, elements), mark(diagnostics),
  //         refusedSaid(said) (Clang's line under a refusal, or none),
  //         opened() (an edit's run needs the editor), drawn() (an unedited
  //         run has drawn its first text), over(session) };
  // steps: the step controls, which show a stepped session:
  //        { starting(session), show(session, state), waiting(session),
  //          answered(session), ended(session, last) }.
  constructor(term, { program, files, edited, stepping }, page, steps) {
    this.program = program;
    this.files = files;
    this.edited = edited;
    this.asked = stepping;
    this.stepping = Boolean(stepping);
    // The run's name in the status line while it runs, which says whether it is an edit.
    this.shown = edited ? t('edited', program) : program;
    this.page = page;
    this.steps = steps;
    this.con = new Console(term, () => this.interrupt());
    this.handle = null;
    this.stepper = null;
    this.waitingFor = null; // what a stepped run waits for at the terminal: 'typeALine' or 'pressAKey'
    this.live = true; // until it ends, or the next session starts
  }

  say(text) {
    this.page.status.textContent = text;
  }

  // Whether it runs that program's files, as the editor now shows them.
  runs(program, files) {
    return this.program === program && Object.entries(files).every(([file, text]) => this.files[file] === text);
  }

  input(data) {
    this.con.input(data);
  }

  async start() {
    const { program: name, page } = this;
    if (!this.edited && !this.stepping) {
      this.say(t('running', this.shown));
      this.handle = runPrebuilt(name, this.con, page.drawn);
      return this.awaitEnd();
    }
    page.opened();
    // The unedited programs come compiled for stepping with the site.
    const ready = this.stepping && !this.edited && canWait && !fromDisk ? await loadStepped(name) : null;
    if (!this.live) return;
    if (ready) {
      this.handle = runCompiled(ready.module, name, this.con, this.stepped(ready.table));
      return this.awaitEnd();
    }
    if (fromDisk) return this.finish(t('needsHttp', this.stepping));
    if (!canWait) return this.finish(t('noPromiseIntegration', this.stepping));
    // Loading the compiler, then compiling: each said once. The bytes are
    // counted outside the status, which a screen reader reads out at each
    // change.
    const compiling = t('compiling', name, this.stepping);
    const loading = t('loadingCompiler');
    this.say(compilerLoaded() ? compiling : loading);
    const result = await compile(this.files, (done, total) => {
      if (!this.live) return;
      if (page.status.textContent !== loading) this.say(loading);
      page.bytes.textContent = t('megabytes', mb(done), mb(total), Math.floor((100 * done) / total));
    }, this.stepping, () => {
      if (!this.live) return;
      page.bytes.textContent = '';
      this.say(compiling);
    });
    if (!this.live) return;
    page.bytes.textContent = '';
    // Clang out of the engine's stack (Chromium's words, Firefox's): the source, not the compiler.
    if ('error' in result && /Maximum call stack size exceeded|too much recursion/.test(result.error)) return this.finish(t('compilerStack', name));
    if ('error' in result) return this.finish(result.fault ? t('compilerFault', result.fault) : t('compilerFailed', result.error));
    if (result.messages) this.con.show(plain(result.messages));
    page.mark(diagnostics(result.messages, this.files));
    if ('refused' in result) {
      page.refusedSaid(result.refused.said);
      return this.finish(t('cantStep', t('refusal', result.refused)));
    }
    if (!result.wasm) return this.finish(t('didNotCompile', name));
    const module = await WebAssembly.compile(result.wasm);
    if (!this.live) return;
    if ('table' in result) {
      this.handle = runCompiled(module, name, this.con, this.stepped(result.table));
    } else {
      this.say(t('running', this.shown));
      this.handle = runCompiled(module, name, this.con);
    }
    return this.awaitEnd();
  }

  async awaitEnd() {
    const name = this.program;
    const result = await this.handle.done;
    if (this.stepper) this.steps.ended(this, result.last);
    if ('error' in result && result.fault) {
      this.finish(t('runFault', name, result.fault));
    } else if ('error' in result) {
      this.finish(t('couldNotRun', name, result.error) + (fromDisk ? t('serveOverHttp') : ''));
    } else if ('fault' in result) {
      this.finish(t('crashed', name, t('fault', result.fault), result.status));
    } else {
      this.finish(t('ended', name, result.status));
    }
  }

  // The status says how it ended; a session that is no longer live says nothing.
  finish(text) {
    if (!this.live) return;
    this.say(text);
    this.page.bytes.textContent = '';
    this.live = false;
    this.page.over(this);
  }

  // Ctrl-C, or the Stop button: ^C, and the program ends by the interrupt.
  interrupt() {
    if (!this.live) return;
    this.con.interrupt();
    if (this.handle) {
      this.handle.stop();
      this.finish(t('ended', this.program, 130));
    } else {
      stopCompiling();
      this.finish(t('stoppedCompiling', this.program));
    }
  }

  // Ended, unsaid, for the next session.
  end() {
    if (!this.live) return;
    this.con.end();
    this.handle?.stop();
    this.live = false;
  }

  // The stepper, and run.js's hooks of a stepped run (see runCompiled): its
  // stops, and its reads and its pause, where a link's input is typed again.
  /** @returns {import('./run.js').Stepping} */
  stepped(table) {
    const { steps } = this;
    const stepping = this.asked;
    let replay = stepping.input ?? '';
    // The program waits for the keyboard: the controls say what to do where.
    const wait = (what) => {
      this.waitingFor = what;
      steps.waiting(this);
    };
    this.stepper = new Stepper(table, {
      show: (state) => steps.show(this, state),
      send: (command) => /** @type {ReturnType<typeof runCompiled>} */ (this.handle).send(command),
      typed: () => this.con.typed.length,
      mark: () => this.con.mark(),
    });
    steps.starting(this);
    return {
      table,
      command: stepping.to ? { mode: /** @type {const} */ ('to'), to: stepping.to } : { mode: /** @type {const} */ ('step') },
      stop: (snapshot) => this.live && this.stepper.arrived(snapshot),
      passedAt: (count) => this.live && this.stepper.passedAt(count),
      passed: (snapshots) => this.live && this.stepper.passed(snapshots),
      reading: () => {
        if (!this.live) return;
        if (replay && this.con.ready.length === 0) {
          const end = replay.search(/[\n\x04]/);
          const line = end < 0 ? replay : replay.slice(0, end + 1);
          replay = replay.slice(line.length);
          this.con.input(line.replace(/\n/g, '\r'));
          return;
        }
        wait('typeALine');
      },
      // The pause waits for a key at the terminal as a read waits for a line;
      // on the way to a link's step it is passed as by a key.
      pausing: () => {
        if (!this.live) return;
        const newest = this.stepper.states[this.stepper.states.length - 1]?.snapshot.count ?? 0;
        if (newest < (stepping.to || 0)) this.con.input(' ');
        else wait('pressAKey');
      },
      answered: () => {
        this.waitingFor = null;
        if (this.live) steps.answered(this);
      },
    };
  }
}
