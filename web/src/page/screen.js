// The terminal on the page: xterm.js in its box, as many columns as it holds
// up to a console's 80, and the keys that the browser, not the program,
// should have.
import { Terminal } from '@xterm/xterm';
import { FitAddon } from '@xterm/addon-fit';
import { t } from '../i18n/i18n.js';

// keys: the id of the text that says which keys the terminal takes (and how
// to leave it), read out with its input.
export function openTerminal(element, keys) {
  // xterm.js's own words: its input's label, and what its screen reader mode
  // says when it stops reading out.
  Terminal.strings.promptLabel = t('terminalInput');
  Terminal.strings.tooMuchOutput = t('tooMuchOutput');
  const term = new Terminal({
    convertEol: true,
    cols: 80,
    rows: 24,
    cursorBlink: true,
    fontSize: 15,
    reflowCursorLine: true, // see resizeKeepingCursor
  });
  term.open(element);
  term.textarea.setAttribute('aria-describedby', keys);

  // Rows up to 24 too: a narrow screen gets a narrow console, whose long lines wrap.
  const fit = new FitAddon();
  term.loadAddon(fit);
  const fitTerminal = () => {
    const size = fit.proposeDimensions();
    if (!size || !Number.isFinite(size.cols)) return;
    const cols = Math.max(20, Math.min(80, size.cols));
    const rows = Math.max(6, Math.min(24, size.rows));
    if (cols !== term.cols || rows !== term.rows) resizeKeepingCursor(term, cols, rows);
  };
  new ResizeObserver(fitTerminal).observe(element);
  fitTerminal();

  textWithoutKeys(term);

  // A program's output never reaches the clipboard (OSC 52) nor makes a link
  // (OSC 8): a shared link may run anyone's code.
  for (const osc of [8, 52]) term.parser.registerOscHandler(osc, () => true);
  // Nor does it ask the terminal anything: xterm.js answers a query (the
  // device attributes, the cursor's place, a mode, a setting, a colour) as if
  // typed, and the answer would reach the program as its input.
  for (const query of [
    { final: 'c' }, // primary device attributes
    { prefix: '>', final: 'c' }, // secondary
    { prefix: '=', final: 'c' }, // tertiary
    { final: 'n' }, // status and the cursor's place
    { prefix: '?', final: 'n' },
    { intermediates: '$', final: 'p' }, // a mode
    { prefix: '?', intermediates: '$', final: 'p' },
    { prefix: '>', final: 'q' }, // the terminal's name and version
    { final: 't' }, // the window's size and place
  ]) {
    term.parser.registerCsiHandler(query, () => true);
  }
  term.parser.registerDcsHandler({ intermediates: '$', final: 'q' }, () => true); // a setting
  for (const osc of [4, 10, 11, 12]) term.parser.registerOscHandler(osc, (data) => data.includes('?')); // a colour asked, not set

  // Escape then Tab moves the focus on (Shift-Tab back), as in code editors,
  // so that a keyboard user can always leave; Ctrl-V pastes; Ctrl-C copies
  // when text is selected (and otherwise reaches the program as the interrupt).
  let afterEscape = false;
  term.attachCustomKeyEventHandler((e) => {
    if (e.type !== 'keydown') return true;
    const ctrl = (e.ctrlKey || e.metaKey) && !e.altKey;
    if (e.key === 'Tab' && afterEscape) {
      afterEscape = false;
      return false;
    }
    afterEscape = e.key === 'Escape';
    if (ctrl && !e.shiftKey && e.key.toLowerCase() === 'v') return false;
    if (ctrl && e.key.toLowerCase() === 'c' && term.hasSelection()) return false;
    return true;
  });
  return term;
}

// A console rewraps the line the cursor is on when its window changes width,
// and the cursor stays where it was in that line: after a prompt, in the
// middle of what is being typed. xterm.js rewraps that line too
// (reflowCursorLine; without it the line was cut at the narrower width, for
// good) but leaves the cursor's column as it was, and the console's line
// editor then erased the wrong characters. So the cursor is put back at its
// place in its line, counted from the line's first row, which a marker follows
// through the rewrap. The buffer's own x and y (xterm.js 6.0.0, pinned) are
// set at once, so that output already on its way lands after it; without
// them the cursor stays where xterm.js leaves it.
function resizeKeepingCursor(term, cols, rows) {
  const buffer = term.buffer.active;
  const y = buffer.baseY + buffer.cursorY;
  let first = y;
  while (first > 0 && buffer.getLine(first)?.isWrapped) first--;
  const offset = (y - first) * term.cols + buffer.cursorX;
  const marker = term.registerMarker(first - y);
  term.resize(cols, rows);
  const own = term._core?.buffer;
  if (!marker || marker.line < 0 || !own || !('x' in own) || !('ybase' in own)) {
    marker?.dispose();
    return;
  }
  let row = marker.line + Math.floor(offset / cols);
  let col = offset % cols;
  marker.dispose();
  // At a row's end the cursor waits past its last cell, as after the text was
  // written, unless the line goes on below.
  if (col === 0 && offset > 0 && !buffer.getLine(row)?.isWrapped) {
    row--;
    col = cols;
  }
  row = Math.min(row, buffer.length - 1) - own.ybase;
  if (row < 0) return; // in the scrollback, out of the cursor's reach
  own.x = col;
  own.y = Math.min(row, rows - 1);
}

