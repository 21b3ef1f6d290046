// The page: one of the three programs at a time in an xterm.js terminal that
// behaves as a Windows console on code page 950 does.
'use strict';

const programs = ['student_scores', 'record_by_value', 'member_args'];
const sources = {
  student_scores: ['student_scores.cpp'],
  record_by_value: ['record_by_value.cpp', 'mydata.h'],
  member_args: ['member_args.cpp', 'mydata.h'],
};
const diagrams = {
  record_by_value: `main's record                      func's parameter, a copy made at the call
+-----------------+-----+          +-----------------+-----+
| name "Tina Ho"  | age |  ---->   | name "Tina Ho"  | age |   age += 10  ->  15
|   (15 bytes)    |  5  |  copy    |   (15 bytes)    |  5  |   (gone when func returns)
+-----------------+-----+          +-----------------+-----+`,
  member_args: `main's record                      func's parameters, copies made at the call
+-----------------+-----+          +---------------------+-----+
| name "Tina Ho"  | age |          | char* name          | age |   age += 10  ->  15
|   (15 bytes)    |  5  |          |  = address of main's|  5  |   (gone when func returns)
+-----------------+-----+          |    name field       |     |
  ^                                +---------------------+-----+
  +-- func reads main's name through the copied address; the name itself is not copied`,
};
const pausePrompt = 'Press any key to continue . . . ';
// A console's line is not endless; this also keeps a huge paste from flooding
// the terminal with its echo.
const maxLineLength = 4096;

// Big5 (code page 950) from characters: the inverse of the browser's decoder,
// made once, the first time a key beyond ASCII is typed.
let big5Table = null;
function big5Bytes(ch) {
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

// The console's input for one run. In line mode typed characters echo,
// Backspace edits, Enter hands the line over; Ctrl-D, or Ctrl-Z then Enter,
// at the start of a line ends the input. At the pause one key, unechoed.
class Console {
  constructor(term) {
    this.term = term;
    this.line = []; // the characters of the line being typed
    this.ready = []; // lines handed over and not yet read: Uint8Array, or null for the end
    this.reader = null; // a read that waits
    this.keyWaiter = null; // the pause, waiting for a key
    this.over = false;
    this.decoder = new TextDecoder('big5');
  }

  write(fd, bytes) {
    if (!this.over) this.term.write(this.decoder.decode(bytes, { stream: true }));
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
    this.term.write(pausePrompt);
    return new Promise((resolve) => {
      const done = () => {
        this.term.write('\r\n');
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
      const done = this.keyWaiter; // one key, whatever it sends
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

const term = new Terminal({ convertEol: true, cols: 80, rows: 24, cursorBlink: true, fontSize: 15 });
term.open(document.getElementById('terminal'));

const notice = document.getElementById('notice');
const statusLine = document.getElementById('status');
const again = document.getElementById('again');
let current = null; // { name, console }
let chosen = null;
const factories = {};

term.onData((data) => {
  if (current) current.console.input(data);
});

function loadProgram(name) {
  if (!factories[name]) {
    factories[name] = new Promise((resolve, reject) => {
      const script = document.createElement('script');
      script.src = name + '.js';
      script.onload = () => resolve(window[name]);
      script.onerror = () => reject(new Error('could not load ' + name + '.js'));
      document.head.appendChild(script);
    });
  }
  return factories[name];
}

async function showSource(name) {
  document.getElementById('source-name').textContent = sources[name].join(' and ');
  const texts = await Promise.all(
    sources[name].map((file) => fetch('src/' + file).then((r) => (r.ok ? r.text() : ''))),
  );
  if (chosen === name) {
    document.getElementById('source').textContent = texts.join('\n');
    document.getElementById('diagram').textContent = diagrams[name] || '';
  }
}

async function run(name) {
  if (current) current.console.end();
  const con = new Console(term);
  const thisRun = { name, console: con };
  current = thisRun;
  term.reset();
  term.focus();
  again.disabled = true;
  statusLine.textContent = name + ' is running';
  const finish = (status) => {
    if (current !== thisRun) return;
    con.end();
    statusLine.textContent = name + ' ended with status ' + status;
    again.disabled = false;
  };
  try {
    const create = await loadProgram(name);
    if (current !== thisRun) return;
    const program = await create({
      records: con,
      noInitialRun: true,
      onExit: finish,
      onAbort: () => finish('(aborted)'),
    });
    // main through ccall, whose promise brings back what it returned after its
    // waits; exit then flushes the streams and reports the status to onExit.
    const status = await program.ccall('main', 'number', ['number', 'number'], [0, 0], { async: true });
    try {
      program._exit(status);
    } catch (e) {
      // the exit unwinds by throwing; onExit has seen the status
    }
  } catch (e) {
    const fromDisk = window.location.protocol === 'file:' ? ' Serve this folder over http: a page opened from the disk cannot load it.' : '';
    statusLine.textContent = 'Could not load ' + name + ' (' + String(e.message || e) + ').' + fromDisk;
    again.disabled = false;
  }
}

function choose(name) {
  chosen = name;
  for (const button of document.querySelectorAll('#choices button')) {
    button.setAttribute('aria-pressed', String(button.dataset.program === name));
  }
  notice.textContent = name + ': type at the terminal as at a console.';
  const url = new URL(window.location.href);
  url.searchParams.set('program', name);
  window.history.replaceState(null, '', url);
  showSource(name);
  run(name);
}

for (const button of document.querySelectorAll('#choices button')) {
  button.addEventListener('click', () => choose(button.dataset.program));
}
again.addEventListener('click', () => {
  if (chosen) run(chosen);
});

const asked = new URLSearchParams(window.location.search).get('program');
if (asked !== null) {
  if (programs.includes(asked)) {
    choose(asked);
  } else {
    notice.textContent =
      'There is no program called "' + asked + '". Choose one of the three: ' + programs.join(', ') + '.';
  }
}
