import { encode as cp950Bytes, Decoder } from '../shared/cp950.js';
import { t } from '../i18n/i18n.js';

// The console in the terminal: what a Windows console on code page 950 does
// with the keys typed at it and with the bytes a program writes to it. Both
// kinds of run (an unedited program and an edited one) talk to it alike.

// The pause's prompt, as a console in the page's language writes it (Node's
// scripts and tests get English's).
export const pausePrompt = t('pausePrompt');
// A console's line is not endless; this also keeps a huge paste from flooding
// the terminal with its echo.
const maxLineLength = 4096;
// What the terminal may still have to draw before more output is taken; beyond
// it only the newest output is kept, as a console's scrollback keeps only its
// last lines. This keeps the page answering under a program that prints
// without end.
const maxBacklog = 1 << 20;
const keptWhenBehind = 256 << 10;
const writePiece = 4096;
// What was written to the screen is kept, so that an earlier moment of a
// stepped run can be drawn again; this much of its end at most.
const maxTranscript = 1 << 20;

// The end of held output that is kept: from a line's start, where there is one.
function newest(held) {
  if (held.length <= keptWhenBehind) return held;
  const cut = held.indexOf('\n', held.length - keptWhenBehind);
  return held.slice(cut < 0 ? held.length - keptWhenBehind : cut + 1);
}

// East Asian wide characters take two cells: Backspace must erase both. The
// ranges are those that xterm.js draws two cells wide (its Unicode 6 widths),
// the small forms of Big5's punctuation (﹐﹑﹒, U+FE50 on) among them.
function cells(ch) {
  return /[\u1100-\u115f\u2329\u232a\u2e80-\ua4cf\uac00-\ud7a3\uf900-\ufaff\ufe10-\ufe19\ufe30-\ufe6f\uff00-\uff60\uffe0-\uffe6]/.test(
    ch,
  )
    ? 2
    : 1;
}

// The console's input and output for one run. In line mode typed characters
// echo; Backspace, Delete, Left, Right, Home and End edit the line; Up and
// Down bring back earlier lines; Enter hands the line over; Ctrl-D, or Ctrl-Z
// then Enter, at the start of a line ends the input. At the pause one key,
// unechoed. Ctrl-C anywhere but at the pause calls onInterrupt.
export class Console {
  constructor(term, onInterrupt) {
    this.term = term;
    this.onInterrupt = onInterrupt;
    this.line = []; // the characters of the line being typed
    this.ready = []; // lines handed over and not yet read: Uint8Array, or null for the end
    this.reader = null; // a read that waits
    this.keyWaiter = null; // the pause, waiting for a key
    this.over = false;
    this.decoder = new Decoder();
    this.backlog = 0; // characters given to the terminal and not yet drawn
    this.held = ''; // output waiting for the terminal to catch up
    this.cursor = 0; // where in the line the next key goes
    this.startColumn = 0; // the screen's column where the line began
    this.history = []; // lines typed, for Up and Down
    this.typed = ''; // every line handed over, each Enter a \n and Ctrl-D a \x04: a link's input
    this.recalled = 0;
    // Reverse wraparound: Backspace at a row's first cell goes on at the end of
    // the row above, when the line wrapped there.
    term.write('\x1b[?45h');
    this.transcript = ''; // the end of what was written to the screen
    this.written = 0; // how much was written in all, for marks
    this.rewound = null; // the mark the screen shows, or null for all of it
  }

  // Everything to the screen goes through here, and into the transcript.
  out(text, done) {
    if (this.rewound !== null) this.rewind(null);
    this.written += text.length;
    this.transcript += text;
    if (this.transcript.length > maxTranscript * 2) this.transcript = this.transcript.slice(-maxTranscript);
    this.term.write(text, done);
  }

  // Where the screen has got to, for rewind().
  mark() {
    return this.written;
  }

  // The screen as it was at a mark (null: as it is now), drawn anew.
  rewind(mark) {
    const to = mark ?? this.written;
    if ((mark === null && this.rewound === null) || to > this.written) return;
    const start = this.written - this.transcript.length;
    this.rewound = mark;
    // Drawn again, not written anew: a screen reader is not read it again
    // (term.redrawing, which screen.js's live region heeds).
    // A count, not a flag: a redraw may start before the last one is parsed.
    this.term.redrawing = (this.term.redrawing || 0) + 1;
    this.term.reset();
    const text = '\x1b[?45h' + this.transcript.slice(0, Math.max(0, to - start));
    for (let at = 0; at < text.length; at += writePiece) {
      const last = at + writePiece >= text.length;
      this.term.write(text.slice(at, at + writePiece), last ? () => this.term.redrawing-- : undefined);
    }
  }

