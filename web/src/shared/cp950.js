// Code page 950 both ways, from iconv-lite's table of Microsoft's mapping
// (tables/cp950.json, in iconv-lite's own compact form: a starting code, then
// strings of characters at consecutive codes, and counts of characters that
// go on from the last one by one).
import table from 'iconv-lite/encodings/tables/cp950.json' with { type: 'json' };

// Big5's two blocks of hanzi: the common ones, then the less common.
const isHanzi = (code) => (code >= 0xa440 && code <= 0xc67e) || (code >= 0xc940 && code <= 0xf9d5);

const toChar = new Map(); // two-byte code -> character
const toCode = new Map(); // character -> one- or two-byte code

// Read once, on the first character beyond ASCII, so that a page whose program
// shows only ASCII never pays for it.
function read() {
  if (toCode.size > 0) return;
  // Each entry: its first code in hex, then its parts.
  for (const [start, ...parts] of /** @type {[string, ...(string | number)[]][]} */ (table)) {
    let code = parseInt(start, 16);
    let last = 0;
    const put = (point) => {
      const ch = String.fromCodePoint(point);
      toChar.set(code, ch);
      // Ten characters have two codes. A hanzi is written at its place among
      // the hanzi (十 as A451, not its copy A2CC among the symbols); a box
      // drawing character at its first code (═ as A2A4, not F9F9), as glibc's
      // CP950 writes them.
      if (!toCode.has(ch) || isHanzi(code)) toCode.set(ch, code);
      last = point;
      code++;
    };
    for (const part of parts) {
      if (typeof part === 'number') {
        for (let i = 0; i < part; i++) put(last + 1);
      } else {
        for (const ch of part) put(ch.codePointAt(0));
      }
    }
  }
}

// The bytes of one character, or null where code page 950 has none.
export function encode(ch) {
  if (ch.length === 1 && ch.charCodeAt(0) < 0x80) return [ch.charCodeAt(0)];
  read();
  const code = toCode.get(ch);
  if (code === undefined) return null;
  return code < 0x100 ? [code] : [code >> 8, code & 0xff];
}

// A source file as a console's editor on code page 950 saves it: each
// character in its Big5 bytes, so that a string literal holds what the console
// shows. A character that code page 950 lacks keeps its UTF-8 bytes.
const utf8 = new TextEncoder();
const sourceBytes = (ch) => encode(ch) ?? [...utf8.encode(ch)];

export function encodeSource(text) {
  const bytes = [];
  for (const ch of text) for (const b of sourceBytes(ch)) bytes.push(b);
  return new Uint8Array(bytes);
}

// The compiler counts columns in those bytes; the editor in characters (UTF-16
// code units). Both from 1.
export function sourceColumn(line, byteColumn) {
  let bytes = 1;
  let units = 1;
  for (const ch of line) {
    if (bytes >= byteColumn) break;
    bytes += sourceBytes(ch).length;
    units += ch.length;
  }
  return units;
}

// A streaming decoder: a lead byte at the end of one piece waits for its trail
// in the next. A pair that code page 950 lacks shows as U+FFFD, and an ASCII
// byte after a lead byte is not lost to it.
export class Decoder {
  constructor() {
    this.lead = null;
  }

  decode(bytes) {
    let text = '';
    for (const b of bytes) {
      if (b >= 0x80) read();
      if (this.lead !== null) {
        const ch = toChar.get((this.lead << 8) | b);
        this.lead = null;
        if (ch !== undefined) {
          text += ch;
          continue;
        }
        text += '\ufffd';
        if (b >= 0x80) continue;
        // An ASCII byte after a lone lead byte is itself: a line end stays.
      }
      if (b < 0x80) {
        text += String.fromCharCode(b);
      } else if (b >= 0x81 && b <= 0xfe) {
        this.lead = b;
      } else {
        text += toChar.get(b) ?? '\ufffd';
      }
    }
    return text;
  }
}

// Every character of the table, for the tests.
export const characters = () => (read(), [...toCode.keys()]);
export const codes = () => (read(), [...toChar.keys()]);
