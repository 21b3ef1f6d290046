// The exercises of the checkout, read and parsed: every exercises/<program>/NN-id.md,
// in the order of the programs and then of their numbers. A fault in a file
// throws with its file and line.
import fs from 'node:fs';
import path from 'node:path';
import { parseExercise, ExerciseError } from '../src/exercise/format.js';
import { programs } from '../src/page/programs.js';

export function readExercises(root) {
  const found = [];
  const dir = path.join(root, 'exercises');
  for (const program of Object.keys(programs)) {
    const own = path.join(dir, program);
    if (!fs.existsSync(own)) continue;
    for (const name of fs.readdirSync(own).filter((n) => n.endsWith('.md')).sort()) {
      const file = `exercises/${program}/${name}`;
      const m = /^\d\d-([a-z][a-z0-9-]*)\.md$/.exec(name);
      if (!m) throw new ExerciseError(file, 0, 'an exercise file is named NN-id.md');
      const exercise = parseExercise(fs.readFileSync(path.join(root, file), 'utf8'), file, Object.keys(programs));
      if (exercise.id !== m[1]) throw new ExerciseError(file, 1, `the id is "${exercise.id}", the file's name says "${m[1]}"`);
      if (exercise.program !== program) throw new ExerciseError(file, 1, `the program is "${exercise.program}", the folder says "${program}"`);
      if (found.some((e) => e.id === exercise.id)) throw new ExerciseError(file, 1, `the id "${exercise.id}" is another exercise's too`);
      found.push(exercise);
    }
  }
  return found;
}
