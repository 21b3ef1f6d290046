import { WASI, WASIProcExit, File, Directory, PreopenDirectory, Fd, OpenFile, wasi } from '@bjorn3/browser_wasi_shim';
import { parseTar } from 'nanotar';
import { joinBytes } from '../shared/bytes.js';

// Clang and LLD in WebAssembly: @yowasp/clang's module (llvm.core.wasm, one
// program for every tool, the tool named by its first argument) run against
// an in-memory WASI (@bjorn3/browser_wasi_shim), its headers and libraries
// unpacked once from llvm-resources.tar and shared by every run.
// The package's own runtime copies its whole file tree into each run, writes
// a file anew at every write and pays for a component's adapter at every
// system call; and Clang's driver runs first in a fresh instance for each
// compile. Here the driver's plan is kept for each argument list, and its
// steps (cc1, wasm-ld) run directly, each a fresh instance of the module
// compiled once. Instances are made ahead, while no tool runs, so that each
// step of the next compile finds one.

// A tool that ended with another status than 0; files: what it left, as a
// successful run's tree.
export class Exit extends Error {
  constructor(code, files) {
    super(`Exited with status ${code}`);
    this.code = code;
    this.files = files;
  }
}

// A read hands the tool a view of the file's bytes, which the shim copies
// into its memory: the shim's own copies each read's bytes first, and the
// precompiled prelude alone is 13 MB read at every compile.
class ReadOpen extends OpenFile {
  fd_read(size) {
    const at = Number(this.file_pos);
    const data = this.file.data.subarray(at, at + size);
    this.file_pos += BigInt(data.length);
    return { ret: wasi.ERRNO_SUCCESS, data };
  }
  fd_pread(size, offset) {
    const at = Number(offset);
    return { ret: wasi.ERRNO_SUCCESS, data: this.file.data.subarray(at, at + size) };
  }
}
class ReadOnly extends File {
  path_open(oflags, rights, fdflags) {
    const opened = super.path_open(oflags, rights, fdflags);
    if (opened.fd_obj) opened.fd_obj = new ReadOpen(this);
    return opened;
  }
}

// Unbuffered: WASI gives no block size, so LLVM writes its output in small
// pieces. A file that grows is given room to double in, not copied whole at
// every write.
class Growing extends File {
  path_open(oflags, rights, fdflags) {
    const opened = super.path_open(oflags, rights, fdflags);
    if (opened.fd_obj) opened.fd_obj = new GrowingOpen(this, opened.fd_obj.file_pos);
    return opened;
  }
}
// borrowed: a file whose bytes are the caller's, copied before a write.
/** @typedef {File & { borrowed?: boolean }} Lent */
class GrowingOpen extends ReadOpen {
  constructor(file, at) {
    super(file);
    this.file_pos = at;
  }
  fd_write(data) {
    const written = this.fd_pwrite(data, this.file_pos);
    if (written.ret === wasi.ERRNO_SUCCESS) this.file_pos += BigInt(written.nwritten);
    return written;
  }
  fd_pwrite(data, offset) {
    const file = /** @type {Lent} */ (this.file);
    if (file.readonly) return { ret: wasi.ERRNO_BADF, nwritten: 0 };
    if (file.borrowed) {
      file.data = file.data.slice();
      file.borrowed = false;
    }
    const end = Number(offset) + data.byteLength;
    if (end > file.data.byteLength) {
      let room = file.data.buffer;
      if (end > room.byteLength || file.data.byteOffset !== 0) {
        const bigger = new Uint8Array(Math.max(end, 2 * room.byteLength, 4096));
        bigger.set(file.data);
        room = bigger.buffer;
      }
      file.data = new Uint8Array(room, 0, end);
    }
    file.data.set(data, Number(offset));
    return { ret: wasi.ERRNO_SUCCESS, nwritten: data.byteLength };
  }
}
// Files and folders a tool makes are of that kind too.
class Folder extends Directory {
  create_entry_for_path(path, isDir) {
    const made = super.create_entry_for_path(path, isDir);
    if (made.entry) Object.setPrototypeOf(made.entry, isDir ? Folder.prototype : Growing.prototype);
    return made;
  }
}

