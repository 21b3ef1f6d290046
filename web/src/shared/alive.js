// A worker's sign of life, for the page that started it: { loaded: name }
// once its script has run, and a Web Lock of that name held until the worker
// ends (closed, ended or crashed), which the page asks for in order to hear
// of its end (page/workers.js). Locks need a secure context (https, or this
// machine's own address): elsewhere the name is null, and only the start is
// heard.
export function loaded(scope) {
  const locks = scope.navigator?.locks;
  if (!locks) {
    scope.postMessage({ loaded: null });
    return;
  }
  const name = 'worker-' + scope.crypto.randomUUID();
  // A lock refused (an origin that may have none) still says it has loaded.
  locks
    .request(name, () => {
      scope.postMessage({ loaded: name });
      return new Promise(() => {}); // held for the worker's life
    })
    .catch(() => scope.postMessage({ loaded: null }));
}
