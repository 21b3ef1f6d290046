// Serves the site: to this machine only, or to a room's machines. Built on
// http-server's library, which sends the .br and .gz beside a file to a browser
// that takes them.
//   node serve.mjs SITE                 this machine only (127.0.0.1)
//   node serve.mjs SITE --room          every interface of this machine
//   node serve.mjs SITE --room ADDRESS  that one address of this machine
//   --port N                            that port (0: any free one); without
//                                       it, the first free port from 8080 on
// It prints every address to type in a browser, and how to stop it, in the
// system's language: Traditional Chinese where the locale is (LC_ALL,
// LC_MESSAGES or LANG zh_TW, zh_HK..., as the page chooses; with none set, as
// on Windows, the system's own), else English.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { languageOf } from '../src/i18n/i18n.js';

// http-server's router reads a header table that Node calls deprecated; the
// warning would only puzzle a teacher.
process.noDeprecation = true;

const words = {
  en: {
    usage: 'usage: node serve.mjs SITE [--room [ADDRESS]] [--port N]',
    noSuchPort: (p) => `serve: no such port: ${p}`,
    notOurs: (address, list) => `serve: ${address} is not an address of this machine. Its addresses:\n${list}`,
    noNetwork: '(none: this machine is on no network)',
    taken: (p) => `serve: port ${p} is taken`,
    failed: (message) => `serve: ${message}`,
    noFreePort: 'serve: no free port from 8080 to 8179',
    local: (site) => `Serving ${site} to this machine only, at:`,
    room: (site) => `Serving ${site} to the room. A learner types one of:`,
    alone: (site) => `Serving ${site}, but this machine is on no network: only it can open the page.`,
    itself: (link) => `On this machine itself: ${link}`,
    stop: 'Press Ctrl-C to stop serving.',
    noSite: (dir) => `serve: no site in ${dir}. Build it first, in the top folder: cmake --workflow --preset web`,
    noPackages:
      "serve: the page's npm packages are not installed. In the top folder, npm --prefix web ci --omit=dev installs them (and cmake --workflow --preset web does)",
    loopback: (site, host) => `Serving ${site} on ${host}, which no other machine can reach: only this one can open the page, at:`,
    forTheRoom: 'For the room: npm --prefix web run room serves every network this machine is on.',
  },
  'zh-TW': {
    usage: '用法：node serve.mjs SITE [--room [ADDRESS]] [--port N]',
    noSuchPort: (p) => `serve：沒有這個連接埠：${p}`,
    notOurs: (address, list) => `serve：${address} 不是這台電腦的位址。這台電腦的位址：\n${list}`,
    noNetwork: '（沒有：這台電腦沒有連上任何網路）',
    taken: (p) => `serve：連接埠 ${p} 已經有別的程式在用`,
    failed: (message) => `serve：${message}`,
    noFreePort: 'serve：從 8080 到 8179 都沒有可用的連接埠',
    local: (site) => `正在提供 ${site}，只有這台電腦可以開啟，網址：`,
    room: (site) => `正在把 ${site} 提供給教室裡的電腦。學生在瀏覽器輸入下面任何一個網址：`,
    alone: (site) => `正在提供 ${site}，但這台電腦沒有連上任何網路：只有它自己可以開啟網頁。`,
    itself: (link) => `在這台電腦上：${link}`,
    stop: '按 Ctrl-C 停止提供網頁。',
    noSite: (dir) => `serve：${dir} 裡沒有網站。請先在最上層的資料夾建置它：cmake --workflow --preset web`,
    noPackages: 'serve：網頁用的 npm 套件還沒安裝。在最上層的資料夾執行 npm --prefix web ci --omit=dev 就會安裝（cmake --workflow --preset web 也會）',
    loopback: (site, host) => `正在 ${host} 上提供 ${site}，別的電腦都連不到：只有這台電腦可以開啟，網址：`,
    forTheRoom: '要提供給教室：npm --prefix web run room 會在這台電腦連上的每個網路上提供網頁。',
  },
};
const { env } = process;
const posix = [env.LC_ALL, env.LC_MESSAGES, env.LANG].find(Boolean); // zh_TW.UTF-8
const system = posix ? posix.replace(/[.@].*$/, '').replace('_', '-') : Intl.DateTimeFormat().resolvedOptions().locale;
const say = words[languageOf('', [system])];
const usage = say.usage;
const fail = (message, status = 2) => {
  console.error(message);
  process.exit(status);
};

