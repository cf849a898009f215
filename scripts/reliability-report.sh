#!/usr/bin/env bash
# The reliability report: runs each fuzz target for SECONDS (default 60)
# and the fault table of the simulated PC, then prints what ran: the
# executions of each fuzz target, the fault scenarios and their runs, and
# the failures.
#
#   scripts/reliability-report.sh [SECONDS]
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
"$top/scripts/setup.sh"
build="$top/build-test"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTORVI_SANITIZE=ON >/dev/null
cmake --build "$build" --target host_tests >/dev/null
log=$(mktemp)
"$build/tests/host_tests" --gtest_filter='*FaultTable*:*FaultSweep*' >"$log" 2>&1
table_status=$?
fuzz_log=$(mktemp)
"$top/scripts/fuzz.sh" "$seconds" >"$fuzz_log" 2>&1
fuzz_status=$?

echo "Reliability report ($(date -u +%Y-%m-%d), fuzz targets $seconds s each)"
echo
sed -n '/^fuzz targets:/,$p' "$fuzz_log"
grep -E "^finding:" "$fuzz_log" | sed 's/^/  /'
echo
echo "fault table:"
grep -E "^fault table: " "$log" | sed 's/^fault table: /  /'
tests=$(grep -Eo "^\[==========\] [0-9]+ tests" "$log" | grep -Eo "[0-9]+")
passed=$(grep -Eo "^\[  PASSED  \] [0-9]+" "$log" | grep -Eo "[0-9]+$" || echo 0)
echo "  ${tests:-0} scenario tests, ${passed:-0} passed"
grep -E "^\[  FAILED  \]" "$log" | sort -u | sed 's/^/  /'
rm -f "$log" "$fuzz_log"
[ $table_status -eq 0 ] && [ $fuzz_status -eq 0 ]
