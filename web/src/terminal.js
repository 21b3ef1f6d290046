// The console in the terminal: what a Windows console on code page 950 does
// with the keys typed at it and with the bytes a program writes to it. Both
// kinds of run (a prebuilt program and an edited one) talk to it alike.

export const pausePrompt = 'Press any key to continue . . . ';
// A console's line is not endless; this also keeps a huge paste from flooding
// the terminal with its echo.
const maxLineLength = 4096;
// What the terminal may still have to draw before more output is taken; beyond
// it only the newest output is kept, as a console's scrollback keeps only its
// last lines. This keeps the page answering under a program that prints
// without end.
const maxBacklog = 1 << 20;
const keptWhenBehind = 256 << 10;

// Big5 (code page 950) from characters: the inverse of the browser's decoder,
// made once, the first time a key beyond ASCII is typed.
let big5Table = null;
export function big5Bytes(ch) {
  const code = ch.codePointAt(0);
  if (code < 0x80) return [code];
  if (!big5Table) {
    big5Table = new Map();
    const decoder = new TextDecoder('big5');
    for (let lead = 0xa1; lead <= 0xf9; lead++) {
      for (let trail = 0x40; trail <= 0xfe; trail++) {
        if (trail > 0x7e && trail < 0xa1) continue;
        const text = decoder.decode(new Uint8Array([lead, trail]));
        if (text.length === 1 && text !== '\ufffd' && !big5Table.has(text)) {
          big5Table.set(text, [lead, trail]);
        }
      }
    }
  }
  return big5Table.get(ch) || null; // null: no such character on code page 950
}

// East Asian wide characters take two cells: Backspace must erase both.
function cells(ch) {
  return /[\u1100-\u115f\u2e80-\ua4cf\uac00-\ud7a3\uf900-\ufaff\ufe30-\ufe4f\uff00-\uff60\uffe0-\uffe6]/.test(
    ch,
  )
    ? 2
    : 1;
}

// The console's input and output for one run. In line mode typed characters
// echo, Backspace edits, Enter hands the line over; Ctrl-D, or Ctrl-Z then
// Enter, at the start of a line ends the input. At the pause one key,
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
    this.decoder = new TextDecoder('big5');
    this.backlog = 0; // characters given to the terminal and not yet drawn
    this.held = ''; // output waiting for the terminal to catch up
  }

  write(fd, bytes) {
    if (this.over) return;
    this.show(this.decoder.decode(bytes, { stream: true }));
  }

  show(text) {
    if (this.backlog > maxBacklog) {
      this.held += text;
      if (this.held.length > keptWhenBehind) {
        const cut = this.held.indexOf('\n', this.held.length - keptWhenBehind);
        this.held = this.held.slice(cut < 0 ? this.held.length - keptWhenBehind : cut + 1);
      }
      return;
    }
    this.backlog += text.length;
    this.term.write(text, () => {
      this.backlog -= text.length;
      if (this.backlog <= maxBacklog && this.held) {
        const next = this.held;
        this.held = '';
        this.show(next);
      }
    });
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

  // What the program does not read is dropped when it ends.
  end() {
    this.over = true;
    this.ready = [];
    this.line = [];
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
    for (const ch of this.line) bytes.push(...big5Bytes(ch));
    if (withLineEnd) bytes.push(0x0a);
    this.line = [];
    return new Uint8Array(bytes);
  }

  input(data) {
    if (this.over) return;
    if (this.keyWaiter) {
      const done = this.keyWaiter; // one key, whatever it sends, Ctrl-C too
      this.keyWaiter = null;
      done();
      return;
    }
    let echo = '';
    let afterReturn = false;
    for (const ch of data) {
      const newLine = ch === '\r' || (ch === '\n' && !afterReturn);
      afterReturn = ch === '\r';
      if (ch === '\n' && !newLine) continue; // the \n of a pasted \r\n
      if (ch === '\x03') {
        if (echo) this.term.write(echo);
        this.show('^C\r\n');
        this.end();
        if (this.onInterrupt) this.onInterrupt();
        return;
      }
      if (newLine) {
        echo += '\r\n';
        if (this.line[0] === '\x1a') {
          this.line = [];
          this.hand(null);
        } else {
          this.hand(this.lineBytes(true));
        }
      } else if (ch === '\x7f' || ch === '\b') {
        const gone = this.line.pop();
        if (gone !== undefined) {
          const n = gone === '\x1a' ? 2 : cells(gone);
          echo += '\b'.repeat(n) + ' '.repeat(n) + '\b'.repeat(n);
        }
      } else if (ch === '\x04') {
        if (this.line.length === 0) this.hand(null);
        else this.hand(this.lineBytes(false));
      } else if (ch === '\x1a') {
        if (this.line.length < maxLineLength) {
          this.line.push(ch);
          echo += '^Z';
        }
      } else if (ch === '\x1b') {
        break; // an arrow or another function key: no use to a line
      } else if (ch >= ' ' && big5Bytes(ch) !== null && this.line.length < maxLineLength) {
        this.line.push(ch);
        echo += ch;
      }
    }
    if (echo) this.term.write(echo);
  }
}
