#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test:
#   tests under AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/),
#   then the optimised build (build/) with a short benchmark run.
# The OpenGL tests and benchmarks draw into one shared Xvfb started here. A test whose only
# fault is a crash of the leak checker's tracer at exit runs once more (scripts/run-ctest.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
. scripts/xvfb.sh
jobs=$(nproc)

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZT_SANITIZE=ON -DZT_BENCH=OFF
cmake --build build-asan -j"$jobs"
zt_start_xvfb
bash scripts/run-ctest.sh build-asan -j"$jobs" --timeout 600

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DZT_TESTS=OFF
cmake --build build -j"$jobs"
ZT_XVFB_STARTED=1 bash scripts/bench.sh --quick
