// The serve commands as whole processes: what they listen on (read from
// `ss -ltn`), what they print and the status they end with, and the headers
// the site is sent with. Every request goes to 127.0.0.1 alone: none is sent
// to this machine's other addresses.
//   node serve.test.mjs SITE_DIR
import { test } from 'node:test';
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { execFileSync, spawnSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { serveCommand, english } from './site.mjs';

const siteDir = process.argv[2];
if (!siteDir || !fs.existsSync(path.join(siteDir, 'clang/files.json'))) {
  console.error('no site at ' + siteDir);
  process.exit(1);
}
for (const [tool, where] of [['ss', 'iproute2'], ['ip', 'iproute2']]) {
  if (spawnSync('sh', ['-c', `command -v ${tool}`]).status !== 0) {
    console.log(`skipped: no ${tool}; install it with: apt-get install ${where}`);
    process.exit(77);
  }
}
const serveScript = path.join(path.dirname(fileURLToPath(import.meta.url)), '../node/serve.mjs');

// The sockets process PID listens on, as ss shows them: "127.0.0.1:8080".
const listening = (pid) =>
  execFileSync('ss', ['-ltnpH'], { encoding: 'utf8' })
    .split('\n')
    .filter((line) => line.includes(`pid=${pid},`))
    .map((line) => line.trim().split(/\s+/)[3])
    .sort();

// This machine's addresses on its networks, as `ip` lists them (a learner
// cannot type a link-local IPv6 one).
const addresses = (family) =>
  execFileSync('ip', ['-o', family, 'addr', 'show'], { encoding: 'utf8' })
    .split('\n')
    .map((line) => line.split(/\s+/))
    .filter((f) => f.length > 3 && f[1] !== 'lo' && !/^fe80:/i.test(f[3]))
    .map((f) => f[3].replace(/\/\d+$/, ''));

const stopped = (child) =>
  new Promise((resolve) => {
    child.once('exit', (code, signal) => resolve({ code, signal }));
    child.kill('SIGINT');
  });

test('where each form listens, what it prints, and Ctrl-C', async (t) => {
  const v4 = addresses('-4');
  const v6 = addresses('-6');
  const cases = [
    {
      name: 'serve: this machine only',
      command: 'serve',
      extra: [],
      on: (port) => [`127.0.0.1:${port}`],
      says: (port) => [`Serving ${siteDir} to this machine only, at:`, `  http://127.0.0.1:${port}/`],
    },
    {
      name: 'room: every interface, every address a learner can type',
      command: 'room',
      extra: [],
      on: (port) => [`*:${port}`],
      says: (port) => [
        v4.length + v6.length ? `Serving ${siteDir} to the room. A learner types one of:` : `Serving ${siteDir}, but this machine is on no network: only it can open the page.`,
        ...v4.map((a) => `  http://${a}:${port}/`),
        ...v6.map((a) => `  http://[${a}]:${port}/`),
        `On this machine itself: http://127.0.0.1:${port}/`,
      ],
    },
    {
      // No learner could type 127.0.0.1 to reach the teacher's machine.
      name: 'room on 127.0.0.1: said to be out of the room\'s reach',
      command: 'room',
      extra: ['127.0.0.1'],
      on: (port) => [`127.0.0.1:${port}`],
      says: (port) => [
        `Serving ${siteDir} on 127.0.0.1, which no other machine can reach: only this one can open the page, at:`,
        `  http://127.0.0.1:${port}/`,
        'For the room: npm --prefix web run room serves every network this machine is on.',
      ],
    },
    // An address of a network, where the machine has one: listened on, not asked.
    ...v4.slice(0, 1).map((a) => ({
      name: 'room with an address: that one alone',
      command: 'room',
      extra: [a],
      on: (port) => [`${a}:${port}`],
      says: (port) => [`Serving ${siteDir} to the room. A learner types one of:`, `  http://${a}:${port}/`],
      remote: true,
    })),
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const { child, said } = await serveCommand(siteDir, c.command, [...c.extra, '--port', '0']);
      try {
        const on = listening(child.pid);
        assert.equal(on.length, 1, on.join(' '));
        const port = on[0].split(':').pop();
        assert.deepEqual(on, c.on(port));
        assert.equal(said, [...c.says(port), 'Press Ctrl-C to stop serving.', ''].join('\n'));
        if (c.remote) return;
        const response = await fetch(`http://127.0.0.1:${port}/`);
        assert.equal(response.status, 200);
        assert.equal(await response.text(), fs.readFileSync(path.join(siteDir, 'index.html'), 'utf8'));
      } finally {
        assert.deepEqual(await stopped(child), { code: 0, signal: null });
      }
    });
  }
});

