// The compiler's files as a server sends them best: beside each file over
// 1 MB in DIR, its .br (brotli, quality 9) and .gz (gzip -9), made only when
// the file is newer than them; and DIR/sizes.json, every file's own size, which
// the page counts its progress against (a compressed response's length is not).
//   node precompress.mjs DIR
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { promisify } from 'node:util';

const brotli = promisify(zlib.brotliCompress);
const gzip = promisify(zlib.gzip);
const dir = process.argv[2];
const big = 1 << 20;
const files = fs.readdirSync(dir).filter((f) => !/\.(br|gz)$/.test(f) && f !== 'sizes.json' && fs.statSync(path.join(dir, f)).isFile());
const fresh = (file, made) => fs.existsSync(made) && fs.statSync(made).mtimeMs >= fs.statSync(file).mtimeMs;

await Promise.all(
  files
    .filter((f) => fs.statSync(path.join(dir, f)).size > big)
    .map(async (f) => {
      const file = path.join(dir, f);
      const data = fs.readFileSync(file);
      if (!fresh(file, file + '.br')) {
        const params = {
          [zlib.constants.BROTLI_PARAM_QUALITY]: 9,
          [zlib.constants.BROTLI_PARAM_LGWIN]: 24,
          [zlib.constants.BROTLI_PARAM_SIZE_HINT]: data.length,
        };
        fs.writeFileSync(file + '.br', await brotli(data, { params }));
      }
      if (!fresh(file, file + '.gz')) fs.writeFileSync(file + '.gz', await gzip(data, { level: 9 }));
    }),
);
const sizes = Object.fromEntries(files.sort().map((f) => [f, fs.statSync(path.join(dir, f)).size]));
fs.writeFileSync(path.join(dir, 'sizes.json'), JSON.stringify(sizes, null, 1) + '\n');
