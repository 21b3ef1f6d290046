// The page's words in English: every button, status, message and label of
// the memory view. zh-TW.js has the same keys; a function takes what the
// words are about. The programs' own output never comes here.
const s = (n, one, many) => `${n} ${n === 1 ? one : many}`;

export default {
  // The page's own name, and the switch between languages.
  title: 'Records: three console programs about structures',
  language: 'Language',
  // The header and the terminal's box.
  programs: 'Programs',
  choose: 'Choose a program: it runs in the terminal below, as at a Windows console on code page 950.',
  terminal: 'Terminal',
  run: 'Run',
  stop: 'Stop',
  terminalKeys:
    'Type your answers and press Enter; Backspace edits the line, Ctrl-D or Ctrl-Z then Enter ends the input, Ctrl-C ends the program (with text selected, it copies; Ctrl-V pastes). Left, Right, Home, End and Delete edit the line, Up and Down bring back earlier lines. At the pause any key ends the run. Escape then Tab leaves the terminal.',
  // The memory view's box.
  memory: 'Memory',
  step: 'Step',
  back: 'Back',
  continue: 'Continue',
  memoryKeys:
    'Step (F10) runs the program one statement at a time, the one about to run marked in the source, and shows each call\'s locals at the addresses the program itself gets, their bytes and what their pointers point into. Back (Shift-F10) shows the state before, Continue runs on to the end. All of it happens in the page.',
  // The source's box.
  source: 'Source',
  files: 'Files',
  runSource: 'Run this source',
  reset: 'Reset',
  sourceKeys:
    'Change the source and press Run (or Ctrl-Enter in the source): an edited program is compiled here, in the page, with Clang; nothing is sent anywhere. F8 moves to the next marked error. Tab leaves the editor.',
  thingsToTry: 'Things to try',
  whatChanged: 'What changed',
  sourceOf: (name) => 'Source of ' + name,
  // What the page says of a program and its run.
  chosen: (name) => name + ': type at the terminal as at a console, or change the source and run it.',
  noSuchProgram: (name, names) => `There is no program called "${name}". Choose one of the three: ${names.join(', ')}.`,
  tooLong: 'This edit is too long for a link: a reload of this tab keeps it, a copied link does not.',
  beforeYourEdit: 'The original program, before your edit:',
  edited: (name) => name + ' (edited)',
  running: (shown) => shown + ' is running',
  needsHttp: (stepping) =>
    (stepping ? 'Stepping through a program' : 'An edited program') +
    ' needs the page served over http: opened from the disk, it cannot load the compiler. The unedited programs still run.',
  noPromiseIntegration: (stepping) =>
    (stepping ? 'This browser cannot step through a program' : 'This browser cannot run an edited program') +
    ': it lacks WebAssembly JavaScript Promise Integration, which a program needs to wait for input (Chrome and Edge have it from version 137). The unedited programs still run.',
  compiling: (name, stepping) => 'Compiling ' + name + (stepping ? ' for stepping…' : '…'),
  loadingCompiler: 'Loading the compiler:',
  megabytes: (done, total, percent) => `${done} of ${total} MB (${percent}%)`,
  compilerFailed: (error) => 'The compiler failed: ' + error,
  cantStep: (reason) => "can't step this program: " + reason + '. Run still runs it.',
  didNotCompile: (name) => name + ' did not compile: nothing ran. The errors are in the terminal and marked in the source.',
  couldNotRun: (name, error) => 'Could not run ' + name + ' (' + error + ').',
  // Why the compiler or a run's worker could not start or answer (messages.js's Fault).
  compilerFault: (fault) =>
    'Nothing ran: ' +
    {
      damaged: "the compiler's files came damaged; reload, or ask whoever serves this page.",
      timeout: 'the server stopped answering while the compiler loaded; reload, or ask whoever serves this page.',
      missing: 'the compiler could not load (is the network gone?); reload, or ask whoever serves this page.',
      stopped: 'the compiler stopped before it answered; Run starts it anew.',
    }[fault],
  runFault: (name, fault) =>
    'Could not run ' + name + ': ' +
    {
      timeout: 'the server stopped answering; reload, or ask whoever serves this page.',
      missing: 'its worker could not load (is the network gone?); reload, or ask whoever serves this page.',
      stopped: 'its worker stopped; Run starts it anew.',
    }[fault],
  serveOverHttp: ' Serve this folder over http: a page opened from the disk cannot load it.',
  crashed: (name, words, status) => `${name} crashed: ${words}, and ended with status ${status}`,
  // What the runner says of a crash, as it says it.
  crashWords: (words) => words,
  ended: (name, status) => name + ' ended with status ' + status,
  stoppedCompiling: (name) => name + ' was stopped while it compiled: nothing ran.',
  // Stepping.
  startingToStep: (shown) => shown + ' is starting to step',
  stepping: (shown, where) => `${shown} is stepping${where ? ', ' + where : ''}`,
  runningOn: (shown) => `${shown} is running on to its end`,
  atTerminal: (status, what) => `${status}: ${what} at the terminal`,
  typeALine: 'type a line',
  pressAKey: 'press a key',
  stepCount: (n, earlier) => `step ${n}` + (earlier ? ' (an earlier state: Step goes forward through those kept)' : ''),
  stepSaid: (n, earlier, where, said) => `step ${n}${earlier ? ' (an earlier state)' : ''}, ${where}: ${said}`,
  tooManySteps: (limit) => `This run passed ${limit.toLocaleString('en-US')} steps, so stepping stops here: Continue runs it to its end.`,
  runningToTheEnd: 'running on to the end…',
  sameAddresses: 'The addresses are those that a Run of this edit gets too: stepping leaves the memory as it was.',
  sameAddressesUnedited: 'The addresses are those that a Run of this program gets too: stepping leaves the memory as it was.',
  // What a step changed, for a screen reader.
  called: (func) => func + ' called',
  backIn: (func) => 'back in ' + func,
  changed: (what) => what + ' changed',
  isNew: (what) => what + ' is new',
  freed: (block) => block + ' freed',
  made: (block) => block + ' made',
  andThen: '; ',
  nothingChanged: 'nothing changed',
  // The memory view's labels.
  frame: (func, where) => `${func}, ${where}`,
  line: (line, file) => `line ${line}` + (file ? ' of ' + file : ''),
  memoryTree: 'The program\'s memory: its globals, the calls in progress in call order, its heap',
  globals: 'globals',
  heap: 'heap',
  noLocals: 'no locals yet',
  moreBlocks: (n) => `… ${s(n, 'more block', 'more blocks')}, not shown`,
  moreCalls: (n) => `… ${s(n, 'more call', 'more calls')} in between, not shown`,
  unwritten: 'unwritten',
  newAtThisStep: 'new at this step',
  changedByTheLastStep: 'changed by the last step',
  placed: (name, addr, size) => `${name} at ${addr}, ${s(size, 'byte', 'bytes')}`,
  size: (n) => s(n, 'byte', 'bytes'),
  builtIn: (place) => `, built in ${place}`,
  builtInFrameOf: (func) => `, built in ${func}'s frame`,
  padding: (n) => `padding, ${s(n, 'byte', 'bytes')}`,
  returns: 'returns',
  freedMemory: 'freed memory',
  freedByTheLastStep: ', freed by the last step',
};