// Text that comes with no key of its own reaches the program once, in order:
// after key 229 (a phone's keyboard says only that a key was pressed, then
// sends the text), with no key event at all (dictation, a character picker),
// or as an IME's composition. xterm.js reads such text out of its input box
// after a timeout, by offsets that its screen reader mode moves: letters were
// lost or doubled, and in screen reader mode text with no key never came.
// These events are taken here, on the way to the input box, before xterm.js
// sees them: the text as the browser gives it (an input event's data, a
// composition's end's data). Keys that xterm.js handles are left to it.
function textWithoutKeys(term) {
  let keyHandled = false; // the key before this text was one xterm.js sent
  const take = (type, handler) => term.element.addEventListener(type, handler, true);
  take('keydown', (e) => {
    keyHandled = e.keyCode !== 229 && !e.isComposing;
    if (!keyHandled) e.stopImmediatePropagation();
  });
  take('keyup', () => (keyHandled = false));
  for (const type of ['compositionstart', 'compositionupdate']) take(type, (e) => e.stopImmediatePropagation());
  take('compositionend', (e) => {
    e.stopImmediatePropagation();
    // An input event that may follow at once carries the same text.
    keyHandled = true;
    setTimeout(() => (keyHandled = false), 0);
    if (e.data) term.input(e.data, true);
  });
  take('input', (e) => {
    if (e.isComposing || e.inputType === 'insertCompositionText') {
      e.stopImmediatePropagation();
      return;
    }
    const mine = e.inputType === 'insertText' && e.data && !keyHandled;
    keyHandled = false;
    if (!mine) return;
    e.stopImmediatePropagation();
    term.input(e.data, true);
  });
}

// Screen reader mode, turned on once a program's first text is drawn so that
// it does not delay it: what is on the screen by then (a first prompt, or all
// of a short run) is announced, as the text after it is.
export function readAloud(term) {
  if (term.options.screenReaderMode) return;
  const buffer = term.buffer.active;
  const lines = [];
  for (let y = 0; y <= buffer.baseY + buffer.cursorY; y++) lines.push(buffer.getLine(y)?.translateToString(true) ?? '');
  const before = lines.join('\n').trim();
  term.options.screenReaderMode = true; // which makes the live region at once
  boundLiveRegion(term);
  // In the page's first second, not before it ends, but now.
  drawTreeNow(term);
  // In the next frame, as a change to the region, which is what is read out.
  requestAnimationFrame(() => {
    const region = term.element.querySelector('.live-region');
    if (region && before) region.textContent = before + '\n' + region.textContent;
  });
}

// A new run's empty screen. xterm.js draws the accessibility tree's rows at
// most once a second, counted from the page's start, so the rows of the run
// before could be read out for up to a second after it: drawn now.
export function clearScreen(term) {
  term.reset();
  if (term.options.screenReaderMode) drawTreeNow(term);
}

// After a step: its output in the accessibility tree's rows once parsed, not
// up to a second later.
export function drawTreeSoon(term) {
  if (term.options.screenReaderMode) term.write('', () => drawTreeNow(term));
}

function drawTreeNow(term) {
  const manager = accessibility(term);
  if (typeof manager?._renderRows === 'function') manager._renderRows(0, term.rows - 1);
}

// xterm.js's screen reader mode announces output through a live region that it
// only appends to, until 20 lines have come (xterm.js issue 3374): output
// without line ends grows it without end, millions of characters in seconds,
// and the page all but stops. Past a few console lines the region is cut to
// its newest line, at most a row of it, which is what a listener can still
// follow; and what it is handed between two frames is held to as much, through
// the manager's own (unexported) character handler, where xterm.js has one.
// The rows on screen stay whole.
const announcedAtMost = 2000;
function boundLiveRegion(term) {
  const region = term.element.querySelector('.live-region');
  if (!region) return;
  const manager = accessibility(term);
  if (typeof manager?._handleChar === 'function' && typeof manager._charsToAnnounce === 'string') {
    const handle = manager._handleChar.bind(manager);
    manager._handleChar = (ch) => {
      if (term.redrawing) return; // a screen drawn again (terminal.js's rewind) is not new output
      if (ch === '\n' || manager._charsToAnnounce.length < announcedAtMost) handle(ch);
    };
  }
  new MutationObserver(() => {
    const text = region.textContent;
    if (text.length <= announcedAtMost) return;
    region.textContent = text.slice(text.lastIndexOf('\n') + 1).slice(-term.cols);
  }).observe(region, { childList: true, characterData: true, subtree: true });
}

// xterm.js's screen reader part, which it does not export (6.0.0, pinned);
// each use checks for what it calls, and the page works without it, slower.
const accessibility = (term) => term._core?._accessibilityManager?.value ?? null;
