#!/usr/bin/env bash
# Builds the simulated programmer and runs the example job on it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target nandsmoke
build/default/tools/nandsmoke
