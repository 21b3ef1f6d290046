// An edit in the address's fragment: `source=` for the program's first file,
// each other file by its own name, only the edited ones, each text as
// encodeURIComponent gives it.

// A stepped run's moment may follow: `step=N` and `input=` what was typed
// up to it (each Enter a line feed), so that a link opens at that step.

// files and originals: { name: text }; first: the name of the first file;
// moment: { step, input } or null.
export function fragmentOf(files, originals, first, moment = null) {
  const parts = [];
  for (const [file, text] of Object.entries(files)) {
    if (text === originals[file]) continue;
    parts.push((file === first ? 'source' : encodeURIComponent(file)) + '=' + encodeURIComponent(text));
  }
  if (moment) parts.push('step=' + moment.step, 'input=' + encodeURIComponent(moment.input));
  return parts.join('&');
}

// A link cut short, or mangled on its way (a mail program, a chat), has
// escapes decodeURIComponent refuses: %FF, %ZZ, %E4%B8. What can be read is
// kept: a % without two hex digits after it as it stands, bytes that are not
// UTF-8 as U+FFFD.
function leniently(text) {
  try {
    return decodeURIComponent(text);
  } catch {
    const bytes = [];
    const utf8 = new TextEncoder();
    for (let i = 0; i < text.length; i++) {
      if (text[i] === '%' && /^[0-9a-fA-F]{2}$/.test(text.slice(i + 1, i + 3))) {
        bytes.push(parseInt(text.slice(i + 1, i + 3), 16));
        i += 2;
      } else {
        const c = String.fromCodePoint(/** @type {number} */ (text.codePointAt(i)));
        bytes.push(...utf8.encode(c));
        i += c.length - 1;
      }
    }
    return new TextDecoder().decode(new Uint8Array(bytes));
  }
}

function readable(text) {
  try {
    decodeURIComponent(text);
    return true;
  } catch {
    return false;
  }
}

// The fragment's parts, each read as far as it can be; whole: read without a fault.
function partsOf(hash) {
  const parts = [];
  for (const part of hash.replace(/^#/, '').split('&')) {
    const eq = part.indexOf('=');
    if (eq < 0) continue;
    parts.push({ key: leniently(part.slice(0, eq)), text: leniently(part.slice(eq + 1)), whole: readable(part) });
  }
  return parts;
}

// The names of the link's parts (files, the typed input) that could not be
// read whole: the page says so.
export function unreadableIn(hash, originals, first) {
  return partsOf(hash)
    .filter(({ key, whole }) => !whole && (key === 'source' || key === 'input' || key === 'step' || Object.hasOwn(originals, key)))
    .map(({ key }) => (key === 'source' ? first : key));
}

// { step, input } from a fragment, or null when it names no step.
export function momentOf(hash) {
  const params = new URLSearchParams();
  for (const { key, text } of partsOf(hash)) params.set(key, text);
  const step = Number(params.get('step'));
  if (!Number.isInteger(step) || step < 1) return null;
  return { step, input: params.get('input') ?? '' };
}

// The originals with what the fragment changes, or null when it changes none.
export function filesFromFragment(hash, originals, first) {
  const files = { ...originals };
  let any = false;
  for (const { key: named, text } of partsOf(hash)) {
    const key = named === 'source' ? first : named;
    if (Object.hasOwn(originals, key)) {
      files[key] = text;
      any = true;
    }
  }
  return any ? files : null;
}
