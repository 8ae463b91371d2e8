#!/usr/bin/env bash
# shellcheck source-path=SCRIPTDIR/../tests/desktop
# bench/run.sh [MiB]: times our split and join against coreutils' split and cat followed by
# `sync -d` (before that their data is not safe), and against the device itself (dd with
# conv=fdatasync of the same bytes), on the same random source in the same folder; checks every
# output with cmp; and, as root, does the same on a disk held to a slow rate (slow-disk.sh) and
# on ext4 with a journal over a loop device with direct I/O (journaled-disk.sh), on a tmpfs
# (tmpfs-disk.sh) and on exFAT and FAT32 through FUSE (fuse-disk.sh).
# Prints one table, as Markdown.
#
# Every comparison is a series of pairs in ABBA order (ours, theirs, theirs, ours, ...), each
# timed run from the same settled state: every earlier output removed (but the segments a join
# reads) and `sync` run, untimed.
# The ratio is taken per pair; the table gives the median of the pairs' ratios and their range.
# Processor time is from rusage (wait4 for the peers), user plus system. Our runs note the
# longest gap between two pumps, the end included; the table gives the longest of all runs.
#
# KALVORO_BENCH: the benchmark program (default: build/bench/kalvoro_bench of this checkout).
# BENCH_ROUNDS: pairs per comparison (default 8).
# BENCH_DIR: where the files go (default: the current folder).
# BENCH_TABLE: a file to write the table to, besides printing it.
# BENCH_SLOW: the slow disk's MiB (default 200; 0 leaves it out); BENCH_RATE its bytes a second
# (default 20000000). BENCH_JOURNALED: the journaled disk's MiB (default 512; 0 leaves it out).
# BENCH_TMPFS: the tmpfs's MiB (default 512), BENCH_EXFAT: the exFAT disk's (default 300),
# BENCH_FAT32: the FAT32 disk's (default 128); 0 leaves any of them out.
# BENCH_BEFORE: another build's benchmark program (an earlier commit's); each part then also
# times our split and join against the same by that program, paired in the same run.
# Internal: `run.sh --part NAME MiB` measures one part into BENCH_ROWS (the disk scripts call it).
set -euo pipefail
export LC_ALL=C
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck disable=SC2034 # read by x11-session.sh: the bar is drawn on DISPLAY, if set
x11_on_callers_display=yes
source "$here/../tests/desktop/x11-session.sh"
# The bar is drawn on an X server, as on a desktop: a virtual one when there is none (a part
# that slow-disk.sh runs inherits the display of the run that called it).
! command -v Xvfb >/dev/null || need_display
bench=${KALVORO_BENCH:-$here/../build/bench/kalvoro_bench}
rounds=${BENCH_ROUNDS:-8}
QT_QPA_PLATFORM=$([ -n "${DISPLAY:-}" ] && echo xcb || echo offscreen)
export QT_QPA_PLATFORM
[ -x "$bench" ] || { echo "no benchmark program at $bench; build first" >&2; exit 2; }
[ -z "${BENCH_BEFORE:-}" ] || [ -x "$BENCH_BEFORE" ] ||
    { echo "no benchmark program at BENCH_BEFORE=$BENCH_BEFORE" >&2; exit 2; }

