#!/usr/bin/env bash
# Installs what is needed, builds the optimised programs and runs them.
# Until the game program exists, this runs the development runner on the demo guest program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DZT_TESTS=OFF
cmake --build build -j"$(nproc)"
exec ./build/psxrun --stats build/guest/hello.exe "$@"
