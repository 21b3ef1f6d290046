// Bundles the page's scripts with esbuild: the page, its editor and the run
// worker as plain scripts, which also load from the disk; the compiler's
// worker as a module, since Clang's is one; with each its .br and .gz anew,
// which a server would otherwise send from before. Usage: node bundle.mjs SITE_DIR
import * as esbuild from 'esbuild';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { compressBeside } from './compress.mjs';

const site = process.argv[2];
// An option or nothing is no folder: `node bundle.mjs --help` once wrote a
// folder named --help.
if (!site || site.startsWith('-')) {
  console.error('usage: node bundle.mjs SITE_DIR');
  process.exit(2);
}
const written = [];
const src = path.join(path.dirname(fileURLToPath(import.meta.url)), '../src');
for (const [folder, name, format, globalName] of [
  ['page', 'app', 'iife'],
  ['page', 'editor', 'iife', 'recordsEditor'], // read by the page once its program has started
  ['run', 'run-worker', 'iife'],
  ['compiler', 'compile-worker', 'esm'],
]) {
  await esbuild.build({
    entryPoints: [path.join(src, folder, name + '.js')],
    outfile: path.join(site, name + '.js'),
    bundle: true,
    minify: true,
    format,
    globalName,
    target: 'es2022',
    logLevel: 'warning',
  });
  written.push(path.join(site, name + '.js'));
}
// The run worker in a script too, for the page opened from the disk, which may
// start a worker from a blob only.
const worker = fs.readFileSync(path.join(site, 'run-worker.js'), 'utf8');
fs.writeFileSync(path.join(site, 'run-worker-script.js'), `globalThis.recordsRunWorker = ${JSON.stringify(worker)};\n`);
written.push(path.join(site, 'run-worker-script.js'));
await Promise.all(written.map((file) => compressBeside(file, { all: true })));
