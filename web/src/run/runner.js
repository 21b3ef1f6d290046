// Runs a program compiled for WASI (as the page's compiler makes them) against
// a host of three functions:
//   write(fd, bytes)   the program's output bytes, fd 1 or 2; may return a
//                      Promise, which the program waits for where it can
//                      (Promise Integration) and otherwise does not
//   read(max)          at most `max` bytes of input, none at its end
//   pause()            the console's pause; over once it returns
//   trace              for a stepped run, the stepper's hooks (trace.js)
// read and pause may return a Promise: the program then waits in them through
// JavaScript Promise Integration (WebAssembly.Suspending), where the engine has
// it, or through Asyncify when the module was made for it (asyncified below).
// Otherwise they must answer at once, as a Node driver on pipes can.
// Resolves to { status } once the program ends, or { status, fault } when it
// traps (abort, a stack overflow, memory out of bounds) or a check of the
// compiler's finds a fault: fault is what happened as a value, its kind and,
// from a check, the line and file (faults.js), which the page says in words.

import { stdoutFlusher } from './stdio.js';
import { canWait } from '../shared/can-wait.js';
import { faults } from '../shared/faults.js';
import { linesSection } from '../shared/lines-section.js';


// A module that Binaryen's Asyncify made (wasm-opt --asyncify, for the browsers
// without Promise Integration) waits by unwinding its stack into memory and
// winding it back once the Promise has settled. That memory is the lowest
// 16 KB of the stack's room, just above the program's data, which only a
// recursion near the stack's end reaches: the program's own addresses stay as
// in the module it was made from.
export const isAsyncified = (module) =>
  WebAssembly.Module.exports(module).some((e) => e.name === 'asyncify_start_unwind');
const asyncifyRoom = 16 << 10; // the three programs unwind through 336 bytes at most
const REWINDING = 2;

function asyncified(imports, waits) {
  let exports = null;
  let data = 0;
  let pending = null; // the Promise that the program is unwound for
  let settled; // what it brought, for the import when it is called again
  for (const [from, what] of waits) {
    const inner = imports[from]?.[what];
    if (!inner) continue;
    imports[from][what] = (...args) => {
      if (exports.asyncify_get_state() === REWINDING) {
        exports.asyncify_stop_rewind();
        return settled;
      }
      const value = inner(...args);
      if (!value || typeof value.then !== 'function') return value;
      pending = value.then((v) => (settled = v));
      const v = new DataView(exports.memory.buffer);
      v.setUint32(data, data + 8, true);
      v.setUint32(data + 4, data + asyncifyRoom, true);
      exports.asyncify_start_unwind(data);
      return 0;
    };
  }
  return {
    attach(instance) {
      exports = instance.exports;
      data = (exports.__data_end.value + 15) & ~15;
    },
    // Runs start, unwound at each wait and wound back once it is over.
    async run(start) {
      start();
      while (pending) {
        exports.asyncify_stop_unwind();
        await pending;
        pending = null;
        exports.asyncify_start_rewind(data);
        start();
      }
    },
  };
}

class Exit extends Error {
  constructor(status) {
    super('exit ' + status);
    this.status = status;
  }
}

// A fault that the compiler's checks found (compiler.js): the program stops
// there, as a console program killed by the signal, whose status it takes.
class Fault extends Error {
  constructor(kind, file, line, status) {
    super(kind);
    this.fault = { kind, line, file };
    this.status = status;
  }
}
const sigfpe = /^__ubsan_handle_divrem/;
const sigabrt = /^__ubsan_handle_missing_return$/;

const EBADF = 8;
const ENOSYS = 52;
const ESPIPE = 70;
// A terminal, as the programs' standard streams are on the page: a character
// device with neither seek nor tell, so that the C library line-buffers it.
const CHARACTER_DEVICE = 2;
const RIGHT_FD_SEEK = 1n << 2n;
const RIGHT_FD_TELL = 1n << 5n;

/**
 * @typedef {{
 *   write: (fd: number, bytes: Uint8Array) => Promise<unknown> | void,
 *   read: (max: number) => Promise<Uint8Array | null> | Uint8Array | null,
 *   pause: () => unknown,
 *   trace?: ReturnType<typeof import('./trace.js').tracer>,
 * }} Host
 */
/**
 * @param {WebAssembly.Module} module
 * @param {Host} host
 * @param {string} [name] the program's own, its argv[0]
 * @returns {Promise<import('../shared/messages.js').Exited | import('../shared/messages.js').Crashed>}
 */
