// The messages between the page and its workers, told here once and checked by
// tsc on each side (tools/lint.sh): every message is a union of its kinds, so
// that a kind's fields are exactly its own and a receiver tells one from
// another with `in`. Types only, for JSDoc.
//
// The compiler (page/compile.js, compiler/compile-worker.js): one worker,
// kept between runs. ToCompiler in, FromCompiler out: on the first request it
// loads Clang and the prelude, with Progress while the bytes come; a
// WarmRequest loads and compiles nothing; each CompileRequest is answered by
// the Compiled with its id.
//
// The compiler's helper (compiler/compile-worker.js, both sides): the same
// script in a worker of its own, started by the compiler's worker once Clang
// has loaded and given Clang by Adopt. For Step, the helper takes the syntax
// tree and instruments the sources (Instrument) while the compiler's worker
// compiles a guess at the instrumented form, from the last program stepped or
// run; the helper answers FromHelper by the request's id. A guess right (the
// edit of a number, a name) makes Step as fast as Run; a guess wrong is
// compiled by the helper, as if none was made.
//
// A run (page/run.js, run/run-worker.js): one worker per run, which the page
// ends to end the run. ToRun in, FromRun out: a Start, then Output in batches
// (the page tells Shown as it shows them, which holds the worker back when the
// page falls behind), a Read answered by an Answer of its bytes (null at the
// input's end), a Pause answered by an Answer of null once a key is pressed,
// and the Ended last. A stepped run is started with the stepper's table and
// first command (StartStepped): it sends Stopped at each stop and waits for a
// StepCommand, sends Passed for a step gone by without stopping, and ends with
// the state last taken as well (EndedStepped).

// ---- The stepper's table: what compiler/instrument.js makes of a program ----

/**
 * A step of a path into a local: a member ({ f: [record, index] }), a fixed
 * element ({ i }), the element a local's value picks ({ v: local }), an
 * element not known ({ any }).
 * @typedef {{ f: [number, number] }} MemberStep
 * @typedef {{ i: number }} ElementStep
 * @typedef {{ v: number }} PickedStep
 * @typedef {{ any: true }} AnyStep
 * @typedef {MemberStep | ElementStep | PickedStep | AnyStep} PathStep
 */

/**
 * What a statement names, as the places it may write: a local whole (its
 * number); a pointer local given a value, which writes itself, not what it
 * points at; or a member or element of a local (deref: from where it points);
 * wrote: what the statement assigns (=, +=, ++), written even with the value
 * it had.
 * @typedef {{ local: number, own: true }} OwnTouch
 * @typedef {{ local: number, path: PathStep[], deref?: true, wrote?: true }} PathTouch
 * @typedef {number | OwnTouch | PathTouch} Touch
 */

/**
 * @typedef {'statement' | 'declaration' | 'if' | 'for' | 'test' | 'switch' | 'return' | 'end'} StepKind
 * @typedef {{ func: number, line: number, file: string, kind: StepKind, scope: number[], touches: Touch[] }} TableStep
 *   a stop: its function, where it is, the locals in scope there, what it names
 * @typedef {{ name: string, file: string, line: number, returns: string, shownReturns: string }} TableFunction
 * @typedef {{ name: string, type: string, shown: string, func: number, uninit: boolean, building?: true }} TableLocal
 *   uninit: made without a value; building: the object a constructor builds
 * @typedef {{ name: string, type: string, shown: string, init?: true }} TableField
 * @typedef {{ name: string, kind: string, fields: TableField[], constructed?: true }} TableRecord
 *   constructed: built by a constructor of the learner's
 * @typedef {{ name: string, type: string, shown: string, file: string, line: number }} TableGlobal
 * @typedef {{ name: string, size: number, signed: boolean, values: [string, string][] }} TableEnum
 *   values: each enumerator's name and its value, in decimal
 */

/**
 * A place in the program that makes or lets go a heap block; type is what
 * the block holds, where known (a malloc's is the type its result is cast to).
 * @typedef {{ kind: 'new' | 'new[]', type: string, line: number, unwritten: boolean }} NewSite
 * @typedef {{ kind: 'malloc', type: string | undefined, line: number, unwritten: true }} MallocSite
 * @typedef {{ kind: 'calloc', type: string | undefined, line: number }} CallocSite
 * @typedef {{ kind: 'realloc', type: string | undefined, from: string, line: number, unwritten: true }} ReallocSite
 *   from: the text of the block it is given, cut short
 * @typedef {{ kind: 'delete' | 'delete[]' | 'free', line: number }} FreeSite
 * @typedef {NewSite | MallocSite | CallocSite | ReallocSite | FreeSite} TableSite
 */

