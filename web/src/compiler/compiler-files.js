// The compiler's files by an address that carries each one's content hash
// (clang/NAME?v=HASH, from clang/files.json, which the build writes): a server
// may then let the browser keep them for good, since a file that changes is
// asked for at another address. clang/files.json itself is checked with the
// server on each visit. The worker's own fetch puts the hash on every address
// in clang/, so that nothing that loads the compiler asks by a plain name.

import { fetchTimeout } from '../shared/limits.js';
import { patient } from '../shared/patient.js';

let listing = null;
const plain = globalThis.fetch.bind(globalThis); // before fetchHashed replaces it

// { NAME: { size, hash } } for the files of clang/; {} where it cannot be had
// (a page from the disk, an older build).
export function compilerFiles(base = self.location.href) {
  listing ??= plain(new URL('clang/files.json', base), { signal: AbortSignal.timeout(fetchTimeout) })
    .then((response) => (response.ok ? response.json() : {}))
    .catch(() => ({}));
  return listing;
}

// ADDRESS with its file's hash, when it names a listed file of clang/.
export function hashed(address, files, base = self.location.href) {
  const url = new URL(address, base);
  const dir = new URL('clang/', base);
  if (url.origin !== dir.origin || !url.pathname.startsWith(dir.pathname)) return url;
  const entry = files[decodeURIComponent(url.pathname.slice(dir.pathname.length))];
  if (entry?.hash && !url.searchParams.has('v')) url.searchParams.set('v', entry.hash);
  return url;
}

// Every fetch in this worker, to clang/, by the hashed address.
export function fetchHashed(scope = self) {
  const before = scope.fetch.bind(scope);
  scope.fetch = async (input, init) => {
    if (input instanceof Request) return before(input, init);
    return before(hashed(input, await compilerFiles()), init);
  };
}

// Why the compiler could not load, for the page to say in its own words:
// 'damaged' (a file's bytes are not those its hash names, even past the
// cache), 'timeout' (a server that took the request and said nothing more).
export class Fault extends Error {
  constructor(fault, message) {
    super(message);
    this.fault = fault;
  }
}

const hex = (digest) => [...new Uint8Array(digest)].map((b) => b.toString(16).padStart(2, '0')).join('');

// Whether BYTES are the file ENTRY lists: its size always; the start of its
// SHA-256 where SubtleCrypto is (a secure context: https, or this machine).
async function intact(bytes, entry) {
  if (bytes.byteLength !== entry.size) return false;
  if (!globalThis.crypto?.subtle) return true;
  return hex(await crypto.subtle.digest('SHA-256', bytes)).startsWith(entry.hash);
}

// clang/NAME fetched and handed to use(response), which resolves to what it
// makes of it; its bytes meanwhile checked against clang/files.json. A file
// that is not what the list says, as a browser may keep a cut one for good,
// is fetched once more past the cache, and use is given that one; if it is
// still wrong, a Fault 'damaged', whatever use made of it. An unlisted file
// (the page from the disk, an older build) is used unchecked.
export async function fetchChecked(name, use, base = self.location.href) {
  const entry = (await compilerFiles(base))[name];
  const url = new URL('clang/' + name, base);
  for (const cache of entry?.hash ? ['default', 'reload'] : ['default']) {
    const { response, timedOut } = await patient(url, { cache });
    if (!response.ok) throw new Error(name + ': ' + response.status);
    // The response itself goes to use, with its address (which Chromium's code
    // cache keys a compiled module by); a clone of it is hashed meanwhile.
    const copy = entry?.hash && response.body ? response.clone() : null;
    const checked = copy ? copy.arrayBuffer().then((bytes) => intact(bytes, entry)) : Promise.resolve(true);
    const [made, fine] = await Promise.allSettled([use(response), checked]);
    if (timedOut()) throw new Fault('timeout', `${name}: no answer`);
    if (fine.status === 'rejected') throw fine.reason;
    if (fine.value) {
      if (made.status === 'rejected') throw made.reason;
      return made.value;
    }
  }
  throw new Fault('damaged', `${name} came damaged`);
}
