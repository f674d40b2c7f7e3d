#!/usr/bin/env bash
# Installs what is missing, builds, and starts the ranging console.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DZELVOR_TESTS=OFF -DZELVOR_BENCH=OFF
cmake --build build --target Zelvor Pindrel
exec build/bin/Zelvor