// Standard output and error to a callback, as a pipe, not a terminal: LLVM
// then writes its messages without colour and as they come. As WASI gives no
// block size, LLVM writes unbuffered: the syntax tree alone comes in some
// 56,000 writes of a few bytes. So a pipe holds what comes and hands it on in
// pieces of 64 KB and at the end of each tool, the other pipe's first where
// both hold some, so that what a caller hears of both keeps its order.
class Pipe extends Fd {
  constructor(write, order = { last: null }) {
    super();
    this.write = write;
    this.order = order;
    this.held = new Uint8Array(1 << 16);
    this.fill = 0;
  }
  fd_fdstat_get() {
    return { ret: 0, fdstat: new wasi.Fdstat(wasi.FILETYPE_UNKNOWN, 0) };
  }
  fd_filestat_get() {
    return { ret: 0, filestat: new wasi.Filestat(0n, wasi.FILETYPE_UNKNOWN, 0n) };
  }
  fd_write(data) {
    return this.take(data, 0, data.length);
  }
  // length bytes of bytes (the tool's memory) from at: a few bytes at a time
  // are copied one by one, cheaper than a view made for them.
  take(bytes, at, length) {
    if (this.order.last !== this) this.order.last?.pass();
    this.order.last = this;
    if (this.fill + length > this.held.length) this.pass();
    if (length > this.held.length) this.write(bytes.slice(at, at + length));
    else if (length <= 32) {
      const held = this.held;
      for (let k = 0; k < length; k++) held[this.fill + k] = bytes[at + k];
      this.fill += length;
    } else {
      this.held.set(bytes.subarray(at, at + length), this.fill);
      this.fill += length;
    }
    return { ret: wasi.ERRNO_SUCCESS, nwritten: length };
  }
  pass() {
    if (this.fill === 0) return;
    const out = this.held.slice(0, this.fill);
    this.fill = 0;
    this.write(out);
  }
}
class Empty extends Pipe {
  fd_read() {
    return { ret: 0, data: new Uint8Array(0) };
  }
}

// The resources as folders of read-only files, made once.
function unpack(tar) {
  const root = new Map();
  for (const entry of parseTar(tar)) {
    const parts = entry.name.replace(/\/$/, '').split('/');
    let dir = root;
    for (const part of parts.slice(0, -1)) dir = dir.get(part).contents;
    const name = parts[parts.length - 1];
    if (entry.type === 'directory') dir.set(name, new Folder(new Map()));
    else dir.set(name, new ReadOnly(entry.data, { readonly: true }));
  }
  return new Folder(root);
}

// The program's files, { name: text or bytes }, each run's own. Bytes given
// are the caller's, not copied (the precompiled prelude is 13 MB) unless a
// tool writes to them.
function tree(files) {
  const encoder = new TextEncoder();
  const file = (content) => {
    const made = /** @type {Lent} */ (new Growing(new ArrayBuffer(0)));
    made.data = typeof content === 'string' ? encoder.encode(content) : content;
    made.borrowed = typeof content !== 'string';
    return made;
  };
  return new Map(
    Object.entries(files).map(([name, content]) =>
      typeof content === 'string' || content instanceof Uint8Array
        ? [name, file(content)]
        : [name, new Folder(tree(content))],
    ),
  );
}

// What a run left at the top of its folder, each file as bytes: those it
// made or changed copied out of their room to grow.
function left(root) {
  const out = {};
  for (const [name, entry] of root.contents) {
    if (entry instanceof File) out[name] = /** @type {Lent} */ (entry).borrowed ? entry.data : entry.data.slice();
  }
  return out;
}

