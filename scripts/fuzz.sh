#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for SECONDS (default 30) on a
# copy of its seed corpus in fuzz/corpus/, JOBS targets at once (default:
# one for each core; JOBS compilers for the build), then prints the
# executions of each target, a second, and the coverage each reached
# (edges). Each input runs in the fuzzer's own process
# (docs/simulated-pc-runs.md). A finding stops the run with the target's message
# and the input that caused it (kept as build-fuzz/findings/<target>/crash-*).
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]
#
# Targets: the NAME of each fuzz/NAME_fuzz.cpp (default: all). To fuzz for
# longer and keep what was found, run a target on the corpus itself, e.g.
#   build-fuzz/fuzz/ncd_fuzz -max_total_time=600 fuzz/corpus/ncd
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
source "$top/scripts/jobs.sh"
seconds=${1:-30}
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for source in "$top"/fuzz/*_fuzz.cpp; do
        name=$(basename "$source" .cpp)
        targets+=("${name%_fuzz}")
    done
fi
"$top/scripts/setup.sh" host fuzz
# The DOS build's VELMAR.COM, which tree_names runs: scripts/test.sh builds
# it into build-test/build-dos; a run without it builds it there.
export DOS_BUILD_DIR=${DOS_BUILD_DIR:-$top/build-test/build-dos}
if [ ! -f "$DOS_BUILD_DIR/VELMAR.COM" ]; then
    "$top/scripts/setup.sh" dos
    "$top/scripts/dos-build.sh" "$DOS_BUILD_DIR" >/dev/null
fi
build="$top/build-fuzz"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DTORVI_FUZZ=ON -DBUILD_TESTING=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$jobs" --target fuzz_targets >/dev/null
# The targets run side by side, each a process of its own. Their disks
# (a fresh folder for each input) lie in memory where the machine has
# /dev/shm; a quarantine of 16 MB of freed memory instead of the
# sanitizer's 256 MB keeps its allocator's recycling cheap, and freed
# memory stays poisoned until 16 MB more were freed. The sanitizer keeps no
# stack of where each block was allocated and freed (a tenth of a CD
# list's run): a report names the faulty access; to see where its block
# came from, run the target on the kept input with the default options,
# build-fuzz/fuzz/<target>_fuzz build-fuzz/findings/<target>/crash-*.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi
export ASAN_OPTIONS=${ASAN_OPTIONS:-quarantine_size_mb=16:malloc_context_size=0}
# Leaks of the emulator's own that its closing leaves (fuzz/lsan.supp).
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$top/fuzz/lsan.supp:print_suppressions=0}
fuzz_one() {
    local target=$1 work="$build/corpus/$1" findings="$build/findings/$1"
    rm -rf "$work"
    mkdir -p "$work" "$findings"
    cp -r "$top/fuzz/corpus/$target/." "$work/" 2>/dev/null || true
    local dict=()
    [ -f "$top/fuzz/$target.dict" ] && dict=(-dict="$top/fuzz/$target.dict")
    "$build/fuzz/${target}_fuzz" -max_total_time="$seconds" -max_len=65536 -timeout=30 "${dict[@]}" \
        -artifact_prefix="$findings/" "$work" >"$build/$target.log" 2>&1
}
declare -A pids
for target in "${targets[@]}"; do
    # At most JOBS targets at once (jobs -r: those still running).
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do sleep 0.2; done
    fuzz_one "$target" &
    pids[$target]=$!
done
status=0
summary=()
for target in "${targets[@]}"; do
    log="$build/$target.log"
    if wait "${pids[$target]}"; then
        result=ok
    else
        result=FINDING
        status=1
        grep -E "^finding:|ERROR:|SUMMARY:" "$log" | head -5 >&2 || true
    fi
    runs=$(grep -Eo "^Done [0-9]+ runs" "$log" | grep -Eo "[0-9]+" || echo "?")
    rate="?"
    [[ "$runs" =~ ^[0-9]+$ ]] && [ "$seconds" -gt 0 ] && rate=$((runs / seconds))
    # The edges reached (libFuzzer's cov: on its last status line); a
    # target whose coverage is its own counters alone (tree_names: the
    # blocks of VELMAR's code that the emulated CPU runs) has none, and
    # its features (ft:) stand there, marked ft.
    edges=$(grep -Eo "cov: [0-9]+" "$log" | tail -1 | grep -Eo "[0-9]+" ||
        { grep -Eo "ft: [0-9]+" "$log" | tail -1 | grep -Eo "[0-9]+" | sed 's/$/ft/'; } || echo "?")
    summary+=("$(printf '%-16s %8s executions in %ss, %6s a second, coverage %5s: %s' \
        "$target" "$runs" "$seconds" "$rate" "$edges" "$result")")
done
echo "fuzz targets:"
printf '  %s\n' "${summary[@]}"
exit $status
