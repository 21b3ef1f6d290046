// An edit in the address's fragment: `source=` for the program's first file,
// each other file by its own name, only the edited ones, each text as
// encodeURIComponent gives it.

// files and originals: { name: text }; first: the name of the first file.
export function fragmentOf(files, originals, first) {
  const parts = [];
  for (const [file, text] of Object.entries(files)) {
    if (text === originals[file]) continue;
    parts.push((file === first ? 'source' : encodeURIComponent(file)) + '=' + encodeURIComponent(text));
  }
  return parts.join('&');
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
    if (key in files) {
      files[key] = text;
      any = true;
    }
  }
  return any ? files : null;
}