/**
 * The stepper's table, by number: each hook of the instrumented program
 * names its step, function, local, record, global or site by its index here.
 * main: the file of the program's first .cpp.
 * @typedef {{
 *   functions: TableFunction[],
 *   steps: TableStep[],
 *   locals: TableLocal[],
 *   records: TableRecord[],
 *   globals: TableGlobal[],
 *   sites: TableSite[],
 *   enums: TableEnum[],
 *   main?: string,
 * }} Table
 */

// ---- A stepped run's snapshot: what run/trace.js takes at a stop ----

/**
 * Bytes are as read at the stop, at most 4 KB of one value; unwritten marks
 * with 1 each byte not yet written (null: every one is).
 * @typedef {{ local: number, addr: number, size: number, bytes: Uint8Array, unwritten: Uint8Array | null, textEnd?: number }} SnapshotVar
 *   textEnd: where the NUL is, of a char array longer than its bytes
 * @typedef {{ bytes: Uint8Array } | { addr: number, size: number, bytes: Uint8Array }} SnapshotReturn
 *   a value's bytes, or the place of a record returned or of what a reference names
 * @typedef {{ func: number, step: number, fp: number, vars: SnapshotVar[], returns?: SnapshotReturn }} SnapshotFrame
 *   a call in progress; step -1 before its first stop
 * @typedef {{ global: number, addr: number, size: number, bytes: Uint8Array }} SnapshotGlobal
 * @typedef {{
 *   site: number, addr: number, size: number, count: number, each: number | undefined,
 *   number: number, bytes: Uint8Array, unwritten: Uint8Array | null, freed: boolean,
 * }} SnapshotBlock
 *   a heap block; count: new[]'s or calloc's count; each: calloc's size of one;
 *   number: its place in the order the run made its blocks, from 1
 * @typedef {{ size: number, align: number, fields: { offset: number, size: number }[] }} Layout
 *   a record's layout, as the compiler made it
 */

/**
 * The state at a stop: the calls in progress (main and the innermost, hidden
 * those between), the globals, the live heap blocks (heapMore beyond those
 * sent) and the freed blocks something points into ([address, size]), the
 * records' layouts; the text of each long std::string ([place, bytes]); the
 * static data with the first stop only; limit once the run passed the step
 * limit; wrote: the places ([address, size]) the last step's statement
 * assigned, whether or not their bytes changed.
 * @typedef {{
 *   count: number,
 *   step: number,
 *   frames: SnapshotFrame[],
 *   hidden: number,
 *   layouts: Layout[],
 *   globals: SnapshotGlobal[],
 *   heap: SnapshotBlock[],
 *   heapMore: number,
 *   freed: [number, number][],
 *   strings?: [number, Uint8Array][],
 *   statics?: { start: number, bytes: Uint8Array },
 *   limit?: true,
 *   wrote?: [number, number][],
 * }} Snapshot
 */

// ---- The compiler ----

/**
 * @typedef {{ id: number, files: Record<string, string>, step: boolean, later?: true }} CompileRequest
 *   a program's files ({ name: text }), for stepping when step is true; later:
 *   done ahead of need, which no one waits on yet (its tools wait for those of
 *   the compiles waited on)
 * @typedef {{ warm: true }} WarmRequest
 * @typedef {{ waited: number }} Waited the compile of that id, asked later, is now waited on
 * @typedef {CompileRequest | WarmRequest | Waited} ToCompiler
 */

/**
 * What a compile makes, with Clang's words (messages): a program, or none;
 * for stepping, a program with the stepper's table, or why it cannot be
 * stepped; or why the compiler failed.
 * @typedef {{ wasm: Uint8Array, messages: string }} Built
 * @typedef {{ wasm: null, messages: string }} NotBuilt
 * @typedef {{ wasm: Uint8Array, table: Table, messages: string }} BuiltStepped
 * @typedef {{ reason: string, name?: string, line?: number, file?: string, said?: string }} Refusal
 *   why Step cannot take a program, which the page says in words: the i18n
 *   tables' key, what it names, where, and for a failed compile Clang's line
 * @typedef {{ refused: Refusal, messages: string }} Refused
 * @typedef {{ error: string, fault?: LoadFault }} Failed
 * @typedef {Built | NotBuilt} Made what a compile for Run makes
 * @typedef {BuiltStepped | NotBuilt | Refused} MadeStepped what a compile for Step makes
 * @typedef {{ id: number } & (Made | MadeStepped | Failed)} Compiled
 * @typedef {{ progress: [number, number] }} Progress the bytes fetched, of all, while Clang loads
 * @typedef {{ clangLoaded: true }} ClangLoaded Clang loaded, and what comes next is its compile
 * @typedef {Progress | ClangLoaded | Compiled | Loaded} FromCompiler
 */

