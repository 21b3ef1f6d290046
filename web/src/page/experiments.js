// What the page takes from the README: its "Things to try", each a heading, a
// diff and the screen the changed program shows (the page lists them, and the
// tests prove them, from this one reading), and the programs' pictures.
import { applyPatch, parsePatch } from 'diff';

// The text between `open` and the next "\n```\n" after `from`.
function block(text, from, open) {
  let start = text.indexOf(open, from);
  if (start < 0) return null;
  start += open.length;
  const end = text.indexOf('\n```\n', start);
  if (end < 0) return null;
  return { text: text.slice(start, end + 1), end };
}

// heading: the section's, as the README in that language names it.
export function experimentsIn(readme, heading = 'Things to try') {
  readme = readme.replace(/\r\n/g, '\n');
  const at = readme.indexOf(`\n## ${heading}\n`);
  if (at < 0) return [];
  const next = readme.indexOf('\n## ', at + 1);
  const section = readme.slice(at, next < 0 ? readme.length : next);
  const found = [];
  for (let pos = 0; ; ) {
    const diff = block(section, pos, '```diff\n');
    if (!diff) break;
    const screen = block(section, diff.end, '```text\n');
    if (!screen) break;
    const heading = section.lastIndexOf('\n### ', diff.end);
    const title = section.slice(heading + 5, section.indexOf('\n', heading + 1));
    const m = /^\$ \.\/run (\S+)\n([\s\S]*)\$\n$/.exec(screen.text);
    // What the learner typed follows each prompt, up to the listing's heading.
    const typed = [];
    for (const line of (m ? m[2] : '').split('**** Output ****')[0].split('\n')) {
      const answer = /^(?:Student's name:|Math score:)(.*)$/.exec(line);
      if (answer) typed.push(answer[1]);
    }
    found.push({
      title,
      diff: diff.text,
      program: m ? m[1] : null,
      screen: m ? m[2] : null,
      typed,
    });
    pos = screen.end;
  }
  return found;
}

// The picture of each program that has one in the README: the first text
// block of its section that starts with "main's record" (or, in another
// language, with its words for it).
export function diagramsIn(readme, start = "main's record") {
  readme = readme.replace(/\r\n/g, '\n');
  const found = {};
  for (const m of readme.matchAll(/\n## `([a-z_]+)`[^\n]*\n/g)) {
    const end = readme.indexOf('\n## ', m.index + 1);
    const section = readme.slice(m.index, end < 0 ? readme.length : end);
    const picture = block(section, 0, '```text\n' + start);
    if (picture) found[m[1]] = start + picture.text.replace(/\n$/, '');
  }
  return found;
}

// The changed files: { path: text } from { path: text } and a diff whose
// paths are the tree's, as git writes them (a/ and b/).
export function applyExperiment(sources, diff) {
  const changed = {};
  for (const patch of parsePatch(diff)) {
    const path = patch.newFileName.replace(/^b\//, '');
    const before = changed[path] ?? sources[path];
    if (before === undefined) throw new Error('the change is to ' + path + ', which the program lacks');
    const after = applyPatch(before, patch);
    if (after === false) throw new Error('the change does not apply to ' + path);
    changed[path] = after;
  }
  return changed;
}
