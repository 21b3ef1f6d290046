// The wasm32 type model that the page's Clang builds for: the sizes and kinds
// of the scalars, libc++'s std::string, and a type as Clang prints it parsed.
// The instrumentation, the run's tracer and the decoder all read it.

// Scalars as wasm32 has them, by the names Clang prints.
export const scalars = {
  bool: { size: 1, kind: 'bool' },
  char: { size: 1, kind: 'char', signed: true },
  'signed char': { size: 1, kind: 'char', signed: true },
  'unsigned char': { size: 1, kind: 'char', signed: false },
  char8_t: { size: 1, kind: 'char', signed: false },
  short: { size: 2, kind: 'int', signed: true },
  'unsigned short': { size: 2, kind: 'int', signed: false },
  char16_t: { size: 2, kind: 'int', signed: false },
  int: { size: 4, kind: 'int', signed: true },
  'unsigned int': { size: 4, kind: 'int', signed: false },
  long: { size: 4, kind: 'int', signed: true },
  'unsigned long': { size: 4, kind: 'int', signed: false },
  wchar_t: { size: 4, kind: 'int', signed: true },
  char32_t: { size: 4, kind: 'int', signed: false },
  'long long': { size: 8, kind: 'int', signed: true },
  'unsigned long long': { size: 8, kind: 'int', signed: false },
  float: { size: 4, kind: 'float' },
  double: { size: 8, kind: 'float' },
};

// libc++'s std::string on wasm32: 12 bytes. Short (its last byte's top bit
// clear): the text in place, its length in that byte's low 7 bits. Long: a
// pointer to the text, its length, then its capacity with the top bit set.
export const stringSize = 12;
export function stringParts(bytes) {
  if (bytes.length < stringSize) return null;
  const v = new DataView(bytes.buffer, bytes.byteOffset, stringSize);
  if (!(bytes[11] & 0x80)) return { long: false, size: bytes[11] & 0x7f };
  return { long: true, data: v.getUint32(0, true), size: v.getUint32(4, true) };
}

// A std::vector's three pointers, as { begin, end, cap }, or null where
// fewer bytes were read.
export const vectorSize = 12;
export function vectorParts(bytes) {
  if (bytes.length < vectorSize) return null;
  const v = new DataView(bytes.buffer, bytes.byteOffset, vectorSize);
  return { begin: v.getUint32(0, true), end: v.getUint32(4, true), cap: v.getUint32(8, true) };
}

// A type as Clang prints it: int, char[15], mydata &, const char *, student[2].
// types: the program's records and enums, as the instrumentation's table has
// them (the table itself will do).
/** @param {string} text @param {{ records: { name: string }[], enums?: { name: string, size: number, signed: boolean, values: [string, string][] }[] }} types */
export function parseType(text, types) {
  const { records } = types;
  let t = text.trim().replace(/^(?:(?:const|volatile) )+/, '').replace(/ (?:const|volatile)$/, '');
  t = t.replace(/^(?:struct|class|union|enum) /, '');
  if (t.endsWith('&')) return { kind: 'ref', to: parseType(t.replace(/&&?$/, ''), types) };
  if (/\)$/.test(t) || /\(/.test(t)) {
    return t.endsWith('*') || /\(\*\)/.test(t) ? { kind: 'pointer', to: { kind: 'opaque', size: 0 }, size: 4 } : { kind: 'opaque' };
  }
  const array = /^(.*?)((?:\[\d+\])+)$/.exec(t);
  if (array) {
    const dims = [...array[2].matchAll(/\[(\d+)\]/g)].map((m) => Number(m[1]));
    let type = parseType(array[1], types);
    for (const n of dims.reverse()) type = { kind: 'array', of: type, length: n };
    return type;
  }
  if (t.endsWith('*')) return { kind: 'pointer', to: parseType(t.slice(0, -1), types), size: 4 };
  if (t === 'void') return { kind: 'opaque', size: 0, name: 'void' };
  // libc++'s containers, as the page's Clang builds them for wasm32.
  // std::array<T, N> holds its N elements and nothing else; std::vector<T>
  // three pointers: to its first element, past its last, past its capacity;
  // an iterator into either (__wrap_iter<T *>) the pointer it wraps.
  const container = /^std::(?:__\w+::)?(array|vector|__wrap_iter)<(.+?)(?:, (\d+)|, std::(?:__\w+::)?allocator<.+>)?\s*>$/.exec(t);
  if (container?.[1] === 'array' && container[3]) return { kind: 'array', of: parseType(container[2], types), length: Number(container[3]) };
  // (std::vector<bool> packs its bits otherwise: it stays bytes.)
  if (container?.[1] === 'vector' && !container[3] && container[2] !== 'bool') return { kind: 'vector', of: parseType(container[2], types), ofText: container[2], size: vectorSize, name: t };
  if (container?.[1] === '__wrap_iter' && !container[3]) return parseType(container[2], types);
  // libc++'s std::string, as the page's Clang builds it for wasm32.
  if (/^(?:std::)?(?:__\w+::)?(?:string|basic_string<char\b.*>)$/.test(t)) return { kind: 'string', size: stringSize, name: 'std::string' };
  if (scalars[t]) return { ...scalars[t], name: t };
  const id = records.findIndex((r) => r.name === t || r.name.endsWith('::' + t));
  if (id >= 0) return { kind: 'record', id, name: t };
  const e = (types.enums ?? []).find((x) => x.name === t || x.name.endsWith('::' + t));
  if (e) return { kind: 'enum', size: e.size, signed: e.signed, values: e.values, name: t };
  return { kind: 'opaque', name: t };
}

export function sizeOf(type, layouts) {
  switch (type.kind) {
    case 'array':
      return sizeOf(type.of, layouts) * type.length;
    case 'record':
      return layouts[type.id]?.size ?? 0;
    case 'ref':
      return 0;
    default:
      return type.size ?? 0;
  }
}
