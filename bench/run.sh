#!/usr/bin/env bash
# shellcheck source-path=SCRIPTDIR/../tests/desktop
# bench/run.sh [MiB]: times our split and join against coreutils' split and cat on the same
# random source in the same folder, and checks every output with cmp.
#
# Every comparison is a strict alternation (ours, theirs, theirs, ours, ...) from the same
# settled state: before each timed run that side's previous outputs are removed and `sync`
# runs; after it, its outputs are flushed with `sync -d`; all of that outside the timing. The
# engine figures are ours with the flush switched off (the tests' seam) against the peer
# alone; the durable figures are ours as shipped, which flushes before it closes, against the
# peer followed by `sync -d` of its outputs, timed until the data is safe on both sides.
#
# KALVORO_BENCH: the benchmark program (default: build/bench/kalvoro_bench of this checkout).
# BENCH_ROUNDS: pairs per comparison (default 5; medians of the per-pair ratios are reported).
# BENCH_DIR: where the files go (default: the current folder).
# BENCH_TABLE: a file to write the table to, as Markdown, besides printing it.
set -euo pipefail
export LC_ALL=C
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../tests/desktop/x11-session.sh"
# The bar is drawn on an X server, as on a desktop: a virtual one when there is none.
! command -v Xvfb >/dev/null || need_display
mib=${1:-1024}
rounds=${BENCH_ROUNDS:-5}
bench=${KALVORO_BENCH:-$here/../build/bench/kalvoro_bench}
export QT_QPA_PLATFORM=$([ -n "${DISPLAY:-}" ] && echo xcb || echo offscreen)
[ -x "$bench" ] || { echo "no benchmark program at $bench; build first" >&2; exit 2; }
(( mib >= 4 && mib <= 2047 )) || { echo "MiB must lie in 4..2047" >&2; exit 2; }

work=$(mktemp -d "${BENCH_DIR:-$PWD}/kalvoro-bench.XXXXXX")
on_exit "rm -rf $(printf %q "$work")"
src=$work/src.bin
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$work}