test('without --port: the first free port from 8080 on', async () => {
  // Someone already on 8080 (maybe not this test).
  const taken = http.createServer((req, res) => res.end('another server'));
  await new Promise((resolve) => taken.once('listening', resolve).once('error', resolve).listen(8080, '127.0.0.1'));
  try {
    const { child, url } = await serveCommand(siteDir, 'serve');
    const port = Number(new URL(url).port);
    assert.ok(port > 8080 && port < 8180, url);
    assert.deepEqual(listening(child.pid), [`127.0.0.1:${port}`]);
    await stopped(child);
  } finally {
    taken.close();
  }
});

test('a fresh clone: no site, or no packages, said with what to run, status 1', () => {
  const build = 'Build it first, in the top folder: cmake --workflow --preset web';
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'serve-'));
  try {
    // serve.mjs and the page's sources where no node_modules is above them,
    // beside a site.
    fs.mkdirSync(path.join(tmp, 'node'));
    fs.copyFileSync(serveScript, path.join(tmp, 'node', 'serve.mjs'));
    fs.cpSync(path.join(path.dirname(serveScript), '..', 'src'), path.join(tmp, 'src'), { recursive: true });
    fs.mkdirSync(path.join(tmp, 'site'));
    fs.writeFileSync(path.join(tmp, 'site', 'index.html'), '');
    const cases = [
      [serveScript, [path.join(tmp, 'none')], `serve: no site in ${path.join(tmp, 'none')}. ${build}\n`],
      [serveScript, [path.join(tmp, 'none'), '--room'], `serve: no site in ${path.join(tmp, 'none')}. ${build}\n`],
      // A site folder without its page is no site either.
      [serveScript, [tmp], `serve: no site in ${tmp}. ${build}\n`],
      [path.join(tmp, 'node', 'serve.mjs'), [path.join(tmp, 'site')],
        "serve: the page's npm packages are not installed. In the top folder, npm --prefix web ci --omit=dev installs them (and cmake --workflow --preset web does)\n"],
    ];
    for (const [script, args, words] of cases) {
      const run = spawnSync(process.execPath, [script, ...args], { encoding: 'utf8', timeout: 10000, env: { ...process.env, LC_ALL: 'C' } });
      assert.deepEqual([run.status, run.stdout, run.stderr], [1, '', words], args.join(' '));
    }
  } finally {
    fs.rmSync(tmp, { recursive: true, force: true });
  }
});

test('refused: each with its words and status 2, listening on nothing', async () => {
  const usage = 'usage: node serve.mjs SITE [--room [ADDRESS]] [--port N]\n';
  const own = [...addresses('-4'), ...addresses('-6')].map((a) => '  ' + a + '\n').join('') || '  (none: this machine is on no network)\n';
  const busy = http.createServer();
  await new Promise((resolve) => busy.listen(0, '127.0.0.1', resolve));
  const cases = [
    [[], usage],
    [[siteDir, 'elsewhere'], usage],
    [[siteDir, '--rooms'], usage],
    [[siteDir, '--port', '65536'], 'serve: no such port: 65536\n' + usage],
    // TEST-NET-3: never this machine's, and no packet is sent to learn so.
    [[siteDir, '--room', '203.0.113.7'], 'serve: 203.0.113.7 is not an address of this machine. Its addresses:\n' + own],
    [[siteDir, '--port', String(busy.address().port)], `serve: port ${busy.address().port} is taken\n`],
  ];
  try {
    for (const [args, words] of cases) {
      const run = spawnSync(process.execPath, [serveScript, ...args], { encoding: 'utf8', timeout: 10000, env: english });
      assert.deepEqual([run.status, run.stdout, run.stderr], [2, '', words], args.join(' '));
    }
  } finally {
    busy.close();
  }
});

