// What the browser tests and the page benchmark share: a static server for the
// site on 127.0.0.1, and Debian's chromium driven by puppeteer-core.
import assert from 'node:assert/strict';
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';
import net from 'node:net';
import { execFileSync, spawn } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { pausePrompt } from '../src/page/terminal.js';
import { tables } from '../src/i18n/i18n.js';

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.cpp': 'text/plain; charset=utf-8',
  '.h': 'text/plain; charset=utf-8',
  '.txt': 'text/plain; charset=utf-8',
};

// Serves the files of `dir` and nothing else; resolves to its base address.
export function serve(dir) {
  const root = path.resolve(dir);
  const server = http.createServer((req, res) => {
    const name = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    const file = path.join(root, name === '/' ? 'index.html' : name);
    if (!file.startsWith(root + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
    fs.createReadStream(file).pipe(res);
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      resolve({ url: `http://127.0.0.1:${server.address().port}/`, close: () => server.close() });
    });
  });
}

// The README's serve command, as web/package.json has it under NAME ("serve"
// or "room"), for the site in DIR, with EXTRA arguments after its own. Resolves
// once it says how to stop it, to { child, said, url }: url is the address on
// this machine (127.0.0.1) that it printed. It speaks English, whatever this
// machine's locale, unless locale names another (LANG=zh_TW.UTF-8, say).
export const english = { ...process.env, LC_ALL: 'C' };
export function serveCommand(dir, name = 'serve', extra = [], locale = {}) {
  const web = path.join(path.dirname(fileURLToPath(import.meta.url)), '..');
  const { scripts } = JSON.parse(fs.readFileSync(path.join(web, 'package.json'), 'utf8'));
  const [node, script, , ...args] = scripts[name].split(' ');
  if (node !== 'node') throw new Error(`${name}: not a node script: ${scripts[name]}`);
  const child = spawn(process.execPath, [path.join(web, script), dir, ...args, ...extra], {
    stdio: ['ignore', 'pipe', 'pipe'],
    env: { ...english, ...locale },
  });
  return new Promise((resolve, reject) => {
    let said = '';
    let err = '';
    child.stderr.on('data', (d) => (err += d));
    child.stdout.on('data', (d) => {
      said += d;
      if (/Ctrl-C.*\n/.test(said)) {
        const url = /http:\/\/127\.0\.0\.1:\d+\//.exec(said)?.[0] ?? null;
        resolve({ child, said, url });
      }
    });
    child.on('exit', (code) => reject(new Error(`the serve command ended (${code}): ${said}${err}`)));
  });
}

// A proxy on 127.0.0.1 to PORT there that counts what the server sends and
// notes each request's path; at bitsPerSecond, it holds every connection to
// one line of that speed (Chromium's own throttling does not slow a worker's
// fetches); restart() starts the line's clock anew, so that time spent idle
// gives no credit. Resolves to { port, sent(), paths, restart(), close() }.
export function countingProxy(port, { bitsPerSecond = 0 } = {}) {
  let start = null;
  let wire = 0;
  let since = 0; // bytes sent before the clock started
  const paths = [];
  const proxy = net.createServer((client) => {
    const upstream = net.connect(port, '127.0.0.1');
    let asked = ''; // the browser's side, cut into lines
    client.on('data', (chunk) => {
      const lines = (asked + chunk.toString('latin1')).split('\r\n');
      asked = lines.pop();
      for (const line of lines) {
        const m = /^(?:GET|HEAD) (\S+) HTTP\/1\.1$/.exec(line);
        if (m) paths.push(m[1]);
      }
      upstream.write(chunk);
    });
    upstream.on('data', (chunk) => {
      start ??= Date.now();
      client.write(chunk);
      wire += chunk.length;
      const due = bitsPerSecond ? ((wire - since) * 8 * 1000) / bitsPerSecond - (Date.now() - start) : 0;
      if (due > 0) {
        upstream.pause();
        setTimeout(() => upstream.resume(), due);
      }
    });
    client.on('end', () => upstream.end());
    upstream.on('end', () => client.end());
    for (const s of [client, upstream]) s.on('error', () => {});
  });
  return new Promise((resolve) =>
    proxy.listen(0, '127.0.0.1', () =>
      resolve({
        port: proxy.address().port,
        sent: () => wire,
        paths,
        restart: () => {
          start = null;
          since = wire;
        },
        close: () => proxy.close(),
      }),
    ),
  );
}

