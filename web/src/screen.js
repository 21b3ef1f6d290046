// The terminal on the page: xterm.js in its box, as many columns as it holds
// up to a console's 80, and the keys that the browser, not the program,
// should have.
import { Terminal } from '@xterm/xterm';
import { FitAddon } from '@xterm/addon-fit';

// keys: the id of the text that says which keys the terminal takes (and how
// to leave it), read out with its input.
export function openTerminal(element, keys) {
  const term = new Terminal({ convertEol: true, cols: 80, rows: 24, cursorBlink: true, fontSize: 15 });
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
    if (cols !== term.cols || rows !== term.rows) term.resize(cols, rows);
  };
  new ResizeObserver(fitTerminal).observe(element);
  fitTerminal();

  // A program's output never reaches the clipboard (OSC 52) nor makes a link
  // (OSC 8): a shared link may run anyone's code.
  for (const osc of [8, 52]) term.parser.registerOscHandler(osc, () => true);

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