field() { sed -n "s/.*$1=\([0-9.]*\).*/\1/p" <<<"$2"; }
median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
lowest() { printf '%s\n' "$@" | sort -g | head -n 1; }
highest() { printf '%s\n' "$@" | sort -g | tail -n 1; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.3f", a / b}'; }
sum() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.6f", a + b}'; }
spread() { echo "$(median "$@") ($(lowest "$@")–$(highest "$@"))"; }

# --- One part: a source in a folder, both segment sizes ----------------------------------------
part() { # part NAME MiB: appends its rows to $BENCH_ROWS
    local name=$1 mib=$2
    local work src seg
    work=$(mktemp -d "${BENCH_DIR:-$PWD}/kalvoro-bench.XXXXXX")
    scratch+=("$work")
    src=$work/src.bin
    export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$work}

    segments() { local s=("$work"/src.[0-9][0-9][0-9]); [ -e "${s[0]}" ] && printf '%s\n' "${s[@]}"; true; }
    check_segments() {
        local s
        mapfile -t s < <(segments)
        cat "${s[@]}" | cmp - "$src" || { echo "FAIL: $1 wrote wrong segments" >&2; exit 1; }
    }
    check_file() { cmp "$1" "$src" || { echo "FAIL: $2 wrote a wrong file" >&2; exit 1; }; }
    outputs() { # what a kind of run writes
        case $1 in
        split* | peer-split) segments ;;
        join*) echo "$work/src.src" ;;
        peer-cat) echo "$work/cat.out" ;;
        dd) echo "$work/dd.out" ;;
        esac
    }
    # settle KIND: removes what any kind of run wrote, but for a join the segments it reads, so
    # that each run finds only its inputs on the disk (and a disk of three times the source
    # holds them); then syncs.
    settle() {
        local kinds=(join peer-cat dd) kind o=()
        [[ $1 = join* || $1 = peer-cat ]] || kinds+=(split)
        for kind in "${kinds[@]}"; do mapfile -t -O "${#o[@]}" o < <(outputs "$kind"); done
        rm -f "${o[@]}"
        sync
    }
    # measure KIND: one timed run from the settled state; prints "seconds=… cpu=… gap=…".
    measure() {
        local kind=$1 line s c g=0 o prog=$bench
        settle "$kind"
        [[ $kind != *-before ]] || prog=$BENCH_BEFORE
        local pump=gaps flag=()
        [[ $kind != *-qt ]] || pump=qt
        [[ $kind != *-qt && $kind != *-engine ]] || flag=(--no-flush)
        case $kind in
        split*)
            line=$("$prog" split "$pump" "$src" "$seg" "${flag[@]}") || { echo "FAIL: $line" >&2; exit 1; }
            check_segments "split" ;;
        join*)
            line=$("$prog" join "$pump" "$work/src.001" "${flag[@]}") || { echo "FAIL: $line" >&2; exit 1; }
            check_file "$work/src.src" "join" ;;
        peer-split)
            line=$("$bench" time split -b "$seg" -a 3 --numeric-suffixes=1 "$src" "$work/src.")
            check_segments "coreutils split" ;;
        peer-cat)
            line=$("$bench" time sh -c 'cat "$0"/src.[0-9][0-9][0-9] >"$0/cat.out"' "$work")
            check_file "$work/cat.out" "cat" ;;
        dd)
            line=$("$bench" time dd if="$src" of="$work/dd.out" bs=4M conv=fdatasync status=none)
            check_file "$work/dd.out" "dd" ;;
        esac
        s=$(field seconds "$line") c=$(field cpu "$line")
        [[ $kind = peer-* ]] || g=$(field longest_gap_ms "$line")
        if [[ $kind = peer-* ]]; then # timed until the data is safe
            mapfile -t o < <(outputs "$kind")
            line=$("$bench" time sync -d "${o[@]}")
            s=$(sum "$s" "$(field seconds "$line")") c=$(sum "$c" "$(field cpu "$line")")
        fi
        echo "seconds=$s cpu=$c gap=$g"
    }
    # pair A B LABEL: ABBA pairs of A against B; one row: wall, CPU, longest gap of A, A's s.
    pair() {
        local a=$1 b=$2 label=$3 r side line walls=() cpus=() gaps=() secs=() aw ac bw bc
        for ((r = 0; r < rounds; r++)); do
            for side in $( ((r % 2 == 0)) && echo "a b" || echo "b a"); do
                if [ "$side" = a ]; then
                    line=$(measure "$a")
                    aw=$(field seconds "$line") ac=$(field cpu "$line")
                    gaps+=("$(field gap "$line")") secs+=("$aw")
                else
                    line=$(measure "$b")
                    bw=$(field seconds "$line") bc=$(field cpu "$line")
                fi
            done
            walls+=("$(ratio "$aw" "$bw")") cpus+=("$(ratio "$ac" "$bc")")
        done
        local g="–" bytes_s="–"
        [[ $a = peer-* ]] || g="$(median "${gaps[@]}") (max $(highest "${gaps[@]}"))"
        if [ -n "${BENCH_RATE:-}" ]; then
            local limit
            limit=$(awk -v m="$mib" -v r="$BENCH_RATE" 'BEGIN {print m * 1048576 / r}')
            local over=()
            for line in "${secs[@]}"; do over+=("$(ratio "$line" "$limit")"); done
            bytes_s=$(spread "${over[@]}")
        fi
        local row
        row="| $name | $label | $(spread "${walls[@]}") | $(spread "${cpus[@]}") | $g | $bytes_s | $(median "${secs[@]}") |"
        echo "$row" >>"$BENCH_ROWS"
        echo "  $row" >&2
    }

    echo "$name: a random source of $mib MiB in $work, $rounds pairs a row" >&2
    head -c $((mib << 20)) /dev/urandom >"$src"
    sync
    # 64 MiB and 2 MiB segments; 1/16 and 1/512 of a source too small for those.
    local sizes=($((64 << 20)) $((2 << 20)))
    ((mib >= 128)) || sizes=($(((mib << 20) / 16)) $(((mib << 20) / 512)))
    for seg in "${sizes[@]}"; do
        local size="$((seg >> 20)) MiB"
        ((seg >= 1 << 20)) || size="$seg bytes"
        pair split peer-split "split, $size segments ÷ split; sync -d"
        [ -z "${BENCH_BEFORE:-}" ] || pair split split-before "split, $size segments: this build ÷ BENCH_BEFORE"
        [ -n "${BENCH_RATE:-}" ] || pair split dd "split, $size segments ÷ dd conv=fdatasync"
        # The set to join: cut once, flushed, kept for the joins.
        settle split
        split -b "$seg" -a 3 --numeric-suffixes=1 "$src" "$work/src."
        sync
        pair join peer-cat "join, $size segments ÷ cat; sync -d"
        [ -z "${BENCH_BEFORE:-}" ] || pair join join-before "join, $size segments: this build ÷ BENCH_BEFORE"
        [ -n "${BENCH_RATE:-}" ] || pair join-qt join-engine "join, $size segments: window (Qt pump and bar) ÷ routine alone, no flush"
        settle split
    done
    rm -rf "$work"
}

