#!/usr/bin/env bash
# Counts the instructions of one run of each program with callgrind, beside a
# minimal C program that writes the same bytes through C standard I/O and makes
# the same system call. Fails if a program of the release build costs more than
# the C program. Counts do not depend on the machine's load, but move a little
# between clones (the folder's path, the environment); bench/README.md has figures.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake -S "$here" --preset release >/dev/null
cmake --build "$here/build/release" --target student_scores record_by_value member_args >/dev/null
cmake -S "$here" --preset dev >/dev/null
cmake --build "$here/build/dev" --target student_scores record_by_value member_args >/dev/null

input=$'ab\n90\ncd\n75\n'
valgrind=$(command -v valgrind) || { echo "valgrind is needed: apt-get install valgrind" >&2; exit 1; }

# Instructions that one run of $@ executes, with standard input from $work/input.
count() {
    env -i PATH=/nonexistent "$valgrind" --tool=callgrind --callgrind-out-file=/dev/null "$@" \
        <"$work/input" 2>&1 >/dev/null | sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}

printf '%-16s %14s %14s %10s %16s %10s\n' program release 'C program' ratio 'dynamic (dev)' ratio
status=0
for prog in student_scores record_by_value member_args; do
    printf '%s' "$input" >"$work/input"
    release=$here/build/release/$prog/$prog
    command=pause
    [ "$prog" = student_scores ] && command=PAUSE
    # The C program writes exactly what this program wrote, byte for byte.
    env -i PATH=/nonexistent "$release" <"$work/input" 2>/dev/null >"$work/$prog.out"
    {
        printf '#define TEXT "'
        od -An -v -tx1 "$work/$prog.out" | tr -s ' \n' ' ' | sed 's/ $//; s/^ //; s/ /\\x/g; s/^/\\x/'
        printf '"\n#define COMMAND "%s"\n' "$command"
    } >"$work/$prog.h"
    cc -O2 -include "$work/$prog.h" "$here/bench/baseline.c" -o "$work/$prog.c.bin"
    cmp -s <(env -i PATH=/nonexistent "$work/$prog.c.bin" 2>/dev/null) "$work/$prog.out" ||
        { echo "the C program of $prog writes other bytes" >&2; exit 1; }

    r=$(count "$release")
    c=$(count "$work/$prog.c.bin")
    d=$(count "$here/build/dev/$prog/$prog")
    ratio=$(awk -v a="$r" -v b="$c" 'BEGIN { printf "%.2f", a / b }')
    dratio=$(awk -v a="$d" -v b="$c" 'BEGIN { printf "%.2f", a / b }')
    printf '%-16s %14s %14s %10s %16s %10s\n' "$prog" "$r" "$c" "$ratio" "$d" "$dratio"
    awk -v a="$r" -v b="$c" 'BEGIN { exit !(a <= b) }' || status=1
done
[ "$status" = 0 ] || echo "a program of the release build costs more than its C program" >&2
exit "$status"