segments() { ls "$work"/src.[0-9][0-9][0-9] 2>/dev/null || true; }
check_segments() {
    cat $(segments) | cmp - "$src" || { echo "FAIL: $1 wrote wrong segments"; exit 1; }
}
check_file() { cmp "$1" "$src" || { echo "FAIL: $2 wrote a wrong file"; exit 1; }; }
field() { sed -n "s/.*$1=\([0-9.]*\).*/\1/p" <<<"$2"; }
median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
lowest() { printf '%s\n' "$@" | sort -g | head -n 1; }
highest() { printf '%s\n' "$@" | sort -g | tail -n 1; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.3f", a / b}'; }
sum() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.6f", a + b}'; }

# Each side of a comparison: `run_<side>` prints "seconds=… cpu=…" for its timed work,
# `outputs_<side>` lists what it writes. The settled state is made before every run.
settle() { rm -f $("outputs_$1"); sync; }
flush() { local files; files=$("outputs_$1"); [ -z "$files" ] || "$bench" time sync -d $files; }

outputs_split() { segments; }
outputs_join() { echo "$work/src.src"; }
outputs_cat() { echo "$work/cat.out"; }

run_ours() { # run_ours split|join PUMP [--no-flush]
    local line
    if [ "$1" = split ]; then
        line=$("$bench" split "$2" "$src" "$seg" ${3:-}) || { echo "FAIL: $line" >&2; exit 1; }
        check_segments "split ($2 pump)"
    else
        line=$("$bench" join "$2" "$work/src.001" ${3:-}) || { echo "FAIL: $line" >&2; exit 1; }
        check_file "$work/src.src" "join ($2 pump)"
    fi
    echo "$line"
}
run_peer() { # run_peer split|cat
    local line
    if [ "$1" = split ]; then
        line=$("$bench" time split -b "$seg" -a 3 --numeric-suffixes=1 "$src" "$work/src.")
        check_segments "coreutils split"
    else
        line=$("$bench" time sh -c 'cat "$0"/src.[0-9][0-9][0-9] >"$0/cat.out"' "$work")
        check_file "$work/cat.out" "cat"
    fi
    echo "$line"
}

rows=()
# compare NAME OPERATION PUMP FLAG PEER DURABLE: one row of the table.
compare() {
    local name=$1 operation=$2 pump=$3 flag=$4 peer=$5 durable=$6
    local walls=() cpus=() ours_s=() peer_s=() r side line seconds cpu
    for ((r = 0; r < rounds; r++)); do
        local ow oc pw pc
        for side in $( ((r % 2 == 0)) && echo "ours peer" || echo "peer ours"); do
            if [ "$side" = ours ]; then
                settle "$operation"
                line=$(run_ours "$operation" "$pump" "$flag")
                ow=$(field seconds "$line") oc=$(field cpu "$line")
                flush "$operation" >/dev/null
            else
                settle "$peer"
                line=$(run_peer "$peer")
                pw=$(field seconds "$line") pc=$(field cpu "$line")
                line=$(flush "$peer")
                if [ "$durable" = yes ]; then
                    pw=$(sum "$pw" "$(field seconds "$line")")
                    pc=$(sum "$pc" "$(field cpu "$line")")
                fi
            fi
        done
        walls+=("$(ratio "$ow" "$pw")") cpus+=("$(ratio "$oc" "$pc")")
        ours_s+=("$ow") peer_s+=("$pw")
    done
    rows+=("| $name | $(median "${walls[@]}") ($(lowest "${walls[@]}")–$(highest "${walls[@]}")) | $(median "${cpus[@]}") ($(lowest "${cpus[@]}")–$(highest "${cpus[@]}")) | $(median "${ours_s[@]}") | $(median "${peer_s[@]}") |")
    echo "  ${rows[-1]}"
}

echo "Making a random source of $mib MiB in $work ($(nproc) processors, load $(cut -d' ' -f1-3 /proc/loadavg))"
head -c $((mib << 20)) /dev/urandom >"$src"
sync

for parts in 16 512; do
    seg=$(((mib << 20) / parts))
    rows+=("| **segments of $seg bytes ($parts)** | | | | |")
    echo "Segments of $seg bytes, $rounds pairs per row:"
    compare "split, no pump ÷ split (engine)" split null --no-flush split no
    compare "split, Qt pump and bar ÷ split (engine)" split qt --no-flush split no
    compare "split durable ÷ split; sync -d" split null "" split yes
    # The set to join: cut once, flushed, kept for the joins.
    rm -f $(segments)
    split -b "$seg" -a 3 --numeric-suffixes=1 "$src" "$work/src."
    sync
    compare "join, no pump ÷ cat (engine)" join null --no-flush cat no
    compare "join, Qt pump and bar ÷ cat (engine)" join qt --no-flush cat no
    compare "join durable ÷ cat; sync -d" join null "" cat yes
    rm -f $(segments) "$work/src.src" "$work/cat.out"
done

table=$(
    echo "| comparison | wall ratio, median (spread) | CPU ratio, median (spread) | ours, s | theirs, s |"
    echo "|---|---|---|---|---|"
    printf '%s\n' "${rows[@]}"
)
echo
echo "$table"
[ -z "${BENCH_TABLE:-}" ] || echo "$table" >"$BENCH_TABLE"

echo
small=$work/small.bin
head -c $(((mib / 4) << 20)) "$src" >"$small"
rss() { field maxrss_kib "$("$bench" split null "$1" "$2" --no-flush)"; }
rss_small=$(rss "$small" $((((mib / 4) << 20) / 16)))
rm -f "$work"/small.[0-9][0-9][0-9]
rss_full=$(rss "$src" $(((mib << 20) / 16)))
echo "Peak resident memory of a split: $rss_small KiB at $((mib / 4)) MiB, $rss_full KiB at $mib MiB" \
    "(growth $((rss_full - rss_small)) KiB; target under 1024)"
