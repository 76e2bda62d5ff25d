#!/usr/bin/env bash
# Times standard-rules perft from the opening (or a FEN) on one thread: kelm-perft against Debian's
# fairy-stockfish ("go perft"), each as a whole process (start-up included), one after the other in
# the same run and pinned to the same core. Prints both wall times and the ratio kelm / fsf; below
# 1.0 the module's perft is the faster. Exits 1 when the two counts differ.
# (tools/fsf-perft-time.sh --help for the arguments)
set -euo pipefail
case "${1:-}" in
    -h|--help)
        cat <<'USAGE'
usage: tools/fsf-perft-time.sh [KELM_PERFT] [DEPTH]

Times standard-rules perft from the opening on one thread: KELM_PERFT (default
build/release/tools/kelm-perft; a path to the kelm tool runs its perft subcommand) against
Debian's fairy-stockfish ("go perft"), to DEPTH (default 5), each as a whole process pinned to one
core, and prints both wall times and the ratio kelm / fsf (below 1.0 the module's perft is faster).
FSF=path overrides the engine, CPU=n the core (default 0), RUNS=n repeats each (default 1, the
fastest run counts), FEN="..." starts from that position (w or b to move) instead of the opening.
Exit 0 when the two counts agree, 1 when they differ, 2 when a program is missing.
USAGE
        exit 0 ;;
esac

root=$(cd "$(dirname "$0")/.." && pwd)
perft=${1:-$root/build/release/tools/kelm-perft}
depth=${2:-5}
fsf=${FSF:-/usr/games/fairy-stockfish}
cpu=${CPU:-0}
runs=${RUNS:-1}

[ -x "$perft" ] || { echo "fsf-perft-time: no kelm-perft at $perft" >&2; exit 2; }
[ -x "$fsf" ] || { echo "fsf-perft-time: no fairy-stockfish at $fsf" >&2; exit 2; }
command=("$perft")
[ "$(basename "$perft")" = kelm ] && command+=(perft)
pin=()
command -v taskset >/dev/null && pin=(taskset -c "$cpu")

now() { date +%s.%N; }

# Wall seconds of one whole process; its output goes to the file named by $2.
timed() {
    local out=$2 begin end
    begin=$(now)
    eval "$1" >"$out" 2>&1
    end=$(now)
    awk -v b="$begin" -v e="$end" 'BEGIN { printf "%.3f", e - b }'
}

min() { printf '%s\n' "$@" | sort -g | head -1; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fen=${FEN:-}
if [ -n "$fen" ]; then
    position="position fen $fen - - 0 1"
    where="from $fen"
else
    position="position startpos"
    where="from the opening"
fi
printf 'uci\nsetoption name Threads value 1\nsetoption name UCI_Variant value xiangqi\n%s\ngo perft %s\nquit\n' \
    "$position" "$depth" >"$tmp/fsf.in"

kelm_times=() fsf_times=()
for ((run = 1; run <= runs; run++)); do
    kelm_times+=("$(timed "${pin[*]} '${command[0]}' ${command[*]:1} ${fen:+--fen '$fen'} --depth $depth --threads 1" "$tmp/kelm.out")")
    fsf_times+=("$(timed "${pin[*]} '$fsf' <'$tmp/fsf.in'" "$tmp/fsf.out")")
done

kelm_count=$(sed -n 's/^depth [0-9]*  \([0-9]*\) nodes.*/\1/p' "$tmp/kelm.out")
fsf_count=$(sed -n 's/^Nodes searched: \([0-9]*\).*/\1/p' "$tmp/fsf.out")
kelm=$(min "${kelm_times[@]}")
fsf_s=$(min "${fsf_times[@]}")
printf 'perft %s %s, one thread, core %s, best of %s\n' "$depth" "$where" "$cpu" "$runs"
printf '  kelm-perft      %10s nodes  %8.2f s\n' "${kelm_count:-?}" "$kelm"
printf '  fairy-stockfish %10s nodes  %8.2f s\n' "${fsf_count:-?}" "$fsf_s"
awk -v k="$kelm" -v f="$fsf_s" 'BEGIN { printf "  ratio kelm/fsf  %.3f\n", k / f }'
[ -n "$kelm_count" ] && [ "$kelm_count" = "$fsf_count" ] || { echo "fsf-perft-time: the counts differ" >&2; exit 1; }