test('headers: the compiler kept for good by its hashed address, the rest checked each visit, compressed where it pays', async () => {
  const files = JSON.parse(fs.readFileSync(path.join(siteDir, 'clang/files.json'), 'utf8'));
  const { child, url } = await serveCommand(siteDir, 'serve', ['--port', '0']);
  const get = (file, headers = {}) => fetch(url + file, { headers: { 'Accept-Encoding': 'br, gzip', ...headers } });
  const kept = 'public, max-age=31536000, immutable';
  try {
    const cases = [
      // address, Cache-Control, Content-Encoding
      [`clang/llvm.core.wasm?v=${files['llvm.core.wasm'].hash}`, kept, 'br'],
      [`clang/prelude.h.pch?v=${files['prelude.h.pch'].hash}`, kept, 'br'],
      [`clang/llvm-resources.tar?v=${files['llvm-resources.tar'].hash}`, kept, 'br'],
      [`clang/prelude.h?v=${files['prelude.h'].hash}`, kept, null],
      ['clang/llvm.core.wasm', 'no-cache', 'br'],
      ['clang/files.json', 'no-cache', null],
      ['index.html?v=0123456789abcdef', 'no-cache', null],
      ['', 'no-cache', null],
      ['app.js', 'no-cache', 'br'],
      ['compile-worker.js', 'no-cache', 'br'],
    ];
    for (const [address, cache, encoding] of cases) {
      const response = await get(address);
      const body = Buffer.from(await response.arrayBuffer());
      const file = path.join(siteDir, new URL(address, url).pathname.slice(1) || 'index.html');
      assert.deepEqual(
        [response.status, response.headers.get('cache-control'), response.headers.get('content-encoding'), response.headers.get('vary')],
        [200, cache, encoding, 'Accept-Encoding'],
        address,
      );
      assert.ok(body.equals(fs.readFileSync(file)), address + ': the file itself, once unpacked');
      // The browser compiles the compiler as it comes only with its own type.
      if (file.endsWith('.wasm')) assert.equal(response.headers.get('content-type'), 'application/wasm');
    }
    // gzip to a browser that takes no brotli.
    const gzipped = await get('app.js', { 'Accept-Encoding': 'gzip' });
    assert.equal(gzipped.headers.get('content-encoding'), 'gzip');
    assert.match(gzipped.headers.get('content-type'), /^application\/javascript\b/);
    await gzipped.arrayBuffer();
    // The files checked each visit answer 304 when unchanged.
    for (const address of ['index.html', 'app.js', 'clang/files.json']) {
      const etag = (await get(address)).headers.get('etag');
      const again = await get(address, { 'If-None-Match': etag });
      assert.deepEqual([again.status, (await again.arrayBuffer()).byteLength], [304, 0], address);
    }
  } finally {
    await stopped(child);
  }
});

