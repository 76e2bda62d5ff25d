#!/usr/bin/env bash
# The built library holds the CRC-32C instruction route of the table snapshot: a build that drops it
# still passes every other test, only slower, so its absence fails here.
set -euo pipefail
library=$1
count=$(objdump -d --no-show-raw-insn "$library" | grep -cE '[[:space:]]crc32[bwlq]?[[:space:]]' || true)
if [ "$count" -eq 0 ]; then
    echo "$library has no crc32 instruction: the snapshot checksum runs on its tables alone"
    exit 1
fi
echo "$library has $count crc32 instructions"
