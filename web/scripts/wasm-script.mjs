// Writes a program's .wasm as a script that holds it in base64, for a page
// opened from the disk, where a browser fetches nothing but may run scripts.
// Usage: node wasm-script.mjs NAME IN.wasm OUT.js
import fs from 'node:fs';

const [name, input, output] = process.argv.slice(2);
const base64 = fs.readFileSync(input).toString('base64');
fs.writeFileSync(output, `(globalThis.recordsWasm ??= {})[${JSON.stringify(name)}] = "${base64}";\n`);