export async function runWasi(module, host, name = 'program') {
  // A trap's line is found down its stack (placeOf), past the library's
  // frames: more of them than the engine keeps by default (10).
  const errors = /** @type {ErrorConstructor & { stackTraceLimit: number }} */ (Error);
  if (errors.stackTraceLimit < 100) errors.stackTraceLimit = 100;
  let memory = null;
  let suspending = false; // the waits through Promise Integration
  let flushOut = () => {};
  const view = () => new DataView(memory.buffer);
  const bytes = () => new Uint8Array(memory.buffer);
  const iovecs = (iov, count) => {
    const v = view();
    const list = [];
    for (let i = 0; i < count; i++) {
      list.push([v.getUint32(iov + i * 8, true), v.getUint32(iov + i * 8 + 4, true)]);
    }
    return list;
  };
  const encoder = new TextEncoder();
  const argv = [encoder.encode(name + '\0')];

  // Both may wait; each returns what the program gets once they are done.
  const afterRead = (got, iov, iovcnt, nread) => {
    let done = 0;
    for (const [ptr, len] of iovecs(iov, iovcnt)) {
      if (done >= got.length) break;
      const n = Math.min(len, got.length - done);
      bytes().set(got.subarray(done, done + n), ptr);
      done += n;
    }
    view().setUint32(nread, done, true);
    return 0;
  };
  const maybeWait = (value, then) =>
    value && typeof value.then === 'function' ? value.then(then) : then(value);

  const wasi = {
    fd_write(fd, iov, iovcnt, nwritten) {
      if (fd !== 1 && fd !== 2) return EBADF;
      let total = 0;
      let waiting = null;
      for (const [ptr, len] of iovecs(iov, iovcnt)) {
        if (len > 0) waiting = host.write(fd, bytes().slice(ptr, ptr + len)) || waiting;
        total += len;
      }
      view().setUint32(nwritten, total, true);
      return suspending && waiting ? waiting.then(() => 0) : 0;
    },
    fd_read(fd, iov, iovcnt, nread) {
      if (fd !== 0) return EBADF;
      // A console shows what the program wrote before it waits for a line,
      // printf's prompt too (iostream's cin flushes cout itself).
      flushOut();
      let want = 0;
      for (const [, len] of iovecs(iov, iovcnt)) want += len;
      return maybeWait(host.read(want), (got) => afterRead(got, iov, iovcnt, nread));
    },
    fd_fdstat_get(fd, stat) {
      if (fd > 2) return EBADF;
      const v = view();
      v.setUint8(stat, CHARACTER_DEVICE);
      v.setUint16(stat + 2, 0, true);
      v.setBigUint64(stat + 8, ~(RIGHT_FD_SEEK | RIGHT_FD_TELL) & 0xffffffffffffffffn, true);
      v.setBigUint64(stat + 16, 0n, true);
      return 0;
    },
    fd_seek: (fd) => (fd > 2 ? EBADF : ESPIPE),
    fd_close: (fd) => (fd > 2 ? EBADF : 0),
    fd_prestat_get: () => EBADF, // no folders: the programs open no files
    fd_prestat_dir_name: () => EBADF,
    environ_sizes_get(count, size) {
      view().setUint32(count, 0, true);
      view().setUint32(size, 0, true);
      return 0;
    },
    environ_get: () => 0,
    args_sizes_get(count, size) {
      view().setUint32(count, argv.length, true);
      view().setUint32(size, argv.reduce((n, a) => n + a.length, 0), true);
      return 0;
    },
    args_get(list, buffer) {
      for (const [i, arg] of argv.entries()) {
        view().setUint32(list + i * 4, buffer, true);
        bytes().set(arg, buffer);
        buffer += arg.length;
      }
      return 0;
    },
    clock_time_get(id, precision, time) {
      const ns = id === 0 ? BigInt(Date.now()) * 1000000n : BigInt(Math.round(performance.now() * 1e6));
      view().setBigUint64(time, ns, true);
      return 0;
    },
    random_get(buffer, length) {
      for (let at = 0; at < length; at += 65536) {
        crypto.getRandomValues(bytes().subarray(buffer + at, buffer + Math.min(length, at + 65536)));
      }
      return 0;
    },
    sched_yield: () => 0,
    proc_exit(status) {
      throw new Exit(status);
    },
  };

  // The console's command interpreter knows one command, its pause, in either
  // case. Anything else fails as it would with no shell at all.
  const records = {
    system(command) {
      if (!command) return 0;
      const all = bytes();
      let end = command;
      while (end < all.length && all[end] !== 0) end++;
      const text = new TextDecoder().decode(all.subarray(command, end));
      if (text.toLowerCase() !== 'pause') return 127 << 8;
      return maybeWait(host.pause(), () => 0);
    },
  };

  // Each check hands its handler the place in the source first: the file's
  // name (a C string), the line and the column.
  const checks = {};
  for (const [handler, what] of Object.entries(faults)) {
    checks[handler] = what === null ? () => {} : (data) => {
      const v = view();
      const name = v.getUint32(data, true);
      let end = name;
      while (bytes()[end] !== 0) end++;
      const file = new TextDecoder().decode(bytes().subarray(name, end)).replace(/^(\.\/)+/, '');
      throw new Fault(what, file, v.getUint32(data + 4, true), sigfpe.test(handler) ? 136 : sigabrt.test(handler) ? 134 : 139);
    };
  }

  const imports = {};
  const missing = [];
  for (const { module: from, name: what, kind } of WebAssembly.Module.imports(module)) {
    if (kind !== 'function') {
      missing.push(from + '.' + what);
      continue;
    }
    imports[from] ??= {};
    if (from === 'wasi_snapshot_preview1') {
      // A call the page has no use for fails as "not supported".
      imports[from][what] = wasi[what] || (() => ENOSYS);
    } else if (from === 'env' && checks[what]) {
      imports[from][what] = checks[what];
    } else if (from === 'records' && records[what]) {
      imports[from][what] = records[what];
    } else if (from === 'records_step' && host.trace?.imports[what]) {
      imports[from][what] = host.trace.imports[what];
    } else {
      missing.push(from + '.' + what);
    }
  }
  if (missing.length) throw new Error('the page cannot give the program ' + missing.join(', '));
  const waits = [['wasi_snapshot_preview1', 'fd_read'], ['records', 'system']];
  for (const what of host.trace?.waiting || []) waits.push(['records_step', what]);
  const unwinding = isAsyncified(module) ? asyncified(imports, waits) : null;
  suspending = !unwinding && canWait;
  if (suspending) {
    waits.push(['wasi_snapshot_preview1', 'fd_write']);
    for (const [from, what] of waits) {
      if (imports[from]?.[what]) imports[from][what] = new WebAssembly.Suspending(imports[from][what]);
    }
  }

  const instance = await WebAssembly.instantiate(module, imports);
  memory = instance.exports.memory;
  flushOut = stdoutFlusher(memory, host.write);
  host.trace?.attach(instance);
  unwinding?.attach(instance);
  const main = /** @type {() => void} */ (instance.exports._start);
  const start = suspending ? WebAssembly.promising(main) : main;
  try {
    await (unwinding ? unwinding.run(start) : start());
    return { status: 0 };
  } catch (e) {
    if (e instanceof Exit) return { status: e.status };
    if (e instanceof Fault) return { status: e.status, fault: e.fault };
    if (e instanceof WebAssembly.RuntimeError || e instanceof RangeError) {
      const fault = trapFault(e, instance);
      const at = placed.has(fault.kind) ? placeOf(e, module) : null;
      return { ...trapped(e), fault: at ? { ...fault, ...at } : fault };
    }
    throw e;
  }
}

