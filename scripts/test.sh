#!/usr/bin/env bash
# The test command: installs packages, builds the normal and the sanitizer configuration once
# each with warnings as errors, and runs every test of both with ctest -j2 (presets of
# CMakePresets.json).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/install-deps.sh

jobs=${JOBS:-2}
cmake --preset normal -DWERROR=ON
cmake --build --preset normal -j"$jobs"
ctest --preset normal

cmake --preset asan -DWERROR=ON
cmake --build --preset asan -j"$jobs"
ctest --preset asan
