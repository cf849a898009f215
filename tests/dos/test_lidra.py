#!/usr/bin/env python3
"""LIDRA.COM in DOSBox against the simulated PC (build/lidra), row by row:
the help (banner, distribution notice), the usage text with and without
the hint line for /NL, a switch that only starts like /?, the screen on a
CGA and on a Hercules card, and a Ctrl-C typed ahead.

Lidra's run ends after its usage text for now; the drive, the door and
the key wait come later, and so do their rows.

Add a scenario as a row of ROWS; scenario_table runs it both ways."""

import unittest

import scenario_table
from dosbox_run import Scenario, key_word
from scenario_table import Expect, Row

BANNER = [
    "",
    "Lidra  Version 1.01  (c) 2026 Torvi-Team, Freeware",
    "═══════",
    "",
]
# The distribution notice of the help: 15 lines, then an empty one.
NOTICE = [
    "Dieses Programm ist Freeware. Es darf und soll kostenlos und",
    "unverändert weitergegeben werden; Änderungen sind nicht erlaubt.",
    "",
    "Die Benutzung geschieht auf eigene Gefahr. Für Schäden, die",
    "durch das Programm entstehen, wird keine Gewähr übernommen.",
    "Alle genannten Warenzeichen werden anerkannt.",
    "",
    "Auf Wunsch gibt es gegen eine Gebühr eigens angepaßte",
    "Fassungen des Programms.",
    "",
    "Anregungen und Fehlerberichte bitte an:",
    "",
    "    Torvi-Team",
    "    Postfach 10 20 30",
    "    12345 Musterstadt",
    "",
]
HINT = "\"LIDRA /NL\" für CD-ROM-Laufwerke, die die Tür nicht alleine schließen können."


def usage(hint: bool) -> list[str]:
    return (["Öffnet die CD-ROM-Laufwerkstür, wenn eine CD im Laufwerk liegt.", "",
             "\"LIDRA /?\" für weitere Informationen"]
            + ([HINT] if hint else []) + [""])


def shows(lines: list[str]) -> Expect:
    """Lidra's screen: every line ended by a line end, the cursor at the
    start of the row below; no redirector, exit code 0."""
    return Expect(screen=lines, exit_code=0, target=None, cursor=(0, len(lines)))


ROWS = [
    Row("help", Scenario("LIDRA", "/?"), shows(BANNER + NOTICE)),
    Row("help with /NL behind it", Scenario("LIDRA", "/? /NL"), shows(BANNER + NOTICE)),
    Row("no options", Scenario("LIDRA", ""), shows(BANNER + usage(hint=True))),
    Row("/NL", Scenario("LIDRA", "/NL"), shows(BANNER + usage(hint=False))),
    Row("/nl in lower case", Scenario("LIDRA", "/nl"), shows(BANNER + usage(hint=False))),
    # A switch with text behind it is not /?: the usage text, hint and all.
    Row("/?x", Scenario("LIDRA", "/?x"), shows(BANNER + usage(hint=True))),
    # The console on a CGA (the retrace wait) and a Hercules card (mode 7).
    Row("help on a CGA", Scenario("LIDRA", "/?", machine="cga"), shows(BANNER + NOTICE)),
    Row("/NL on a Hercules card", Scenario("LIDRA", "/NL", machine="hercules"), shows(BANNER + usage(hint=False))),
    # Nothing acts on a Ctrl-C typed ahead (see test_torvi.py).
    Row("Ctrl-C typed ahead", Scenario("LIDRA", "", keys=[key_word("Ctrl-C")]), shows(BANNER + usage(hint=True))),
]


class LidraScenarios(scenario_table.TableCase):
    rows = ROWS
    host_exe_variable = "LIDRA_HOST_EXE"


if __name__ == "__main__":
    unittest.main(verbosity=2)
