// The source line of each piece of a program's code, for the runner to name
// the line of a trap that no check of the compiler's sees (memory out of
// bounds, a second delete, an exception thrown by the library): from the
// DWARF line table that -gline-tables-only -gdwarf-4 leaves in the module
// (.debug_line, its addresses counted from the code section's start), a
// section of the page's own is added to the module, `.debug_records_lines`:
// JSON { files, rows }, rows [address in the module, index in files or -1
// for a file not the program's, line] by address, a -1 line where a run of
// code ends. Named as a debug section, so that a tool that strips those
// (wasm-opt --strip-debug, for the Asyncify copies) strips this too.
import { linesSection } from '../shared/lines-section.js';

// LEB128: the value and, for a signed one, the bits read, to extend its sign.
const leb = (b, at) => {
  let value = 0;
  let shift = 0;
  let byte;
  do {
    byte = b[at.i++];
    value += (byte & 0x7f) * 2 ** shift;
    shift += 7;
  } while (byte & 0x80);
  return { value, shift, negative: Boolean(byte & 0x40) };
};
const uleb = (b, at) => leb(b, at).value;
const sleb = (b, at) => {
  const { value, shift, negative } = leb(b, at);
  return negative ? value - 2 ** shift : value;
};
const cString = (b, at) => {
  const start = at.i;
  while (b[at.i]) at.i++;
  return new TextDecoder().decode(b.subarray(start, at.i++));
};

// The module's sections: { code and exports (where those sections' contents
// start), custom: { name: bytes } }.
function sections(wasm) {
  const at = { i: 8 };
  const found = { code: null, exports: null, custom: {} };
  while (at.i < wasm.length) {
    const id = wasm[at.i++];
    const size = uleb(wasm, at);
    const end = at.i + size;
    if (id === 10) found.code = at.i;
    if (id === 7) found.exports = at.i;
    if (id === 0) {
      const name = new TextDecoder().decode(wasm.subarray(at.i + 1, at.i + 1 + wasm[at.i]));
      if (wasm[at.i] < 0x80) found.custom[name] = wasm.subarray(at.i + 1 + wasm[at.i], end);
    }
    at.i = end;
  }
  return found;
}

// The names the module exports.
export function exportNames(wasm) {
  const start = sections(wasm).exports;
  if (start === null) return [];
  const at = { i: start };
  const names = [];
  for (let n = uleb(wasm, at); n > 0; n--) {
    const length = uleb(wasm, at);
    names.push(new TextDecoder().decode(wasm.subarray(at.i, at.i + length)));
    at.i += length + 1; // the name, then the kind
    uleb(wasm, at); // and the index
  }
  return names;
}

// DWARF 4's line programs, 32-bit: each row as [address, file name, line],
// and a row of line -1 at the end of each sequence.
function lineRows(b) {
  const rows = [];
  const v = new DataView(b.buffer, b.byteOffset, b.byteLength);
  for (let unit = 0; unit + 4 <= b.length; ) {
    const length = v.getUint32(unit, true);
    const end = unit + 4 + length;
    const version = v.getUint16(unit + 4, true);
    if (length === 0xffffffff || version !== 4) return null;
    const program = unit + 10 + v.getUint32(unit + 6, true);
    const at = { i: unit + 10 };
    const minLength = b[at.i++];
    at.i++; // operations per instruction: 1
    const defaultStmt = b[at.i++];
    const lineBase = v.getInt8(at.i++);
    const lineRange = b[at.i++];
    const opcodeBase = b[at.i++];
    const argCounts = [0, ...b.subarray(at.i, at.i + opcodeBase - 1)];
    at.i += opcodeBase - 1;
    const dirs = [''];
    while (b[at.i]) dirs.push(cString(b, at));
    at.i++;
    const files = [null];
    while (b[at.i]) {
      const name = cString(b, at);
      const dir = uleb(b, at);
      uleb(b, at);
      uleb(b, at);
      files.push(name.startsWith('/') || !dirs[dir] ? name : dirs[dir] + '/' + name);
    }
    at.i = program;
    let address = 0;
    let file = 1;
    let line = 1;
    let stmt = defaultStmt;
    const row = () => rows.push([address, files[file] ?? '', line]);
    while (at.i < end) {
      const op = b[at.i++];
      if (op >= opcodeBase) {
        const adjusted = op - opcodeBase;
        address += Math.floor(adjusted / lineRange) * minLength;
        line += lineBase + (adjusted % lineRange);
        row();
      } else if (op === 0) {
        const size = uleb(b, at);
        const next = at.i + size;
        const sub = b[at.i++];
        if (sub === 1) {
          rows.push([address, '', -1]);
          address = 0;
          file = 1;
          line = 1;
          stmt = defaultStmt;
        } else if (sub === 2) {
          address = v.getUint32(at.i, true);
        }
        at.i = next;
      } else if (op === 1) row();
      else if (op === 2) address += uleb(b, at) * minLength;
      else if (op === 3) line += sleb(b, at);
      else if (op === 4) file = uleb(b, at);
      else if (op === 6) stmt = 1 - stmt;
      else if (op === 8) address += Math.floor((255 - opcodeBase) / lineRange) * minLength;
      else if (op === 9) {
        address += v.getUint16(at.i, true);
        at.i += 2;
      } else for (let k = 0; k < argCounts[op]; k++) uleb(b, at);
    }
    unit = end;
  }
  return rows;
}

const plainName = (file) => file.replace(/^(\.\/)+/, '');

// The module with the section of its lines added, `own` telling the
// program's files (by the name the program gives them) from the library's;
// the module as it was where it has no line table.
export function withLines(wasm, own) {
  const found = sections(wasm);
  const table = found.custom['.debug_line'];
  const rows = table && found.code !== null ? lineRows(table) : null;
  if (!rows) return wasm;
  const files = [];
  const index = new Map();
  const fileOf = (name) => {
    const plain = plainName(name.replace(/^\/(?=[^/]+$)/, ''));
    if (!own(plain)) return -1;
    if (!index.has(plain)) index.set(plain, files.push(plain) - 1);
    return index.get(plain);
  };
  const flat = rows
    .map(([address, file, line]) => [address + found.code, line < 0 ? -1 : fileOf(file), line])
    // A run's end before another's start at the same address.
    .sort((a, b) => a[0] - b[0] || (a[2] < 0 ? -1 : 0) - (b[2] < 0 ? -1 : 0))
    .flat();
  const name = new TextEncoder().encode(linesSection);
  const payload = new TextEncoder().encode(JSON.stringify({ files, rows: flat }));
  const lebOf = (n) => {
    const out = [];
    do {
      out.push((n & 0x7f) | (n >= 0x80 ? 0x80 : 0));
      n = Math.floor(n / 128);
    } while (n > 0);
    return out;
  };
  const body = [...lebOf(name.length), ...name];
  const section = new Uint8Array([0, ...lebOf(body.length + payload.length), ...body]);
  const out = new Uint8Array(wasm.length + section.length + payload.length);
  out.set(wasm);
  out.set(section, wasm.length);
  out.set(payload, wasm.length + section.length);
  return out;
}