test('only the site: a path with NUL refused without a word of the folder, nothing served through a link out of the site, and the page\'s security headers', async () => {
  const outside = fs.mkdtempSync(path.join(os.tmpdir(), 'outside-'));
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'site-'));
  try {
    fs.writeFileSync(path.join(outside, 'secret.txt'), 'secret');
    fs.writeFileSync(path.join(tmp, 'index.html'), '<p>the site');
    fs.writeFileSync(path.join(tmp, 'inside.txt'), 'inside');
    fs.symlinkSync(path.join(outside, 'secret.txt'), path.join(tmp, 'out.txt'));
    fs.symlinkSync(outside, path.join(tmp, 'out'));
    fs.symlinkSync('inside.txt', path.join(tmp, 'alias.txt'));
    const { child, url } = await serveCommand(tmp, 'serve', ['--port', '0']);
    // As sent, escapes and all.
    const get = (address) =>
      new Promise((resolve, reject) => {
        http.get(new URL(url), { path: address }, (response) => {
          let body = '';
          response.on('data', (b) => (body += b));
          response.on('end', () => resolve({ status: response.statusCode, body, headers: response.headers }));
        }).on('error', reject);
      });
    try {
      for (const [address, status] of [
        ['/%00', 400],
        ['/index.html%00.txt', 400],
        ['/%E0%A4%A', 400],
        ['/out.txt', 404],
        ['/out/secret.txt', 404],
        ['/out/', 404],
        ['/%2e%2e/' + path.basename(outside) + '/secret.txt', 404],
        ['/alias.txt', 200],
        ['/inside.txt', 200],
      ]) {
        const { status: got, body } = await get(address);
        assert.equal(got, status, address);
        assert.ok(!body.includes(tmp) && !body.includes('secret'), `${address}: ${body}`);
      }
      const { headers } = await get('/');
      const policy = Object.fromEntries(headers['content-security-policy'].split('; ').map((d) => [d.split(' ')[0], d.split(' ').slice(1).join(' ')]));
      assert.deepEqual(
        [policy['script-src'], policy['worker-src'], policy['frame-ancestors'], policy['object-src'], policy['default-src']],
        ["'self' 'wasm-unsafe-eval'", "'self' blob:", "'none'", "'none'", "'self'"],
      );
      assert.deepEqual([headers['x-content-type-options'], headers['referrer-policy']], ['nosniff', 'no-referrer']);
    } finally {
      await stopped(child);
    }
  } finally {
    fs.rmSync(tmp, { recursive: true, force: true });
    fs.rmSync(outside, { recursive: true, force: true });
  }
});

test('a rebundle, alone: the server sends the new scripts, not an older .br or .gz', async () => {
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'rebundle-'));
  try {
    fs.writeFileSync(path.join(tmp, 'index.html'), '');
    // What an earlier bundle left: copies of other scripts, one beside a script now small.
    for (const name of ['app.js', 'compile-worker.js', 'run-worker.js']) {
      fs.writeFileSync(path.join(tmp, name + '.br'), zlib.brotliCompressSync('old ' + name));
      fs.writeFileSync(path.join(tmp, name + '.gz'), zlib.gzipSync('old ' + name));
    }
    const bundle = spawnSync(process.execPath, [path.join(path.dirname(serveScript), '..', 'scripts', 'bundle.mjs'), tmp], { encoding: 'utf8' });
    assert.equal(bundle.status, 0, bundle.stderr);
    const { child, url } = await serveCommand(tmp, 'serve', ['--port', '0']);
    try {
      for (const [name, encodings] of [['app.js', ['br', 'gzip']], ['compile-worker.js', ['br', 'gzip']], ['editor.js', ['br', 'gzip']], ['run-worker.js', [null]]]) {
        const file = fs.readFileSync(path.join(tmp, name));
        for (const encoding of encodings) {
          const response = await fetch(url + name, { headers: { 'Accept-Encoding': encoding ?? 'br, gzip' } });
          const body = Buffer.from(await response.arrayBuffer());
          assert.deepEqual([response.status, response.headers.get('content-encoding')], [200, encoding], `${name} ${encoding}`);
          assert.ok(body.equals(file), `${name} ${encoding}: the script the bundle wrote`);
        }
      }
    } finally {
      await stopped(child);
    }
  } finally {
    fs.rmSync(tmp, { recursive: true, force: true });
  }
});

