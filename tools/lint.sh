#!/usr/bin/env bash
# Static analysis of every source file: clang-tidy (checks in .clang-tidy) and
# cppcheck. Fails on any finding. Uses the compile commands of the dev build,
# and of the libc++ build for the test that only that build has.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
builds=(dev libcxx)
for build in "${builds[@]}"; do
    cmake --preset "$build" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
done

# Each source file with the first build that compiles it.
pairs=()
for source in $(git ls-files '*.cpp'); do
    for build in "${builds[@]}"; do
        if grep -qF "\"file\": \"$here/$source\"" "build/$build/compile_commands.json"; then
            pairs+=("build/$build" "$source")
            break
        fi
    done
done
total=$(git ls-files '*.cpp' | wc -l)
echo "clang-tidy: $((${#pairs[@]} / 2)) of $total files"
[ "$total" -gt 0 ] || { echo "no source file found to check" >&2; exit 1; }
[ $((${#pairs[@]} / 2)) = "$total" ] || { echo "a file no build compiles" >&2; exit 1; }
# Its count of suppressed warnings in system headers is noise.
# A finding of one tool does not keep the other from running.
status=0
printf '%s\n' "${pairs[@]}" | xargs -P "$(nproc)" -n 2 sh -c 'clang-tidy --quiet -p "$0" "$1"' \
    2> >(grep -v 'warnings generated' >&2) || status=1

echo "cppcheck"
for build in "${builds[@]}"; do
    cppcheck --quiet --error-exitcode=1 --inline-suppr --std=c++17 \
        --enable=warning,style,performance,portability --library=googletest --library=posix \
        --suppress=missingIncludeSystem --project="build/$build/compile_commands.json" -i build ||
        status=1
done
[ "$status" = 0 ] || exit 1
echo "no findings"
