// How far one stepped run is stepped: past this many steps it stops stepping,
// and only Continue goes on.
export const stepLimit = 100000;
// How long a fetch of the page's may go without a byte (its answer's headers
// or the next piece of its body), and a worker without starting, before the
// page gives it up as a server that took the request and will not answer.
export const fetchTimeout = 15000;

// Back reaches this many states at most; older ones are let go, so that a long
// stepped run holds bounded memory.
export const maxKept = 10000;
// and this many bytes of them, about: a deep recursion's states are large.
// The run's worker holds no more than these of the states it passes, so that
// it sends the page only what the page can keep.
export const maxKeptBytes = 64 << 20;

// About how much a snapshot holds, in bytes.
export function snapshotBytes(snapshot) {
  let n = 256;
  const add = (list) => {
    for (const v of list || []) n += 64 + (v.bytes?.length || 0) * (v.unwritten ? 2 : 1);
  };
  for (const f of snapshot.frames) add(f.vars);
  add(snapshot.globals);
  add(snapshot.heap);
  return n + (snapshot.freed?.length || 0) * 16;
}
