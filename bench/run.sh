#!/usr/bin/env bash
# bench/run.sh [MiB]: times our split and join against coreutils' split and cat on the same
# random source in the same folder, and checks every output with cmp.
# KALVORO_BENCH: the benchmark program (default: build/bench/kalvoro_bench of this checkout).
# BENCH_ROUNDS: rounds per measurement (default 5; the median is reported).
# BENCH_DIR: where the files go (default: the current folder).
set -euo pipefail
export LC_ALL=C
mib=${1:-1024}
rounds=${BENCH_ROUNDS:-5}
here=$(cd "$(dirname "$0")" && pwd)
bench=${KALVORO_BENCH:-$here/../build/bench/kalvoro_bench}
export QT_QPA_PLATFORM=offscreen
[ -x "$bench" ] || { echo "no benchmark program at $bench; build first" >&2; exit 2; }
(( mib >= 4 && mib <= 2047 )) || { echo "MiB must lie in 4..2047" >&2; exit 2; }

work=$(mktemp -d "${BENCH_DIR:-$PWD}/kalvoro-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
src=$work/src.bin
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$work}

clear_outputs() { rm -f "$work"/src.[0-9][0-9][0-9] "$work"/src.src "$work/cat.out"; }
check_segments() {
    cat "$work"/src.[0-9][0-9][0-9] | cmp - "$src" || { echo "FAIL: $1 wrote wrong segments"; exit 1; }
}
check_file() { cmp "$1" "$src" || { echo "FAIL: $2 wrote a wrong file"; exit 1; }; }
median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
ours() { # ours OPERATION PUMP [SIZE]: prints the routine's seconds
    local line
    line=$("$bench" "$@") || { echo "FAIL: kalvoro_bench $*: $line" >&2; exit 1; }
    sed -n 's/.*seconds=\([0-9.]*\).*/\1/p' <<<"$line"
}
timed() { # timed COMMAND...: prints its wall seconds
    local t0=$EPOCHREALTIME
    "$@"
    awk -v a="$t0" -v b="$EPOCHREALTIME" 'BEGIN {printf "%.6f\n", b - a}'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.3f", a / b}'; }
report() { # report NAME OURS THEIRS LIMIT
    local r
    r=$(ratio "$2" "$3")
    local verdict=ok
    awk -v r="$r" -v l="$4" 'BEGIN {exit !(r > l)}' && verdict="ABOVE TARGET $4"
    printf '  %-34s %9.4fs / %9.4fs = %s  (%s)\n' "$1" "$2" "$3" "$r" "$verdict"
}

echo "Making a random source of $mib MiB in $work"
head -c $((mib << 20)) /dev/urandom >"$src"
sync

for parts in 16 512; do
    seg=$(((mib << 20) / parts))
    echo
    echo "Segments of $seg bytes ($parts of them), median of $rounds rounds:"
    declare -a split_null=() split_qt=() split_ref=() join_null=() join_qt=() join_ref=()
    for ((r = 0; r < rounds; r++)); do
        clear_outputs; sync
        split_null+=("$(ours split null "$src" "$seg")"); check_segments "split (no pump)"
        clear_outputs; sync
        split_qt+=("$(ours split qt "$src" "$seg")"); check_segments "split (Qt pump)"
        clear_outputs; sync
        split_ref+=("$(timed split -b "$seg" -a 3 --numeric-suffixes=1 "$src" "$work/src.")")
        check_segments "coreutils split"

        rm -f "$work/src.src"; sync
        join_null+=("$(ours join null "$work/src.001")"); check_file "$work/src.src" "join (no pump)"
        rm -f "$work/src.src"; sync
        join_qt+=("$(ours join qt "$work/src.001")"); check_file "$work/src.src" "join (Qt pump)"
        rm -f "$work/src.src" "$work/cat.out"; sync
        join_ref+=("$(timed sh -c 'cat "$0"/src.[0-9][0-9][0-9] >"$0/cat.out"' "$work")")
        check_file "$work/cat.out" "cat"
    done
    report "split, no pump / split" "$(median "${split_null[@]}")" "$(median "${split_ref[@]}")" 1.2
    report "split, Qt pump + bar / split" "$(median "${split_qt[@]}")" "$(median "${split_ref[@]}")" 1.4
    report "join, no pump / cat" "$(median "${join_null[@]}")" "$(median "${join_ref[@]}")" 1.3
    report "join, Qt pump + bar / cat" "$(median "${join_qt[@]}")" "$(median "${join_ref[@]}")" 1.5
done

echo
clear_outputs
small=$work/small.bin
head -c $(((mib / 4) << 20)) "$src" >"$small"
small_seg=$((((mib / 4) << 20) / 16))
rss() { "$bench" split null "$1" "$2" | sed -n 's/.*maxrss_kib=\([0-9]*\).*/\1/p'; }
rss_small=$(rss "$small" "$small_seg")
rm -f "$work"/small.[0-9][0-9][0-9]
rss_full=$(rss "$src" $(((mib << 20) / 16)))
echo "Peak resident memory of a split: $rss_small KiB at $((mib / 4)) MiB, $rss_full KiB at $mib MiB" \
    "(growth $((rss_full - rss_small)) KiB; target at most 1024)"
