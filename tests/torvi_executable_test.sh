#!/usr/bin/env bash
# The host executable as a user runs it: its screen, exit code and target.
set -u
torvi=${TORVI_HOST_EXE:?}
source_dir=${TORVI_SOURCE_DIR:?}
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
expect "help: 4 banner lines and 18 help lines" 22 "$(wc -l <"$work/out")"
expect "help: underline" "═════" "$(printf '%s\n' "$out" | sed -n 3p)"
expect "help: last help line" "abgelegt, das durch die Environment-Variable NCD bestimmt wird." "$(printf '%s\n' "$out" | sed -n 21p)"
expect "help: stderr" "$(printf 'exit code 0\ntarget: E:\\TREEINFO.NCD')" "$(head -2 "$work/err")"
# --velmar loads the DOS build's VELMAR.COM: the report ends with DOS's
# chain of memory blocks, VELMAR's own block last, at the top of memory.
expect "help: the memory chain's heading" "memory chain (segment, paragraphs, owner):" "$(sed -n 3p "$work/err")"
velmar_block=$(tail -1 "$work/err")
if [[ "$velmar_block" =~ ^\ \ ([0-9A-F]{4})h\ ([0-9]+)\ VELMAR$ ]]; then
    expect "help: VELMAR's block ends at 640 KiB" A000 "$(printf '%04X' $((16#${BASH_REMATCH[1]} + BASH_REMATCH[2])))"
else
    expect "help: VELMAR's block last in the chain" "  SEGMh N VELMAR" "$velmar_block"
fi

out=$("$torvi" --disk "C=$work/c" -- /? 2>"$work/err")
expect "no velmar: message" "Fehler: Velmar ist nicht installiert !" "$(printf '%s\n' "$out" | sed -n 5p)"
"$torvi" --disk "C=$work/c" -- /? >/dev/null 2>&1
expect "no velmar: the host's exit status is the program's exit code" 3 "$?"
expect "no velmar: stderr" "exit code 3" "$(cat "$work/err")"

out=$("$torvi" --disk "C=$work/c" --cd "E=" --set 'NCD=c:\ncd' --velmar E --velmar-target 'C:\NCD\ALT.NCD' -- /OFF 2>"$work/err")
expect "off: closing line" 'E:\TREEINFO.NCD wird durch E:\TREEINFO.NCD ersetzt.' "$(printf '%s\n' "$out" | sed -n 5p)"
expect "off: target" "$(printf 'exit code 0\ntarget: E:\\TREEINFO.NCD')" "$(head -2 "$work/err")"

# The drive, the user and the clock over time, as a user gives them.
machine=(--disk "C=$work/c" --set 'NCD=C:\ncd' --velmar E --velmar-target 'C:\NCD\ALT.NCD')
lines() { printf '%s\n' "$1" | sed -n "$2"p; }

out=$("$torvi" "${machine[@]}" --cd "E=" 2>"$work/err")
expect "empty drive: not ready after the wait" "Fehler: Laufwerk nicht bereit !" "$(lines "$out" 5)"
expect "empty drive: the drive's own tree file" "$(printf 'exit code 5\ntarget: E:\\TREEINFO.NCD')" "$(head -2 "$work/err")"

out=$("$torvi" "${machine[@]}" --cd "E=$work/cd" --disc no --insert-disc-at 40 2>"$work/err")
expect "disc inserted at tick 40: on to the list" "Datei C:\NCD\TORVI.INI nicht gefunden !" "$(lines "$out" 5)"
expect "disc inserted at tick 40: the example list written" "exit code 1" "$(head -1 "$work/err")"

out=$("$torvi" "${machine[@]}" --cd "E=$work/cd" --ready-at 30 --media-change 2>"$work/err")
# The example list that the run before wrote is there from now on.
expect "spinning up, then a media change: on to the list" "Unbekannte CD-ROM eingestellt." "$(lines "$out" 5)"
expect "spinning up, then a media change: done" "exit code 0" "$(head -1 "$work/err")"

