#!/usr/bin/env bash
# Builds the job runner and runs the skip example on the simulated programmer: four sockets with
# factory bad blocks, erase, blank check, program and verify. The example's image is generated
# here; the output folder is examples/skip/. Extra arguments go to `nandjob run`.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target nandjob
nandjob=build/default/tools/nandjob
"$nandjob" make-image examples/image.bin --blocks 64
"$nandjob" run examples/skip.json "$@"
