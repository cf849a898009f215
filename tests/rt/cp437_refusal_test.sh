#!/usr/bin/env bash
# A text that code page 437 cannot hold stops the build: compiles a
# one-line use of the literal with each text of the table and checks that
# the compiler refuses exactly the bad ones, naming the fault.
# usage: cp437_refusal_test.sh COMPILER SOURCE_DIR
set -uo pipefail
compiler=$1
src=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
# what|text as the source spells it|accepted
cases=(
    'umlauts and box drawing|"Tür ═ ß"|yes'
    'every letter of the word table|"ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢áíóúñÑß"|yes'
    'the euro sign|"5 €"|no'
    'a four-byte character|"\xF0\x9F\x98\x80"|no'
    'a control glyph|"☺"|no'
    'a byte that is no UTF-8|"T\xFCr"|no'
    'a sequence cut short|"\xC3"|no'
)
for row in "${cases[@]}"; do
    IFS='|' read -r what text accepted <<<"$row"
    printf '#include "rt/cp437.h"\nusing rt::operator""_cp437;\nconstexpr const char* Text = %s_cp437;\nconst char* Use() { return Text; }\n' \
        "$text" >"$work/text.cpp"
    if "$compiler" -std=c++20 -fsyntax-only -I "$src/src" "$work/text.cpp" 2>"$work/errors"; then
        got=yes
    else
        got=no
        if ! grep -q TextHoldsACharacterOutsideCodePage437 "$work/errors"; then
            echo "FAIL $what: refused for another reason:"; cat "$work/errors"; failures=$((failures + 1)); continue
        fi
    fi
    if [ "$got" != "$accepted" ]; then
        echo "FAIL $what: accepted $got, expected $accepted"; failures=$((failures + 1))
    else
        echo "ok   $what"
    fi
done
exit $((failures > 0))
