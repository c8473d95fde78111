#!/usr/bin/env bash
# Whole-device job benchmark: four sockets of 1024-block devices, the skip scheme, program then
# verify, on the CPU-driven, state-machine and Super-Boost paths (one process each). Columns:
# wall and CPU time of the whole run (dumps included), wall time of the program and verify
# steps, their model time, model time over the device-bound minimum (per page tPROG + data-in
# cycles, tR + data-out cycles), bus cycles per programmed page, the same over the protocol
# minimum, and peak resident memory.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target job_bench >/dev/null
bench=build/default/bench/job_bench
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bench" --header
for path in cpu sm sb; do
  "$bench" "$path" "$work" || true
done
