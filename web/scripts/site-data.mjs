// Writes data.js for the site: the programs' sources, the README's "Things
// to try" and pictures, and the exercises (without their solutions and wrong
// attempts), read from the checkout, so that the page needs no fetch (and works
// from the disk). A fault in an exercise file fails the build with its file
// and line. Usage: node site-data.mjs SOURCE_DIR OUT_FILE
import fs from 'node:fs';
import path from 'node:path';
import { programs } from '../src/page/programs.js';
import { experimentsIn, diagramsIn } from '../src/page/experiments.js';
import { forSite } from '../src/exercise/format.js';
import { readExercises } from './exercise-files.mjs';

const [root, out] = process.argv.slice(2);
const sources = {};
for (const { files } of Object.values(programs)) {
  // As the editor holds them, with line feeds, whatever the checkout has.
  for (const file of files) sources[file] = fs.readFileSync(path.join(root, file), 'utf8').replace(/\r\n/g, '\n');
}
const readme = fs.readFileSync(path.join(root, 'README.md'), 'utf8');
const data = { sources, experiments: experimentsIn(readme), diagrams: diagramsIn(readme) };
// The Chinese README's experiments are the English ones under Chinese titles:
// the same changes and screens, which the tests prove from the English one.
const zh = fs.readFileSync(path.join(root, 'README.zh-TW.md'), 'utf8');
const zhExperiments = experimentsIn(zh, '動手試試看');
for (const [i, e] of data.experiments.entries()) {
  const z = zhExperiments[i];
  if (!z || z.diff !== e.diff || z.screen !== e.screen || z.program !== e.program) {
    throw new Error(`README.zh-TW.md's experiment ${i + 1} is not README.md's "${e.title}"`);
  }
}
if (zhExperiments.length !== data.experiments.length) throw new Error('README.zh-TW.md has other experiments than README.md');
data.languages = { 'zh-TW': { titles: zhExperiments.map((e) => e.title), diagrams: diagramsIn(zh, 'main 的') } };
let exercises;
try {
  exercises = readExercises(root);
} catch (e) {
  console.error(e.message);
  process.exit(1);
}
data.exercises = exercises.map(forSite);
fs.writeFileSync(out, 'globalThis.recordsData = ' + JSON.stringify(data) + ';\n');
