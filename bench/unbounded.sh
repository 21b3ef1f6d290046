#!/usr/bin/env bash
# Feeds student_scores one huge input line at a time and reports the time and
# the peak memory of each run, for each size given (default: 64M 256M 1G, as
# for head -c). Fails if a run ends with another status or lists other records.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(64M 256M 1G)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake -S "$here" --preset release >/dev/null
cmake --build "$here/build/release" --target student_scores >/dev/null
program=$here/build/release/student_scores/student_scores

# SIZE bytes of the character $2.
bytes() { head -c "$1" /dev/zero | tr '\0' "$2"; }

digits()      { printf 'ab\n'; bytes "$1" 7; printf '\n'; }
blank_lines() { printf 'ab\n'; bytes "$1" '\n'; printf '42\n'; }
name()        { bytes "$1" n; printf '\n1\n'; }

listing() {
    printf "Student's name:Math score:Student's name:Math score:\n**** Output ****\n"
    printf "Student's name:%s\nMath score=%s\nStudent's name:%s\nMath score=%s\n" "$@"
}

printf '%-26s %8s %10s %10s %14s\n' input size seconds 'user s' 'peak RSS KiB'
status=0
for size in "${sizes[@]}"; do
    for input in digits blank_lines name; do
        case $input in
            digits) expected=$(listing ab 0 '' 0) ;;  # out of range: nothing stored
            blank_lines) expected=$(listing ab 42 '' 0) ;;
            name) expected=$(listing nnnnnnnnnnnnnn 0 '' 0) ;;
        esac
        # The program may stop reading early; the generator's broken pipe is expected.
        { "$input" "$size" || true; } |
            env -i PATH=/nonexistent /usr/bin/time -v -o "$work/time" "$program" >"$work/out" 2>/dev/null || true
        code=$(sed -n 's/.*Exit status: //p' "$work/time")
        seconds=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$work/time" |
            awk -F: '{ s = 0; for (i = 1; i <= NF; i++) s = s * 60 + $i; printf "%.2f", s }')
        user=$(sed -n 's/.*User time (seconds): //p' "$work/time")
        rss=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time")
        printf '%-26s %8s %10s %10s %14s\n' "$input" "$size" "$seconds" "$user" "$rss"
        if [ "$code" != 0 ] || [ "$(cat "$work/out")" != "$expected" ]; then
            echo "  wrong: exit status $code, output:" >&2
            cat -A "$work/out" >&2
            status=1
        fi
    done
done
exit "$status"
