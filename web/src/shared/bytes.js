// Pieces of bytes as one array, in their order: what a program, Clang or a
// worker wrote in many writes, read as a whole.
export function joinBytes(parts) {
  const all = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const p of parts) {
    all.set(p, at);
    at += p.length;
  }
  return all;
}
