#!/usr/bin/env bash
# Builds the tool (with everything else in the tree) and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DBUILD_BENCHMARKS=OFF
cmake --build build/release
exec build/release/app/aviwriter "$@"
