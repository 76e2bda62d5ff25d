#!/usr/bin/env bash
# Compares kelm-perft's standard-rules counts with Debian's fairy-stockfish on middle-game and
# end-game positions: those of tests/data/perft-positions.txt and positions reached by playing
# the real games of tests/data/real-games.txt. fairy-stockfish also replays each game itself, so
# that both programs are seen to reach the same position.
# (tools/fsf-compare.sh --help for the arguments)
set -euo pipefail
case "${1:-}" in
    -h|--help)
        cat <<'USAGE'
usage: tools/fsf-compare.sh [KELM_PERFT] [DEPTH]

Compares kelm-perft's standard-rules counts (default build/gcc/tools/kelm-perft, depth 3) with
Debian's fairy-stockfish on the positions of tests/data/perft-positions.txt and on positions
reached by playing the real games of tests/data/real-games.txt; fairy-stockfish replays each game
itself, so both programs are seen to reach the same position.
FSF=path overrides the engine (default /usr/games/fairy-stockfish).
Exit 0 when every count and position agrees, 1 when one differs, 2 when a program is missing.
USAGE
        exit 0 ;;
esac

root=$(cd "$(dirname "$0")/.." && pwd)
perft=${1:-$root/build/gcc/tools/kelm-perft}
depth=${2:-3}
fsf=${FSF:-/usr/games/fairy-stockfish}
data=$root/tests/data
standard='rnbakabnr/9/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/9/RNBAKABNR w'

[ -x "$perft" ] || { echo "fsf-compare: no kelm-perft at $perft" >&2; exit 2; }
[ -x "$fsf" ] || { echo "fsf-compare: no fairy-stockfish at $fsf" >&2; exit 2; }

# ICCS rows are 0..9, fairy-stockfish's ranks 1..10.
to_uci() {
    local out=() move
    for move in $1; do
        out+=("${move:0:1}$((${move:1:1} + 1))${move:2:1}$((${move:3:1} + 1))")
    done
    echo "${out[*]}"
}

# Runs fairy-stockfish on one position command; prints "<fen of the position> <perft count>".
fsf_run() {
    local output
    output=$(printf 'uci\nsetoption name UCI_Variant value xiangqi\n%s\nd\ngo perft %s\nquit\n' "$1" "$2" |
        timeout 300 "$fsf" 2>&1)
    local fen count
    fen=$(sed -n 's/^Fen: \([^ ]*\) \([wb]\).*/\1 \2/p' <<<"$output")
    count=$(sed -n 's/^Nodes searched: \([0-9]*\).*/\1/p' <<<"$output")
    echo "${fen:-?} ${count:-?}"
}

# label|start fen|ICCS moves
positions=()
n=0
while IFS='|' read -r fen _; do
    fen=$(sed 's/^ *//; s/ *$//' <<<"$fen")
    [ "$fen" = "$standard" ] && continue
    n=$((n + 1))
    positions+=("perft-positions #$n|$fen|")
done < <(grep -v '^#' "$data/perft-positions.txt" | grep '|')

# Each game: start, a middle-game ply and the final position.
declare -A starts moves
while IFS='|' read -r label start list; do
    starts[$label]=$start
    moves[$label]=$list
done < <(awk -v standard="$standard" '
    /^\[/ { if (label != "") print label "|" start "|" list; label = substr($1, 2, 1); start = standard; list = ""; next }
    /^#/ { if (match($0, /start `[^`]*`/)) start = substr($0, RSTART + 7, RLENGTH - 8); next }
    label != "" && NF > 0 { list = list " " $0 }
    END { if (label != "") print label "|" start "|" list }' "$data/real-games.txt")

for point in A:40 A:90 A:all B:60 B:all C:30 C:all D:24 D:all; do
    label=${point%%:*}
    plies=${point#*:}
    read -r -a all <<<"${moves[$label]}"
    [ "$plies" = all ] && plies=${#all[@]}
    positions+=("game $label ply $plies|${starts[$label]}|${all[*]:0:$plies}")
done

# Edge cases: a pawn that may not leave the file between the generals; no legal move at all.
positions+=("crafted: pinned pawn|4k4/9/9/9/4P4/9/9/9/9/4K4 w|")
positions+=("crafted: no move|5k3/9/9/9/9/9/9/9/4r4/3K5 w|")

failures=0
printf '| %-24s | %-72s | %12s | %12s | %-5s |\n' source FEN kelm fsf equal
printf '|%s|%s|%s|%s|%s|\n' "$(printf -- '-%.0s' {1..26})" "$(printf -- '-%.0s' {1..74})" \
    "$(printf -- '-%.0s' {1..14})" "$(printf -- '-%.0s' {1..14})" "$(printf -- '-%.0s' {1..7})"
for entry in "${positions[@]}"; do
    IFS='|' read -r label start list <<<"$entry"
    fen=$("$perft" --print-fen --fen "$start" --moves "$list")
    kelm=$("$perft" --depth "$depth" --fen "$fen" | sed -n 's/^depth [0-9]*  \([0-9]*\) nodes.*/\1/p')
    read -r fsf_board fsf_side fsf_count < <(fsf_run "position fen $fen - - 0 1" "$depth")
    equal=yes
    [ "$kelm" = "$fsf_count" ] || equal=no
    # The same game replayed by fairy-stockfish from its start must reach the same position.
    if [ -n "$list" ]; then
        read -r replay_board replay_side _ < <(fsf_run "position fen $start - - 0 1 moves $(to_uci "$list")" 1)
        if [ "$replay_board $replay_side" != "$fen" ]; then
            echo "fsf-compare: $label: fairy-stockfish replays to $replay_board $replay_side" >&2
            equal=no
        fi
    fi
    [ "$fsf_board $fsf_side" = "$fen" ] || equal=no
    [ "$equal" = yes ] || failures=$((failures + 1))
    printf '| %-24s | %-72s | %12s | %12s | %-5s |\n' "$label" "$fen" "$kelm" "$fsf_count" "$equal"
done
echo "perft depth $depth on ${#positions[@]} positions: $((${#positions[@]} - failures)) equal, $failures different"
[ "$failures" -eq 0 ]
