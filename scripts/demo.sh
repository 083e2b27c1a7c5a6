#!/usr/bin/env bash
# The main job. Builds the project; the stamping demo joins here with the seal tool.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"${JOBS:-2}"
echo "demo: built. The stamping demo (demo token, seal server simulator, stamp and verify) is not here yet."
