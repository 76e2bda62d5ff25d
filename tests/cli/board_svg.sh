#!/usr/bin/env bash
# board_svg.sh KELM RECORD: kelm board --svg on three positions, each rendered to PNG with
# rsvg-convert and checked against its board by board_png.py; the SVG of a record after one ply is
# well-formed and marks the move. Exit 77 (skipped) when rsvg-convert or python3 is missing
# (scripts/install-deps test installs both).
set -euo pipefail
kelm=$1 record=$2
here=$(dirname "$0")
for tool in rsvg-convert python3; do
    command -v $tool >/dev/null || { echo "board_svg.sh: no $tool, skipped"; exit 77; }
done
# The opening after one ply (g0e2), the river's ranks full, and a bare board showing every mark.
"$kelm" board "$record" --ply 1 --svg record.svg >/dev/null
grep -q '<rect x="318" y="498" width="44" height="44" stroke-dasharray' record.svg  # from g0, dashed
grep -q '<rect x="216" y="396" width="48" height="48"/>' record.svg                 # to e2, solid
! command -v xmllint >/dev/null || xmllint --noout record.svg
rsvg-convert record.svg -o record.png
python3 "$here/board_png.py" record.png rnbakabnr/9/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C2B2C1/9/RNBAKA1NR
for fen in 3k5/9/9/9/rnbakabnr/RNBAKABNR/9/9/9/4K4 3k5/9/9/9/9/9/9/9/9/4K4; do
    "$kelm" board "$fen w" --svg board.svg >/dev/null
    rsvg-convert board.svg -o board.png
    python3 "$here/board_png.py" board.png "$fen"
done