// A proxy on 127.0.0.1 to the server at PORT there, in front of the page, that
// answers as told for some files: fault(path, kind, times) makes the next TIMES
// requests (all, without it) for PATH (the address's path, without its query)
// answered by KIND: 'half' the file cut to half, sent as a whole 200; '404';
// 'hold' taken and never answered; 'gone' the connection closed unanswered.
// mend(path) ends that. Its answers carry the serve command's Cache-Control: the
// compiler's files by their hashed addresses kept a year, as immutable, the
// rest checked each time; so a cut file is kept as a browser would keep it.
// Resolves to { port, asked, held(path), fault, mend, close() }: asked lists
// each request's path and query, held(path) how many requests for it are held.
export function faultProxy(port) {
  const faults = new Map(); // path -> { kind, times }
  const asked = [];
  const holding = [];
  const server = http.createServer((req, res) => {
    asked.push(req.url);
    const { pathname, searchParams } = new URL(req.url, 'http://x');
    const fault = faults.get(pathname);
    if (fault) {
      if (--fault.times <= 0) faults.delete(pathname);
      if (fault.kind === '404') return res.writeHead(404).end();
      if (fault.kind === 'gone') return req.socket.destroy();
      if (fault.kind === 'hold') return holding.push({ pathname, res });
    }
    const cache = pathname.startsWith('/clang/') && /^[0-9a-f]{16}$/.test(searchParams.get('v') || '')
      ? 'public, max-age=31536000, immutable'
      : 'no-cache';
    http.get({ host: '127.0.0.1', port, path: req.url }, (upstream) => {
      const headers = { ...upstream.headers, 'cache-control': cache };
      if (fault?.kind !== 'half') {
        res.writeHead(upstream.statusCode, headers);
        upstream.pipe(res);
        return;
      }
      const parts = [];
      upstream.on('data', (d) => parts.push(d));
      upstream.on('end', () => {
        const all = Buffer.concat(parts);
        const cut = all.subarray(0, Math.floor(all.length / 2));
        res.writeHead(upstream.statusCode, { ...headers, 'content-length': cut.length }).end(cut);
      });
    });
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () =>
      resolve({
        port: server.address().port,
        asked,
        held: (path) => holding.filter((h) => h.pathname === path).length,
        fault: (path, kind, times = Infinity) => faults.set(path, { kind, times }),
        mend: (path) => faults.delete(path),
        close: () => {
          for (const { res } of holding) res.destroy();
          server.closeAllConnections();
          server.close();
        },
      }),
    );
  });
}

// A test file's tests split for CTest to run side by side: with WEB_SHARD=k/n
// in the environment, only every n-th test from the k-th on runs here, the
// others are skipped; without it, all run.
export function sharded(test) {
  const m = /^(\d+)\/(\d+)$/.exec(process.env.WEB_SHARD ?? '');
  if (!m) return test;
  const [k, n] = [Number(m[1]), Number(m[2])];
  let i = 0;
  return (name, ...rest) => (i++ % n === k - 1 ? test(name, ...rest) : test.skip(name, ...rest));
}

// The chromium to drive: CHROMIUM, or the one on PATH; null when there is none.
export function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim() || null;
    } catch {
      // not this one
    }
  }
  return null;
}

// A browser test's start: puppeteer-core and chromium, or exit 77 (skipped)
// saying what to install; the site served and the browser launched for the
// tests, closed after them. Resolves to { site }, whose server and browser
// are there once the tests run.
export async function browserTests(siteDir, { before, after }) {
  let puppeteer = null;
  try {
    puppeteer = (await import('puppeteer-core')).default;
  } catch {
    console.log('skipped: no puppeteer-core; install it with: (cd web && npm ci)');
    process.exit(77);
  }
  const chromium = findChromium();
  if (!chromium) {
    console.log('skipped: no chromium; install it with: apt-get install chromium');
    process.exit(77);
  }
  if (!siteDir || !fs.existsSync(path.join(siteDir, 'index.html'))) {
    console.error('no site at ' + siteDir);
    process.exit(1);
  }
  const site = { server: null, browser: null };
  before(async () => {
    site.server = await serve(siteDir);
    site.browser = watchingPages(await launch(puppeteer, chromium));
  });
  after(async () => {
    await site.browser?.close();
    site.server?.close();
  });
  return site;
}

