// The checkout's README.md as every web test reads it: read once, with line
// feeds whatever the clone has (one made with core.autocrlf=true has CR LF).
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const lf = (text) => text.replace(/\r\n/g, '\n');

export const root = path.join(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const readme = lf(fs.readFileSync(path.join(root, 'README.md'), 'utf8'));

// The experiments' titles as the README writes them, read apart from
// experiments.js, which the tests check against it: each "### " heading of
// "Things to try" that has a diff under it.
export function titlesIn(text) {
  text = lf(text);
  const start = text.indexOf('\n## Things to try');
  const section = text.slice(start, text.indexOf('\n## ', start + 1));
  return section
    .split('\n### ')
    .slice(1)
    .filter((part) => part.includes('```diff'))
    .map((part) => part.split('\n')[0]);
}
