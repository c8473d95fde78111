#!/usr/bin/env bash
# Whole-device job benchmark: four sockets of 1024-block devices, the skip scheme, program then
# verify, on the CPU-driven, state-machine and Super-Boost paths (one process each). Columns:
# wall and CPU time of the whole run (dumps included), wall time of the program and verify
# steps, their model time, steps wall time over model time, model time over the device-bound
# minimum (per page tPROG + data-in cycles, tR + data-out cycles), bus cycles per programmed
# page, the same over the protocol minimum, and peak resident memory.
#
# --callgrind: each path also runs under callgrind (the three at once) and the table gains the
# instructions per page operation (page programs and page reads of all sockets; the whole
# process, job set-up and dumps included), a figure independent of the machine.
# BUILD_DIR=<dir> takes the job_bench of another build (default build/default, built here).
set -euo pipefail
cd "$(dirname "$0")/.."
callgrind=0
for arg in "$@"; do
  case "$arg" in
    --callgrind) callgrind=1 ;;
    *) echo "usage: $0 [--callgrind]" >&2; exit 2 ;;
  esac
done
if [[ -z "${BUILD_DIR:-}" ]]; then
  cmake --preset default >/dev/null
  cmake --build --preset default -j "$(nproc)" --target job_bench >/dev/null
  BUILD_DIR=build/default
fi
bench=$BUILD_DIR/bench/job_bench
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
header=$("$bench" --header)
declare -A rows
for path in cpu sm sb; do
  rows[$path]=$("$bench" "$path" "$work" 2>"$work/$path.err" || true)
  cat "$work/$path.err" >&2
done
if [[ $callgrind -eq 0 ]]; then
  echo "$header"
  for path in cpu sm sb; do echo "${rows[$path]}"; done
  exit 0
fi
command -v valgrind >/dev/null || { echo "job_bench.sh: valgrind not found" >&2; exit 2; }
for path in cpu sm sb; do
  mkdir -p "$work/cg-$path"
  ln "$work/image.bin" "$work/cg-$path/" 2>/dev/null || cp "$work/image.bin" "$work/cg-$path/"
  valgrind --tool=callgrind --callgrind-out-file="$work/cg.$path" "$bench" "$path" "$work/cg-$path" \
    >/dev/null 2>"$work/cg-$path.err" &
done
wait
echo "$header  instr/pg_op"
for path in cpu sm sb; do
  ops=$(sed -n "s/^job_bench $path: \([0-9]*\) page operations$/\1/p" "$work/$path.err")
  ir=$(sed -n 's/^summary: \([0-9]*\).*/\1/p' "$work/cg.$path")
  printf '%s %12.0f\n' "${rows[$path]}" "$(echo "$ir / $ops" | bc -l)"
done
