// Writes data.js for the site: the programs' sources and the README's "Things
// to try", read from the checkout, so that the page needs no fetch (and works
// from the disk). Usage: node site-data.mjs SOURCE_DIR OUT_FILE
import fs from 'node:fs';
import path from 'node:path';
import { programs } from './src/programs.js';
import { experimentsIn } from './src/experiments.js';

const [root, out] = process.argv.slice(2);
const sources = {};
for (const { files } of Object.values(programs)) {
  // As the editor holds them, with line feeds, whatever the checkout has.
  for (const file of files) sources[file] = fs.readFileSync(path.join(root, file), 'utf8').replace(/\r\n/g, '\n');
}
const experiments = experimentsIn(fs.readFileSync(path.join(root, 'README.md'), 'utf8'));
fs.writeFileSync(out, 'globalThis.recordsData = ' + JSON.stringify({ sources, experiments }) + ';\n');
