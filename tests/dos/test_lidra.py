#!/usr/bin/env python3
"""LIDRA.COM in DOSBox.

The table, each row also run on the simulated PC (build/lidra) and
compared: the help (banner, distribution notice), the usage text with and
without the hint line for /NL, a switch that only starts like /?, the
screen on a CGA and on a Hercules card, and a Ctrl-C typed ahead. Most
mount no CD (no `mount -t cdrom`): DOSBox's extension then reports no
drive, and Lidra ends after its usage text with the detection's error,
exit code 4 (no usable CD-ROM extension). With two CD mounts (E: and F:),
a drive named on the command line that is no CD drive ends the run with a
message and exit code 4 too.

With a CD mounted (DOSBox only: the simulated PC's drive opens its door),
the drive answers the eject request but never reports its door open, so
Lidra waits for it (also F: of two CD mounts, named on the command line):
after about ten seconds (180 ticks) it gives up with a message, exit code
6 (a door that does not open); and a Ctrl-Break during that wait, pressed by
BRKAFTER.COM as the keyboard handler does, ends it with "^C", exit code 255
and the interrupt vectors it found (VECDUMP.COM takes them at its end).
The door, the keys and the other waits run on the simulated PC only
(tests/lidra/lidra_test.cpp, tests/emu/real_binary_test.cpp).

Add a scenario as a row of ROWS; scenario_table runs it both ways."""

import atexit
import pathlib
import unittest

import tempfile

import dosbox_run
import scenario_table
from dosbox_case import DosBoxCase
from dosbox_run import Scenario, key_word
from scenario_table import Expect, Row
from test_vectors import assert_vectors_as_before, under_vecdump
from texts import text_lines

BANNER = text_lines("lidra_banner.txt")
# The distribution notice of the help: 15 lines, an empty one, the call
# with its drive, then an empty line.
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
    "Aufruf: LIDRA [Laufwerk:] [/NL]",
    "Ohne Laufwerk öffnet Lidra die Tür des ersten CD-ROM-Laufwerks.",
    "",
]
HINT = "\"LIDRA /NL\" für CD-ROM-Laufwerke, die die Tür nicht alleine schließen können."


DRIVE_HINT = "\"LIDRA F:\" für das CD-ROM-Laufwerk F: statt des ersten"


def usage(hint: bool, drive_hint: bool = True) -> list[str]:
    """The usage text; the hint lines go when the command line names a
    drive or holds /NL."""
    return (["Öffnet die CD-ROM-Laufwerkstür, wenn eine CD im Laufwerk liegt.", "",
             "\"LIDRA /?\" für weitere Informationen"]
            + ([DRIVE_HINT] if drive_hint else []) + ([HINT] if hint else []) + [""])


NO_EXTENSION = ["Fehler: CD-ROM Extension (MSCDEX/NWCDEX) nicht gefunden", ""]


def shows(lines: list[str], exit_code: int = 0) -> Expect:
    """Lidra's screen: every line ended by a line end, the cursor at the
    start of the row below; no redirector."""
    return Expect(screen=lines, exit_code=exit_code, target=None, cursor=(0, len(lines)))


# Two CD mounts, E: and F:; a drive that is no CD drive ends the run
# before any request, exit code 4.
_TWO_CDS = tempfile.TemporaryDirectory(prefix="lidra-two-cds-")
atexit.register(_TWO_CDS.cleanup)
CD_E = pathlib.Path(_TWO_CDS.name) / "e"
CD_F = pathlib.Path(_TWO_CDS.name) / "f"
for _cd in (CD_E, CD_F):
    _cd.mkdir()
    (_cd / "README.TXT").write_bytes(b"Eine CD.\r\n")


def not_a_cd_drive(name: str, hint: bool) -> Expect:
    return shows(BANNER + usage(hint, drive_hint=False) + [f"Fehler: {name} ist kein CD-ROM-Laufwerk.", ""], 4)


def no_extension(hint: bool) -> Expect:
    """The usage text, then the detection's error: exit code 4."""
    return shows(BANNER + usage(hint) + NO_EXTENSION, exit_code=4)


