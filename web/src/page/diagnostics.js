import { sourceColumn } from '../shared/cp950.js';

// Clang's "file:line:column: kind: text" lines, for marks in the editor. An
// included file is named as it was found, "./mydata.h": the editor's name is
// the file's own. Given the files' texts, a column counts characters, as the
// editor does, not the compiler's bytes.
export function diagnostics(messages, files = {}) {
  const found = [];
  for (const line of messages.split('\n')) {
    const m = /^([^:\s]+):(\d+):(\d+): (error|fatal error|warning|note): (.*)$/.exec(line);
    if (m) {
      const file = m[1].replace(/^(\.?\/)+/, '');
      const line = Number(m[2]);
      const text = files[file]?.split('\n')[line - 1];
      const column = text === undefined ? Number(m[3]) : sourceColumn(text, Number(m[3]));
      found.push({ file, line, column, severity: m[4], message: m[5] });
    }
  }
  return found;
}