// Every page a test opens notes what went wrong on it (page.problems): an
// error thrown on the page, a request that failed, a request to any origin
// but the page's own. Closing the page asserts that there was none, so that no
// test can forget to look.
function watchingPages(browser) {
  const watch = (page) => {
    const problems = [];
    page.on('pageerror', (e) => problems.push(String(e)));
    page.on('requestfailed', (r) => problems.push('failed: ' + r.url()));
    page.on('request', (r) => {
      if (r.isNavigationRequest() && r.frame() === page.mainFrame()) return;
      const url = new URL(r.url());
      if (url.protocol !== 'data:' && url.origin !== new URL(page.url()).origin) problems.push('asked: ' + r.url());
    });
    page.problems = problems;
    const close = page.close.bind(page);
    page.close = async (...args) => {
      await close(...args);
      assert.deepEqual(problems, [], 'nothing went wrong on the page');
    };
    return page;
  };
  const newPage = browser.newPage.bind(browser);
  browser.newPage = async (...args) => watch(await newPage(...args));
  const newContext = browser.createBrowserContext.bind(browser);
  browser.createBrowserContext = async (...args) => {
    const context = await newContext(...args);
    const contextPage = context.newPage.bind(context);
    context.newPage = async (...a) => watch(await contextPage(...a));
    return context;
  };
  return browser;
}

// more: puppeteer's other options (a userDataDir of the caller's, say).
export async function launch(puppeteer, executablePath, more = {}) {
  const args = [
    '--disable-gpu',
    '--disable-quic',
    '--no-first-run',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
    // The page's words follow the browser's language: English, whatever the
    // machine's, unless a test asks for another.
    '--lang=en-US',
  ];
  // Chromium refuses to start as root with its sandbox.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  return puppeteer.launch({ executablePath, headless: true, args, ...more });
}

// The pause's prompt as the screen shows it, from the page's own console: in
// English, and on the page in Chinese.
export const prompt = pausePrompt.trimEnd();
export const promptZh = tables['zh-TW'].pausePrompt.trimEnd();

// Once the terminal has parsed everything it has been given (a step's redraw
// of an earlier screen, output that came before a status) and drawn it: a
// write's callback comes after every write before it, and the rows are drawn
// in the animation frame after the parse.
export function settled(page) {
  return page.evaluate(
    () =>
      new Promise((resolve) => {
        const term = /** @type {any} */ (globalThis).term;
        if (!term) return resolve(undefined);
        term.write('', () => requestAnimationFrame(() => requestAnimationFrame(() => resolve(undefined))));
      }),
  );
}

// The terminal's rows as text, from xterm.js's DOM renderer, as they stand
// once it has settled.
export async function screen(page) {
  await settled(page);
  return page.$$eval('.xterm-rows > div', (rows) =>
    rows.map((row) => row.textContent.replace(/\u00a0/g, ' ').replace(/\s+$/, '')),
  );
}

// A time-out says what the screen showed instead.
async function explained(page, what, waiting) {
  try {
    await waiting;
  } catch (e) {
    const rows = await screen(page).catch(() => []);
    const status = await page.$eval('#status', (el) => el.textContent).catch(() => '?');
    throw new Error(`${e.message} waiting for ${JSON.stringify(what)}; the screen:\n${rows.join('\n')}\nstatus: ${status}`);
  }
}

export async function waitForScreen(page, text, timeout = 20000) {
  await explained(page, text, page.waitForFunction(
    (wanted) =>
      [...document.querySelectorAll('.xterm-rows > div')]
        .map((row) => row.textContent.replace(/\u00a0/g, ' '))
        .join('\n')
        .includes(wanted),
    { timeout, polling: 100 },
    text,
  ));
}

export async function waitForStatus(page, text, timeout = 20000) {
  await explained(page, text, page.waitForFunction(
    (wanted) => document.getElementById('status').textContent === wanted,
    { timeout, polling: 100 },
    text,
  ));
}