// The traps whose line is named from the program's code (compiler/lines.js):
// where a memory fault is, not where the program called abort() itself.
const placed = new Set(['memory', 'doubleDelete', 'thrown']);
// The program's own line that a trap's stack passes through last, from the
// table that the compiler adds to the module; null where it has none (an
// unedited program's Asyncify copy) or the stack no line of the program's.
function placeOf(e, module) {
  const [section] = WebAssembly.Module.customSections(module, linesSection);
  if (!section) return null;
  const { files, rows } = JSON.parse(new TextDecoder().decode(section));
  for (const [, hex] of String(e.stack).matchAll(/wasm-function\[\d+\]:0x([0-9a-f]+)/g)) {
    const pc = parseInt(hex, 16);
    let lo = 0;
    let hi = rows.length / 3 - 1;
    if (hi < 0 || rows[0] > pc) continue;
    while (lo < hi) {
      const mid = (lo + hi + 1) >> 1;
      if (rows[mid * 3] <= pc) lo = mid;
      else hi = mid - 1;
    }
    const [file, line] = [rows[lo * 3 + 1], rows[lo * 3 + 2]];
    if (file >= 0 && line > 0) return { file: files[file], line };
  }
  return null;
}

// What a trap was. The stack is at the bottom of memory: a stack pointer past
// its end (it wraps round below 0) is a stack overflow, as is the engine's
// own stack running out; operator new with no memory left aborts, and so does
// operator delete given a block that is not new's (compiler.js); libc++, built
// without exceptions, aborts where it would throw. Of the engine's other
// traps, those a program of ours can meet are known by the engine's message
// (V8's); any other keeps it.
/** @returns {import('../shared/faults.js').Fault} */
function trapFault(e, instance) {
  const message = String(e.message || e);
  const stack = String(e.stack);
  const sp = instance.exports.__stack_pointer?.value >>> 0;
  if (e instanceof RangeError || sp >= instance.exports.memory.buffer.byteLength) return { kind: 'stackOverflow' };
  if (/unreachable/.test(message)) {
    if (/operator new/.test(stack)) return { kind: 'outOfMemory' };
    if (/operator delete/.test(stack)) return { kind: 'doubleDelete' };
    const thrown = /std::__\d+::__throw_(\w+)/.exec(stack);
    if (thrown) return { kind: 'thrown', type: thrown[1] };
    return { kind: 'aborted' };
  }
  if (/^memory access out of bounds$/.test(message)) return { kind: 'memory' };
  if (/^null function or function signature mismatch$/.test(message)) return { kind: 'nullFunction' };
  return { kind: 'trap', message };
}

// As a shell reports such an end: abort() traps as "unreachable", and a
// program killed by SIGABRT ends with 134; any other fault as SIGSEGV, 139.
const trapped = (e) => ({ status: /unreachable/.test(String(e.message)) ? 134 : 139 });
