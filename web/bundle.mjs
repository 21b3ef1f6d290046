// Bundles the page's scripts with esbuild: the page and the run worker as
// plain scripts, which also load from the disk; the compiler's worker as a
// module, since Clang's is one. Usage: node bundle.mjs SITE_DIR
import * as esbuild from 'esbuild';
import path from 'node:path';

const site = process.argv[2];
const src = path.join(path.dirname(new URL(import.meta.url).pathname), 'src');
for (const [name, format] of [['app', 'iife'], ['run-worker', 'iife'], ['compile-worker', 'esm']]) {
  await esbuild.build({
    entryPoints: [path.join(src, name + '.js')],
    outfile: path.join(site, name + '.js'),
    bundle: true,
    minify: true,
    format,
    target: 'es2022',
    logLevel: 'warning',
  });
}