/**
 * Each worker's first message, once its script has run: the name of the Web
 * Lock it holds for its life, or null where there are none (shared/alive.js).
 * @typedef {{ loaded: string | null }} Loaded
 * Why a compile or a run could not start, for the page to say in its words:
 * the compiler's files damaged; a server that took a request and did not
 * answer; a worker whose script did not load; a worker that ended on its own.
 * @typedef {'damaged' | 'timeout' | 'missing' | 'stopped'} LoadFault
 */

// ---- The compiler's helper ----

/**
 * Clang to adopt, once; then a program to instrument for Step, with the
 * worker's guess at its instrumented texts, or null; with only, its texts
 * alone, for a guess later; later as the compile's it is for. Hold: whether
 * the worker runs a compile the page waits on, during which a later
 * request's tools wait; Waited as the page's, by the helper's id.
 * @typedef {{ adopt: { module: WebAssembly.Module, tar: Uint8Array, text: string, pch: Uint8Array } }} Adopt
 * @typedef {{ id: number, files: Record<string, string>, guess: Record<string, string> | null, only: boolean, later: boolean }} Instrument
 * @typedef {{ hold: boolean }} Hold
 * @typedef {Adopt | Instrument | Hold | Waited} ToHelper
 */

/**
 * The helper's answers. The instrumented texts (Texts), alone for only;
 * with the table when the guess is those texts (Same), else with what they
 * compiled to; or, where the sources gave no texts, why (as a Step's compile
 * says it); or why the helper failed.
 * @typedef {{ id: number, texts: Record<string, string> }} Texts
 * @typedef {{ same: true, table: Table, messages: string }} Same
 * @typedef {Texts & (Same | BuiltStepped | Refused)} Rebuilt
 * @typedef {{ id: number } & (NotBuilt | Refused | Failed)} NoTexts
 * @typedef {Rebuilt | NoTexts} HelperAnswer the answer to an Instrument without only
 * @typedef {Texts | NoTexts} TextsAnswer the answer to one with only
 * @typedef {HelperAnswer | TextsAnswer} FromHelper
 */

// ---- A run ----

/**
 * @typedef {{ mode: 'step' } | { mode: 'to', to: number } | { mode: 'continue' }} Command
 *   what a stepped run does from a stop: stop at the next step; go on without
 *   stopping up to the step counted to (Passed for those on the way); run to
 *   the end (Passed for those before it)
 * @typedef {{ module: WebAssembly.Module, name: string }} Start
 * @typedef {{ module: WebAssembly.Module, name: string, table: Table, command: Command }} StartStepped
 * @typedef {{ input: Uint8Array | null }} Answer
 * @typedef {{ command: Command }} StepCommand
 * @typedef {{ shown: number }} Shown how many Output messages the page has shown
 * @typedef {Start | StartStepped | Answer | StepCommand | Shown} ToRun
 */

/**
 * How a run ended: its exit status; a crash (a trap, or a fault that a check
 * of the compiler's found, at its file and line), in plain words; or why it
 * could not start. A stepped run's end has its last state as well.
 * @typedef {{ status: number }} Exited
 * @typedef {{ status: number, fault: import('./faults.js').Fault }} Crashed
 *   the fault as a value (its kind, and from a check its line and file),
 *   which the page says in words
 * @typedef {{ status: null, error: string }} NotStarted
 * @typedef {Exited | Crashed | NotStarted} Ending
 * @typedef {Ending & { last: Snapshot | null }} EndedStepped
 */

/**
 * @typedef {{ output: Uint8Array }} Output
 * @typedef {{ read: number }} Read at most that many bytes
 * @typedef {{ pause: true }} Pause
 * @typedef {{ stop: Snapshot }} Stopped
 * @typedef {{ passedAt: number }} PassedAt
 *   the count of a state passed, sent as the program passes it: the states
 *   from it on have the screen and the input as they are now
 * @typedef {{ passed: Snapshot[] }} Passed
 *   the newest states passed (to a link's step, or after Continue) that the
 *   page can keep, sent before the next stop, read, pause or end
 * @typedef {Output | Read | Pause | Stopped | PassedAt | Passed | Ending | EndedStepped | Loaded} FromRun
 */

export {};
