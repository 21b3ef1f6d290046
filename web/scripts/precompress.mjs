// The site's files as a server sends them best: beside each file over 100 KB
// under DIR (its folders too), its .br (brotli, quality 9) and .gz (gzip -9),
// made only when the file is newer than them. With --manifest, also
// DIR/files.json: each file of DIR itself with its own size, which the page
// counts its progress against (a compressed response's length is not), and
// the start of its SHA-256, which the page puts in the file's address so that
// a browser may keep it until the file changes.
//   node precompress.mjs [--manifest] DIR
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { big, compressBeside } from './compress.mjs';

const args = process.argv.slice(2);
const manifest = args[0] === '--manifest';
const dir = args[manifest ? 1 : 0];
if (!dir || dir.startsWith('-') || args.length > (manifest ? 2 : 1)) {
  console.error('usage: node precompress.mjs [--manifest] DIR');
  process.exit(2);
}
const made = (f) => /\.(br|gz)$/.test(f) || f === 'files.json';
const fresh = (file, from) => fs.existsSync(from) && fs.statSync(from).mtimeMs >= fs.statSync(file).mtimeMs;

const all = fs
  .readdirSync(dir, { recursive: true })
  .filter((f) => !made(path.basename(f)) && fs.statSync(path.join(dir, f)).isFile());
await Promise.all(
  all.filter((f) => fs.statSync(path.join(dir, f)).size > big).map((f) => compressBeside(path.join(dir, f))),
);

if (manifest) {
  const list = path.join(dir, 'files.json');
  const own = all.filter((f) => !f.includes(path.sep)).sort();
  // Read back only when no file is newer: hashing 100 MB on every build is slow.
  if (!(fs.existsSync(list) && own.every((f) => fresh(path.join(dir, f), list)) &&
        Object.keys(JSON.parse(fs.readFileSync(list, 'utf8'))).join() === own.join())) {
    const entry = (f) => {
      const data = fs.readFileSync(path.join(dir, f));
      return [f, { size: data.length, hash: crypto.createHash('sha256').update(data).digest('hex').slice(0, 16) }];
    };
    fs.writeFileSync(list, JSON.stringify(Object.fromEntries(own.map(entry)), null, 1) + '\n');
  }
}
