#!/usr/bin/env bash
# The host executable as a user runs it: its screen, exit code and target.
set -u
torvi=$1
source_dir=$2
failures=0
passes=0
expect() {  # expect NAME EXPECTED ACTUAL
    if [ "$2" != "$3" ]; then
        echo "FAIL $1"; echo "--- expected"; printf '%s\n' "$2"; echo "--- actual"; printf '%s\n' "$3"
        failures=$((failures + 1))
    else
        echo "ok   $1"
        passes=$((passes + 1))
    fi
}
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
mkdir -p "$work/c/NCD" "$work/cd"

"$torvi" --disk "C=$work/c" --cd "E=$work/cd" --velmar E -- /? >"$work/out" 2>"$work/err"
expect "help: exit code" 0 "$?"
out=$(cat "$work/out")
expect "help: 4 banner lines and 14 help lines" 18 "$(wc -l <"$work/out")"
expect "help: underline" "═════" "$(printf '%s\n' "$out" | sed -n 3p)"
expect "help: last help line" "abgelegt, das durch die Environment-Variable NCD bestimmt wird." "$(printf '%s\n' "$out" | sed -n 17p)"
expect "help: stderr" "$(printf 'exit code 0\ntarget: E:\\TREEINFO.NCD')" "$(cat "$work/err")"

out=$("$torvi" --disk "C=$work/c" -- /? 2>"$work/err")
expect "no velmar: message" "Fehler: Velmar ist nicht installiert !" "$(printf '%s\n' "$out" | sed -n 5p)"
expect "no velmar: stderr" "exit code 0" "$(cat "$work/err")"

out=$("$torvi" --disk "C=$work/c" --cd "E=" --set 'NCD=c:\ncd' --velmar E --velmar-target 'C:\NCD\ALT.NCD' -- /OFF 2>"$work/err")
expect "off: closing line" 'E:\TREEINFO.NCD wird durch E:\TREEINFO.NCD ersetzt.' "$(printf '%s\n' "$out" | sed -n 5p)"
expect "off: target" "$(printf 'exit code 0\ntarget: E:\\TREEINFO.NCD')" "$(cat "$work/err")"

"$torvi" --disk 2>/dev/null; expect "bad option: usage exit code" 64 "$?"

echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