out=$("$torvi" "${machine[@]}" --cd "E=$work/cd" --answers info=12 --break-at 250 2>"$work/err")
expect "a repeated error past the deadline is named, and ends on Ctrl-Break" \
    "Genereller Fehler, neuer Versuch ... (Strg+Pause bricht ab)^C" "$(lines "$out" 5)"
expect "a repeated error ends on Ctrl-Break: exit code" "$(printf 'exit code 255\ntarget: C:\\NCD\\ALT.NCD')" "$(head -2 "$work/err")"

out=$("$torvi" "${machine[@]}" --cd "E=$work/cd" --door-opens-after 5 --keys-on 'Bitte CD:x' -- /CHANGE 2>"$work/err")
expect "/CHANGE with a key: opened" "Tür geöffnet." "$(lines "$out" 5)"
expect "/CHANGE with a key: closed" "Tür geschlossen." "$(lines "$out" 6)"
expect "/CHANGE with a key: on to the list" "Unbekannte CD-ROM eingestellt." "$(lines "$out" 8)"

out=$("$torvi" "${machine[@]}" --cd "E=$work/cd" --door open --tray manual --keys-at '5:x' --keys-on 'Schließe Tür:{Esc}' -- /CHANGE 2>"$work/err")
expect "Esc while the door stays open" "$(printf 'Schließe Tür ...\nFehler: Abbruch durch Benutzer. !')" "$(lines "$out" 5,6)"
expect "Esc while the door stays open: exit code" "exit code 7" "$(head -1 "$work/err")"

out=$("$torvi" "${machine[@]}" --cd "E=$work/cd" --keys-on 'Bitte CD:x' --close-door-at 60 -- /EJECT 2>"$work/err")
expect "/EJECT closed by hand" "Tür geschlossen." "$(lines "$out" 6)"

out=$("$torvi" "${machine[@]}" --cd "E=$work/cd" --door-opens-after never --start-ticks 23:59:55 -- /EJECT 2>"$work/err")
expect "a door that never opens, across midnight" "$(printf 'Öffne Tür ...\nFehler: Tür öffnet sich nicht !')" "$(lines "$out" 5,6)"
expect "a door that never opens: exit code" "exit code 6" "$(head -1 "$work/err")"

out=$("$torvi" "${machine[@]}" --cd "E=$work/cd" --door-opens-after never --break-on 'Öffne' -- /EJECT 2>"$work/err")
expect "Ctrl-Break while the door opens" "Öffne Tür ...^C" "$(lines "$out" 5)"
expect "Ctrl-Break while the door opens: exit code" "$(printf 'exit code 255\ntarget: C:\\NCD\\ALT.NCD')" "$(head -2 "$work/err")"

out=$("$torvi" "${machine[@]}" --clock-per-interrupt 65536 --cd "E=" 2>"$work/err")
expect "a tick per interrupt: the empty drive still times out" "Fehler: Laufwerk nicht bereit !" "$(lines "$out" 5)"

"$torvi" --disk 2>/dev/null; expect "bad option: usage exit code" 64 "$?"

# --help (or -h) prints the usage line and the options on standard output
# and runs nothing; the options after it are not read.
"$torvi" --help >"$work/help" 2>"$work/err"
expect "--help: exit code" 0 "$?"
expect "--help: usage line" "usage: torvi [machine options] [-- command tail]" "$(head -1 "$work/help")"
expect "--help: nothing on standard error" "" "$(cat "$work/err")"
expect "-h after an option: the same text" "$(cat "$work/help")" "$("$torvi" --disk "C=$work/c" -h --bogus 2>&1)"
options=$(sed -n 's/^  \(--[a-z-]*\).*/\1/p' "$work/help")
expect "--help: each option once" "" "$(printf '%s\n' "$options" | sort | uniq -d)"
expect "--help: the first and the last option" "--disk --" "$(printf '%s\n' "$options" | sed -n '1p;$p' | xargs)"
# Every option that --help lists is described in the reference.
undocumented=""
for option in $options; do
    grep -qE -- "^\| \`$option( |\`)" "$source_dir/docs/host-executables.md" || undocumented="$undocumented $option"
done
expect "every option in docs/host-executables.md" "" "$undocumented"
"$torvi" --door ajar 2>/dev/null; expect "bad door: usage exit code" 64 "$?"

echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
