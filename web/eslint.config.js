// ESLint on the page's JavaScript (tools/lint.sh): the recommended rules, with
// the globals of where each folder of src/ runs, and of Node.js for the
// scripts. src/'s folders are kept apart by where their code runs: the page
// starts the compiler's and the run's workers but imports neither's code; the
// compiler and the run never import each other; shared/, the stepper's
// decoding and the exercises' format and checker are plain values, with no DOM and no page, so that any of them can
// use them; the run worker loads no words.
import js from '@eslint/js';
import globals from 'globals';

// Imports from these folders of src/ are refused, each with why.
const apart = (from, why) => ({
  'no-restricted-imports': [
    'error',
    { patterns: from.map((folder) => ({ group: [`**/${folder}/*`, `**/${folder}`], message: why })) },
  ],
});
// What runs anywhere: the language's own globals and those of both a page
// and a worker that are not the DOM.
const plain = {
  ...globals.es2021,
  TextDecoder: 'readonly',
  TextEncoder: 'readonly',
  WebAssembly: 'readonly',
  structuredClone: 'readonly',
  console: 'readonly',
  // A page's and a worker's alike.
  fetch: 'readonly',
  AbortController: 'readonly',
  Response: 'readonly',
  TransformStream: 'readonly',
  setTimeout: 'readonly',
  clearTimeout: 'readonly',
};

export default [
  { ignores: ['node_modules/'] },
  js.configs.recommended,
  {
    files: ['src/**/*.js'],
    // A console's line discipline and its escapes are control characters.
    rules: { 'no-control-regex': 'off' },
  },
  {
    files: ['src/page/**/*.js', 'src/i18n/**/*.js'],
    languageOptions: { globals: globals.browser },
  },
  {
    files: ['src/page/**/*.js'],
    rules: apart(['compiler', 'run'], 'the page talks to the compiler and the run through their workers only'),
  },
  {
    files: ['src/compiler/**/*.js'],
    languageOptions: { globals: globals.worker },
    rules: apart(['page', 'run'], 'the compiler runs in its worker: no page, no run'),
  },
  {
    files: ['src/run/**/*.js'],
    languageOptions: { globals: globals.worker },
    rules: apart(['page', 'compiler', 'i18n'], 'the run runs in its worker: no page, no compiler, no words'),
  },
  {
    files: ['src/shared/**/*.js', 'src/stepper/**/*.js', 'src/exercise/**/*.js'],
    languageOptions: { globals: plain },
    rules: apart(['page', 'compiler', 'run'], 'plain values, for every context: no page, no worker of its own'),
  },
  { files: ['scripts/*.mjs', 'node/*.mjs', 'eslint.config.js', 'test/**/*.mjs'], languageOptions: { globals: globals.node } },
];
