#!/usr/bin/env bash
# What the build refuses: compiles one line of module code for each row of
# the table and checks that the compiler refuses exactly the bad ones, for
# the reason that the row names (the declared-only function that the
# refusal reaches).
#   a text that code page 437 cannot hold (rt/cp437.h)
#   a Torvi option that the table of options lacks (torvi/options.h)
set -uo pipefail
compiler=${TORVI_CXX:?}
src=${TORVI_SOURCE_DIR:?}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
text='#include "rt/cp437.h"\nusing rt::operator""_cp437;\nconstexpr const char* Value = %s_cp437;'
option='#include "torvi/options.h"\nconstexpr const char* Value = torvi::Option(%s);'
# what|line template|argument|accepted|reason of a refusal
cases=(
    "umlauts and box drawing|$text|\"Tür ═ ß\"|yes|"
    "every letter of the word table|$text|\"ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢áíóúñÑß\"|yes|"
    "the euro sign|$text|\"5 €\"|no|TextHoldsACharacterOutsideCodePage437"
    "a four-byte character|$text|\"\\xF0\\x9F\\x98\\x80\"|no|TextHoldsACharacterOutsideCodePage437"
    "a control glyph|$text|\"☺\"|no|TextHoldsACharacterOutsideCodePage437"
    "a byte that is no UTF-8|$text|\"T\\xFCr\"|no|TextHoldsACharacterOutsideCodePage437"
    "a sequence cut short|$text|\"\\xC3\"|no|TextHoldsACharacterOutsideCodePage437"
    "an option of the table|$option|\"CHANGE\"|yes|"
    "an option in lower case|$option|\"off\"|no|NoSuchOption"
    "a name the table lacks|$option|\"OF\"|no|NoSuchOption"
    "a name longer than one of the table|$option|\"EJECTS\"|no|NoSuchOption"
)
for row in "${cases[@]}"; do
    IFS='|' read -r what line argument accepted reason <<<"$row"
    # shellcheck disable=SC2059
    printf "$line\nconst char* Use() { return Value; }\n" "$argument" >"$work/line.cpp"
    if "$compiler" -std=c++20 -fsyntax-only -I "$src/src" "$work/line.cpp" 2>"$work/errors"; then
        got=yes
    else
        got=no
        if [ "$accepted" = no ] && ! grep -q "$reason" "$work/errors"; then
            echo "FAIL $what: refused for another reason than $reason:"; cat "$work/errors"
            failures=$((failures + 1)); continue
        fi
    fi
    if [ "$got" != "$accepted" ]; then
        echo "FAIL $what: accepted $got, expected $accepted"; cat "$work/errors"; failures=$((failures + 1))
    else
        echo "ok   $what"
    fi
done
exit $((failures > 0))
