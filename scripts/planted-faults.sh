#!/usr/bin/env bash
# Measures what the fuzz targets find by searching: applies each planted
# fault of fuzz/planted-faults/ (a patch of module code) on its own to a
# copy of the tree, builds the fuzz targets there and runs all of them side
# by side, each from a corpus of one trivial input (a single zero byte),
# until one of them reports a finding or SECONDS (default 180) have passed.
# First the tree without a fault: its row must say "not found". Prints a
# table: per fault, found or not, after how many seconds, by which target,
# on which input (the trivial one itself, the empty one that libFuzzer
# runs first, or one the fuzzer made)
# and what it said; a patch that no longer applies to the tree says so.
# The patches never reach the programs' builds: only the copies here.
#
#   scripts/planted-faults.sh [SECONDS] [PATCH...]
#
# JOBS faults are measured at once (default: one for every seven cores, as
# each runs every target in a process of its own). The copies, builds and
# logs stay in build-planted/; the table is also written to
# build-planted/table.md.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-180}
shift || true
patches=("$@")
if [ ${#patches[@]} -eq 0 ]; then patches=("$top"/fuzz/planted-faults/*.patch); fi
targets=()
for source in "$top"/fuzz/*_fuzz.cpp; do
    name=$(basename "$source" .cpp)
    targets+=("${name%_fuzz}")
done
cores=$(nproc)
jobs=${JOBS:-$(((cores + 6) / 7))}
[ "$jobs" -ge 1 ] || jobs=1
"$top/scripts/setup.sh" host fuzz
work="$top/build-planted"
mkdir -p "$work"
if [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi
export ASAN_OPTIONS=${ASAN_OPTIONS:-quarantine_size_mb=16:malloc_context_size=0}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$top/fuzz/lsan.supp:print_suppressions=0}
# tree_names runs the DOS build's VELMAR.COM, which no patch touches: the
# one of the tree itself (scripts/fuzz.sh does the same).
export DOS_BUILD_DIR=${DOS_BUILD_DIR:-$top/build-test/build-dos}
if [ ! -f "$DOS_BUILD_DIR/VELMAR.COM" ]; then
    "$top/scripts/setup.sh" dos
    "$top/scripts/dos-build.sh" "$DOS_BUILD_DIR" >/dev/null
fi

# A copy of the tracked files as they stand in the working tree.
fresh_tree() {
    local tree=$1
    rm -rf "$tree"
    mkdir -p "$tree"
    (cd "$top" && git ls-files -z | xargs -0 cp --parents -t "$tree" 2>/dev/null) || true
}

# Runs every target from one trivial input; prints "found SECONDS TARGET
# MESSAGE" for the first finding, or "not found".
hunt() {
    local build=$1 logs=$2
    rm -rf "$logs"
    mkdir -p "$logs"
    local -A pids=()
    local start=$SECONDS
    for target in "${targets[@]}"; do
        mkdir -p "$logs/corpus-$target" "$logs/findings-$target"
        printf '\0' >"$logs/corpus-$target/trivial"
        local dict=()
        [ -f "$top/fuzz/$target.dict" ] && dict=(-dict="$top/fuzz/$target.dict")
        "$build/fuzz/${target}_fuzz" -max_total_time="$seconds" -max_len=65536 -timeout=30 "${dict[@]}" \
            -artifact_prefix="$logs/findings-$target/" "$logs/corpus-$target" >"$logs/$target.log" 2>&1 &
        pids[$target]=$!
    done
    local found="" running
    while :; do
        running=0
        for target in "${targets[@]}"; do
            local pid=${pids[$target]}
            [ -n "$pid" ] || continue
            if kill -0 "$pid" 2>/dev/null; then
                running=1
                continue
            fi
            pids[$target]=""
            if ! wait "$pid" && [ -z "$found" ]; then
                local what
                what=$(grep -a -m1 -E "^finding:|ERROR: AddressSanitizer: [a-z-]+|runtime error:|ERROR: libFuzzer: [a-z-]+" \
                    "$logs/$target.log" | sed -E 's/^finding: //; s/^.*(ERROR: |runtime error: )/\1/' |
                    iconv -f CP437 -t UTF-8 | cut -c1-90 || true)
                # The input that showed it: the trivial one itself, the
                # empty one that libFuzzer runs first, or one that the
                # fuzzer made.
                local input="made" kept
                kept=$(ls "$logs/findings-$target"/* 2>/dev/null | head -1)
                if [ -n "$kept" ] && cmp -s "$kept" "$logs/corpus-$target/trivial"; then
                    input="trivial"
                elif [ -n "$kept" ] && [ ! -s "$kept" ]; then
                    input="empty"
                elif [ -n "$kept" ]; then
                    local bytes
                    bytes=$(stat -c %s "$kept")
                    input="made,_${bytes}_byte$([ "$bytes" = 1 ] || echo s)"
                fi
                found="found $((SECONDS - start)) $target $input ${what:-?}"
            fi
        done
        if [ -n "$found" ] || [ $running -eq 0 ]; then break; fi
        sleep 1
    done
    for target in "${targets[@]}"; do
        local pid=${pids[$target]}
        if [ -n "$pid" ]; then
            kill "$pid" 2>/dev/null || true
            wait "$pid" 2>/dev/null || true
        fi
    done
    echo "${found:-not found}"
}

# One slot: its own tree and build, the faults given to it one after the
# other, each applied, built, hunted and taken back.
slot() {
    local index=$1
    shift
    local tree="$work/slot-$index/tree" build="$work/slot-$index/build"
    fresh_tree "$tree"
    if ! cmake -S "$tree" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DTORVI_FUZZ=ON -DBUILD_TESTING=OFF \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$work/slot-$index/configure.log" 2>&1; then
        for patch in "$@"; do echo "$(basename "$patch" .patch)|not built||||configure failed" >"$work/result-$(basename "$patch" .patch)"; done
        return
    fi
    for patch in "$@"; do
        local name result
        name=$(basename "$patch" .patch)
        if [ "$patch" = none ]; then
            name="(none)"
        elif ! patch -d "$tree" -p1 --forward --dry-run --silent <"$patch" >/dev/null 2>&1; then
            echo "$name|does not apply||||the patch no longer applies to the tree" >"$work/result-$name"
            continue
        else
            patch -d "$tree" -p1 --forward --silent <"$patch" >/dev/null
        fi
        if cmake --build "$build" --target fuzz_targets >"$work/slot-$index/build-$name.log" 2>&1; then
            result=$(hunt "$build" "$work/slot-$index/hunt-$name")
        else
            result="not built"
        fi
        [ "$patch" = none ] || patch -d "$tree" -p1 -R --silent <"$patch" >/dev/null
        case "$result" in
            found*)
                read -r _ after target input message <<<"$result"
                echo "$name|found|${after} s|$target|${input//_/ }|$message" >"$work/result-$name"
                ;;
            *) echo "$name|$result||||" >"$work/result-$name" ;;
        esac
    done
}

rm -f "$work"/result-*
all=(none "${patches[@]}")
declare -a shares
for i in "${!all[@]}"; do
    shares[$((i % jobs))]+="${all[$i]}"$'\n'
done
slot_pids=()
for ((index = 0; index < jobs; ++index)); do
    [ -n "${shares[$index]:-}" ] || continue
    mapfile -t share < <(printf '%s' "${shares[$index]}")
    slot "$index" "${share[@]}" &
    slot_pids+=($!)
done
for pid in "${slot_pids[@]}"; do wait "$pid"; done

table="$work/table.md"
{
    echo "| fault | result | after | target | input | what it reported |"
    echo "|---|---|---|---|---|---|"
    for patch in none "${patches[@]}"; do
        name=$([ "$patch" = none ] && echo "(none)" || basename "$patch" .patch)
        IFS='|' read -r fault result after target input message <"$work/result-$name" || true
        # A bar in a message would end its cell.
        echo "| $fault | $result | ${after:-} | ${target:-} | ${input:-} | ${message//|/\\|} |"
    done
} >"$table"
cat "$table"
found=$(grep -c "| found |" "$table" || true)
echo "found ${found} of ${#patches[@]} planted faults within ${seconds} s each" | tee -a "$table"
if grep -q "^| (none) | found" "$table"; then
    echo "the tree without a fault has a finding: the other rows say nothing" >&2
    exit 1
fi