// Clang's driver prints each step as a line of quoted words.
function planOf(said) {
  const steps = [];
  const lines = said.split('\n');
  for (const line of lines) {
    if (!line.startsWith(' "')) continue;
    const words = [...line.matchAll(/ (?:([^ "]+)|"((?:[^"\\$]|\\["\\$])*)")/g)].map((m) =>
      m[1] !== undefined ? m[1] : m[2].replace(/\\(["$\\])/g, '$1'),
    );
    if (words[0] === '') words.shift();
    steps.push(words);
  }
  return steps;
}

// module: llvm.core.wasm compiled (a WebAssembly.Module); tar: the bytes of
// llvm-resources.tar. Resolves to { runClang, Exit } for compiler.js.
// ahead: how many instances to keep made.
export function makeClang(module, tar, ahead = 3) {
  const usr = unpack(tar);
  const plans = new Map(); // the driver's arguments -> its steps, or its words when it made none

  // An instance whose system calls go to the WASI it is later given.
  const names = WebAssembly.Module.imports(module).map((i) => i.name);
  const instance = () => {
    const imports = { wasi_snapshot_preview1: null };
    // Of fixed arity, which V8 calls faster than a rest parameter; no call of
    // WASI takes more than nine.
    const calls = Object.fromEntries(
      names.map((name) => [name, (a, b, c, d, e, f, g, h, i) => imports.wasi_snapshot_preview1[name](a, b, c, d, e, f, g, h, i)]),
    );
    const made = WebAssembly.instantiate(module, { wasi_snapshot_preview1: calls });
    return { imports, made };
  };
  // A Step runs three tools (the syntax tree, cc1, wasm-ld), a Run two; each
  // instance takes some 15 ms to make, on the thread the tools run on, so
  // they are made once the tools have been still for 50 ms, three by default.
  const pool = [];
  let refill = null;
  const fill = () => {
    while (pool.length < ahead) pool.push(instance());
  };
  const take = () => {
    clearTimeout(refill);
    const next = pool.shift() ?? instance();
    refill = setTimeout(fill, 50);
    return next;
  };
  const tool = async (args, root, stdout, stderr) => {
    const { imports, made } = take();
    // The folder itself, not a Directory made anew from its contents, so that
    // what a tool makes at the top is of our kinds too.
    const top = new PreopenDirectory('/', new Map());
    top.dir = root;
    const order = { last: null };
    const out = new Pipe(stdout, order);
    const err = new Pipe(stderr, order);
    const fds = [new Empty(() => {}), out, err, top];
    const shim = new WASI(['yowasp-llvm', ...args], [], fds, { debug: false });
    // A write to a pipe or a file of ours is copied once, from the tool's
    // memory: the shim copies every piece first, and there are thousands.
    const write = shim.wasiImport.fd_write;
    let memory = null;
    let view = null;
    let bytes = null;
    shim.wasiImport.fd_write = (fd, iovs, count, written) => {
      const to = shim.fds[fd];
      if (!(to instanceof Pipe || to instanceof GrowingOpen)) return write(fd, iovs, count, written);
      if (shim.inst.exports.memory.buffer !== memory) {
        memory = shim.inst.exports.memory.buffer;
        view = new DataView(memory);
        bytes = new Uint8Array(memory);
      }
      let total = 0;
      for (let k = 0; k < count; k++) {
        const at = view.getUint32(iovs + 8 * k, true);
        const length = view.getUint32(iovs + 8 * k + 4, true);
        const done = to instanceof Pipe ? to.take(bytes, at, length) : to.fd_write(bytes.subarray(at, at + length));
        if (done.ret !== wasi.ERRNO_SUCCESS) {
          view.setUint32(written, total, true);
          return done.ret;
        }
        total += done.nwritten;
      }
      view.setUint32(written, total, true);
      return wasi.ERRNO_SUCCESS;
    };
    imports.wasi_snapshot_preview1 = shim.wasiImport;
    const inst = await made;
    try {
      // Run on a stack of its own (Promise Integration's), where there is one:
      // a worker's own stack is about half as deep, and Clang's recursion
      // overflowed it on sources that g++ builds (a template 300 deep, an
      // else-if chain of 1,000, a sum of 2,000 terms). It costs nothing
      // measurable (a compile of 140 to 160 ms either way).
      if (typeof WebAssembly.promising === 'function') {
        shim.inst = inst;
        try {
          await WebAssembly.promising(inst.exports._start)();
          return 0;
        } catch (e) {
          if (e instanceof WASIProcExit) return e.code;
          throw e;
        }
      }
      return shim.start(inst);
    } finally {
      // Only the pipe written last holds anything: the other passed on its own.
      out.pass();
      err.pass();
    }
  };

  // One for the first compile at once; the rest once the tools are still.
  pool.push(instance());
  refill = setTimeout(fill, 50);

  // options.turn: awaited before each tool, which then runs to its end (a
  // compile done ahead of need waits there for those the page waits on).
  async function runClang(args, files = {}, options = {}) {
    const turn = options.turn ?? (() => {});
    const stdout = (b) => options.stdout?.(b);
    const stderr = (b) => options.stderr?.(b);
    const folder = () => {
      const made = new Folder(tree(files));
      made.contents.set('usr', usr);
      made.contents.set('tmp', new Folder(new Map()));
      return made;
    };
    const root = folder();
    const key = JSON.stringify(args);
    let plan = plans.get(key);
    if (!plan) {
      const said = [];
      const heard = (b) => said.push(b.slice());
      await turn();
      const status = await tool([args[0], '-###', ...args.slice(1)], folder(), heard, heard);
      const text = new TextDecoder().decode(joinBytes(said));
      const steps = planOf(text);
      // A driver that said more than its steps (an error, a warning) says it
      // each time, and runs nothing.
      const words = text.split('\n').filter((l) => !/^(clang|Target:|Thread model:|InstalledDir:|Build config:| "| \(in-process\))/.test(l) && l);
      plan = status === 0 && words.length === 0 ? { steps } : { said: text, status };
      // Only a plan is kept: what the driver said of missing files may change.
      if (plan.steps) plans.set(key, plan);
    }
    if (plan.said !== undefined) {
      stderr(new TextEncoder().encode(plan.said));
      if (plan.status !== 0) throw new Exit(plan.status, {});
      return {};
    }
    for (const step of plan.steps) {
      await turn();
      const status = await tool(step, root, stdout, stderr);
      if (status !== 0) {
        root.contents.delete('usr');
        throw new Exit(status, left(root));
      }
    }
    return left(root);
  }

  return { runClang, Exit };
}
