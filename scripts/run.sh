#!/usr/bin/env bash
# Installs what is needed, builds the optimised programs and starts the game program.
# Arguments are passed on: a game folder first, then options (see README.md).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DZT_TESTS=OFF
cmake --build build -j"$(nproc)"
exec ./build/Zorbo2 "$@"
