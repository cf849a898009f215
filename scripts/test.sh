#!/usr/bin/env bash
# Every test: installs what is missing, builds the host build with
# AddressSanitizer and UndefinedBehaviorSanitizer and the DOS build, runs
# the host tests (ctest -L host), then the DOSBox scenarios (-L dosbox),
# prints the DOS size report, and runs the fuzz targets side by side for
# FUZZ_SECONDS (default 20) seconds.
# At the end it prints the seconds each phase took. JOBS (default: the
# cores) limits how many builds and tests run at once.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
source "$top/scripts/jobs.sh"
phases=()
started=$SECONDS
phase_done() {
    phases+=("$(printf '%-8s %4ds' "$1" $((SECONDS - started)))")
    started=$SECONDS
}
"$top/scripts/setup.sh"
phase_done install
cmake -S "$top" -B "$top/build-test" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTORVI_SANITIZE=ON
cmake --build "$top/build-test" -j "$jobs"
# The DOS build, which the tests of both kinds run (their fixture dos_build
# finds it built).
dos_log="$top/build-test/dos-build.log"
"$top/scripts/dos-build.sh" "$top/build-test/build-dos" >"$dos_log" 2>&1 || { cat "$dos_log" >&2; exit 1; }
phase_done build
ctest --test-dir "$top/build-test" --output-on-failure -j "$jobs" -L host
phase_done host
ctest --test-dir "$top/build-test" --output-on-failure -j "$jobs" -L dosbox
cmake -DDIR="$top/build-test/build-dos" -P "$top/cmake/dos-size-report.cmake"
phase_done dosbox
"$top/scripts/fuzz.sh" "${FUZZ_SECONDS:-20}"
phase_done fuzz
echo "phases:"
printf '  %s\n' "${phases[@]}"
