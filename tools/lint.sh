#!/usr/bin/env bash
# Static analysis of every source file: clang-tidy (checks in .clang-tidy) and
# cppcheck. Fails on any finding. Uses the dev build's compile commands.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
cmake --preset dev -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
sources=$(git ls-files '*.cpp')

echo "clang-tidy: $(echo "$sources" | wc -l) files"
# Its count of suppressed warnings in system headers is noise.
echo "$sources" | xargs -P "$(nproc)" -n 1 clang-tidy --quiet -p build/dev \
    2> >(grep -v 'warnings generated' >&2)

echo "cppcheck"
cppcheck --quiet --error-exitcode=1 --inline-suppr --std=c++17 \
    --enable=warning,style,performance,portability --library=googletest --library=posix \
    --suppress=missingIncludeSystem --project=build/dev/compile_commands.json -i build
echo "no findings"
