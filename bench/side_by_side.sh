#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Two whole processes side by side: A and B in turn (A B A B ...) after one untimed warm-up of
# each, RESET run before every run outside the timing, each run timed by GNU time. Prints the
# median wall, user + system and peak resident set of each side and the median of the A/B wall
# ratios taken pair by pair, so that the machine's drift falls on both sides.
#
#   bench/side_by_side.sh [-n ROUNDS] [-r 'RESET COMMAND'] 'COMMAND A' 'COMMAND B'
set -eu
rounds=5
reset=true
while getopts n:r: option; do
    case $option in
    n) rounds=$OPTARG ;;
    r) reset=$OPTARG ;;
    *) exit 2 ;;
    esac
done
shift $((OPTIND - 1))
[ $# -eq 2 ] || { echo "usage: $0 [-n ROUNDS] [-r RESET] 'A' 'B'" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One run: "wall cpu peak_KiB" appended to $work/$1.
timed() {
    sh -c "$reset" >/dev/null 2>&1
    /usr/bin/time -f '%e %U %S %M' -o "$work/one" sh -c "exec $2" >/dev/null 2>&1 || true
    awk '{ printf "%s %.2f %s\n", $1, $2 + $3, $4 }' "$work/one" >>"$work/$1"
}

timed warmup "$1"
timed warmup "$2"
i=0
while [ $i -lt "$rounds" ]; do
    timed a "$1"
    timed b "$2"
    i=$((i + 1))
done
paste -d ' ' "$work/a" "$work/b" | awk '{ print $1 / $4 }' >"$work/ratio"

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
for side in a b; do
    wall=$(cut -d ' ' -f 1 "$work/$side" | median)
    cpu=$(cut -d ' ' -f 2 "$work/$side" | median)
    peak=$(cut -d ' ' -f 3 "$work/$side" | median)
    range=$(cut -d ' ' -f 1 "$work/$side" | sort -g | sed -n '1p;$p' | paste -sd ' ')
    printf '%s: wall %s s (%s), cpu %s s, peak %.1f MiB\n' "$side" "$wall" "$range" "$cpu" \
        "$(echo "$peak" | awk '{ print $1 / 1024 }')"
done
printf 'A/B wall, pair by pair: median %s (%s)\n' "$(median <"$work/ratio")" \
    "$(sort -g "$work/ratio" | sed -n '1p;$p' | paste -sd ' ')"
printf 'load average: %s\n' "$(cut -d ' ' -f 1-3 /proc/loadavg)"
