#!/usr/bin/env bash
# usage: run-ctest.sh BUILD_DIR [ctest options...]
# Runs the tests of BUILD_DIR, printing the output of those that fail. A test whose only fault
# is a crash of LeakSanitizer's tracer at the program's exit (it stops the program's threads
# to look for leaks, and can crash doing so on a loaded machine) is run once more; any other
# failure, and a second failure of such a test, fails the run.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
shift
console="$build/Testing/ctest-console.log"
junit="$build/Testing/ctest-junit.xml"
mkdir -p "$build/Testing"
rm -f "$console" "$junit"

rc=0
(cd "$build" && ctest --output-on-failure --output-junit "$junit" "$@") 2>&1 | tee "$console" || rc=$?
[ "$rc" -eq 0 ] && exit 0

if ! names=$(python3 "$here/leak_tracer_crashes.py" "$console" "$junit"); then
  exit "$rc"
fi
echo "run-ctest: these tests passed their checks, then LeakSanitizer's tracer crashed at exit" \
     "without a report; running them once more:"
sed 's/^/run-ctest:   /' <<<"$names"
# ctest takes a regular expression: escape what the names could hold of its special characters.
pattern=$(sed 's/[][\\.^$*+?(){}|]/\\&/g' <<<"$names" | paste -sd'|')
(cd "$build" && ctest --output-on-failure "$@" -R "^($pattern)\$")
