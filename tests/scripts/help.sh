#!/usr/bin/env bash
# help.sh SCRIPT: SCRIPT --help prints its usage and exits 0 without running anything else. The
# script gets a PATH that holds only bash and cat, so any other command it started would fail.
set -euo pipefail
script=$1
bin=$(mktemp -d)
trap 'rm -rf "$bin"' EXIT
ln -s "$(command -v bash)" "$bin/bash"
ln -s "$(command -v cat)" "$bin/cat"
status=0
out=$(env -i PATH="$bin" HOME="$bin" "$bin/bash" "$script" --help 2>&1) || status=$?
first=${out%%$'\n'*}
if [ $status -ne 0 ] || [[ $first != "usage: "* ]]; then
    echo "$script --help: exit $status, output:"
    echo "$out"
    exit 1
fi
echo "$first"