  write(fd, bytes) {
    if (this.over) return;
    this.show(this.decoder.decode(bytes));
  }

  show(text) {
    if (this.backlog > maxBacklog) {
      // Cut only once twice the kept size has come: cutting at every write
      // would copy the held text each time.
      this.held += text;
      if (this.held.length > 2 * keptWhenBehind) this.held = newest(this.held);
      return;
    }
    // In pieces: xterm.js looks at the clock only between writes, so one large
    // write would hold the page for as long as it takes to parse.
    for (let at = 0; at < text.length; at += writePiece) {
      const piece = text.slice(at, at + writePiece);
      this.backlog += piece.length;
      this.out(piece, () => {
        this.backlog -= piece.length;
        if (this.backlog <= maxBacklog && this.held) {
          const next = newest(this.held);
          this.held = '';
          this.show(next);
        }
      });
    }
  }

  read(max) {
    return new Promise((resolve) => {
      this.reader = { max, resolve };
      this.serve();
    });
  }

  serve() {
    if (!this.reader || this.ready.length === 0) return;
    const { max, resolve } = this.reader;
    this.reader = null;
    const first = this.ready[0];
    if (first === null) {
      this.ready.shift(); // the end of the input, as once on a console
      resolve(new Uint8Array(0));
    } else if (first.length <= max) {
      this.ready.shift();
      resolve(first);
    } else {
      this.ready[0] = first.subarray(max);
      resolve(first.subarray(0, max));
    }
  }

  /** @returns {Promise<void>} */
  pause() {
    this.show(pausePrompt);
    return new Promise((resolve) => {
      const done = () => {
        this.show('\r\n');
        resolve();
      };
      // A key typed ahead, already handed over, ends it at once.
      const waiting = this.ready.find((chunk) => chunk !== null && chunk.length > 0);
      if (waiting) {
        this.ready[this.ready.indexOf(waiting)] = waiting.subarray(1);
        done();
      } else {
        this.keyWaiter = done;
      }
    });
  }

  // Ctrl-C: output still held back is dropped, and ^C ends the line.
  interrupt() {
    if (this.over) return;
    this.held = '';
    this.out('^C\r\n');
    this.end();
  }

  // What the program does not read is dropped when it ends.
  end() {
    this.over = true;
    this.ready = [];
    this.line = [];
    this.cursor = 0;
    this.reader = null;
    this.keyWaiter = null;
    this.held = '';
  }

  hand(bytes) {
    this.ready.push(bytes);
    this.serve();
  }

  lineBytes(withLineEnd) {
    const bytes = [];
    for (const ch of this.line) bytes.push(...cp950Bytes(ch));
    if (withLineEnd) bytes.push(0x0a);
    return new Uint8Array(bytes);
  }

  // The cells each character of the line takes on the screen: a Tab up to the
  // next stop of 8 from where the line began, ^Z two, a wide character two.
  widths() {
    let column = this.startColumn;
    return this.line.map((ch) => {
      const n = ch === '\t' ? 8 - (column % 8) : ch === '\x1a' ? 2 : cells(ch);
      column += n;
      return n;
    });
  }

  // Runs change(), which edits the line or moves the cursor, and returns what
  // redraws it: back to the first cell that changed, the rest of the line
  // anew, blanks over what is gone, and back to the cursor. Backspace crosses
  // into a wrapped row above, as reverse wraparound (set by the constructor) lets it.
  edit(change) {
    const oldLine = this.line.slice();
    const oldWidths = this.widths();
    const oldCursor = this.cursor;
    change();
    const widths = this.widths();
    let same = 0;
    while (
      same < oldLine.length &&
      same < this.line.length &&
      oldLine[same] === this.line[same] &&
      oldWidths[same] === widths[same]
    ) {
      same++;
    }
    const from = Math.min(same, oldCursor, this.cursor);
    const sum = (list) => list.reduce((a, b) => a + b, 0);
    let out = '\b'.repeat(sum(oldWidths.slice(from, oldCursor)));
    for (let i = from; i < this.line.length; i++) {
      const ch = this.line[i];
      out += ch === '\t' ? ' '.repeat(widths[i]) : ch === '\x1a' ? '^Z' : ch;
    }
    const gone = Math.max(0, sum(oldWidths) - sum(widths));
    out += ' '.repeat(gone) + '\b'.repeat(gone + sum(widths.slice(this.cursor)));
    return out;
  }

