// The page's words in English: every button, status, message and label of
// the memory view. zh-TW.js has the same keys; a function takes what the
// words are about. The programs' own output never comes here.
import { named } from '../shared/faults.js';

const s = (n, one, many) => `${n} ${n === 1 ? one : many}`;
const lineOf = (line, file) => `line ${line}` + (file ? ' of ' + file : '');

// A crash, by the kind of fault (faults.js); a trap of another kind keeps the
// engine's own words.
const faults = {
  nullPointer: 'a null pointer used',
  index: 'index past the end of an array',
  divisionByZero: 'division by zero',
  divisionOverflow: 'division overflow, the lowest value divided by -1',
  stackOverflow: 'stack overflow, a recursion too deep for the stack of 1 MB',
  outOfMemory: 'new found no memory left (a program may use 256 MB)',
  aborted: 'aborted',
  memory: "a pointer used beyond the program's memory",
  missingReturn: 'a function that returns a value ran to its end with no return',
  doubleDelete: 'delete of memory already deleted, or not given by new',
  thrown: (type) => `std::${type} thrown, and not caught`,
  nullFunction: 'null function or function signature mismatch',
};

// Why Step cannot take a program, by the compiler's reason (instrument.js's
// refuse); name is what it names.
const refusals = {
  template: 'a template',
  unknownRecordMember: (name) => `a member function of a record the stepper does not know (${name})`,
  inherits: (name) => `a record that inherits from another (${name || 'unnamed'})`,
  bitField: (name) => `a bit-field (${name})`,
  unnamedMember: 'a member without a name',
  friend: 'a friend function',
  unnamedRecord: 'a record without a name inside a record',
  macroFunction: 'a function written by a macro',
  lambda: 'a lambda',
  statementExpression: 'a statement expression',
  otherFile: 'a statement from another file',
  localType: 'a type declared inside a function',
  runTimeLength: (name) => `an array whose length is known only at run time (${name})`,
  ifInitializer: 'an if with an initializer',
  conditionVariable: 'a variable declared in a condition',
  macroLoopTest: "a loop's test written by a macro",
  switchInitializer: 'a switch with an initializer',
  assembly: 'inline assembly',
  coroutine: 'a coroutine',
  tryBlock: 'a try block',
  headers: 'it includes more headers than the stepper can take',
  // Our own hooks failed to compile: what the learner wrote there, if known.
  instrumented: (name) => 'something the stepper cannot follow' + (name === undefined ? '' : ` in "${name}"`),
};
// A table's words, a function of its arguments or a text.
const wordsOf = (words, ...args) => (typeof words === 'function' ? words(...args) : words);
const characters = (n) => `${n.toLocaleString('en-US')} character${n === 1 ? '' : 's'}`;

export default {
  // The page's own name, and the switch between languages.
  title: 'Records: three console programs about structures',
  language: 'Language',
  // The header and the terminal's box.
  programs: 'Programs',
  choose: 'Choose a program: it runs in the terminal below, as at a Windows console on code page 950.',
  terminal: 'Terminal',
  // xterm.js's words, its own in English.
  terminalInput: 'Terminal input',
  tooMuchOutput: 'Too much output to announce, navigate to rows manually to read',
  run: 'Run',
  stop: 'Stop',
  // The pause's prompt, as cmd.exe's pause writes it in this language.
  pausePrompt: 'Press any key to continue . . . ',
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
  // CodeMirror's own words (its phrases), which are English already.
  editorPhrases: {},
  // What the page says of a program and its run.
  chosen: (name) => name + ': type at the terminal as at a console, or change the source and run it.',
  noSuchProgram: (name, names) => `There is no program called "${name}". Choose one of the three: ${names.join(', ')}.`,
  tooLong: 'This edit is too long for a link: a reload of this tab keeps it, a copied link does not.',
  notKept: 'This edit is too long for a link and for what this tab can keep: a reload would lose it. Download it to keep it:',
  download: (file) => 'download ' + file,
  linkDamaged: (parts) => `Part of this link could not be read (${parts.join(', ')}): what could be read is here, with \uFFFD where it could not.`,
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
  compilerStack: (name) =>
    `${name} nests too deep for the compiler in this page, which ran out of stack: a template within itself some hundreds deep, an else-if chain or an expression of some thousands. g++ on a console may build it; split it up to build it here.`,
  cantStep: (reason) => "can't step this program: " + reason + '. Run still runs it.',
  // The disclosure under a refusal of our own making, holding Clang's line.
  forABugReport: 'What the compiler said, for a bug report',
  // The compiler's refusal, { reason, name, line, file, said }, as cantStep's reason.
  refusal: (r) => wordsOf(refusals[r.reason], r.name, r.said) + (r.line ? ', ' + lineOf(r.line, r.file) : ''),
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
  // What the run hands the page of a crash: { kind, line, file }.
  fault: (f) => (wordsOf(faults[f.kind], f.type) ?? f.message) + (f.line ? ', ' + lineOf(f.line, named(f.file)) : ''),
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
  moreBytes: (n) => `${n} more bytes`,
  moreElements: (n) => `${n} more elements`,
  // A std::vector: its elements in use and its capacity, and its buffer's room.
  vectorSize: (size, capacity) => `size ${size}, capacity ${capacity}`,
  unusedElements: (n) => `room for ${s(n, 'more element', 'more elements')}`,
  // What a pointer points at.
  null: 'null',
  nowhere: 'inside no variable',
  justPast: (place) => 'inside no variable, just past the end of ' + place,
  inPadding: ' (padding)',
  plusBytes: (n) => ` + ${n} bytes`,
  // A text's notes, after its quotes.
  textLength: (n) => ` (${characters(n)})`,
  noNul: ' (no NUL)',
  textBytes: (n) => ` (${n.toLocaleString('en-US')} bytes)`,
  firstCharacters: (n) => ` (the first ${characters(n)}; no NUL among them)`,
  onTheHeapAt: (addr, afterText) => `${afterText ? ' ' : ''}(on the heap at ${addr})`,
  // A heap block, in what a step changed.
  blockAt: (block, addr) => `(${block} at ${addr})`,
  // The exercises: the region, its list, the Check button and its verdict.
  exercise: 'Exercise',
  exercises: 'Exercises',
  check: 'Check',
  checking: 'Checking…',
  exercisePassed: 'Passed',
  exerciseNotYet: 'Not yet',
  passedMark: 'passed',
  notPassedMark: 'not passed yet',
  changedSincePassed: 'passed, but the exercise has changed since',
  couldNotCheck: (why) => "Couldn't check: " + why,
  ranPastSteps: (limit) => `it ran past ${limit.toLocaleString('en-US')} steps`,
  checkDoesNotCompile: "it does not compile. The compiler's words are below.",
  hintOf: (n, of) => `Hint ${n} of ${of}: `,
  expectedLine: 'Expected',
  printedLine: 'Printed',
  nothingPrinted: '(no line like it)',
  stepToCheck: 'Step to where it was checked',
  noSuchExercise: (id) => `There is no exercise "${id}".`,
  openExerciseFile: 'Open an exercise file:',
  badExerciseFile: (file, line, what) => `The exercise file ${file} has a fault at line ${line}: ${what}`,
  exportProgress: 'Save progress to a file',
  importProgress: 'Load progress from a file:',
  badProgressFile: (file) => `${file} is not a file of exercise progress.`,
};
