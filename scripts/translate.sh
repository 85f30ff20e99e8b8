#!/usr/bin/env bash
# Translates outside PS-X executables into the build in build/, so that
# `build/psxrun --native PROGRAM.exe` runs their translated code:
#   bash scripts/translate.sh EXE...
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -eq 0 ]; then
  echo "usage: scripts/translate.sh EXE..." >&2
  exit 2
fi
list=""
for exe in "$@"; do
  if [ ! -f "$exe" ]; then
    echo "translate: no such file: $exe" >&2
    exit 2
  fi
  list="${list:+$list;}$(realpath "$exe")"
done
cmake -S . -B build -G Ninja -DZT_NATIVE_EXES="$list"
cmake --build build --target psxrun
