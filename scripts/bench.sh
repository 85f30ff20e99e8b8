#!/usr/bin/env bash
# Runs the benchmarks of the optimised build (build/). --quick: a short run for CI.
set -euo pipefail
cd "$(dirname "$0")/.."
# The OpenGL benchmarks need a display: an Xvfb of our own unless test.sh started one.
if [ -z "${ZT_XVFB_STARTED:-}" ]; then
  . scripts/xvfb.sh
  zt_start_xvfb
fi
min_time=1
[ "${1:-}" = "--quick" ] && min_time=0.2
for b in build/bench/*; do
  [ -f "$b" ] && [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" --benchmark_min_time="${min_time}"
done
