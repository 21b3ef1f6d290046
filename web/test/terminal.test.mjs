// The console against a terminal that draws slowly, as xterm.js does under a
// flood: what it is given waits for its callbacks, and what comes meanwhile is
// held back; and the line it takes: at most 4096 characters, each in Big5.
// Usage: node web/test/terminal.test.mjs
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { Console, pausePrompt } from '../src/page/terminal.js';

// A terminal whose writes are drawn only when draw() says so.
function slowTerminal() {
  const pending = [];
  let drawn = '';
  return {
    buffer: { active: { cursorX: 0 } },
    write(text, done) {
      pending.push([text, done]);
    },
    draw() {
      while (pending.length) {
        const [text, done] = pending.shift();
        drawn += text;
        if (done) done();
      }
    },
    drawn: () => drawn,
    waiting: () => pending.reduce((n, [text]) => n + text.length, 0),
  };
}

test('a long output is drawn to its end: the newest kept when the terminal falls behind, and nothing after it lost', () => {
  const term = slowTerminal();
  const con = new Console(term);
  const line = (i) => `line ${i} of a long output\n`;
  // Linear in the output: held text rescanned at every write took 9 s of
  // CPU here, against 0.3 s. The process's own CPU time, not the clock's, so
  // that other work on the machine does not count.
  const start = process.cpuUsage();
  for (let i = 0; i < 100000; i++) con.write(1, new TextEncoder().encode(line(i)));
  const used = process.cpuUsage(start);
  const took = (used.user + used.system) / 1000;
  assert.ok(took < 5000, `100,000 writes took ${took.toFixed(0)} ms of CPU`);
  assert.ok(term.waiting() <= (1 << 20) + 4096, `at most about 1 MB given to the terminal at once (${term.waiting()})`);
  term.draw();
  con.write(1, new TextEncoder().encode('the end\n'));
  term.draw();
  const drawn = term.drawn();
  assert.ok(drawn.endsWith(line(99999) + 'the end\n'), drawn.slice(-200));
  assert.ok(drawn.includes(line(0)), 'the first lines, given before it fell behind');
  assert.ok(drawn.length < 100000 * line(50000).length, 'what it could not keep up with is skipped');
});

test('a typed line keeps at most 4096 characters, as the README says, and its line end', async () => {
  const term = slowTerminal();
  const con = new Console(term);
  con.input('a'.repeat(5000) + '\r');
  const line = await con.read(1 << 16);
  assert.equal(line.length, 4097);
  assert.equal(line[4096], 0x0a);
  assert.ok(line.subarray(0, 4096).every((b) => b === 0x61));
});

test('a character that code page 950 lacks is not taken into the line, nor echoed', async () => {
  const term = slowTerminal();
  const con = new Console(term);
  con.input('aアЖ王b\r');
  term.draw();
  assert.deepEqual([...(await con.read(100))], [0x61, 0xa4, 0xfd, 0x62, 0x0a]);
  assert.ok(term.drawn().endsWith('a王b\r\n'), JSON.stringify(term.drawn()));
});

test('the pause says what the console stand-in of ./run says, byte for byte', () => {
  const stand_in = fs.readFileSync(new URL('../../pause/pause.cpp', import.meta.url), 'utf8');
  const said = /say\("(Press any key[^"]*)"\);/.exec(stand_in);
  assert.ok(said, 'the stand-in\'s prompt');
  assert.equal(pausePrompt, said[1]);
});
