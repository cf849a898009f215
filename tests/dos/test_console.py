#!/usr/bin/env python3
"""The console operations that neither program calls, as 16-bit code:
CONOPS.COM (console_ops.cpp) in DOSBox and, under the emulated CPU of the
simulated PC (conops --com CONOPS.COM, CONOPS_HOST_EXE), compared cell by
cell, character and attribute.

CONOPS sets text mode 3, writes a word in each colour operation's
attribute, works in a window of columns 11 to 30 and rows 4 to 9 (cleared,
scrolled, a line wrapped, a line inserted and one deleted, the cursor moved
and read back, invalid windows and moves ignored, the rest of a row
cleared), waits, sounds the speaker and reads port 61h back, and edits two
fields from keys typed ahead: a scrolled view left and right by words and
overwritten, then a text replaced by the first key, a refused Enter, Esc,
PgUp and one more letter."""

import unittest

import scenario_table
from dosbox_run import Scenario, key_word
from scenario_table import Expect, Row

KEYS = [key_word(k) for k in ("End", "Ctrl-Left", "Ctrl-Left", "Ctrl-Right", "X", "Enter",
                              "x", "Ctrl-P", "Ctrl-A", "Enter", "Esc", "PgUp", "k", "Enter")]


def cells(*runs: tuple[int, int]) -> str:
    """A row's attributes from column 0 on: (attribute, count) runs."""
    return "".join(f"{attribute:02x}" * count for attribute, count in runs)


PLAIN = cells((0x07, 80))
SCREEN = Expect(
    screen=[
        "CONOPS",
        "gelb blau dunkel hell blink normal",
        "",
        "          Zeile 4",
        "            neu",
        "          Zeile 5",
        "          S1Z4e 7",
        "          Ein Text, der umbric",
        "",
        "",
        "",
        "Pause, Ton 3 0",
        "Feld: s zwei X",
        "= eins zwei Xrei|",
        "Feld: Hallok",
        "= Hallok|",
    ],
    exit_code=0,
    cursor=(0, 16),
    attribute=None,
    attributes=[
        PLAIN,
        # yellow and blinking, on blue, dimmed, bright again, colour 1Ch
        cells((0x8E, 5), (0x9E, 5), (0x96, 7), (0x9E, 5), (0x9C, 5)),
        PLAIN,
        # the window: cleared in cyan, the inserted and deleted lines and
        # what was written after them in red
        cells((0x07, 10), (0x37, 20)),
        cells((0x07, 10), (0x47, 20)),
        cells((0x07, 10), (0x37, 20)),
        cells((0x07, 10), (0x47, 4), (0x37, 16)),
        cells((0x07, 10), (0x37, 20)),
        cells((0x07, 10), (0x47, 20)),
    ],
)

ROWS = [
    Row("a VGA", Scenario("CONOPS", "", keys=KEYS), SCREEN),
    # Every cell written into video memory waits for a retrace.
    Row("a CGA", Scenario("CONOPS", "", keys=KEYS, machine="cga"), SCREEN),
]


class ConsoleOperations(scenario_table.TableCase):
    rows = ROWS
    host_exe_variable = "CONOPS_HOST_EXE"
    host_runs_com = True


if __name__ == "__main__":
    unittest.main(verbosity=2)
