// What the C library of a WASI program (WASI's libc) holds for standard
// output, handed over as fflush would, from outside the program: so that a
// prompt written with printf shows before the program waits for input, as at
// a console, and a stepped program's output shows at each stop. Asking the
// program for `stdout` would link it in and move its memory, so stdout's FILE
// is found among the program's data instead, once: the one whose buffer is
// 1024 bytes (at 44), for file 1 (56), flushed at a line end (64). Its write
// pointers: wend at 16, wpos at 20, wbase at 24.
function findStdout(memory) {
  const v = new DataView(memory.buffer);
  const end = Math.min(memory.buffer.byteLength, 1 << 20) - 68;
  for (let at = 1024; at < end; at += 4) {
    if (v.getUint32(at + 44, true) === 1024 && v.getInt32(at + 56, true) === 1 && v.getInt32(at + 64, true) === 10) {
      const buf = v.getUint32(at + 40, true);
      if (buf > 0 && buf + 1024 <= memory.buffer.byteLength) return at;
    }
  }
  return 0;
}

// flush() sends what the buffer holds to write(fd, bytes) and empties it; a
// buffer that does not look like one is left alone.
export function stdoutFlusher(memory, write) {
  let file = null;
  return function flush() {
    file ??= findStdout(memory);
    if (!file) return;
    const v = new DataView(memory.buffer);
    const wend = v.getUint32(file + 16, true);
    const wpos = v.getUint32(file + 20, true);
    const wbase = v.getUint32(file + 24, true);
    if (wbase && wpos > wbase && wpos <= wend && wend - wbase <= 1 << 20 && wend <= memory.buffer.byteLength) {
      write(1, new Uint8Array(memory.buffer.slice(wbase, wpos)));
      v.setUint32(file + 20, wbase, true);
    }
  };
}
