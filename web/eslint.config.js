// ESLint on the page's JavaScript (tools/lint.sh): the recommended rules, with
// the globals of a page and a worker for src/ and of Node.js for the scripts.
import js from '@eslint/js';
import globals from 'globals';

export default [
  { ignores: ['node_modules/'] },
  js.configs.recommended,
  {
    files: ['src/**/*.js'],
    languageOptions: { globals: { ...globals.browser, ...globals.worker } },
    // A console's line discipline and its escapes are control characters.
    rules: { 'no-control-regex': 'off' },
  },
  { files: ['*.mjs', 'eslint.config.js'], languageOptions: { globals: globals.node } },
];
