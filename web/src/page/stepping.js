// The page's side of a stepped run: the states the program stopped in, kept
// so that Back shows an earlier one without running anything and Step after
// Back moves forward through them before the program runs on.
import { decode, whereOf } from '../stepper/decode.js';
import { lineWords, stepWords } from './words.js';
import { maxKept, maxKeptBytes, snapshotBytes } from '../shared/limits.js';

export { maxKept, maxKeptBytes, snapshotBytes };

export class Stepper {
  // table: the instrumentation's; ui: { show(state, stepper), send(command), typed() }.
  // show(null) while the program runs on from the state shown.
  // typed() is what the learner has typed so far, kept with each state for a
  // link to it; mark() where the terminal has got to, for Back to draw it
  // as it was.
  constructor(table, ui) {
    this.table = table;
    this.ui = ui;
    this.states = []; // { snapshot, typed }
    this.at = -1;
    this.waiting = false; // the program waits at the newest state
    this.over = false;
    this.running = false; // Continue: running on to the end
    this.statics = null; // the run's string literals
    this.places = []; // where states passed are: { count, typed, screen }, oldest first
  }

  // Where the learner and the screen are now.
  here() {
    return { typed: this.ui.typed(), screen: this.ui.mark?.() ?? null };
  }

  keep(snapshot, at = this.here()) {
    // The string literals come with the first state only, which may be let go.
    if (snapshot.statics) this.statics = snapshot.statics;
    const bytes = snapshotBytes(snapshot);
    this.states.push({ snapshot, typed: at.typed, screen: at.screen, bytes });
    this.bytes = (this.bytes || 0) + bytes;
    let gone = 0;
    if (this.states.length > maxKept) gone = this.states.length - maxKept + 999;
    // Past the budget, the oldest go, a tenth of it at a time; the newest stays.
    if (this.bytes > maxKeptBytes) {
      let freed = 0;
      while (gone < this.states.length - 1 && (freed < maxKeptBytes / 10 || this.bytes - freed > maxKeptBytes)) freed += this.states[gone++].bytes;
    }
    if (gone) {
      for (const s of this.states.slice(0, gone)) this.bytes -= s.bytes;
      this.states.splice(0, gone);
      this.at = Math.max(0, this.at - gone);
    }
  }

  // A stop of the program: it is shown and waits for Step or Continue.
  arrived(snapshot) {
    this.keep(snapshot);
    if (this.running) {
      // Continue was pressed on the way to this stop.
      this.ui.send({ mode: 'continue' });
      return;
    }
    this.waiting = true;
    this.at = this.states.length - 1;
    this.render();
  }

  // Steps passed without stopping (on the way to a linked one, or after
  // Continue): from the state counted on, the screen and the input are as now.
  passedAt(count) {
    this.places.push({ count, ...this.here() });
  }

  // Those of them that the page can keep, oldest first, each where the last
  // place heard of at or before it was.
  passed(snapshots) {
    for (const snapshot of snapshots) {
      while (this.places.length > 1 && this.places[1].count <= snapshot.count) this.places.shift();
      const at = this.places[0]?.count <= snapshot.count ? this.places[0] : this.here();
      this.keep(snapshot, at);
    }
  }

  // The run is over; last is the state last taken in it.
  ended(last) {
    this.over = true;
    this.waiting = false;
    const newest = this.states[this.states.length - 1]?.snapshot;
    if (last && (!newest || last.count !== newest.count)) this.keep(last);
    if (this.states.length) {
      this.at = this.states.length - 1;
      this.render();
    }
  }

  get limited() {
    return Boolean(this.states[this.states.length - 1]?.snapshot.limit);
  }

  canStep() {
    return this.at < this.states.length - 1 || (this.waiting && !this.limited);
  }

  canBack() {
    return this.at > 0;
  }

  step() {
    if (this.at < this.states.length - 1) {
      this.at++;
      this.render();
    } else if (this.waiting && !this.limited) {
      this.waiting = false;
      this.ui.send({ mode: 'step' });
      this.ui.show(null, this);
    }
  }

  back() {
    if (!this.canBack()) return;
    this.at--;
    this.render();
  }

  continue() {
    if (this.over || this.running) return;
    this.running = true;
    this.at = this.states.length - 1;
    if (this.waiting) {
      this.waiting = false;
      this.ui.send({ mode: 'continue' });
    }
    this.ui.show(null, this);
  }

  // Where the program itself is: the line of the newest state.
  newest() {
    const kept = this.states[this.states.length - 1];
    const step = kept && this.table.steps[kept.snapshot.step];
    return step ? lineWords(whereOf(step.line, step.file, this.table)) : null;
  }

  shown() {
    const kept = this.states[this.at];
    if (!kept) return null;
    const before = this.states[this.at - 1]?.snapshot ?? null;
    const state = decode(kept.snapshot, this.table, before, this.statics);
    const callsBefore = before ? before.frames.length + (before.hidden || 0) : null;
    // An earlier state's screen: what the program had written up to it.
    const screen = this.at < this.states.length - 1 ? kept.screen : null;
    return { ...state, said: stepWords(state, callsBefore), typed: kept.typed, screen, where: state.at && lineWords(state.at) };
  }

  render() {
    this.ui.show(this.shown(), this);
  }
}