const args = process.argv.slice(2);
const given = []; // SITE, then the room's ADDRESS
let room = false;
let port = null;
for (let i = 0; i < args.length; i++) {
  if (args[i] === '--room') room = true;
  else if (args[i] === '--port') {
    port = Number(args[++i]);
    if (!Number.isInteger(port) || port < 0 || port > 65535) fail(`${say.noSuchPort(args[i])}\n${usage}`);
  } else if (args[i].startsWith('-')) fail(usage);
  else given.push(args[i]);
}
const [site, address] = given;
if (!site || given.length > (room ? 2 : 1)) fail(usage);
// A fresh clone has neither the site nor the packages: say what makes them,
// rather than serve 404s or end in a stack trace.
if (!fs.existsSync(path.join(site, 'index.html'))) fail(say.noSite(path.resolve(site)), 1);
let httpServer;
try {
  httpServer = (await import('http-server')).default;
} catch (e) {
  if (e.code !== 'ERR_MODULE_NOT_FOUND') throw e;
  fail(say.noPackages, 1);
}

// This machine's addresses on its networks: what a learner can type. A
// link-local IPv6 address needs the learner's own interface in it, so it is
// left out.
const external = () => {
  const all = Object.values(os.networkInterfaces())
    .flat()
    .filter((a) => !a.internal && !(a.family === 'IPv6' && /^fe80:/i.test(a.address)));
  return [...all.filter((a) => a.family === 'IPv4'), ...all.filter((a) => a.family === 'IPv6')];
};
const link = (host, p) => `http://${host.includes(':') ? `[${host}]` : host}:${p}/`;

let hosts; // to listen on, the first that this machine has
if (!room) hosts = ['127.0.0.1'];
else if (address) {
  const own = [...external(), ...Object.values(os.networkInterfaces()).flat().filter((a) => a.internal)];
  if (!own.some((a) => a.address === address)) {
    const list = external().map((a) => '  ' + a.address).join('\n') || '  ' + say.noNetwork;
    fail(say.notOurs(address, list));
  }
  hosts = [address];
} else hosts = ['::', '0.0.0.0']; // both families where IPv6 is on, else IPv4 alone

// The compiler's files are asked for at an address that carries their
// content's hash (?v=...): a browser may keep those for good, since another
// build asks for other addresses. Every other file is checked with the server
// on each visit (a 304 when unchanged). Responses differ with Accept-Encoding.
const kept = 'public, max-age=31536000, immutable';
const checked = 'no-cache';
const policy = (url) => {
  const { pathname, searchParams } = new URL(url, 'http://x');
  return pathname.startsWith('/clang/') && /^[0-9a-f]{16,}$/.test(searchParams.get('v') || '') ? kept : checked;
};
const headers = (req, res) => {
  res.setHeader('Vary', 'Accept-Encoding');
  const wanted = policy(req.url);
  // http-server writes one Cache-Control for every file; ours takes its place.
  const response = res.response;
  const setHeader = response.setHeader;
  response.setHeader = function (name, value) {
    return setHeader.call(this, name, String(name).toLowerCase() === 'cache-control' ? wanted : value);
  };
  res.emit('next');
};