test('every file over 100 KB has its .br and .gz, and files.json is true to the compiler files', () => {
  const all = fs.readdirSync(siteDir, { recursive: true }).filter((f) => fs.statSync(path.join(siteDir, f)).isFile());
  const big = all.filter((f) => !/\.(br|gz)$/.test(f) && fs.statSync(path.join(siteDir, f)).size > 100 * 1024);
  assert.ok(big.includes('app.js') && big.includes(path.join('clang', 'llvm.core.wasm')), big.join(' '));
  for (const f of big) {
    for (const ext of ['.br', '.gz']) assert.ok(all.includes(f + ext), f + ext);
  }
  // The page's own are the file itself (the compiler's are checked through the server above).
  for (const f of big.filter((f) => !f.startsWith('clang'))) {
    const data = fs.readFileSync(path.join(siteDir, f));
    assert.ok(zlib.brotliDecompressSync(fs.readFileSync(path.join(siteDir, f + '.br'))).equals(data), f + '.br');
    assert.ok(zlib.gunzipSync(fs.readFileSync(path.join(siteDir, f + '.gz'))).equals(data), f + '.gz');
  }
  const files = JSON.parse(fs.readFileSync(path.join(siteDir, 'clang/files.json'), 'utf8'));
  for (const [name, { size, hash }] of Object.entries(files)) {
    const data = fs.readFileSync(path.join(siteDir, 'clang', name));
    assert.deepEqual({ size, hash }, { size: data.length, hash: crypto.createHash('sha256').update(data).digest('hex').slice(0, 16) }, name);
  }
  for (const name of ['llvm.core.wasm', 'llvm-resources.tar', 'prelude.h', 'prelude.h.pch']) assert.ok(files[name], name);
});

test('in Chinese where the locale is Traditional Chinese, as POSIX orders LC_ALL, LC_MESSAGES and LANG', async () => {
  // A room on 127.0.0.1, which says that no other machine reaches it.
  const chinese = (port) =>
    [
      `正在 127.0.0.1 上提供 ${siteDir}，別的電腦都連不到：只有這台電腦可以開啟，網址：`,
      `  http://127.0.0.1:${port}/`,
      '要提供給教室：npm --prefix web run room 會在這台電腦連上的每個網路上提供網頁。',
      '按 Ctrl-C 停止提供網頁。',
      '',
    ].join('\n');
  const inEnglish = (port) =>
    [
      `Serving ${siteDir} on 127.0.0.1, which no other machine can reach: only this one can open the page, at:`,
      `  http://127.0.0.1:${port}/`,
      'For the room: npm --prefix web run room serves every network this machine is on.',
      'Press Ctrl-C to stop serving.',
      '',
    ].join('\n');
  for (const [locale, words] of [
    [{ LC_ALL: '', LANG: 'zh_TW.UTF-8' }, chinese],
    [{ LC_ALL: 'zh_HK.Big5', LANG: 'en_US.UTF-8' }, chinese],
    [{ LC_ALL: '', LC_MESSAGES: 'zh_TW', LANG: 'en_US.UTF-8' }, chinese],
    [{ LC_ALL: '', LANG: 'zh_CN.UTF-8' }, inEnglish], // Simplified Chinese: not the page's
    [{ LC_ALL: 'en_US.UTF-8', LANG: 'zh_TW.UTF-8' }, inEnglish],
  ]) {
    const { child, said, url } = await serveCommand(siteDir, 'room', ['127.0.0.1', '--port', '0'], locale);
    try {
      assert.equal(said, words(new URL(url).port), JSON.stringify(locale));
    } finally {
      await stopped(child);
    }
  }
  const run = spawnSync(process.execPath, [serveScript, siteDir, '--port', '65536'], { encoding: 'utf8', timeout: 10000, env: { ...english, LC_ALL: 'zh_TW.UTF-8' } });
  assert.deepEqual([run.status, run.stderr], [2, 'serve：沒有這個連接埠：65536\n用法：node serve.mjs SITE [--room [ADDRESS]] [--port N]\n']);
});
