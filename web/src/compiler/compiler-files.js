// The compiler's files by an address that carries each one's content hash
// (clang/NAME?v=HASH, from clang/files.json, which the build writes): a server
// may then let the browser keep them for good, since a file that changes is
// asked for at another address. clang/files.json itself is checked with the
// server on each visit. The worker's own fetch puts the hash on every address
// in clang/, so that nothing that loads the compiler asks by a plain name.

let listing = null;
const plain = globalThis.fetch.bind(globalThis); // before fetchHashed replaces it

// { NAME: { size, hash } } for the files of clang/; {} where it cannot be had
// (a page from the disk, an older build).
export function compilerFiles(base = self.location.href) {
  listing ??= plain(new URL('clang/files.json', base))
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
