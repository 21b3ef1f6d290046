#!/usr/bin/env bash
# Counts the instructions of one run of each program with callgrind, beside a
# minimal C program that writes the same bytes through C standard I/O and makes
# the same system call, linked both dynamically and statically. The gate holds
# like to like: the release build (static) against the static C program, at
# most 4.5 times it (today about 3.6: libstdc++'s start-up of its synchronised,
# tied streams). The dynamic C program is shown beside, as before. Counts do
# not depend on the machine's load, but move a little between clones (the
# folder's path, the environment); bench/README.md has figures.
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

limit=4.5
printf '%-16s %14s %14s %8s %14s %8s %16s %8s\n' program release 'C static' ratio 'C dynamic' ratio \
    'dev (dynamic)' ratio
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
    cc -O2 -static -include "$work/$prog.h" "$here/bench/baseline.c" -o "$work/$prog.c.static.bin"
    for c_program in "$work/$prog.c.bin" "$work/$prog.c.static.bin"; do
        cmp -s <(env -i PATH=/nonexistent "$c_program" 2>/dev/null) "$work/$prog.out" ||
            { echo "the C program of $prog writes other bytes" >&2; exit 1; }
    done

    r=$(count "$release")
    s=$(count "$work/$prog.c.static.bin")
    c=$(count "$work/$prog.c.bin")
    d=$(count "$here/build/dev/$prog/$prog")
    ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
    printf '%-16s %14s %14s %8s %14s %8s %16s %8s\n' "$prog" "$r" "$s" "$(ratio "$r" "$s")" \
        "$c" "$(ratio "$r" "$c")" "$d" "$(ratio "$d" "$c")"
    awk -v a="$r" -v b="$s" -v limit="$limit" 'BEGIN { exit !(a <= limit * b) }' || status=1
done
[ "$status" = 0 ] || echo "a program of the release build costs more than $limit times the static C program" >&2
exit "$status"
