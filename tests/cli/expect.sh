#!/usr/bin/env bash
# Runs a command and checks its exit code and its output (stdout and stderr together).
#   expect.sh RC [--match ERE]... [--reject ERE]... [--stdin FILE] [--stdout FILE] [--in DIR] -- COMMAND ARGS...
# Every --match must match some line, no --reject may match any line, and no sanitizer may
# report (their exit codes could pass for the one wanted). With --stdout the command's standard
# output goes to FILE and only its standard error is checked.
set -u
rc_wanted=$1
shift
matches=() rejects=() stdin=/dev/null stdout= dir=.
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
    case $1 in
    --match) matches+=("$2"); shift 2 ;;
    --reject) rejects+=("$2"); shift 2 ;;
    --stdin) stdin=$2; shift 2 ;;
    --stdout) stdout=$2; shift 2 ;;
    --in) dir=$2; shift 2 ;;
    *) echo "expect.sh: unknown option $1" >&2; exit 2 ;;
    esac
done
shift
mkdir -p "$dir"
if [ -n "$stdout" ]; then
    output=$(cd "$dir" && { "$@" <"$stdin" >"$stdout"; } 2>&1)
else
    output=$(cd "$dir" && "$@" <"$stdin" 2>&1)
fi
rc=$?
status=0
if [ "$rc" != "$rc_wanted" ]; then
    echo "exit code $rc, wanted $rc_wanted"
    status=1
fi
for m in "${matches[@]+"${matches[@]}"}"; do
    grep -Eq -- "$m" <<<"$output" || { echo "no line matches: $m"; status=1; }
done
rejects+=("AddressSanitizer|LeakSanitizer|runtime error:")
for r in "${rejects[@]}"; do
    grep -Eq -- "$r" <<<"$output" && { echo "a line matches: $r"; status=1; }
done
if [ $status -ne 0 ]; then
    echo "--- output of: $*"
    printf '%s\n' "$output"
fi
exit $status