ROWS = [
    Row("help", Scenario("LIDRA", "/?"), shows(BANNER + NOTICE)),
    Row("help behind a drive", Scenario("LIDRA", "F: /?", cdrom=CD_E, cdrom2=CD_F), shows(BANNER + NOTICE)),
    Row("two CD drives, G: named", Scenario("LIDRA", "G: /NL", cdrom=CD_E, cdrom2=CD_F), not_a_cd_drive("G:", False)),
    Row("two CD drives, the hard disk c: named", Scenario("LIDRA", "c:", cdrom=CD_E, cdrom2=CD_F),
        not_a_cd_drive("c:", True)),
    Row("two CD drives, a word for the drive", Scenario("LIDRA", "EF", cdrom=CD_E, cdrom2=CD_F),
        not_a_cd_drive("EF", True)),
    Row("a drive named, no CD-ROM drive", Scenario("LIDRA", "F:"),
        shows(BANNER + usage(hint=True, drive_hint=False) + NO_EXTENSION, exit_code=4)),
    Row("help with /NL behind it", Scenario("LIDRA", "/? /NL"), shows(BANNER + NOTICE)),
    Row("no options, no CD-ROM drive", Scenario("LIDRA", ""), no_extension(hint=True)),
    Row("/NL, no CD-ROM drive", Scenario("LIDRA", "/NL"), no_extension(hint=False)),
    Row("/nl in lower case, no CD-ROM drive", Scenario("LIDRA", "/nl"),
        no_extension(hint=False)),
    # A switch that Lidra does not know (also /? with text behind it): the
    # usage text, then the error, before the drive is asked for.
    *[Row(f"unknown switch {tail}", Scenario("LIDRA", tail, cdrom=CD_E),
          shows(BANNER + usage(hint, drive_hint=drive_hint) + ["Fehler: Unbekannter Parameter", ""], 3))
      for tail, hint, drive_hint in (("/X", True, True), ("/N", True, True), ("/NLX", True, True),
                                     ("/?x", True, True), ("/NL /NL", False, True), ("F: /X", True, False))],
    # The console on a CGA (the retrace wait) and a Hercules card (mode 7).
    Row("help on a CGA", Scenario("LIDRA", "/?", machine="cga"), shows(BANNER + NOTICE)),
    Row("/NL on a Hercules card, no CD-ROM drive", Scenario("LIDRA", "/NL", machine="hercules"),
        no_extension(hint=False)),
    # Nothing acts on a Ctrl-C typed ahead (see test_torvi.py).
    Row("Ctrl-C typed ahead, no CD-ROM drive", Scenario("LIDRA", "", keys=[key_word("Ctrl-C")]),
        no_extension(hint=True)),
]


class LidraScenarios(scenario_table.TableCase):
    rows = ROWS
    host_exe_variable = "LIDRA_HOST_EXE"


# BRKAFTER's ticks: long enough for Lidra to reach the wait for the door
# (its start takes a few ticks), well inside the 180 it waits.
BREAK_TICKS = 36


class LidraWithADisc(DosBoxCase):
    """DOSBox's drive with a CD: the door never reports itself open."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.folder = tempfile.TemporaryDirectory(prefix="lidra-cd-")
        disc = pathlib.Path(cls.folder.name) / "cd"
        disc.mkdir()
        (disc / "README.TXT").write_bytes(b"Eine CD.\r\n")
        scenarios = {
            "the wait": Scenario("LIDRA", "", cdrom=disc, timeout=40),
            "/NL": Scenario("LIDRA", "/NL", cdrom=disc, timeout=40),
            # A CD drive named: F: of two CD mounts takes the requests.
            "F: /NL": Scenario("LIDRA", "F: /NL", cdrom=CD_E, cdrom2=CD_F, timeout=40),
            "Ctrl-Break": under_vecdump("LIDRA", "", [("BRKAFTER", str(BREAK_TICKS))], cdrom=disc),
        }
        cls.results = cls.run_all(scenarios)

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()
        super().tearDownClass()

    def result(self, name: str) -> dosbox_run.Result:
        return self.finished(self.results, name)

    def assertScreen(self, result: dosbox_run.Result, lines: list[str]):
        for row in range(dosbox_run.ROWS):
            self.assertRow(result, row, lines[row] if row < len(lines) else "")
        self.assertEqual(result.cursor, (0, len(lines)), result.text())

    def test_a_door_that_never_reports_itself_open_ends_the_wait_with_a_message(self):
        for name, hint, drive_hint in (("the wait", True, True), ("/NL", False, True), ("F: /NL", False, False)):
            with self.subTest(name):
                result = self.result(name)
                self.assertScreen(result, BANNER + usage(hint, drive_hint) +
                                  ["Öffne Tür ...", "Fehler: Tür öffnet sich nicht", ""])
                self.assertExitCode(result, 6)

    def test_ctrl_break_in_that_wait_ends_it_with_255_and_the_vectors_back(self):
        result = self.result("Ctrl-Break")
        self.assertScreen(result, BANNER + usage(True) + ["Öffne Tür ...^C"])
        self.assertExitCode(result, 255)
        assert_vectors_as_before(self, result)


if __name__ == "__main__":
    unittest.main(verbosity=2)