// What the page needs, and no more, for a page that runs code from shared
// links: its own scripts and workers (a worker from a blob, the run's, for a
// page opened from the disk), WebAssembly compiled in the page, the styles
// that xterm.js and CodeMirror write, fetches of its own files; in no frame
// of another site.
const securityPolicy = [
  "default-src 'self'",
  "script-src 'self' 'wasm-unsafe-eval'",
  "worker-src 'self' blob:",
  "style-src 'self' 'unsafe-inline'",
  "img-src 'self' data: blob:",
  "connect-src 'self' blob:",
  "object-src 'none'",
  "base-uri 'none'",
  "form-action 'none'",
  "frame-ancestors 'none'",
].join('; ');
const security = (req, res) => {
  res.setHeader('Content-Security-Policy', securityPolicy);
  res.setHeader('X-Content-Type-Options', 'nosniff');
  res.setHeader('Referrer-Policy', 'no-referrer');
  res.setHeader('X-Frame-Options', 'DENY');
  res.emit('next');
};

// Only the site's own files: a path with NUL in it (which http-server answers
// with a 500 that names the site's folder), or one that cannot be decoded, is
// refused; one that leads out of the site, by a symbolic link in it, is not
// found.
const siteReal = fs.realpathSync(site);
const refuse = (res, status, text) => {
  res.statusCode = status;
  res.setHeader('Content-Type', 'text/plain; charset=utf-8');
  res.end(text + '\n');
};
const onlyTheSite = (req, res) => {
  let pathname;
  try {
    pathname = decodeURIComponent(new URL(req.url, 'http://x').pathname);
  } catch {
    return refuse(res, 400, 'Bad Request');
  }
  if (pathname.includes('\0')) return refuse(res, 400, 'Bad Request');
  let real = null;
  try {
    real = fs.realpathSync(path.join(siteReal, pathname));
  } catch {
    // not there: http-server says so
  }
  if (real !== null && real !== siteReal && !real.startsWith(siteReal + path.sep)) return refuse(res, 404, 'Not Found');
  return res.emit('next');
};

const server = httpServer.createServer({
  root: site,
  gzip: true,
  brotli: true,
  cache: checked,
  showDir: 'false',
  before: [security, onlyTheSite, headers],
});

const listen = (p, host) =>
  new Promise((resolve, reject) => {
    const onError = (e) => reject(e);
    server.server.once('error', onError);
    server.server.listen(p, host, () => {
      server.server.off('error', onError);
      resolve(server.server.address().port);
    });
  });

async function start() {
  const ports = port === null ? Array.from({ length: 100 }, (_, i) => 8080 + i) : [port];
  for (const host of hosts) {
    for (const p of ports) {
      try {
        return [host, await listen(p, host)];
      } catch (e) {
        if (e.code === 'EADDRINUSE' && p !== ports[ports.length - 1]) continue;
        // No IPv6 on this machine: IPv4 alone.
        if ((e.code === 'EAFNOSUPPORT' || e.code === 'EADDRNOTAVAIL') && host === '::') break;
        fail(e.code === 'EADDRINUSE' ? say.taken(p) : say.failed(e.message));
      }
    }
  }
  return fail(say.noFreePort);
}

const [host, listening] = await start();
if (!room) {
  console.log(`${say.local(site)}\n  ${link('127.0.0.1', listening)}`);
} else {
  const all = host === '::' || host === '0.0.0.0';
  const families = host === '::' ? ['IPv4', 'IPv6'] : ['IPv4'];
  const addresses = all ? external().filter((a) => families.includes(a.family)).map((a) => a.address) : [host];
  // An address of this machine's own loopback reaches no other machine.
  const own = new Set(Object.values(os.networkInterfaces()).flat().filter((a) => a.internal).map((a) => a.address));
  const alone = !all && own.has(host);
  console.log(alone ? say.loopback(site, host) : addresses.length ? say.room(site) : say.alone(site));
  for (const a of addresses) console.log('  ' + link(a, listening));
  if (alone) console.log(say.forTheRoom);
  if (all) console.log(say.itself(link('127.0.0.1', listening)));
}
console.log(say.stop);
const stop = () => {
  server.close();
  process.exit(0);
};
process.on('SIGINT', stop);
process.on('SIGTERM', stop);