scratch=()
on_exit 'rm -rf "${scratch[@]}"'
if [ "${1:-}" = --part ]; then
    part "$2" "$3"
    exit 0
fi

mib=${1:-1024}
(( mib >= 4 && mib <= 2047 )) || { echo "MiB must lie in 4..2047" >&2; exit 2; }
BENCH_ROWS=$(mktemp)
export BENCH_ROWS
scratch+=("$BENCH_ROWS")
echo "$(nproc) processors, load $(cut -d' ' -f1-3 /proc/loadavg), $(uname -r)" >&2
part "normal disk, $mib MiB" "$mib"

# The other disks, each in a script that makes it and runs a part there; 77: not on this machine.
notes=()
on_disk() { # on_disk WHY-LEFT-OUT SCRIPT ARGS...
    local why=$1 status=0
    shift
    KALVORO_BENCH=$bench BENCH_ROUNDS=$rounds "$@" || status=$?
    if ((status == 77)); then
        notes+=("$why")
    elif ((status != 0)); then
        exit "$status"
    fi
}
slow=${BENCH_SLOW:-200}
if ((slow > 0)); then
    rate=${BENCH_RATE:-20000000}
    on_disk "The slow disk was left out: it needs root, a loop device and a block-I/O throttle." \
        "$here/slow-disk.sh" "$slow" "$rate" -- "$0" --part "disk held to $rate B/s, $slow MiB" "$slow"
fi
journaled=${BENCH_JOURNALED:-512}
if ((journaled > 0)); then
    on_disk "The journaled disk was left out: it needs root and a loop device with direct I/O." \
        "$here/journaled-disk.sh" "$journaled" -- \
        "$0" --part "ext4 with a journal, loop device with direct I/O, $journaled MiB" "$journaled"
fi

tmpfs=${BENCH_TMPFS:-512}
if ((tmpfs > 0)); then
    on_disk "The tmpfs was left out: it needs root." \
        "$here/tmpfs-disk.sh" "$tmpfs" -- "$0" --part "tmpfs, $tmpfs MiB" "$tmpfs"
fi
exfat=${BENCH_EXFAT:-300}
if ((exfat > 0)); then
    on_disk "The exFAT disk was left out: it needs root, a loop device and exfat-fuse." \
        "$here/fuse-disk.sh" exfat "$exfat" -- \
        "$0" --part "exFAT through FUSE, loop device, $exfat MiB" "$exfat"
fi
fat32=${BENCH_FAT32:-128}
if ((fat32 > 0)); then
    on_disk "The FAT32 disk was left out: it needs root, a loop device, dosfstools and fusefat." \
        "$here/fuse-disk.sh" fat32 "$fat32" -- \
        "$0" --part "FAT32 through FUSE (fusefat), loop device, $fat32 MiB" "$fat32"
fi

# Peak resident memory does not grow with the source: a small one against the full one, the
# routine alone and in the window.
mem=$(mktemp -d "${BENCH_DIR:-$PWD}/kalvoro-mem.XXXXXX")
scratch+=("$mem")
rss() { # rss PUMP MiB FIELD
    head -c $(($2 << 20)) /dev/urandom >"$mem/src.bin"
    field "$3" "$("$bench" split "$1" "$mem/src.bin" $((($2 << 20) / 16)))"
    rm -f "$mem"/src.*
}
memory="Peak resident memory of a split: the routine's own $(rss gaps 10 run_peak_kib) KiB at 10 MiB, $(rss gaps "$mib" run_peak_kib) KiB at $mib MiB (the whole program without a window $(rss gaps "$mib" maxrss_kib) KiB); in the window $(rss qt 10 maxrss_kib) KiB at 10 MiB, $(rss qt "$mib" maxrss_kib) KiB at $mib MiB."

table=$(
    echo "| disk | comparison | wall ratio, median (range) | CPU ratio, median (range) | longest gap between pumps, ms: median (max) | wall ÷ (bytes ÷ rate) | ours, s (median) |"
    echo "|---|---|---|---|---|---|---|"
    cat "$BENCH_ROWS"
    echo
    echo "$memory"
    for note in "${notes[@]}"; do echo "$note"; done
)
echo
echo "$table"
[ -z "${BENCH_TABLE:-}" ] || echo "$table" >"$BENCH_TABLE"
