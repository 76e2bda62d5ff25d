#!/usr/bin/env bash
# The library's exported dynamic symbols, demangled, against the checked-in list: a new export or
# a lost one fails. After an intended change of the exported surface, rewrite the list with
#   tests/exported-symbols.sh build/gcc/libKELMLogic.so tests/data/exported-symbols.txt --update
set -euo pipefail
library=$1
list=$2
exported=$(nm -D --defined-only -C "$library" | sed -E 's/^[0-9a-fA-F]+ [A-Za-z] //' | LC_ALL=C sort -u)
if [ "${3:-}" = --update ]; then
    printf '%s\n' "$exported" >"$list"
    exit 0
fi
if ! difference=$(diff <(LC_ALL=C sort -u "$list") <(printf '%s\n' "$exported")); then
    echo "exported symbols differ from $list (< listed only, > exported only):"
    printf '%s\n' "$difference" | grep '^[<>]'
    exit 1
fi
echo "$(printf '%s\n' "$exported" | wc -l) exported symbols, as listed"
