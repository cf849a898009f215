#!/usr/bin/env bash
# The host executables' --com FILE: the real .COM under the emulated CPU
# prints what the built-in module code prints, with the same exit code and
# target.
set -u
torvi=${TORVI_HOST_EXE:?}
lidra=${LIDRA_HOST_EXE:?}
dos_build=${DOS_BUILD_DIR:?}
failures=0
passes=0
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
mkdir -p "$work/c/NCD" "$work/cd"
same() {  # same NAME EXECUTABLE COM ARGUMENTS...
    local name=$1 exe=$2 com=$3; shift 3
    "$exe" "$@" >"$work/host.out" 2>"$work/host.err"; local host=$?
    "$exe" --com "$com" "$@" >"$work/real.out" 2>"$work/real.err"; local real=$?
    if [ "$host" = "$real" ] && cmp -s "$work/host.out" "$work/real.out" && cmp -s "$work/host.err" "$work/real.err" &&
        [ -s "$work/real.out" ]; then
        echo "ok   $name"
        passes=$((passes + 1))
    else
        echo "FAIL $name: exit codes $host and $real"
        diff "$work/host.out" "$work/real.out"; diff "$work/host.err" "$work/real.err"
        failures=$((failures + 1))
    fi
}
machine=(--disk "C=$work/c" --cd "E=$work/cd" --set 'NCD=C:\NCD' --velmar E --velmar-target 'C:\NCD\ALT.NCD')
same "torvi /?" "$torvi" "$dos_build/TORVI.COM" "${machine[@]}" -- /?
same "torvi /OFF" "$torvi" "$dos_build/TORVI.COM" "${machine[@]}" -- /OFF
same "torvi without redirector" "$torvi" "$dos_build/TORVI.COM" --disk "C=$work/c" -- /OFF
same "torvi short of memory for the list" "$torvi" "$dos_build/TORVI.COM" "${machine[@]}" --memory-top 2F61
same "lidra /?" "$lidra" "$dos_build/LIDRA.COM" --disk "C=$work/c" -- /?
same "lidra /NL" "$lidra" "$dos_build/LIDRA.COM" --disk "C=$work/c" -- /NL

"$torvi" --disk "C=$work/c" --com "$work/MISSING.COM" -- /? >/dev/null 2>"$work/err"
status=$?
if [ "$status" = 66 ] && grep -q "MISSING.COM: No such file or directory" "$work/err"; then
    echo "ok   missing .COM"; passes=$((passes + 1))
else
    echo "FAIL missing .COM: exit code $status"; cat "$work/err"; failures=$((failures + 1))
fi

echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
