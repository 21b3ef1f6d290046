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

// { step, input } from a fragment, or null when it names no step.
export function momentOf(hash) {
  const params = new URLSearchParams();
  for (const part of hash.replace(/^#/, '').split('&')) {
    const eq = part.indexOf('=');
    if (eq < 0) continue;
    try {
      params.set(decodeURIComponent(part.slice(0, eq)), decodeURIComponent(part.slice(eq + 1)));
    } catch {
      // not a fragment of ours
    }
  }
  const step = Number(params.get('step'));
  if (!Number.isInteger(step) || step < 1) return null;
  return { step, input: params.get('input') ?? '' };
}

// The originals with what the fragment changes, or null when it changes none.
export function filesFromFragment(hash, originals, first) {
  const files = { ...originals };
  let any = false;
  for (const part of hash.replace(/^#/, '').split('&')) {
    const eq = part.indexOf('=');
    if (eq < 0) continue;
    let key;
    let text;
    try {
      key = decodeURIComponent(part.slice(0, eq));
      text = decodeURIComponent(part.slice(eq + 1));
    } catch {
      continue; // not a fragment of ours
    }
    if (key === 'source') key = first;
    if (Object.hasOwn(originals, key)) {
      files[key] = text;
      any = true;
    }
  }
  return any ? files : null;
}
