// A site's file as a server sends it best: beside a file over 100 KB, its .br
// (brotli, quality 9) and .gz (gzip -9). precompress.mjs makes them for a whole
// folder, bundle.mjs for the scripts it has just rewritten, so that a server
// never sends an older script from a stale copy.
import fs from 'node:fs';
import zlib from 'node:zlib';
import { promisify } from 'node:util';

const brotli = promisify(zlib.brotliCompress);
const gzip = promisify(zlib.gzip);
export const big = 100 * 1024;

const fresh = (file, from) => fs.existsSync(from) && fs.statSync(from).mtimeMs >= fs.statSync(file).mtimeMs;

// Makes FILE's .br and .gz where they are older than it (all: anew either
// way); a file of 100 KB or less has none, and one left from before goes.
export async function compressBeside(file, { all = false } = {}) {
  if (fs.statSync(file).size <= big) {
    for (const ext of ['.br', '.gz']) fs.rmSync(file + ext, { force: true });
    return;
  }
  const needBr = all || !fresh(file, file + '.br');
  const needGz = all || !fresh(file, file + '.gz');
  if (!needBr && !needGz) return;
  const data = fs.readFileSync(file);
  if (needBr) {
    const params = {
      [zlib.constants.BROTLI_PARAM_QUALITY]: 9,
      [zlib.constants.BROTLI_PARAM_LGWIN]: 24,
      [zlib.constants.BROTLI_PARAM_SIZE_HINT]: data.length,
    };
    fs.writeFileSync(file + '.br', await brotli(data, { params }));
  }
  if (needGz) fs.writeFileSync(file + '.gz', await gzip(data, { level: 9 }));
}