  // A line ends: the cursor goes past its end, and it is kept for Up.
  finishLine() {
    const out = this.edit(() => {
      this.cursor = this.line.length;
    });
    if (this.line.length > 0 && this.history[this.history.length - 1]?.join('') !== this.line.join('')) {
      this.history.push(this.line);
    }
    this.line = [];
    this.cursor = 0;
    this.recalled = this.history.length;
    this.startColumn = 0;
    return out;
  }

  // An earlier line (Up, Down) in place of this one, as a console's history.
  recall(step) {
    const to = Math.max(0, Math.min(this.history.length, this.recalled + step));
    if (to === this.recalled) return '';
    this.recalled = to;
    return this.edit(() => {
      this.line = (this.history[to] || []).slice();
      this.cursor = this.line.length;
    });
  }

  // The keys a console's line editor knows, from their escape sequences:
  // arrows, Home, End, Delete. Any other sequence is dropped whole.
  key(sequence) {
    const name = {
      '[A': 'up', OA: 'up', '[B': 'down', OB: 'down', '[C': 'right', OC: 'right', '[D': 'left', OD: 'left',
      '[H': 'home', OH: 'home', '[1~': 'home', '[7~': 'home', '[F': 'end', OF: 'end', '[4~': 'end',
      '[8~': 'end', '[3~': 'delete',
    }[sequence];
    const move = (to) =>
      this.edit(() => {
        this.cursor = Math.max(0, Math.min(this.line.length, to));
      });
    switch (name) {
      case 'up':
        return this.recall(-1);
      case 'down':
        return this.recall(1);
      case 'left':
        return move(this.cursor - 1);
      case 'right':
        return move(this.cursor + 1);
      case 'home':
        return move(0);
      case 'end':
        return move(this.line.length);
      case 'delete':
        return this.edit(() => this.line.splice(this.cursor, 1));
      default:
        return '';
    }
  }

  insert(ch) {
    if (this.line.length >= maxLineLength) return '';
    return this.edit(() => {
      this.line.splice(this.cursor, 0, ch);
      this.cursor++;
    });
  }

  input(data) {
    if (this.over) return;
    if (this.keyWaiter) {
      const done = this.keyWaiter; // one key, whatever it sends, Ctrl-C too
      this.keyWaiter = null;
      done();
      return;
    }
    if (this.line.length === 0 && this.cursor === 0) this.startColumn = this.term.buffer.active.cursorX;
    let echo = '';
    let afterReturn = false;
    for (let i = 0; i < data.length; i++) {
      const ch = data[i];
      const newLine = ch === '\r' || (ch === '\n' && !afterReturn);
      afterReturn = ch === '\r';
      if (ch === '\n' && !newLine) continue; // the \n of a pasted \r\n
      if (ch === '\x03') {
        if (echo) this.out(echo);
        this.interrupt();
        if (this.onInterrupt) this.onInterrupt();
        return;
      }
      if (ch === '\x1b') {
        // A key's escape sequence: ESC [ or ESC O, parameters, a final byte.
        const m = /^\x1b(\[[0-9;?]*[\x40-\x7e]|O[\x40-\x7e])?/.exec(data.slice(i));
        if (m[1]) echo += this.key(m[1].replace(/^\[1;\d+([A-Z])$/, '[$1'));
        i += m[0].length - 1;
        continue;
      }
      if (newLine) {
        const ended = this.line[0] === '\x1a';
        const bytes = this.lineBytes(true);
        this.typed += this.line.join('') + '\n';
        echo += this.finishLine() + '\r\n';
        this.hand(ended ? null : bytes);
      } else if (ch === '\x7f' || ch === '\b') {
        if (this.cursor > 0) {
          echo += this.edit(() => {
            this.cursor--;
            this.line.splice(this.cursor, 1);
          });
        }
      } else if (ch === '\x04') {
        const bytes = this.line.length === 0 ? null : this.lineBytes(false);
        this.typed += this.line.join('') + '\x04';
        echo += this.finishLine();
        this.hand(bytes);
      } else if (ch === '\x1a' || ch === '\t' || (ch >= ' ' && ch !== '\x7f' && cp950Bytes(ch) !== null)) {
        echo += this.insert(ch);
      }
      // any other control character is dropped, as the console drops it
    }
    if (echo) this.out(echo);
  }
}
