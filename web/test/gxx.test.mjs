// The page against g++ on this machine: a header left out is refused where
// g++ refuses it, with g++'s words and the header it needs; the table of
// headers is the one g++ gives now; a division that traps natively crashes
// with its status and line; a source with no main is refused at the link as
// g++ refuses it. Usage: node web/test/gxx.test.mjs SITE_DIR
// Skips (77) where there is no g++.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { execFileSync, spawnSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { pageCompiler } from './clang.mjs';
import { compile, compileStepped } from '../src/compiler/compiler.js';
import { runWasi } from '../src/run/runner.js';
import en from '../src/i18n/en.js';
import { headerOf } from '../src/compiler/header-names.js';
import { gxxTable, gxxVersion, moduleText } from '../scripts/gxx-headers.mjs';

const site = process.argv[2];
const root = path.join(path.dirname(fileURLToPath(import.meta.url)), '../..');
if (spawnSync('g++', ['--version']).error) {
  console.log('skipped: no g++ here');
  process.exit(77);
}
const { clang, prelude } = await pageCompiler(site);

test('the table of headers is the one g++ gives on this machine', async () => {
  const made = moduleText(await gxxTable(), await gxxVersion());
  // A clone with Windows line ends (core.autocrlf) has CR LF in it.
  const kept = fs.readFileSync(path.join(root, 'web/src/compiler/gxx-headers.js'), 'utf8').replace(/\r\n/g, '\n');
  assert.equal(kept, made, 'web/src/compiler/gxx-headers.js is not what g++ gives: node web/scripts/gxx-headers.mjs makes it anew');
});

