// @ts-check
// The messages between the page and its workers, written once: the compiler's
// worker (compile.js and compile-worker.js), its helper (compile-worker.js
// both sides) and a run's worker (run.js and run-worker.js). Types only, for JSDoc; tsc checks each side against them
// (tools/lint.sh).

/**
 * The page to the compiler's worker: a program's files ({ name: text }) to
 * compile, for stepping when step is true; or warm, to load Clang and
 * compile nothing.
 * @typedef {{ id: number, files: Record<string, string>, step: boolean }} CompileRequest
 * @typedef {{ warm: true }} WarmRequest
 * @typedef {CompileRequest | WarmRequest} ToCompiler
 */

/**
 * The compiler's worker to the page: the bytes fetched so far while Clang
 * loads, then for each request its program (wasm null when it did not
 * build) and Clang's words; for stepping the stepper's table, or why it
 * cannot step it; or why the compiler failed.
 * @typedef {{ progress: [number, number] }} Progress
 * @typedef {{
 *   id: number,
 *   wasm?: Uint8Array | null,
 *   messages?: string,
 *   table?: object,
 *   refused?: string,
 *   error?: string,
 *   fault?: Fault,
 * }} Compiled
 * @typedef {Progress | Compiled | Loaded} FromCompiler
 */

/**
 * Each worker's first message, once its script has run: the name of the Web
 * Lock it holds for its life, or null where there are none (shared/alive.js).
 * @typedef {{ loaded: string | null }} Loaded
 * Why a compile or a run could not start, for the page to say in its words:
 * the compiler's files damaged; a server that took a request and did not
 * answer; a worker whose script did not load; a worker that ended on its own.
 * @typedef {'damaged' | 'timeout' | 'missing' | 'stopped'} Fault
 */

/**
 * The compiler's worker to its helper (the same script in a worker of its
 * own): Clang to adopt, once, then a program to instrument for Step with the
 * worker's guess at its instrumented texts, or null; with only, its texts
 * alone, for a guess later.
 * @typedef {{ adopt: { module: WebAssembly.Module, tar: Uint8Array, text: string, pch: Uint8Array } }} Adopt
 * @typedef {{ id: number, files: Record<string, string>, guess: Record<string, string> | null, only: boolean }} Instrument
 * @typedef {Adopt | Instrument} ToHelper
 */

/**
 * The helper's answer: the instrumented texts and the stepper's table, with
 * same when the guess is those texts, else the program compiled from them;
 * or, as a Step's compile says it, why there is none; or why the helper failed.
 * @typedef {{
 *   id: number,
 *   same?: boolean,
 *   texts?: Record<string, string>,
 *   table?: object,
 *   wasm?: Uint8Array | null,
 *   messages?: string,
 *   refused?: string,
 *   error?: string,
 * }} FromHelper
 */

/**
 * The page to a run's worker: the module to run (with the stepper's table
 * and first command for a stepped run); then the answers to its read or its
 * pause (input: the bytes, or null at the end and for the pause), the
 * stepper's next command at each stop, and how many of its outputs the page
 * has shown.
 * @typedef {{ mode: 'step' } | { mode: 'to', to: number } | { mode: 'continue' }} Command what a stepped run does from a stop (trace.js)
 * @typedef {{ module: WebAssembly.Module, name: string, table?: object, command?: Command }} RunStart
 * @typedef {{ input: Uint8Array | null }} Answer
 * @typedef {{ command: Command }} StepCommand
 * @typedef {{ shown: number }} Shown how many output messages the page has shown
 * @typedef {RunStart | Answer | StepCommand | Shown} ToRun
 */

/**
 * A run's worker to the page: output, a read of at most read bytes, the
 * pause, a stepped run's stop and a step passed without stopping (each with
 * its snapshot), and at the end the status (with how it crashed, or why it
 * could not start, and a stepped run's last state).
 * @typedef {{ output: Uint8Array }} Output
 * @typedef {{ read: number }} Read
 * @typedef {{ pause: true }} Pause
 * @typedef {{ stop: object }} Stopped
 * @typedef {{ passed: object }} Passed
 * @typedef {{ status: number | null, crashed?: string, at?: object, error?: string, last?: object }} Ended
 * @typedef {Output | Read | Pause | Stopped | Passed | Ended | Loaded} FromRun
 */

export {};
