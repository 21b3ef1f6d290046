// The three programs and the files each is made of, in the order the page
// shows them: programs.json, which the build reads too.
import files from '../../programs.json' with { type: 'json' };

export const programs = Object.fromEntries(Object.entries(files).map(([name, list]) => [name, { files: list }]));

// A file as the compiler sees it: by its own name, in one folder.
export const baseName = (path) => path.slice(path.lastIndexOf('/') + 1);