// g++'s verdict on a program's files: each "name not declared" error as
// "line:column 'name' <header>" (the header from g++'s note, where it gives one).
function gxxSays(files) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'records-gxx-'));
  try {
    for (const [name, text] of Object.entries(files)) fs.writeFileSync(path.join(dir, name), text);
    const sources = Object.keys(files).filter((f) => f.endsWith('.cpp'));
    const run = spawnSync('g++', ['-std=c++17', '-fsyntax-only', ...sources], { cwd: dir, encoding: 'utf8', env: { ...process.env, LC_ALL: 'C' } });
    return { ok: run.status === 0, errors: undeclared(run.stderr, /note: '(?:std::)?(\w+)' is defined in header '<(\w+)>'/) };
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}
const pageSays = async (files) => {
  const { wasm, messages } = await compile(clang, files, prelude);
  return { ok: Boolean(wasm), errors: undeclared(messages, /error: '(\w+)' .*; g\+\+ needs #include <(\w+)>$/), messages };
};
// "file:line 'name'" and the column for each error that a name of the table
// is not declared, and the header that the message or its note names.
function undeclared(said, header) {
  const out = [];
  let last = null;
  for (const line of said.split('\n')) {
    const e = /^([\w.]+):(\d+):(\d+): error: (?:'(?:::)?(\w+)' (?:was not declared in this scope|is not a member of 'std'|has not been declared(?: in '(?:std|::)')?)|use of undeclared identifier '(\w+)'|no (?:template |member )?named '(\w+)' in namespace 'std')/.exec(line);
    const name = e && (e[4] || e[5] || e[6]);
    // What follows from an earlier error (a variable whose type was not
    // declared) is g++'s alone.
    if (name && headerOf[name]) out.push((last = { at: `${e[1]}:${e[2]} '${name}'`, column: Number(e[3]), header: null }));
    const h = header.exec(line);
    if (h && last && last.at.endsWith(`'${h[1]}'`)) last.header = h[2];
  }
  return out;
}

// Small programs as learners write them: each is refused by the page exactly
// where g++ refuses it.
const programs = [
  ['strcpy with <iostream> alone', '#include <iostream>\nusing namespace std;\nint main() {\n    char a[10];\n    strcpy(a, "hi");\n    cout << a << endl;\n}\n'],
  ['a using-declaration from the global namespace, and a name qualified by it', '#include <iostream>\nusing ::strcpy;\nint main() {\n    char a[3];\n    ::strcat(a, "y");\n}\n'],
  ['strcpy with <cstring>', '#include <iostream>\n#include <cstring>\nint main() {\n    char a[10];\n    std::strcpy(a, "hi");\n    std::cout << a << std::strlen(a) << "\\n";\n}\n'],
  ['std::strlen with <string.h>, which has no std::', '#include <iostream>\n#include <string.h>\nint main() {\n    std::cout << strlen("ab") << std::strlen("abc") << "\\n";\n}\n'],
  ['memset and strcmp, qualified and not', '#include <iostream>\nint main() {\n    char a[4];\n    std::memset(a, 0, 4);\n    return strcmp(a, "");\n}\n'],
  ['printf and getchar with <iostream>', '#include <iostream>\nint main() {\n    std::printf("%d\\n", 1);\n    return getchar();\n}\n'],
  ['rand, atoi and exit with <string>', '#include <string>\nint main() {\n    srand(1);\n    return atoi("1") + rand() * 0;\n}\n'],
  ['sqrt and pow with <iostream>', '#include <iostream>\nint main() {\n    std::cout << sqrt(2.0) << std::pow(2, 3);\n}\n'],
  ['sqrt with <cmath>', '#include <cmath>\nint main() {\n    return (int)std::sqrt(4.0) + (int)fabs(-1.0);\n}\n'],
  ['toupper and isdigit with <iostream>', '#include <iostream>\nint main() {\n    return toupper(\'a\') + std::isdigit(\'1\');\n}\n'],
  ['sort with <vector> alone', '#include <iostream>\n#include <vector>\nusing namespace std;\nint main() {\n    vector<int> v{3, 1};\n    sort(v.begin(), v.end());\n    std::reverse(v.begin(), v.end());\n    cout << max(v[0], v[1]) << endl;\n}\n'],
  ['sort with <algorithm>', '#include <algorithm>\n#include <vector>\nint main() {\n    std::vector<int> v{3, 1};\n    std::sort(v.begin(), v.end());\n    return std::count(v.begin(), v.end(), 1);\n}\n'],
  ['vector with <iostream> alone', '#include <iostream>\nusing namespace std;\nint main() {\n    vector<int> v(2);\n    std::vector<char> w;\n    cout << v.size() << w.size();\n}\n'],
  ['string, getline and to_string with <iostream>', '#include <iostream>\nusing namespace std;\nint main() {\n    string s;\n    getline(cin, s);\n    cout << to_string(s.size()) << stoi("1") << endl;\n}\n'],
  ['setw with <iostream> alone', '#include <iostream>\nint main() {\n    std::cout << std::setw(5) << 1 << std::endl;\n}\n'],
  ['setw with <iomanip>', '#include <iostream>\n#include <iomanip>\nusing namespace std;\nint main() {\n    cout << setw(5) << setprecision(2) << fixed << 1.5 << endl;\n}\n'],
  ['a using-declaration of a name not declared', '#include <iostream>\nusing std::strcpy;\nint main() {\n    char a[3];\n    strcpy(a, "x");\n}\n'],
  ['a function of the program\'s own named as the library\'s', '#include <iostream>\nusing namespace std;\nint count(int n) { return n; }\nstruct rec { int find; string vector; };\nint main() {\n    int fill = 1;\n    rec r{1, "x"};\n    cout << count(2) << fill << r.find << r.vector << endl;\n}\n'],
  ['a record of the program\'s own named vector', '#include <iostream>\nstruct vector { int x; };\nint main() {\n    vector v{1};\n    std::cout << v.x;\n}\n'],
  ['names in comments and strings are not uses', '#include <iostream>\n// strcpy(a, b) needs <cstring>\nint main() {\n    std::cout << "strcpy vector sort" << std::endl; /* std::sort */\n}\n'],
  ['a use in a header of the program\'s own, which includes <iostream>', {
    'main.cpp': '#include "names.h"\nint main() {\n    char a[4];\n    copy(a, "ab");\n}\n',
    'names.h': '#include <iostream>\ninline void copy(char *to, const char *from) {\n    strcpy(to, from);\n}\n',
  }],
  ['a name in a macro of the program\'s own', '#include <iostream>\n#define COPY(a, b) strcpy(a, b)\nint main() {\n    char a[3];\n    COPY(a, "x");\n    ::strcat(a, "y");\n}\n'],
  ['std::string with <vector> alone', '#include <vector>\nint main() {\n    std::vector<std::string> v;\n    return (int)v.size();\n}\n'],
  ['two sources, one of which leaves out <cstring>', {
    'a.cpp': '#include <cstring>\nint length(const char *s) {\n    return (int)strlen(s);\n}\n',
    'b.cpp': '#include <iostream>\nint length(const char *s);\nint main() {\n    std::cout << length("ab") << strlen("ab");\n}\n',
  }],
  ['INT_MAX and INT_MIN with <iostream> alone', '#include <iostream>\nusing namespace std;\nint main() {\n    int lowest = INT_MAX; // INT_MIN\n    cout << lowest << "INT_MIN" << INT_MIN << endl;\n}\n'],
  ['INT_MAX with <climits>, DBL_MAX with <cfloat>', '#include <climits>\n#include <cfloat>\nint main() {\n    return INT_MAX + (DBL_MAX > 0) - INT_MAX;\n}\n'],
  ['EOF and RAND_MAX with <iostream>, LLONG_MAX and INFINITY with <cmath>', '#include <iostream>\n#include <cmath>\nint main() {\n    std::cout << EOF << RAND_MAX << LLONG_MAX << INFINITY;\n}\n'],
  ['a macro the program defines itself', '#include <iostream>\n#define CHAR_BIT 8\nint main() {\n    return CHAR_BIT - 8;\n}\n'],
  ['bits/stdc++.h brings every header', '#include <bits/stdc++.h>\nusing namespace std;\nint main() {\n    vector<int> v{3, 1};\n    sort(v.begin(), v.end());\n    map<string, int> m;\n    char a[4];\n    strcpy(a, "ab");\n    cout << setw(4) << INT_MAX << sqrt(2.0) << m.size() << a << endl;\n}\n'],
  ['a header of the program\'s own brings <cstring>', {
    'main.cpp': '#include "names.h"\nint main() {\n    char a[4];\n    strcpy(a, "ab");\n    return (int)strlen(a);\n}\n',
    'names.h': '#include <cstring>\n',
  }],
];

for (const [what, source] of programs) {
  test(what, async () => {
    const files = typeof source === 'string' ? { 'program.cpp': source } : source;
    const gxx = gxxSays(files);
    const page = await pageSays(files);
    assert.equal(page.ok, gxx.ok, page.messages);
    assert.deepEqual(page.errors.map((e) => e.at), gxx.errors.map((e) => e.at), page.messages);
    // Where the page's words are g++'s, the column and the header are too
    // (Clang's own errors mark the qualifier's column).
    for (const [i, e] of gxx.errors.entries()) {
      if (!page.errors[i].header) continue;
      assert.equal(page.errors[i].column, e.column, e.at);
      if (e.header) assert.equal(page.errors[i].header, e.header, e.at);
    }
  });
}

test('Step refuses a header left out as Run does, from the syntax tree it steps by', async () => {
  const made = await compileStepped(clang, { 'program.cpp': programs[0][1] }, prelude);
  assert.equal(made.wasm, null);
  assert.match(made.messages, /^program\.cpp:5:5: error: 'strcpy' was not declared in this scope; g\+\+ needs #include <cstring>$/m);
});

// A program run on the page: what it wrote to each stream, its status and
// what the page says of its crash.
async function pageRun(files) {
  const { wasm, messages } = await compile(clang, files, prelude);
  assert.ok(wasm, messages);
  const out = { 1: '', 2: '' };
  const run = await runWasi(await WebAssembly.compile(wasm), {
    write: (fd, bytes) => (out[fd] += new TextDecoder().decode(bytes)),
    read: () => new Uint8Array(0),
    pause: () => {},
  });
  return { ...run, crashed: run.fault && en.fault(run.fault), stdout: out[1], stderr: out[2] };
}
// The same program built by g++ and run here: its status as a shell gives it
// (128 and the signal's number for a crash), and its output.
function nativeRun(source) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'records-gxx-'));
  try {
    fs.writeFileSync(path.join(dir, 'program.cpp'), source);
    execFileSync('g++', ['-std=c++17', '-O0', '-o', 'program', 'program.cpp'], { cwd: dir });
    const run = spawnSync(path.join(dir, 'program'), { encoding: 'utf8' });
    return { status: run.signal ? 128 + os.constants.signals[run.signal] : run.status, stdout: run.stdout };
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// Each divides by what main gets from argc (1), so that nothing is known
// before the run.
const divisions = [
  ['int / 0', 'int main(int argc, char **) {\n    int zero = argc - 1;\n    return 7 / zero;\n}\n', 'division by zero, line 3'],
  ['int % 0', 'int main(int argc, char **) {\n    int zero = argc - 1;\n    return 7 % zero;\n}\n', 'division by zero, line 3'],
  ['unsigned / 0', 'int main(int argc, char **) {\n    unsigned zero = argc - 1;\n    return 7u / zero;\n}\n', 'division by zero, line 3'],
  ['long long / 0', 'int main(int argc, char **) {\n    long long zero = argc - 1;\n    return (int)(7LL / zero);\n}\n', 'division by zero, line 3'],
  ['INT_MIN / -1', 'int main(int argc, char **) {\n    int low = INT_MIN;\n    return low / -argc;\n}\n', 'division overflow, the lowest value divided by -1, line 3'],
  ['INT_MIN % -1', 'int main(int argc, char **) {\n    int low = INT_MIN;\n    return low % -argc;\n}\n', 'division overflow, the lowest value divided by -1, line 3'],
  ['LLONG_MIN / -1', 'int main(int argc, char **) {\n    long long low = LLONG_MIN;\n    return (int)(low / -argc);\n}\n', 'division overflow, the lowest value divided by -1, line 3'],
  // Overflows that the same check sees, which run on as natively.
  ['INT_MAX + 1, INT_MIN - 1, INT_MIN * -1 and -INT_MIN wrap round', 'int main(int argc, char **) {\n    int high = INT_MAX, low = INT_MIN;\n    std::printf("%d %d %d %d\\n", high + argc, low - argc, low * -argc, -(low * argc));\n}\n', undefined],
  ['a division that divides', 'int main(int argc, char **) {\n    std::printf("%d %d\\n", 7 / (argc + 1), -7 % (argc + 1));\n}\n', undefined],
];
for (const [what, body, crashed] of divisions) {
  test(`${what}: as g++'s program, ${crashed ? 'crashed: ' + crashed : 'runs on'}`, async () => {
    const source = '#include <climits>\n#include <cstdio>\n' + body;
    const native = nativeRun(source);
    const page = await pageRun({ 'program.cpp': source });
    assert.equal(page.status, native.status);
    assert.equal(page.crashed, crashed && crashed.replace(/line (\d+)/, (m, n) => `line ${Number(n) + 2}`));
    if (!crashed) assert.equal(page.stdout, native.stdout);
    if (crashed) assert.equal(native.status, 136, 'SIGFPE natively');
  });
}

// Programs that g++ builds, or refuses, for which the page's Clang judges
// otherwise by itself: each is built or refused as g++ does, and where built
// it runs to the same output and status.
const judged = [
  ['a global named count, with using namespace std', '#include <iostream>\nusing namespace std;\nint count = 0;\nint main() {\n    count++;\n    cout << count << endl;\n}\n'],
  ['narrowing from a variable in braces: a warning', '#include <iostream>\nstruct reading { int value; char c; };\nint main() {\n    double d = 2.5;\n    int big = 300;\n    reading r{d, big};\n    std::cout << r.value << (int)r.c << std::endl;\n}\n'],
  ['narrowing from a constant in braces: an error', 'struct reading { int value; };\nint main() {\n    reading r{2.0};\n    return r.value;\n}\n'],
  ['narrowing from a constant and from a variable: an error', 'struct reading { int value; };\nint main() {\n    double d = 2.5;\n    reading r{d}, s{-1.5e3};\n    return r.value + s.value;\n}\n'],
  ['bits/stdc++.h, run', '#include <bits/stdc++.h>\nusing namespace std;\nint main() {\n    deque<int> q{2, 1};\n    cout << *max_element(q.begin(), q.end()) << INT_MIN << endl;\n}\n'],
];
for (const [what, source] of judged) {
  test(`${what}: as g++ judges it`, async () => {
    const files = { 'program.cpp': source };
    const gxx = gxxSays(files);
    const page = await pageSays(files);
    assert.equal(page.ok, gxx.ok, page.messages);
    if (!gxx.ok) return;
    const native = nativeRun(source);
    const run = await pageRun(files);
    assert.deepEqual([run.status, run.stdout], [native.status, native.stdout]);
  });
}
test('Step takes a narrowing from a variable as Run does', async () => {
  const made = await compileStepped(clang, { 'program.cpp': judged[1][1] }, prelude);
  assert.ok(made.wasm, made.messages);
  assert.match(made.messages, /^program\.cpp:6:15: warning: type 'double' cannot be narrowed/m);
});

test('a try is refused, with a note at its line that the page has no exceptions', async () => {
  const source = '#include <iostream>\n#include <string>\nint main() {\n    try {\n        std::cout << std::stoi("x");\n    } catch (...) {\n        std::cout << "bad";\n    }\n}\n';
  assert.equal(nativeRun(source).stdout, 'bad', 'g++ catches it');
  const note = /^program\.cpp:4:5: note: the page cannot build exceptions \(its C\+\+ library has none\): try, catch and throw work with g\+\+, not here$/m;
  const page = await pageSays({ 'program.cpp': source });
  assert.equal(page.ok, false);
  assert.match(page.messages, note);
  const stepped = await compileStepped(clang, { 'program.cpp': source }, prelude);
  assert.match(stepped.messages, note);
});

// Faults that no check of the compiler's sees, which end the run where
// g++'s program crashes: with its status, named with their line.
const trapped = [
  ['a second delete', '#include <iostream>\nint main() {\n    int *p = new int(5);\n    delete p;\n    delete p;\n    std::cout << "after" << std::endl;\n}\n', 'delete of memory already deleted, or not given by new, line 5'],
  ['a second delete[]', 'int main() {\n    int *a = new int[3];\n    delete[] a;\n    delete[] a;\n}\n', 'delete of memory already deleted, or not given by new, line 4'],
  ['a write far out of bounds through a pointer', '#include <iostream>\nint main() {\n    int a[4] = {1, 2, 3, 4};\n    int *p = a;\n    p[100000000] = 7;\n    std::cout << "after" << std::endl;\n}\n', 'a pointer used beyond the program\'s memory, line 5'],
  ['v.at(5) of a vector of 3', '#include <iostream>\n#include <vector>\nint main() {\n    std::vector<int> v(3);\n    std::cout << v.at(5) << std::endl;\n}\n', 'std::out_of_range thrown, and not caught, line 5'],
  ['stoi of text with no number', '#include <iostream>\n#include <string>\nint read(const std::string &s) {\n    return std::stoi(s);\n}\nint main() {\n    std::cout << read("x") << std::endl;\n}\n', 'std::invalid_argument thrown, and not caught, line 4'],
];
for (const [what, source, crashed] of trapped) {
  test(`${what}: crashed as g++'s program, ${crashed}`, async () => {
    const native = nativeRun(source);
    const page = await pageRun({ 'program.cpp': source });
    assert.deepEqual([page.status, page.crashed, page.stdout], [native.status, crashed, native.stdout]);
  });
}
test('a second delete in a header of the program\'s own is said with the header\'s name', async () => {
  const page = await pageRun({
    'main.cpp': '#include "free.h"\nint main() {\n    int *p = new int;\n    drop(p);\n    drop(p);\n}\n',
    'free.h': 'inline void drop(int *p) {\n    delete p;\n}\n',
  });
  assert.deepEqual([page.status, page.crashed], [134, 'delete of memory already deleted, or not given by new, line 2 of free.h']);
});
test('a delete of each block once, with new[], new (std::nothrow) and aligned new, runs to its end', async () => {
  const source = '#include <iostream>\n#include <new>\nstruct alignas(64) wide { char c[64]; };\nstruct node { int n; node *next; };\nint main() {\n    node *head = nullptr;\n    for (int i = 0; i < 5000; i++) head = new node{i, head};\n    long sum = 0;\n    while (head) {\n        node *next = head->next;\n        sum += head->n;\n        delete head;\n        head = next;\n    }\n    int *a = new int[4];\n    delete[] a;\n    int *b = new (std::nothrow) int(1);\n    delete b;\n    wide *w = new wide;\n    delete w;\n    delete static_cast<int *>(nullptr);\n    std::cout << sum << std::endl;\n}\n';
  const native = nativeRun(source);
  const page = await pageRun({ 'program.cpp': source });
  assert.deepEqual([page.status, page.crashed, page.stdout], [native.status, undefined, native.stdout]);
});
test('a function that returns a value and runs to its end with no return: g++ warns of it there, the page stops there', async () => {
  const source = '#include <iostream>\nint twice(int n) {\n    if (n > 10) return n * 2;\n}\nint main() {\n    std::cout << twice(3) << std::endl;\n}\n';
  const warned = spawnSync('g++', ['-std=c++17', '-Wall', '-c', '-o', os.devNull, '-x', 'c++', '-'], { input: source, encoding: 'utf8', env: { ...process.env, LC_ALL: 'C' } });
  assert.match(warned.stderr, /^<stdin>:4:1: warning: control reaches end of non-void function/m);
  const page = await pageRun({ 'program.cpp': source });
  assert.deepEqual([page.status, page.crashed], [134, 'a function that returns a value ran to its end with no return, line 2']);
});

test('a division by zero in a header of the program\'s own is said with the header\'s name', async () => {
  const page = await pageRun({
    'main.cpp': '#include "half.h"\nint main(int argc, char **) {\n    return half(argc - 1);\n}\n',
    'half.h': 'inline int half(int n) {\n    return 2 / n;\n}\n',
  });
  assert.deepEqual([page.status, page.crashed], [136, 'division by zero, line 2 of half.h']);
});

test('a failed new says only the page\'s words: nothing from the library', async () => {
  for (const source of [
    'int main() { for (;;) new char[1 << 20]; }',
    'struct alignas(64) block { char c[1 << 20]; };\nint main() { for (;;) new block; }',
  ]) {
    const page = await pageRun({ 'program.cpp': source });
    assert.deepEqual([page.status, page.crashed, page.stdout, page.stderr], [134, 'new found no memory left (a program may use 256 MB)', '', ''], source);
  }
  // new (std::nothrow) still answers with a null pointer, and new[] and delete[] as before.
  const page = await pageRun({ 'program.cpp': '#include <cstdio>\n#include <new>\nint main() {\n    int *p = new (std::nothrow) int[1 << 28];\n    int *q = new int[3];\n    delete[] q;\n    std::printf("%d\\n", p == nullptr);\n}\n' });
  assert.deepEqual([page.status, page.stdout, page.stderr], [0, '1\n', '']);
});

test('a source with no main is refused at the link as g++ refuses it, by Run and by Step; each form of main links', async () => {
  const link = (source) => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'records-gxx-'));
    try {
      fs.writeFileSync(path.join(dir, 'program.cpp'), source);
      const run = spawnSync('g++', ['-std=c++17', 'program.cpp', '-o', 'program'], { cwd: dir, encoding: 'utf8', env: { ...process.env, LC_ALL: 'C' } });
      return { ok: run.status === 0, noMain: /undefined reference to `main'/.test(run.stderr) };
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
  };
  for (const source of [
    'int mian() {\n    return 0;\n}\n',
    '',
    '#include <iostream>\nint main();\n',
    'namespace records {\nint main() { return 0; }\n}\n',
    'struct s {\n    static int main() { return 0; }\n};\n',
    'int main() {\n    return 0;\n}\n',
    'int main(int argc, char *argv[]) {\n    return argc - 1;\n}\n',
    'int main(int, char **, char **) { return 0; }\n',
    '#include <iostream>\nusing namespace std;\nint main(void) {\n    cout << "hi" << endl;\n}\n',
    'extern "C++" {\nint main() { return 0; }\n}\n',
  ]) {
    const gxx = link(source);
    assert.equal(gxx.noMain, !gxx.ok, source);
    const run = await compile(clang, { 'program.cpp': source }, prelude);
    const step = await compileStepped(clang, { 'program.cpp': source }, prelude);
    for (const [how, made] of [
      ['Run', run],
      ['Step', step],
    ]) {
      assert.equal(Boolean(made.wasm), gxx.ok, `${how}: ${source}\n${made.messages}`);
      // In wasm-ld's words for any symbol not defined (undefined symbol: f()).
      if (!gxx.ok) assert.match(made.messages, /^wasm-ld: error: .+: undefined symbol: main$/m, `${how}: ${source}`);
    }
  }
});
