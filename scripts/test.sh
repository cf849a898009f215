#!/usr/bin/env bash
# Every test: installs what is missing, builds the host build with
# AddressSanitizer and UndefinedBehaviorSanitizer and the DOS build, runs
# the host tests and the DOSBox scenarios, prints the DOS size report, and
# runs the fuzz targets side by side for FUZZ_SECONDS (default 20) seconds.
# At the end it prints the seconds each phase took.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
phases=()
started=$SECONDS
phase_done() {
    phases+=("$(printf '%-8s %4ds' "$1" $((SECONDS - started)))")
    started=$SECONDS
}
"$top/scripts/setup.sh"
phase_done install
cmake -S "$top" -B "$top/build-test" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTORVI_SANITIZE=ON
cmake --build "$top/build-test"
phase_done build
ctest --test-dir "$top/build-test" --output-on-failure -j "$(nproc)"
if [ -f "$top/build-test/build-dos/TORVI.COM" ]; then
    cmake -DDIR="$top/build-test/build-dos" -P "$top/cmake/dos-size-report.cmake"
fi
phase_done ctest
"$top/scripts/fuzz.sh" "${FUZZ_SECONDS:-20}"
phase_done fuzz
echo "phases:"
printf '  %s\n' "${phases[@]}"
