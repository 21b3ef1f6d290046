#!/bin/sh
# A clone made as Git for Windows makes one (core.autocrlf=true: every text
# file but the scripts with CR LF) must pass the tests that read the README and
# apply its experiments. Builds the test program in the clone and runs them;
# then adds an experiment to the README, builds again and finds it listed.
# It clones what is committed. Usage: autocrlf-clone.sh SOURCE_DIR TMP_DIR;
# exits 77 where SOURCE_DIR is no git checkout.
set -eu
source_dir=$1
git -C "$source_dir" rev-parse --git-dir >/dev/null 2>&1 || { echo "skipped: $source_dir is no git checkout"; exit 77; }
mkdir -p "$2"
work=$(mktemp -d "$2/autocrlf.XXXXXX")
trap 'rm -rf "$work"' EXIT
git -c core.autocrlf=true clone -q "$source_dir" "$work/clone"
cd "$work/clone"
grep -q "$(printf '\r')" README.md || { echo "the clone's README.md has no CR LF" >&2; exit 1; }
cmake -S . -B build -DRECORDS_WINDOWS=OFF -DRECORDS_WEB=OFF -DRECORDS_WERROR=ON >/dev/null
cmake --build build --target run_tests --parallel 4 >/dev/null
build/tests/run_tests --gtest_filter='Readme/ThingToTry.*' >"$work/out" 2>&1 || { cat "$work/out"; exit 1; }
cat "$work/out"
# A README whose experiments were not found would run no test at all.
grep -q '^\[  PASSED  \] [1-9][0-9]* test' "$work/out" || { echo "no experiment was found in the README" >&2; exit 1; }

# An experiment added to the README is a test of its own at the next build,
# named by its title: here a copy of the first, under another heading.
awk '/^## / { section = /^## Things to try/ }
    section && /^### / && ++n == 2 { sub(/^### [^\r]*/, "### What if the tests added one?", first); printf "%s", first }
    section && n == 1 { first = first $0 "\n" }
    { print }' README.md >"$work/README.md"
mv "$work/README.md" README.md
cmake --build build --target run_tests --parallel 4 >/dev/null
ctest --test-dir build -N -R Readme/ >"$work/listed"
grep -q ': Readme/ThingToTry[.][A-Za-z]*/WhatIfTheTestsAddedOne$' "$work/listed" ||
    { cat "$work/listed"; echo "an experiment added to README.md is not a test named by its title after a build" >&2; exit 1; }
