// WebAssembly's Promise Integration (JSPI), not yet in TypeScript's lib: an
// import that may return a Promise, which the module waits for, and an export
// that then returns one. Only what this page uses of it.
declare namespace WebAssembly {
  class Suspending {
    constructor(wait: (...args: any[]) => unknown);
  }
  function promising(run: Function): (...args: any[]) => Promise<any>;
}
