// Whether this engine has Promise Integration (JSPI): a program can then wait
// for input in the middle of its run, and an edited program can run at all.
export const canWait =
  typeof WebAssembly.Suspending === 'function' && typeof WebAssembly.promising === 'function';
